// Random push, pop, group, assert and solve sequences over LIA, LRA, IDL,
// UTVPI and UF, and over UF beside LRA, IDL, LIA (also with terms k * x + c
// under applications and in comparisons) or words (3-bit, with
// word arithmetic and comparisons) under Ackermann expansion or delayed
// combination, the theories added in either order (both drawn per case),
// with 2 to 4 interpolation groups or with interpolation off, under every
// dual_rail value. The seeds move with the tree (support/run_seed.h). At every solve: the answer equals z3's on the
// formulas still asserted; with interpolation on the answer is never unknown
// where the same sequence without interpolation answers; a model makes every
// live formula true (z3); after an unsatisfiable answer the core is
// unsatisfiable and implied by the live formulas, and for every split of the
// groups into A and B the interpolant uses only symbols common to the live
// formulas of A and B, is implied by A and refutes B (z3). Under delayed
// combination with dual rail, an interpolant is there wherever the same
// steps with the rail off give one; under Ackermann expansion, which gives
// no interpolants, every assertion with groups is refused and the answers
// are unknown (or the answer without interpolation).
//
// Each case runs in a child process under the per-case CPU cap: a crash or a
// capped case fails the test with the case's steps, and the other cases run
// on. The child writes its z3 scripts back; they are checked in one batch.
#include <gmpxx.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "drawn_cases.h"
#include "support/case_records.h"
#include "support/child_process.h"
#include "support/run_seed.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"
#include "interp/atom_classifier.h"
#include "proof/inference_rule.h"
#include "support/proof_leaves.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Logic {
    const char* name;
    qorv_theory theory;
    qorv_type sort;
    AtomShape shape;
    bool uf;
    // UF beside the arithmetic theory, in a combination mode.
    bool combined;
    // Words of `sort` (the theory QORV_WORD) rather than numbers.
    bool words = false;
    // Cases per dual_rail value at scale 1 (fewer over words, whose
    // searches under delayed combination take longest).
    int cases = 16;
    // Beside UF, terms k * x + c (k of -3, -2, 2, 3) under applications and
    // in comparisons too: f(2 * x) = f(3 * y), 2 * f(3 * x - 1) + 1 <= y.
    bool coefficients = false;
};

const Logic kLogics[] = {
    {"QF_LIA", QORV_LIA, QORV_INT, AtomShape::linear, false, false},
    {"QF_LRA", QORV_LRA, QORV_REAL, AtomShape::linear, false, false},
    {"QF_IDL", QORV_IDL, QORV_INT, AtomShape::difference, false, false},
    {"UTVPI", QORV_UTVPI, QORV_INT, AtomShape::utvpi, false, false},
    {"QF_UF", QORV_UF, QORV_INT, AtomShape::linear, true, false},
    {"QF_UFLRA", QORV_LRA, QORV_REAL, AtomShape::linear, true, true},
    {"QF_UFIDL", QORV_IDL, QORV_INT, AtomShape::difference, true, true},
    {"QF_UFLIA", QORV_LIA, QORV_INT, AtomShape::linear, true, true},
    {"QF_UFBV", QORV_WORD, qorv_type(QORV_BV + 3), AtomShape::linear, true, true, true, 8},
    {"QF_UFLIA coefficients", QORV_LIA, QORV_INT, AtomShape::linear, true, true, false, 16, true},
};
const char* const kRails[] = {"off", "cnf", "circuit"};

