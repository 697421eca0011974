// Scaffolding of the engine oracle tests of the arithmetic theory solvers:
// random clauses over arithmetic atoms and Boolean variables, added in steps
// with push and pop (a guard variable per open frame, assumed true; popping
// asserts its negation), each query kept as an SMT-LIB 2 script and compared
// with z3 at the end. A problem class derives from `ArithProblem<Atom>` and
// supplies its atoms: how to draw one, print one and evaluate one.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/case_cap.h"
#include "support/smt2_oracle.h"

namespace qorv::test {

enum Rel { R_LT, R_LE, R_EQ, R_NE, R_GE, R_GT };
inline const char* const smt_rel[] = {"<", "<=", "=", "=", ">=", ">"};

struct Literal {
    int atom = -1;    // index into the atoms, or -1 for a Boolean variable
    int boolean = 0;  // the Boolean variable when atom is -1
    bool negated = false;
};
using Clause = std::vector<Literal>;

// An exact real number as SMT-LIB 2 text.
inline std::string number_text(const mpq_class& v) {
    mpz_class n = abs(v.get_num());
    std::string s = "(/ " + n.get_str() + ".0 " + v.get_den().get_str() + ".0)";
    return sgn(v) < 0 ? "(- " + s + ")" : s;
}

inline bool holds(const mpq_class& a, Rel r, const mpq_class& b) {
    switch (r) {
        case R_LT: return a < b;
        case R_LE: return a <= b;
        case R_EQ: return a == b;
        case R_NE: return a != b;
        case R_GE: return a >= b;
        case R_GT: return a > b;
    }
    return false;
}

// lhs rel rhs; a disequality is made as an equality (the literal negates it).
inline Term* make_relation(Formula& f, Term* lhs, Rel rel, Term* rhs) {
    switch (rel) {
        case R_LT: return f.make_lt(lhs, rhs);
        case R_LE: return f.make_leq(lhs, rhs);
        case R_EQ:
        case R_NE: return f.make_equal(lhs, rhs);
        case R_GE: return f.make_geq(lhs, rhs);
        case R_GT: return f.make_gt(lhs, rhs);
    }
    return nullptr;
}

// Atom needs the fields `Rel rel` and `Term* term`.
template <class Atom>
class ArithProblem {
public:
    explicit ArithProblem(uint32_t seed) : rng(seed) {}
    virtual ~ArithProblem() = default;

    // A new atom's index, or -1 when the drawn atom folded to a constant.
    virtual int new_atom() = 0;
    // "(rel lhs rhs)" with = for a disequality.
    virtual std::string atom_text(const Atom& a) = 0;
    virtual bool atom_value(const Atom& a, const std::vector<mpq_class>& values) = 0;
    // The clauses added at step `step` of `steps`.
    virtual std::vector<Clause> step_clauses(int /*step*/, int /*steps*/) {
        std::vector<Clause> out;
        const int add = 1 + below(2 + nvars);
        for (int i = 0; i < add; i++) out.push_back(random_clause());
        return out;
    }
    // Further checks of a refutation in proof mode.
    virtual void check_refutation(proof::InferenceRule* /*root*/, const std::string& /*where*/) {}

    // Variables x0.. (integer or real) and Booleans p0.., then the engine.
    void make_engine() {
        for (int i = 0; i < nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            DataType t(integer ? SimpleDataType::TYPE_INTEGER : SimpleDataType::TYPE_REAL, 0);
            f.declare_variable(name, t);
            vars.push_back(f.make_variable(name));
        }
        for (int i = 0; i < nbools; i++) {
            const std::string name = "p" + std::to_string(i);
            DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
            f.declare_variable(name, t);
            bools.push_back(f.make_variable(name));
        }
        engine.reset(new SmtSolver(options, &f));
    }

    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // "xi" as a real: integer variables go through to_real.
    std::string var_text(int i) const {
        const std::string n = "x" + std::to_string(i);
        return integer ? "(to_real " + n + ")" : n;
    }

    int add_atom(Atom a) {
        atoms.push_back(a);
        return int(atoms.size()) - 1;
    }

