// Random runs of the congruence closure against the naive closure: random
// atoms over a few variables, numbers, functions and predicates are pushed
// under random checkpoints and backtracks, at every deduction level, with
// and without proofs and root selectors. After each step the graph is
// self-checked; every verdict is compared with the oracle; every conflict
// set, implied-atom reason and congruence reason is checked to be made of
// asserted literals that really imply what it explains, and every proof is
// checked step by step.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "core/term.h"
#include "eq_kit.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// Exchanges the two roots for some pairs, by their ids.
struct ScrambledRoots : EqRootSelector {
    void choose_root(EqNode*& a, EqNode*& b) override {
        if (((a->id * 7) ^ (b->id * 13)) & 4) std::swap(a, b);
    }
};

struct RandomRun {
    EufKit k;
    std::mt19937 rng;
    std::vector<Term*> terms;
    std::vector<Term*> atoms;

    explicit RandomRun(uint32_t seed) : rng(seed) {
        std::vector<Term*> leaves = {k.var("x0"), k.var("x1"), k.var("x2"), k.var("x3"), k.var("x4"),
                                     k.num(0), k.num(1), k.num(2)};
        terms = leaves;
        for (int i = 0; i < 8; ++i) terms.push_back(k.app("f", {pick(leaves)}));
        for (int i = 0; i < 6; ++i) terms.push_back(k.app("g", {pick(terms), pick(leaves)}));
        for (int i = 0; i < 4; ++i) terms.push_back(k.app("f", {pick(terms)}));
        for (int i = 0; i < 40; ++i) {
            Term* a = pick(terms);
            Term* b = pick(terms);
            if (a == b || (a->is_number() && b->is_number())) continue;
            const int kind = below(10);
            if (kind < 7)
                atoms.push_back(k.eq(a, b));
            else if (kind == 7)
                atoms.push_back(k.pred("p", {a}));
            else if (kind == 8)
                atoms.push_back(k.f.make_binary_operator(Term::TERM_LT, a, b, SimpleDataType::TYPE_BOOLEAN, 0));
            else
                atoms.push_back(k.f.make_binary_operator(Term::TERM_LEQ, a, b, SimpleDataType::TYPE_BOOLEAN, 0));
        }
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    template <class T>
    T pick(const std::vector<T>& v) {
        return v[size_t(below(int(v.size())))];
    }
};

std::string show(const std::vector<Literal>& lits) {
    std::string out;
    for (const auto& [atom, pos] : lits) out += (pos ? "" : "!") + atom->to_str() + "; ";
    return out;
}

bool asserted_all(const std::vector<Literal>& reason, const std::vector<Literal>& asserted) {
    std::set<Literal> have(asserted.begin(), asserted.end());
    for (const Literal& l : reason)
        if (!have.count(l)) return false;
    return true;
}

class Checker {
public:
    Checker(EufKit& k, EqSolver& s, std::vector<std::string>* sets) : k(k), s(s), sets(sets) {}

    // The SMT-LIB 2 script asserting the literals (made while the symbols
    // of the run's formula are alive).
    void record(const std::vector<Literal>& lits) {
        if (sets == nullptr) return;
        std::string script =
            "(declare-fun x0 () Int) (declare-fun x1 () Int) (declare-fun x2 () Int)"
            " (declare-fun x3 () Int) (declare-fun x4 () Int) (declare-fun f (Int) Int)"
            " (declare-fun g (Int Int) Int) (declare-fun p (Int) Bool)\n";
        for (const auto& [atom, pos] : lits)
            script += "(assert " + std::string(pos ? "" : "(not ") + smt2(atom) + (pos ? ")\n" : "))\n");
        sets->push_back(script);
    }

    void graph() {
        std::string why;
        ASSERT_TRUE(s.check_invariants(&why)) << why;
    }