// One random case: the vocabulary of each group (two to five shared
// variables, none or two locals per group, a shared Boolean) and the
// formulas over it. With few locals a group's formulas on a popped level
// share symbols with the other groups that its live formulas lack. The
// draws and new terms of one expression come one statement at a time, the
// last argument first (the order the fixed cases were found with).
class Sequence {
public:
    Sequence(ApiEnv& a, const Logic& logic, int groups, uint32_t seed)
        : a(a), L(logic), rng(seed), gen(a, rng, logic.sort, 0, "s"), groups(groups) {
        const int pools = groups == 0 ? 2 : groups;
        const int nshared = 2 + int(rng() % 4), nlocal = rng() % 2 == 0 ? 0 : 2;
        for (int i = 0; i < nshared; i++) shared.push_back(var("s" + std::to_string(i), logic.sort));
        for (int g = 0; g < pools; g++) {
            locals.emplace_back();
            for (int i = 0; i < nlocal; i++)
                locals.back().push_back(var("l" + std::to_string(g) + "_" + std::to_string(i), logic.sort));
        }
        flag = var("b", QORV_BOOL);
        if (logic.uf) {
            qorv_type args[2] = {logic.sort, logic.sort};
            f = qorv_declare_uif(a.e, "f", logic.sort, 1, args);
            g2 = qorv_declare_uif(a.e, "g", logic.sort, 2, args);
            p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, args);
            const std::string s = sort_text(logic.sort);
            decls += "(declare-fun f (" + s + ") " + s + ")(declare-fun g (" + s + " " + s + ") " + s +
                     ")(declare-fun p (" + s + ") Bool)\n";
        }
    }

    static std::string sort_text(qorv_type sort) {
        if (sort >= QORV_BV) return "(_ BitVec " + std::to_string(sort - QORV_BV) + ")";
        return sort == QORV_BOOL ? "Bool" : sort == QORV_INT ? "Int" : "Real";
    }
    qorv_term var(const std::string& name, qorv_type sort) {
        decls += "(declare-fun " + name + " () " + sort_text(sort) + ")";
        qorv_term v = a.var(name.c_str(), sort);
        if (sort != QORV_BOOL) values.push_back(v);
        return v;
    }
    std::vector<qorv_term> pool(int group) {
        std::vector<qorv_term> vars = shared;
        const auto& mine = locals[size_t(group) % locals.size()];
        vars.insert(vars.end(), mine.begin(), mine.end());
        return vars;
    }
    qorv_term uf_term(const std::vector<qorv_term>& vars) {
        qorv_term x = vars[rng() % vars.size()];
        const unsigned r = rng() % 10;
        if (r < 6) return x;
        if (r < 9) return qorv_make_uif(a.e, f, &x);
        qorv_term args[2] = {x, vars[rng() % vars.size()]};
        return qorv_make_uif(a.e, g2, args);
    }
    qorv_term application(const std::vector<qorv_term>& vars) {
        qorv_term x = vars[rng() % vars.size()];
        if (rng() % 3 != 0) return qorv_make_uif(a.e, f, &x);
        qorv_term args[2] = {x, vars[rng() % vars.size()]};
        return qorv_make_uif(a.e, g2, args);
    }
    // k * t + c, k of -3, -2, 2, 3 and c of -2 .. 2 (k * t when c is 0).
    qorv_term scaled(qorv_term t) {
        static const char* const kFactors[] = {"-3", "-2", "2", "3"};
        const int c = int(rng() % 5) - 2;
        const char* const k = kFactors[rng() % 4];
        const qorv_term kt = qorv_make_times(a.e, a.num(k), t);
        if (c == 0) return kt;
        return qorv_make_plus(a.e, kt, a.num(std::to_string(c).c_str()));
    }
    qorv_term scaled(const std::vector<qorv_term>& vars) {
        const qorv_term t = uf_term(vars);
        return scaled(t);
    }
    // Atoms over scaled terms: f(2 * x) = f(3 * y + 1), f(-2 * x) = y,
    // 3 * f(x) - 1 <= y, 2 * f(3 * x + 2) + 1 = y.
    qorv_term scaled_atom(const std::vector<qorv_term>& vars) {
        const unsigned r = rng() % 4;
        if (r == 0) {
            qorv_term v = scaled(vars);
            qorv_term u = scaled(vars);
            const qorv_term fv = qorv_make_uif(a.e, f, &v);
            const qorv_term fu = qorv_make_uif(a.e, f, &u);
            return a.eq(fu, fv);
        }
        const qorv_term y = uf_term(vars);
        qorv_term u = scaled(vars);
        if (r == 1) {
            const qorv_term fu = qorv_make_uif(a.e, f, &u);
            return a.eq(fu, y);
        }
        if (r == 3) {
            const qorv_term fu = qorv_make_uif(a.e, f, &u);
            u = scaled(fu);
        }
        const unsigned compare = rng() % 3;
        if (compare == 0) return qorv_make_leq(a.e, u, y);
        if (compare == 1) return qorv_make_lt(a.e, u, y);
        return a.eq(u, y);
    }
    // UF beside arithmetic: comparisons over variables and applications,
    // applications of arithmetic terms, equalities joining the two.
    qorv_term combined_atom(const std::vector<qorv_term>& vars) {
        if (L.coefficients && rng() % 8 == 0) return scaled_atom(vars);
        const unsigned r = rng() % 10;
        if (r < 5) {
            std::vector<qorv_term> terms = vars;
            for (int i = 0; i < 2; i++) terms.push_back(application(vars));
            return gen.atom_over(terms, L.shape);
        }
        if (r < 7) {
            qorv_term x = vars[rng() % vars.size()];
            qorv_term sum = qorv_make_plus(a.e, x, a.num(std::to_string(int(rng() % 5) - 2).c_str()));
            if (r == 5) {
                const qorv_term y = uf_term(vars);
                return a.eq(qorv_make_uif(a.e, f, &sum), y);
            }
            return a.eq(application(vars), sum);
        }
        if (r == 7) {
            qorv_term t = uf_term(vars);
            return qorv_make_uif(a.e, p, &t);
        }
        const qorv_term y = uf_term(vars), x = uf_term(vars);
        return a.eq(x, y);
    }
    // Words beside UF: comparisons and equalities over variables,
    // applications, constants and word arithmetic.
    qorv_term word_constant() {
        const unsigned width = unsigned(L.sort - QORV_BV);
        return a.num(("0d" + std::to_string(width) + "_" + std::to_string(rng() % (1u << width))).c_str());
    }
    qorv_term word_term(const std::vector<qorv_term>& vars) {
        const unsigned r = rng() % 10;
        if (r < 6) return uf_term(vars);
        if (r < 7) return word_constant();
        qorv_term x = uf_term(vars);
        qorv_term y = rng() % 2 == 0 ? word_constant() : uf_term(vars);
        return r < 9 ? qorv_make_bv_plus(a.e, x, y) : qorv_make_bv_and(a.e, x, y);
    }
    qorv_term word_atom(const std::vector<qorv_term>& vars) {
        const unsigned r = rng() % 10;
        if (r < 4) {
            const qorv_term y = word_term(vars), x = word_term(vars);
            return a.eq(x, y);
        }
        if (r < 5) {
            qorv_term t = uf_term(vars);
            return qorv_make_uif(a.e, p, &t);
        }
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                   qorv_make_bv_slt, qorv_make_bv_sleq};
        const qorv_term x = word_term(vars);
        const auto compare = make[rng() % 4];
        const qorv_term y = rng() % 2 == 0 ? word_constant() : word_term(vars);
        return compare(a.e, x, y);
    }
    qorv_term atom(int group) {
        if (rng() % 12 == 0) return flag;
        const std::vector<qorv_term> vars = pool(group);
        if (L.words) return word_atom(vars);
        if (L.combined) return combined_atom(vars);
        if (!L.uf) return gen.atom_over(vars, L.shape);
        if (rng() % 6 == 0) {
            qorv_term t = uf_term(vars);
            return qorv_make_uif(a.e, p, &t);
        }
        const qorv_term y = uf_term(vars), x = uf_term(vars);
        return a.eq(x, y);
    }
    qorv_term clause(int group) {
        // Beside another theory, at times a unit of an atom asserted before
        // (in whatever group), with either sign: the groups then clash
        // through one atom, which each theory may own.
        if (L.combined && !made.empty() && rng() % 8 == 0) {
            qorv_term t = made[rng() % made.size()];
            return rng() % 2 == 0 ? a.lnot(t) : t;
        }
        auto literal = [&] {
            qorv_term t = atom(group);
            if (L.combined) made.push_back(t);
            return rng() % 4 == 0 ? a.lnot(t) : t;
        };
        qorv_term c = literal();
        for (unsigned k = rng() % 3 == 0 ? 1 + rng() % 2 : 0; k > 0; k--) c = a.lor(c, literal());
        return c;
    }

    ApiEnv& a;
    const Logic& L;
    std::mt19937 rng;
    LinearGen gen;
    int groups;
    std::string decls;
    std::vector<qorv_term> shared;
    std::vector<std::vector<qorv_term>> locals;
    std::vector<qorv_term> values;  // the non-Boolean variables
    qorv_term flag{nullptr};
    qorv_decl f{nullptr}, g2{nullptr}, p{nullptr};
    std::vector<qorv_term> made;  // the atoms of the clauses so far
};