    Clause random_clause() {
        Clause c;
        const int len = 1 + below(3);
        for (int i = 0; i < len; i++) {
            Literal l;
            if (nbools > 0 && chance(15)) {
                l.boolean = below(nbools);
            } else {
                l.atom = atoms.empty() || chance(40) ? new_atom() : below(int(atoms.size()));
                if (l.atom < 0) continue;
            }
            l.negated = chance(35);
            c.push_back(l);
        }
        if (c.empty()) return random_clause();
        return c;
    }

    Term* literal_term(const Literal& l) {
        Term* t = l.atom < 0 ? bools[size_t(l.boolean)] : atoms[size_t(l.atom)].term;
        const bool neg = l.negated != (l.atom >= 0 && atoms[size_t(l.atom)].rel == R_NE);
        return neg ? f.make_not(t) : t;
    }

    std::string literal_text(const Literal& l) {
        std::string t;
        if (l.atom < 0) {
            t = "p" + std::to_string(l.boolean);
        } else {
            const Atom& a = atoms[size_t(l.atom)];
            t = atom_text(a);
            if (a.rel == R_NE) t = "(not " + t + ")";
        }
        return l.negated ? "(not " + t + ")" : t;
    }

    std::string script(const std::vector<const Clause*>& active) {
        std::ostringstream s;
        for (int i = 0; i < nvars; i++) s << "(declare-fun x" << i << " () " << (integer ? "Int" : "Real") << ")\n";
        for (int i = 0; i < nbools; i++) s << "(declare-fun p" << i << " () Bool)\n";
        for (const Clause* c : active) {
            s << "(assert (or";
            for (const Literal& l : *c) s << " " << literal_text(l);
            s << "))\n";
        }
        return s.str();
    }

    // Every active clause holds under the model read back from the engine
    // (integral for an integer problem). A variable without a value occurs
    // in no constraint the solver keeps: any value, 0 here.
    void check_model(const std::vector<const Clause*>& active, const std::string& where) {
        SmtSolver& e = *engine;
        std::vector<mpq_class> values(static_cast<size_t>(nvars));
        for (int i = 0; i < nvars; i++) {
            Term* v = e.get_model_value(vars[size_t(i)]);
            if (v == nullptr) continue;
            ASSERT_EQ(v->get_kind(), Term::TERM_NUMBER) << where;
            values[size_t(i)] = *v->to_number();
            if (integer) {
                EXPECT_EQ(values[size_t(i)].get_den(), 1) << where << " x" << i;
            }
        }
        for (const Clause* c : active) {
            bool sat = false;
            for (const Literal& l : *c) {
                bool truth = false;
                if (l.atom < 0) {
                    Term* b = e.get_model_value(bools[size_t(l.boolean)]);
                    truth = b != nullptr && b->get_kind() == Term::TERM_TRUE;
                } else {
                    truth = atom_value(atoms[size_t(l.atom)], values);
                }
                sat = sat || truth != l.negated;
            }
            EXPECT_TRUE(sat) << where << ": clause " << script({c}) << " false in the model";
        }
    }