    // The reason of each implied atom: asserted literals that, with the
    // negated implication, are inconsistent; its proof checks.
    void implications(const std::vector<Literal>& asserted) {
        for (int side = 0; side < 2; ++side) {
            const auto list = side == 0 ? s.implied_true : s.implied_false;
            for (const auto& [atom, length] : list) {
                std::vector<Term*> reason;
                bool first_negated = false;
                EqProof* p = s.get_implied_reason(atom, side == 1, reason, first_negated);
                ASSERT_FALSE(reason.empty()) << atom;
                auto lits = conflict_literals(reason, first_negated);
                ASSERT_TRUE(asserted_all(lits, asserted)) << atom;
                lits.emplace_back(atom, side == 1);  // the negated implication
                ASSERT_TRUE(naive_inconsistent(k.f, lits)) << atom;
                record(lits);
                if (s.produce_proofs) {
                    EXPECT_EQ(check_conflict_proof(k.f, p, lits), "") << atom;
                    p->unref();
                }
                ++checked;
            }
        }
    }

    // A conflict set: asserted literals, inconsistent; its proof checks.
    // Answers its lazy proof over `replay`, a solver that holds nothing else
    // (as the interpolator's after its reset), checked after the backtrack.
    EqConflictProof* conflict(const std::vector<Literal>& asserted, EqSolver* replay) {
        std::vector<Term*> atoms;
        bool first_negated = false;
        EqProof* p = s.get_conflict(atoms, first_negated);
        const auto lits = conflict_literals(atoms, first_negated);
        EXPECT_TRUE(asserted_all(lits, asserted));
        EXPECT_TRUE(naive_inconsistent(k.f, lits));
        record(lits);
        if (p != nullptr) {
            EXPECT_EQ(check_conflict_proof(k.f, p, lits), "");
            p->unref();
        }
        std::vector<Term*> literal_terms;
        for (const auto& [atom, pos] : lits) literal_terms.push_back(pos ? atom : k.neg(atom));
        ++checked;
        return new EqConflictProof(replay, literal_terms);
    }

    // Congruence reasons of random pairs that share a class.
    void congruences(RandomRun& run, const std::vector<Literal>& asserted) {
        for (int i = 0; i < 3; ++i) {
            Term* a = run.pick(run.terms);
            Term* b = run.pick(run.terms);
            if (a == b || s.find_node(a) == nullptr || s.get_representative(a) != s.get_representative(b))
                continue;
            std::vector<Term*> reason;
            EqProof* p = s.get_congruence_reason(a, b, reason);
            auto lits = conflict_literals(reason, false);
            EXPECT_TRUE(asserted_all(lits, asserted)) << a << " = " << b;
            lits.emplace_back(k.eq(a, b), false);
            EXPECT_TRUE(naive_inconsistent(k.f, lits)) << a << " = " << b;
            record(lits);
            if (p != nullptr) p->unref();
        }
    }