// The clauses of a few sequences of every logic, for the draws'
// fingerprint.
std::string drawn_sequences() {
    std::string t;
    for (const Logic& L : kLogics)
        for (int groups : {0, 2, 3, 4})
            for (uint32_t seed = 1; seed <= 4; seed++) {
                ApiEnv a;
                Sequence seq(a, L, groups, seed);
                t += seq.decls + "\n";
                for (int i = 0; i < 20; i++) t += repr(seq.clause(groups > 0 ? i % groups : i % 2)) + "\n";
            }
    return t;
}
const RegisterDrawnCases kDrawnSequences("interpolation-sequence oracle (Sequence)", 0x65298eb998bbafbeull,
                                         drawn_sequences);

// The applications in `t` (their values fix a model of UF), each once.
void applications_of(Term* t, std::set<Term*>& out) {
    for_each_subterm(t, [&](Term* u) {
        if (u->get_kind() == Term::TERM_UIF && u->get_arity() > 0) out.insert(u);
    });
}

std::string conjunction_text(Smt2Dag& dag, const std::vector<qorv_term>& parts) {
    std::string out;
    for (qorv_term t : parts) out += "(assert " + dag.name(T(t)) + ")";
    return out;
}

// The combination mode of a case over UF beside another theory: delayed
// combination twice as often as Ackermann expansion. Over UF beside LIA or
// words, whose interpolants only delayed combination gives, Ackermann
// expansion only with interpolation off.
int combination_of(const Logic& L, bool itp, uint32_t seed) {
    std::mt19937 draw(seed * 7919u + 13u);
    const bool ack = draw() % 3 == 0;
    if (itp && (L.words || L.theory == QORV_LIA)) return QORV_COMB_DTC;
    return ack ? QORV_COMB_ACK : QORV_COMB_DTC;
}

// The order in which a case adds UF and the other theory.
enum class Order { drawn, other_first, uf_first };
bool uf_first(Order order, uint32_t seed) {
    if (order != Order::drawn) return order == Order::uf_first;
    std::mt19937 draw(seed * 7919u + 29u);
    return draw() % 2 == 0;
}

void configure(qorv_env e, const Logic& L, int comb, const char* rail, bool uf_before) {
    if (L.combined && uf_before) qorv_add_theory(e, QORV_UF);
    qorv_add_theory(e, L.theory);
    if (L.combined) {
        if (!uf_before) qorv_add_theory(e, QORV_UF);
        qorv_set_theory_combination(e, comb);
    }
    qorv_set_option(e, "dual_rail", rail);
}

// One case (in the child): the steps, our answers and the checks that need
// no z3; z3 scripts are emitted.
class CaseRun {
public:
    CaseRun(const Logic& L, const char* rail, int groups, uint32_t seed, Order order)
        : L(L),
          rail(rail),
          comb(L.combined ? combination_of(L, groups > 0, seed) : QORV_COMB_NONE),
          uf_before(uf_first(order, seed)),
          groups(groups),
          itp(groups > 0),
          refusing(itp && comb == QORV_COMB_ACK),
          seq((configure(a.e, L, comb, rail, uf_before), init_interpolation()), L, groups, seed),
          plain(qorv_create_shared_env(a.e)),
          levels(1) {
        configure(plain.e, L, comb, rail, uf_before);
        // The same steps with the rail off and groups, under delayed
        // combination with a rail.
        if (itp && comb == QORV_COMB_DTC && std::string(rail) != "off") {
            railless.reset(new ApiEnv(qorv_create_shared_env(a.e)));
            configure(railless->e, L, comb, "off", uf_before);
            if (qorv_init_interpolation(railless->e) != 0) fail("set-up", "qorv_init_interpolation refused (rail off)");
        }
        trace = std::string(L.name) + " dual_rail=" + rail +
                (L.combined ? comb == QORV_COMB_ACK ? " ack" : " dtc" : "") +
                (L.combined ? uf_before ? " UF added first" : " UF added last" : "") + " groups " +
                std::to_string(groups) + ":";
    }