    std::mt19937 rng;
    bool integer = true;
    int nvars = 0;
    int nbools = 0;
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::vector<Term*> vars, bools;
    std::vector<Atom> atoms;
};

// One recorded query: the clauses active at it, the engine's answer.
struct OracleQuery {
    int problem;
    int step;
    std::string script;
    bool answer;
};

struct OracleTotals {
    int queries = 0, sat = 0, unknown = 0, disagreements = 0;
};

// Runs problem `k` in steps: `initial` clauses first (outside every frame),
// then per step maybe a push or a pop, the step's clauses and a solve. Each
// answer is recorded and counted in `ours` (an incomplete check is unknown
// for `why`, and ends the problem); a model is checked against the active
// clauses; in proof mode (no frames: proofs come from refutations without
// assumptions) a refutation goes through the proof checker and the
// problem's own checks.
template <class Problem>
void run_oracle_steps(Problem& p, int k, bool proof_mode, const std::vector<Clause>& initial,
                      std::vector<OracleQuery>& queries, OurAnswers& ours, Unknown why = Unknown::unexplained) {
    if (!begin_case(k)) return;
    SmtSolver& e = *p.engine;
    std::vector<std::vector<Clause>> frames(1);
    for (const Clause& c : initial) {
        std::vector<Term*> terms;
        for (const Literal& l : c) terms.push_back(p.literal_term(l));
        e.add_clause(terms, false, true);
        frames[0].push_back(c);
    }
    std::vector<Term*> guards;
    const int steps = 2 + p.below(4);
    const bool frames_on = !proof_mode;
    for (int s = 0; s < steps; s++) {
        const int op = p.below(10);
        if (frames_on && op < 3) {
            const std::string g = "g" + std::to_string(k) + "_" + std::to_string(s);
            DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
            p.f.declare_variable(g, t);
            guards.push_back(p.f.make_variable(g));
            frames.emplace_back();
        } else if (frames_on && op < 5 && !guards.empty()) {
            e.add_clause({p.f.make_not(guards.back())}, false, true);
            guards.pop_back();
            frames.pop_back();
        }
        for (const Clause& c : p.step_clauses(s, steps)) {
            std::vector<Term*> terms;
            for (const Literal& l : c) terms.push_back(p.literal_term(l));
            if (!guards.empty()) terms.push_back(p.f.make_not(guards.back()));
            e.add_clause(terms, false, true);
            frames.back().push_back(c);
        }
        std::vector<const Clause*> active;
        for (const auto& frame : frames)
            for (const Clause& c : frame) active.push_back(&c);
        const std::string where = "case " + std::to_string(k) + " step " + std::to_string(s);
        const std::string script = p.script(active);
        note_case(script);
        bool answer = false;
        try {
            answer = e.solve(guards);
        } catch (TheorySolver::ExceptionIncomplete&) {
            ours.unknown(why);
            if (why == Unknown::unexplained) ADD_FAILURE() << where << ": incomplete\n" << script;
            break;
        }
        ours.decided();
        queries.push_back({k, s, script, answer});
        if (answer) {
            p.check_model(active, where);
        } else if (proof_mode) {
            EXPECT_NE(e.unsat_proof, nullptr) << where;
            if (e.unsat_proof != nullptr) {
                EXPECT_TRUE(proof::check(e.unsat_proof, nullptr, &e)) << where;
                p.check_refutation(e.unsat_proof, where);
            }
            break;  // stays unsat
        } else if (guards.empty()) {
            break;
        }
    }
}

// Every recorded answer against z3 (an unknown of z3 is counted, not
// compared); each disagreement is a failure with its script.
inline OracleTotals compare_with_z3(const std::vector<OracleQuery>& queries, const std::string& solver,
                                    const OracleBounds& bounds, int budget_ms) {
    std::vector<std::string> scripts;
    for (const OracleQuery& q : queries) scripts.push_back(q.script);
    const std::vector<std::string> expected = z3_check(scripts, bounds, "ALL", budget_ms);
    OracleTotals totals;
    if (expected.size() != scripts.size()) {
        ADD_FAILURE() << "z3 answered " << expected.size() << " of " << scripts.size();
        return totals;
    }
    for (size_t i = 0; i < queries.size(); i++) {
        const OracleQuery& q = queries[i];
        totals.queries++;
        totals.sat += q.answer ? 1 : 0;
        if (expected[i] == "unknown") {
            totals.unknown++;
            continue;
        }
        if ((expected[i] == "sat") != q.answer) {
            totals.disagreements++;
            ADD_FAILURE() << "case " << q.problem << " step " << q.step << ": " << solver << " "
                          << (q.answer ? "sat" : "unsat") << ", z3 " << expected[i] << "\n"
                          << q.script;
        }
    }
    EXPECT_EQ(totals.disagreements, 0);
    ::testing::Test::RecordProperty("queries", totals.queries);
    ::testing::Test::RecordProperty("sat", totals.sat);
    ::testing::Test::RecordProperty("z3_unknown", totals.unknown);
    return totals;
}

}  // namespace qorv::test