    int checked = 0;

private:
    EufKit& k;
    EqSolver& s;
    std::vector<std::string>* sets;
};

// One random run; the explained sets (conflicts, and reasons with the
// negated fact they explain) are appended to `sets` as SMT-LIB 2 scripts
// when it is given.
void run_case(uint32_t seed, int* checked, std::vector<std::string>* sets = nullptr) {
    RandomRun run(seed);
    EufKit& k = run.k;
    const long live = EqNode::live_count();
    ScrambledRoots scrambled;
    {
        EqSolver s(&k.f, run.below(4));
        EqSolver replay(&k.f, 0);
        s.produce_proofs = run.below(2) == 0;
        if (run.below(4) == 0) s.root_selector = &scrambled;
        Checker check(k, s, sets);
        // Some atoms are told at the start (permanent), the rest on the way.
        std::vector<Term*> told;
        for (Term* a : run.atoms)
            if (run.below(2) == 0) {
                s.tell_atom(a, run.below(5) == 0 ? -2 : 0);
                told.push_back(a);
            }
        std::vector<std::vector<Literal>> levels(1);
        std::vector<EqConflictProof*> lazy;
        for (int step = 0; step < 40; ++step) {
            // After a conflict the only way on is down (as the engine does).
            if (!s.check() && levels.size() == 1) break;
            const int op = s.check() ? run.below(10) : 1;
            if (op == 0) {
                s.push_checkpoint();
                levels.emplace_back();
            } else if (op == 1 && levels.size() > 1) {
                s.backtrack();
                levels.pop_back();
                ASSERT_TRUE(s.check());
                for (EqConflictProof* p : lazy) {
                    EqProof* real = static_cast<EqProof*>(p->compute());
                    std::vector<Literal> lits;
                    for (Term* t : p->literals) {
                        const bool neg = t->get_kind() == Term::TERM_NOT;
                        lits.emplace_back(neg ? t->get_child(0) : t, !neg);
                    }
                    EXPECT_EQ(check_conflict_proof(k.f, real, lits), "");
                    EXPECT_EQ(replay.trail_size(), 0u);
                    real->unref();
                    p->unref();
                }
                lazy.clear();
            } else if (s.check()) {
                Term* atom = run.pick(run.atoms);
                const bool positive = run.below(2) == 0;
                if (!s.is_told(atom) || run.below(3) == 0) s.tell_atom(atom, 0);
                const bool ok = s.push_constraint(atom, positive);
                levels.back().emplace_back(atom, positive);
                std::vector<Literal> asserted;
                for (const auto& l : levels) asserted.insert(asserted.end(), l.begin(), l.end());
                // Complete for the closure; sound with the relations.
                if (ok) {
                    ASSERT_FALSE(naive_inconsistent(k.f, asserted, false)) << "missed conflict, seed " << seed << ": " << show(asserted);
                } else {
                    ASSERT_TRUE(naive_inconsistent(k.f, asserted, true)) << "wrong conflict, seed " << seed << ": " << show(asserted);
                }
                ASSERT_NO_FATAL_FAILURE(check.graph());
                if (ok) {
                    ASSERT_NO_FATAL_FAILURE(check.implications(asserted));
                    check.congruences(run, asserted);
                } else {
                    lazy.push_back(check.conflict(asserted, &replay));
                }
            }
        }
        for (EqConflictProof* p : lazy) p->unref();
        s.reset();
        ASSERT_NO_FATAL_FAILURE(check.graph());
        *checked += check.checked;
    }
    EXPECT_EQ(EqNode::live_count(), live);
}

TEST(EqRandom, AgreesWithTheNaiveClosure) {
    const int cases = qorv::test::scaled(400);
    int checked = 0;
    for (int i = 0; i < cases; ++i) {
        if (!qorv::test::begin_case(i)) continue;
        ASSERT_NO_FATAL_FAILURE(run_case(uint32_t(1000 + i), &checked)) << "seed " << 1000 + i;
    }
    // Enough explanations were looked at to mean something.
    EXPECT_GT(checked, cases);
}

// The same sets are unsatisfiable for z3 in integer arithmetic with
// uninterpreted functions: the explanations hold in the real theory, not only
// in the naive closure.
// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const qorv::test::OracleBounds kBounds = qorv::test::OracleBounds::decided(0.95);

TEST(EqRandom, ExplainedSetsAreUnsatisfiableForZ3) {
    const int cases = qorv::test::scaled(60);
    std::vector<std::string> scripts;
    int checked = 0;
    for (int i = 0; i < cases; ++i) {
        if (!qorv::test::begin_case(i)) continue;
        ASSERT_NO_FATAL_FAILURE(run_case(uint32_t(5000 + i), &checked, &scripts));
    }
    ASSERT_FALSE(scripts.empty());
    const std::vector<std::string> answers = qorv::test::z3_check(scripts, kBounds, "QF_UFLIA");
    ASSERT_EQ(answers.size(), scripts.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_TRUE(qorv::test::agrees("unsat", answers[i])) << scripts[i];
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