    void run(int steps) {
        for (int step = 0; step <= steps && !stopped; step++) {
            const unsigned r = step == steps ? 99 : seq.rng() % 100;
            if (r < 12) {
                push();
            } else if (r < 22) {
                if (levels.size() > 1) pop();
            } else if (r < 34 && itp) {
                group = int(seq.rng() % unsigned(groups));
                for (ApiEnv* e : grouped()) qorv_set_itp_group(e->e, group);
                trace += "\n  group " + std::to_string(group);
            } else if (r < 82) {
                assert_clause(seq.clause(itp ? group : int(seq.rng() % 2)));
            } else {
                solve();
            }
        }
    }

private:
    ApiEnv& init_interpolation() {
        if (itp && qorv_init_interpolation(a.e) != 0) fail("set-up", "qorv_init_interpolation refused");
        return a;
    }
    // `kind` names the fault in the test's counts.
    void fail(const std::string& kind, const std::string& what) { emit('F', what + "\n  steps:" + trace, kind); }
    // The environments with groups.
    std::vector<ApiEnv*> grouped() {
        std::vector<ApiEnv*> out{&a};
        if (railless) out.push_back(railless.get());
        return out;
    }
    std::vector<ApiEnv*> all() {
        std::vector<ApiEnv*> out = grouped();
        if (itp) out.push_back(&plain);
        return out;
    }
    void push() {
        for (ApiEnv* e : all()) qorv_push_backtrack_point(e->e);
        levels.emplace_back();
        trace += "\n  push";
    }
    void pop() {
        for (ApiEnv* e : all()) qorv_pop_backtrack_point(e->e);
        levels.pop_back();
        trace += "\n  pop";
    }
    void assert_clause(qorv_term c) {
        // Ackermann expansion gives no interpolants: with groups it takes
        // only constants.
        const bool constant = qorv_term_is_true(c) || qorv_term_is_false(c);
        const int want = refusing && !constant ? -1 : 0;
        trace += "\n  assert " + repr(c);
        bool refused = a.assert_(c) != want;
        for (ApiEnv* e : all()) refused = refused || (e != &a && e->assert_(c) != 0);
        if (refused) {
            stopped = true;
            return fail("assertion", std::string("assertion ") + (want == 0 ? "refused" : "taken") + ": " + repr(c));
        }
        levels.back().push_back({group, c});
    }
    std::vector<qorv_term> live() const {
        std::vector<qorv_term> out;
        for (const auto& level : levels)
            for (const auto& entry : level) out.push_back(entry.second);
        return out;
    }

    void solve() {
        const int ours = a.solve();
        const int reference = itp ? plain.solve() : ours;
        trace += "\n  solve " + std::to_string(ours);
        emit('N', ours == QORV_SAT ? "sat" : ours == QORV_UNSAT ? "unsat" : "unknown");
        emit('N', itp ? "solves with groups" : "solves without groups");
        if (refusing) {
            // Refused formulas leave the answer open; the answer without
            // interpolation is the one checked.
            if (ours == QORV_UNKNOWN)
                emit('N', "unknown: formulas refused");
            else if (ours != reference)
                fail("wrong answer", "interpolation off answers " + std::to_string(reference));
            return check_answer(plain, reference, reference);
        }
        check_answer(a, ours, reference);
    }

    void check_answer(ApiEnv& env, int answer, int reference) {
        Smt2Dag dag;
        const std::string formulas = conjunction_text(dag, live());
        if (answer == QORV_UNKNOWN) {
            // Only the integer search may give up, and then without
            // interpolation too.
            if (reference != QORV_UNKNOWN || L.theory != QORV_LIA)
                fail("unknown answer", "unknown where interpolation off answers " + std::to_string(reference));
            else
                emit('N', "unknown integer search");
            return;
        }
        if (reference != QORV_UNKNOWN && reference != answer)
            fail("wrong answer", "interpolation off answers " + std::to_string(reference));
        const std::string expect = answer == QORV_SAT ? "sat" : "unsat";
        emit('Z', seq.decls + "\n" + dag.text + formulas + "\n", expect + " the answer\n  steps:" + trace);
        if (answer == QORV_SAT) return check_model(env);
        if (!itp || refusing) return;
        check_core();
        check_interpolants();
    }

    // The model: the variables' values and, over UF, those of the
    // applications of the live formulas.
    void check_model(ApiEnv& env) {
        std::set<Term*> fixed{T(seq.flag)};
        for (qorv_term v : seq.values) fixed.insert(T(v));
        if (L.uf)
            for (qorv_term t : live()) applications_of(T(t), fixed);
        Smt2Dag mdag;
        std::string model;
        for (Term* t : fixed) {
            qorv_term v = qorv_get_model_value(env.e, handle_of(env.e, t));
            if (v.repr == nullptr) continue;  // unconstrained
            model += "(assert (= " + mdag.name(t) + " " + mdag.name(T(v)) + "))";
        }
        const std::string mformulas = conjunction_text(mdag, live());
        emit('Z', seq.decls + "\n" + mdag.text + mformulas + model + "\n", "sat the model\n  steps:" + trace);
    }

    // The core (none when a formula is the constant false: no search ran).
    // Over terms the combination made (purification variables) it is
    // checked for unsatisfiability only: the live formulas imply it with
    // those symbols read as existential.
    void check_core() {
        bool constant_false = false;
        for (qorv_term t : live()) constant_false = constant_false || qorv_term_is_false(t);
        qorv_term core = qorv_get_unsat_core(a.e);
        if (constant_false) {
            if (core.repr != nullptr) fail("core", "a core without a search: " + repr(core));
            return;
        }
        if (core.repr == nullptr) return fail("core", "no unsat core");
        const bool own_symbols = uncommon_symbols(T(core), conjunction(live()), T(core)).empty();
        Smt2Dag cdag;
        const std::string c = cdag.name(T(core));
        const std::string decls = own_symbols ? seq.decls + "\n" : smt2_declarations(T(core));
        emit('Z', decls + cdag.text + "(assert " + c + ")\n",
             "unsat the core is satisfiable: " + repr(core) + "\n  steps:" + trace);
        if (own_symbols) {
            const std::string cformulas = conjunction_text(cdag, live());
            emit('Z', seq.decls + "\n" + cdag.text + cformulas + "(assert (not " + c + "))\n",
                 "unsat the live formulas do not imply the core: " + repr(core) + "\n  steps:" + trace);
        }
        emit('N', "core");
    }
    Term* conjunction(const std::vector<qorv_term>& parts) {
        Term* c = a.env().formula->make_true();
        for (qorv_term t : parts) c = a.env().formula->make_and(c, T(t));
        return c;
    }

    // Every split of the groups. Under delayed combination also from the
    // live formulas alone, in two fresh environments that add the theories
    // in the two orders: the one in the other order has its interpolants
    // checked as well, and the two give an interpolant for the same splits.
    void check_interpolants() {
        const bool compare = railless && railless->solve() == QORV_UNSAT;
        std::unique_ptr<ApiEnv> other, same;
        if (L.combined && comb == QORV_COMB_DTC) {
            other = replay(!uf_before);
            same = replay(uf_before);
        }
        for (int mask = 0; mask < (1 << groups); mask++) {
            std::vector<int> named;
            for (int g = 0; g < groups; g++)
                if (mask & (1 << g)) named.push_back(g);
            const std::string tag = "mask " + std::to_string(mask);
            const qorv_term i = interpolant(a, named);
            if (other && same) {
                const qorv_term j = interpolant(*other, named), k = interpolant(*same, named);
                const std::string order = uf_before ? "last" : "first";
                if ((k.repr == nullptr) != (j.repr == nullptr)) {
                    // A null the README names as a gap of the combination's
                    // interpolation may come in one order only (the
                    // refutations differ); any other null fails.
                    ApiEnv& null_side = k.repr == nullptr ? *same : *other;
                    const std::string why = (L.theory == QORV_LIA || L.words) && refutation_has_unproved_lemma(null_side)
                                                ? "lemma without proof"
                                                : logged_interpolation_failure(null_side, named);
                    if (documented_interpolation_gap(why))
                        note_gap("no interpolant in one theory order: " + why);
                    else
                        fail("interpolant depends on the theory order",
                             "the live formulas give " + repr(k) + " with UF added " + (uf_before ? "first" : "last") +
                                 ", " + repr(j) + " with UF added " + order + ", " + tag +
                                 (why.empty() ? std::string() : " (" + why + ")"));
                }
                if (j.repr != nullptr)
                    check_interpolant(j, mask, tag + ", the live formulas with UF added " + order,
                                      "interpolant, the other order");
            }
            if (i.repr == nullptr) {
                missing_interpolant(compare, named, tag);
                continue;
            }
            check_interpolant(i, mask, tag);
        }
    }
    qorv_term interpolant(ApiEnv& env, const std::vector<int>& named) {
        std::vector<int> ids = named;
        return qorv_get_interpolant(env.e, ids.data(), int(ids.size()));
    }
    // Common symbols; implied by A, inconsistent with B (z3).
    void check_interpolant(qorv_term i, int mask, const std::string& tag, const char* counter = "interpolant") {
        Formula* fm = a.env().formula;
        std::vector<Term*> sides[2];
        for (const auto& level : levels)
            for (const auto& [g, t] : level) sides[(mask >> g) & 1 ? 0 : 1].push_back(T(t));
        Term* A = sides[0].empty() ? fm->make_true() : fm->make_and(sides[0]);
        Term* B = sides[1].empty() ? fm->make_true() : fm->make_and(sides[1]);
        const std::vector<const Symbol*> uncommon = uncommon_symbols(A, B, T(i));
        for (const Symbol* s : uncommon)
            fail("symbol of one side", std::string(s->get_name()) + " is not common in " + repr(i) + ", " + tag);
        emit('N', counter);
        if (!uncommon.empty()) return;  // z3 would not know the symbol
        const auto scripts = interpolant_scripts(seq.decls + "\n", A, B, T(i));
        emit('Z', scripts.first, "unsat A does not imply " + repr(i) + ", " + tag + "\n  steps:" + trace);
        emit('Z', scripts.second, "unsat B is consistent with " + repr(i) + ", " + tag + "\n  steps:" + trace);
    }
    // A fresh environment over the same terms with the live formulas in
    // their groups, the theories added in the order `uf_first`, solved:
    // unsatisfiable as they are (null after a failure that says so).
    std::unique_ptr<ApiEnv> replay(bool uf_first) {
        std::unique_ptr<ApiEnv> r(new ApiEnv(qorv_create_shared_env(a.e)));
        configure(r->e, L, comb, rail, uf_first);
        if (qorv_init_interpolation(r->e) != 0) {
            fail("set-up", "qorv_init_interpolation refused (a fresh environment)");
            return nullptr;
        }
        for (int g = 0; g < groups; g++) qorv_create_itp_group(r->e);
        for (const auto& level : levels)
            for (const auto& [g, t] : level) {
                qorv_set_itp_group(r->e, g);
                r->assert_(t);
            }
        const int answer = r->solve();
        if (answer == QORV_UNSAT) return r;
        fail("wrong answer", "the live formulas answer " + std::to_string(answer) + " in a fresh environment with UF added " +
                                 (uf_first ? "first" : "last"));
        return nullptr;
    }

    // A documented gap met: counted, and its case counted once.
    void note_gap(const std::string& what) {
        emit('N', what);
        if (!gap_case) emit('N', "cases with a documented gap");
        gap_case = true;
    }

    void missing_interpolant(bool compare, const std::vector<int>& named, const std::string& tag) {
        // The integer solver gives its lemmas no proofs (a known gap,
        // counted); with a rail, what the same steps with the rail off
        // cannot build either is counted; anywhere else a missing
        // interpolant fails.
        if (L.theory == QORV_LIA && refutation_has_unproved_lemma(a))
            return emit('N', "no interpolant: integer lemma without proof");
        if (L.words && refutation_has_unproved_lemma(a))
            return note_gap("no interpolant: word lemma without proof");
        const std::string why = logged_interpolation_failure(a, named);
        if (documented_interpolation_gap(why)) return note_gap("no interpolant: " + why);
        if (compare) {
            std::vector<int> ids = named;
            qorv_term j = qorv_get_interpolant(railless->e, ids.data(), int(ids.size()));
            if (j.repr != nullptr) return fail("null where the rail off builds one", "no interpolant where the rail off gives " + repr(j) + ", " + tag);
            return emit('N', "no interpolant: none with the rail off");
        }
        fail("null interpolant", "no interpolant, " + tag + (why.empty() ? std::string() : " (" + why + ")"));
    }

    const Logic& L;
    const char* const rail;
    const int comb;
    const bool uf_before;
    const int groups;
    const bool itp;
    const bool refusing;
    ApiEnv a;
    Sequence seq;
    ApiEnv plain;  // the same steps without interpolation, over the same terms
    std::unique_ptr<ApiEnv> railless;
    std::vector<std::vector<std::pair<int, qorv_term>>> levels;
    int group = 0;
    bool stopped = false;
    bool gap_case = false;
    std::string trace;
};

void run_case(const Logic& L, const char* rail, int groups, int steps, uint32_t seed, Order order = Order::drawn) {
    CaseRun(L, rail, groups, seed, order).run(steps);
}

// What a z3 script checked, from its description.
std::string z3_check_kind(const std::string& what) {
    for (const char* kind : {"the answer", "the model", "does not imply", "is consistent with", "core"})
        if (what.find(kind) != std::string::npos) return kind;
    return "other";
}

// z3 on every script of the run: each must get its expected answer; a
// floor of decided scripts keeps a silent oracle from passing.
void z3_confirms(Totals& totals, const char* logic) {
    Z3Report report;
    const std::vector<std::string> answers = z3_check(totals.scripts, OracleBounds::decided(0.95), z3_options("ALL", 0, &report));
    ASSERT_EQ(answers.size(), totals.scripts.size());
    for (size_t i = 0; i < answers.size(); i++)
        if (!agrees(totals.expected[i], answers[i])) {
            totals.counts["failed: z3 on " + z3_check_kind(totals.what[i])]++;
            totals.fail(totals.what[i] + "\n(z3: " + answers[i] + ")", "z3 on " + z3_check_kind(totals.what[i]));
        }
    std::string counts;
    for (const auto& [key, n] : totals.counts) counts += ", " + key + " " + std::to_string(n);
    std::printf("%s interpolation sequences: %zu z3 scripts, %d decided%s, %d failures\n", logic,
                totals.scripts.size(), report.decided, counts.c_str(), totals.failures);
    EXPECT_GT(totals.counts["unsat"], 0);
    EXPECT_GT(totals.counts["interpolant"], 0);
    EXPECT_EQ(totals.failures, 0);
}

constexpr int kSteps = 60;

void run_logic(int logic) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    const Logic& L = kLogics[logic];
    const uint32_t seed = oracle_seed(std::string("InterpolationSequenceOracle ") + L.name);
    Totals totals;
    // At least one case of each group shape per rail (2, 3, 4 groups, none):
    // the sanitizer build's tenth would leave one case per rail, too few for
    // an unsat answer in every run of a moving seed.
    const int per_rail = scaled_at_least(L.cases, 4);
    for (int rail = 0; rail < 3; rail++) {
        const std::map<std::string, int> before = totals.counts;
        auto groups = [](int k) { return k % 4 == 3 ? 0 : 2 + k % 4; };  // 2, 3, 4, none
        auto case_seed = [&](int k) { return seed + 1000u * uint32_t(rail) + uint32_t(k); };
        run_cases(
            rail * 100000, per_rail, [&](int k) { run_case(L, kRails[rail], groups(k), kSteps, case_seed(k)); },
            [&](int k) {
                return std::string(L.name) + " dual_rail=" + kRails[rail] + " case " + std::to_string(k) +
                       " (QORV_ITP_CASE=\"" + std::to_string(logic) + " " + std::to_string(rail) + " " +
                       std::to_string(groups(k)) + " " + std::to_string(case_seed(k)) + "\")";
            },
            totals);
        // The counts of this dual_rail value.
        std::string counts;
        for (const auto& [key, n] : totals.counts) {
            auto it = before.find(key);
            counts += ", " + key + " " + std::to_string(n - (it == before.end() ? 0 : it->second));
        }
        std::printf("%s dual_rail=%s%s\n", L.name, kRails[rail], counts.c_str());
    }
    end_cases();
    // The integer search may give up (a known bound of the LIA solver),
    // with and without interpolation alike; nowhere else.
    const int solves = totals.counts["sat"] + totals.counts["unsat"] + totals.counts["unknown"];
    EXPECT_LE(totals.counts["unknown integer search"] * 50, solves) << "more than 2% unknown";
    // Likewise the interpolants that meet a lemma of the integer search
    // (measured: 3.1% at the CI count, 1.8% at ten times it; beside UF,
    // with UF added first, 4-8% at three times the CI count).
    const int asked = totals.counts["interpolant"] + totals.counts["no interpolant: integer lemma without proof"] +
                      totals.counts["no interpolant: word lemma without proof"];
    const int percent = L.combined ? 15 : 5;
    EXPECT_LE(totals.counts["no interpolant: integer lemma without proof"] * 100, asked * percent)
        << "more than " << percent << "% of the interpolants missing";
    // The other gaps the README names (the word solver's lemmas have no
    // proofs either; mixed atoms that no split places) come a few cases at
    // a time, with many interpolants each: at most one case in ten, over
    // words one in five (measured over 18 runs of 24 cases: 0 to 3); one
    // case in any run, however few its cases.
    const int cases = 3 * per_rail, share = L.words ? 5 : 10;
    EXPECT_LE(totals.counts["cases with a documented gap"], std::max(1, cases / share))
        << "more than one case in " << share << " with a documented gap";
    z3_confirms(totals, L.name);
}

// One case in this process, to follow it in a debugger:
// QORV_ITP_CASE="logic-index rail-index groups seed" (as a failure names it).
TEST(InterpolationSequenceOracle, DISABLED_OneCase) {
    int logic = 0, rail = 0, groups = 0;
    unsigned seed = 0;
    const char* case_text = std::getenv("QORV_ITP_CASE");
    ASSERT_TRUE(case_text != nullptr && std::sscanf(case_text, "%d %d %d %u", &logic, &rail, &groups, &seed) == 4);
    if (const char* v = std::getenv("QORV_ITP_VERBOSE")) the_logger().verbosity = std::atoi(v);
    run_case(kLogics[logic], kRails[rail], groups, kSteps, seed);
}

// The same case in a child process, its answers, models and interpolants
// checked by z3 as in the full run.
TEST(InterpolationSequenceOracle, DISABLED_OneCaseChecked) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    int logic = 0, rail = 0, groups = 0;
    unsigned seed = 0;
    const char* case_text = std::getenv("QORV_ITP_CASE");
    ASSERT_TRUE(case_text != nullptr && std::sscanf(case_text, "%d %d %d %u", &logic, &rail, &groups, &seed) == 4);
    Totals totals;
    run_cases(
        930000, 1, [&](int) { run_case(kLogics[logic], kRails[rail], groups, kSteps, seed); },
        [&](int) { return std::string("QORV_ITP_CASE=\"") + case_text + "\""; }, totals);
    end_cases();
    z3_confirms(totals, kLogics[logic].name);
}

// Two cases the oracle found over UTVPI: a half of a live equality's split
// that only a popped group's formula held must stay in the search, or the
// theory solver never hears it and builds a model that violates the
// equality's negation (the model store's repair then had to save it).
TEST(InterpolationSequenceOracle, SplitHalvesOfALiveEqualityReachTheTheory) {
    const int32_t verbosity = the_logger().verbosity;
    the_logger().verbosity = 2;
    testing::internal::CaptureStdout();
    run_case(kLogics[3], kRails[0], 4, kSteps, 6814, Order::other_first);
    run_case(kLogics[3], kRails[1], 3, kSteps, 7773, Order::other_first);
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStdout();
    the_logger().verbosity = verbosity;
    EXPECT_EQ(out.find("disequality violated"), std::string::npos);
}

// Two cases the oracle found over UF beside difference logic under delayed
// combination with dual rail: a combination chain begun by the leaf that
// derives an interface equality and ended by a conflict that derives none
// (so no partial interpolant is keyed by the pivot) still gives the
// interpolant the rail off gives.
TEST(InterpolationSequenceOracle, ChainsEndingInAConflictWithoutAnEquality) {
    testing::internal::CaptureStdout();
    run_case(kLogics[6], kRails[2], 3, kSteps, 8740, Order::other_first);
    run_case(kLogics[6], kRails[1], 2, kSteps, 7715, Order::other_first);
    std::cout.flush();
    bool complete = false;
    for (const Record& r : parse_records(testing::internal::GetCapturedStdout(), &complete))
        if (r.kind == 'F') ADD_FAILURE() << r.b << ": " << r.a;
    EXPECT_TRUE(complete);
}

// A case the oracle found at twenty times its scale: over UF and LRA under
// delayed combination (arithmetic added first, circuit rail), a theory
// lemma deriving a mixed interface equality was split into halves of which
// the A one claimed A alone proves it; the interpolant of mask 2 was
// consistent with B.
TEST(InterpolationSequenceOracle, SplitOfAMixedEqualityNeedsBothSides) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Totals totals;
    run_cases(
        920000, 1, [](int) { run_case(kLogics[5], kRails[2], 2, kSteps, 8818, Order::other_first); },
        [](int) { return std::string("QF_UFLRA dual_rail=circuit case 8818"); }, totals);
    end_cases();
    z3_confirms(totals, "QF_UFLRA");
}

// A case that crashes or is cut off fails the test with its name, and the
// cases after it still run (under the sanitizers the crash is an exit).
TEST(InterpolationSequenceOracle, CrashingCasesFailTheTest) {
    Totals totals;
    EXPECT_NONFATAL_FAILURE(run_cases(
                                900000, 3,
                                [](int k) {
                                    emit('N', "ran");
                                    std::fflush(stdout);
                                    if (k == 1) std::raise(SIGSEGV);
                                },
                                [](int k) { return "case " + std::to_string(k); }, totals),
                            "case 1: the case ");
    end_cases();
    EXPECT_EQ(totals.counts["ran"], 3);
    EXPECT_EQ(totals.counts["crashed"], 1);
    EXPECT_EQ(totals.failures, 1);
}

// Under the sanitizers a case that leaks fails the test as it would
// in-process.
TEST(InterpolationSequenceOracle, LeakingCasesFailUnderTheSanitizers) {
    if (!sanitized()) GTEST_SKIP() << "leaks are checked under the sanitizers";
    Totals totals;
    EXPECT_NONFATAL_FAILURE(run_cases(
                                910000, 1,
                                [](int) {
                                    int* volatile lost = new int[4];
                                    lost[0] = 1;
                                    lost = nullptr;
                                },
                                [](int k) { return "case " + std::to_string(k); }, totals),
                            "case 0: leaks");
    end_cases();
}

// Cases the draws found (each as QORV_ITP_CASE names it: logic, dual_rail,
// groups, seed; drawn by the code as it is, so a change of the draws may
// change them): over UF beside LRA with LRA added first, an interpolant that
// B is consistent with (5 1 2 1649146671); over UF beside LIA with LIA added
// first, none where UF added first gives one (7 1 2 2979337125); over UF
// beside IDL with a rail, a satisfiable answer without interpolation where
// the answer with groups is unsatisfiable, as z3's (6 2 4 1671834733); over
// UF beside IDL, none in either order where the combination derives the
// equality of two purification variables, one per group, and the graph
// solver uses it or its split inequality (6 0 2 554525772); over UF beside
// LIA with LIA added first, a satisfiable answer without interpolation to an
// integer equality with no integer solution (x = -3/2, 2x + 2y = -1), which
// the environment with groups had split, and the one without set aside as
// split (7 2 2 595328425, 7 0 3 651594385); over words beside UF (the rail
// off in the environment that compares), a combination check whose
// auxiliary search propagated an atom before the engine's fact on it and
// refuted both values, its conflict clause then holding the atom both ways,
// satisfied, and the check repeated without end (8 1 2 3089024332).
TEST(InterpolationSequenceOracle, CasesFoundByTheDraws) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    const struct {
        int logic, rail, groups;
        uint32_t seed;
    } found[] = {{5, 1, 2, 1649146671u}, {7, 1, 2, 2979337125u}, {6, 2, 4, 1671834733u},
                 {6, 0, 2, 554525772u}, {7, 2, 2, 595328425u}, {7, 0, 3, 651594385u},
                 {8, 1, 2, 3089024332u}};
    Totals totals;
    run_cases(
        920000, int(sizeof found / sizeof found[0]),
        [&](int k) { run_case(kLogics[found[k].logic], kRails[found[k].rail], found[k].groups, kSteps, found[k].seed); },
        [&](int k) {
            return "QORV_ITP_CASE=\"" + std::to_string(found[k].logic) + " " + std::to_string(found[k].rail) + " " +
                   std::to_string(found[k].groups) + " " + std::to_string(found[k].seed) + "\"";
        },
        totals);
    end_cases();
    z3_confirms(totals, "found cases:");
}

TEST(InterpolationSequenceOracle, Lia) { run_logic(0); }
TEST(InterpolationSequenceOracle, Lra) { run_logic(1); }
TEST(InterpolationSequenceOracle, Idl) { run_logic(2); }
TEST(InterpolationSequenceOracle, Utvpi) { run_logic(3); }
TEST(InterpolationSequenceOracle, Uf) { run_logic(4); }
TEST(InterpolationSequenceOracle, UfLraCombined) { run_logic(5); }
TEST(InterpolationSequenceOracle, UfIdlCombined) { run_logic(6); }
TEST(InterpolationSequenceOracle, UfLiaCombined) { run_logic(7); }
TEST(InterpolationSequenceOracle, WordsUfCombined) { run_logic(8); }
TEST(InterpolationSequenceOracle, UfLiaCoefficientsCombined) { run_logic(9); }

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
