// Interpolation groups, interpolants, unsat cores and theory lemmas through
// the C API: the documented examples, refusals, staleness, and cores
// re-solved.
#include <cstdlib>
#include <set>

#include "api_kit.h"
#include "support/child_process.h"
#include "support/mock_theory_solver.h"
#include "support/smt2_writer.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct ItpEnv : ApiEnv {
    ItpEnv() { EXPECT_EQ(qorv_init_interpolation(e), 0); }
    qorv_term itp(std::vector<int> groups) {
        return qorv_get_interpolant(e, groups.data(), static_cast<int>(groups.size()));
    }
    void in_group(int g) { ASSERT_EQ(qorv_set_itp_group(e, g), 0); }
};

// Unsatisfiability of a conjunction of terms of `src`, by a fresh shared
// environment on the same terms.
bool unsat_alone(qorv_env src, const std::vector<qorv_term>& parts, bool euf, bool idl = false,
                 int theory = -1) {
    ApiEnv check(qorv_create_shared_env(src));
    if (euf) qorv_add_theory(check.e, QORV_UF);
    if (idl) qorv_add_theory(check.e, QORV_IDL);
    if (theory >= 0) qorv_add_theory(check.e, qorv_theory(theory));
    for (qorv_term p : parts) check.assert_(p);
    return check.solve() == QORV_UNSAT;
}

TEST(Interpolation, RefusedWithoutSetUp) {
    ApiEnv a;
    EXPECT_EQ(qorv_create_itp_group(a.e), -1);
    EXPECT_EQ(qorv_set_itp_group(a.e, 0), -1);
    a.assert_(a.var("p"));
    a.assert_(a.lnot(a.var("p")));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    int g = 0;
    EXPECT_EQ(qorv_get_interpolant(a.e, &g, 1).repr, nullptr);
    EXPECT_EQ(qorv_get_unsat_core(a.e).repr, nullptr);
    // Too late after an assertion; too late inside a backtrack point.
    EXPECT_EQ(qorv_init_interpolation(a.e), -1);
    ApiEnv b;
    qorv_push_backtrack_point(b.e);
    EXPECT_EQ(qorv_init_interpolation(b.e), -1);
    ItpEnv c;
    EXPECT_EQ(qorv_init_interpolation(c.e), -1);
    EXPECT_EQ(qorv_set_itp_group(c.e, -1), -1);
}

// Ackermann expansion gives no interpolants: with interpolation on it
// refuses every formula but a constant, records it all the same, and a solve
// leaves the levels open while a refused formula stands on them (the engine
// never saw it), under every dual_rail value.
TEST(Interpolation, AckermannRefusalLeavesSolvesOpen) {
    for (const char* rail : {"off", "cnf", "circuit"}) {
        SCOPED_TRACE(rail);
        ItpEnv a;
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_LRA);
        qorv_set_theory_combination(a.e, QORV_COMB_ACK);
        ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
        qorv_type real = QORV_REAL;
        qorv_decl f = qorv_declare_uif(a.e, "f", QORV_REAL, 1, &real);
        qorv_term x0 = a.var("x0", QORV_REAL);
        qorv_term fx0 = qorv_make_uif(a.e, f, &x0);
        EXPECT_EQ(a.assert_(a.t()), 0);
        EXPECT_EQ(a.solve(), QORV_SAT);
        qorv_push_backtrack_point(a.e);
        EXPECT_EQ(a.assert_(qorv_make_gt(a.e, fx0, a.num("1"))), -1);
        EXPECT_EQ(a.assert_(a.eq(fx0, a.num("0"))), -1);
        EXPECT_EQ(a.solve(), QORV_UNKNOWN);
        int n = 0;
        std::free(qorv_get_asserted_formulas(a.e, &n));
        EXPECT_EQ(n, 3);
        int g = 0;
        EXPECT_EQ(qorv_get_interpolant(a.e, &g, 1).repr, nullptr);
        qorv_pop_backtrack_point(a.e);
        EXPECT_EQ(a.solve(), QORV_SAT);
        // A refused formula on the base level stands for good; a constant
        // false still decides.
        EXPECT_EQ(a.assert_(qorv_make_lt(a.e, fx0, a.num("0"))), -1);
        EXPECT_EQ(a.solve(), QORV_UNKNOWN);
        a.in_group(1);
        EXPECT_EQ(a.assert_(a.f()), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
        EXPECT_TRUE(qorv_term_is_true(a.itp({0})));
        EXPECT_TRUE(qorv_term_is_false(a.itp({1})));
    }
}

TEST(Interpolation, GroupIdsCountOnAcrossReset) {
    ItpEnv a;
    EXPECT_EQ(qorv_create_itp_group(a.e), 0);
    EXPECT_EQ(qorv_create_itp_group(a.e), 1);
    qorv_reset_env(a.e);
    EXPECT_EQ(qorv_create_itp_group(a.e), -1);
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    EXPECT_EQ(qorv_create_itp_group(a.e), 2);
}

TEST(Interpolation, BooleanPartitions) {
    ItpEnv a;
    qorv_term p = a.var("p"), q = a.var("q"), r = a.var("r");
    a.in_group(0);
    a.assert_(p);
    a.assert_(a.lor(a.lnot(p), q));
    a.in_group(1);
    a.assert_(a.lor(a.lnot(q), r));
    a.assert_(a.lnot(r));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    qorv_term i = a.itp({0});
    ASSERT_NE(i.repr, nullptr);
    // The only common symbol is q, and A implies it while B refutes it.
    std::set<const Symbol*> syms;
    symbols_of(T(i), syms);
    for (const Symbol* s : syms) EXPECT_STREQ(s->get_name(), "q");
    EXPECT_TRUE(unsat_alone(a.e, {p, a.lor(a.lnot(p), q), a.lnot(i)}, false));
    EXPECT_TRUE(unsat_alone(a.e, {i, a.lor(a.lnot(q), r), a.lnot(r)}, false));
    EXPECT_TRUE(qorv_term_is_false(a.itp({0, 1})));
    EXPECT_TRUE(qorv_term_is_true(a.itp({})));
    // Naming a group that holds nothing changes nothing.
    EXPECT_TRUE(qorv_term_is_true(a.itp({7})));
}

TEST(Interpolation, SingleAtomSplit) {
    ItpEnv a;
    qorv_term p = a.var("p");
    a.assert_(p);
    a.in_group(1);
    a.assert_(a.lnot(p));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    EXPECT_EQ(a.itp({0}).repr, p.repr);
    EXPECT_EQ(a.itp({1}).repr, a.lnot(p).repr);
}

TEST(Interpolation, EufChainThroughLocalTerm) {
    // A = {x = a, a = y}, B = {f(x) != f(y)}: the interpolant is x = y.
    ItpEnv a;
    qorv_add_theory(a.e, QORV_UF);
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT), c = a.var("a", QORV_INT);
    qorv_type arg = QORV_INT;
    qorv_decl f = qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
    a.assert_(a.eq(x, c));
    a.assert_(a.eq(c, y));
    a.in_group(1);
    a.assert_(a.lnot(a.eq(qorv_make_uif(a.e, f, &x), qorv_make_uif(a.e, f, &y))));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    qorv_term i = a.itp({0});
    EXPECT_EQ(i.repr, a.eq(x, y).repr) << repr(i);
    // The other direction: B's disequality projected on x and y.
    qorv_term j = a.itp({1});
    ASSERT_NE(j.repr, nullptr);
    EXPECT_TRUE(unsat_alone(a.e, {a.eq(x, c), a.eq(c, y), j}, true)) << repr(j);
}

// Comparisons of words clash in the equality solver once both sides are
// joined to constants; their interpolant is built from the chains to those
// constants and the comparison, with no arithmetic over words (such a
// conflict once ended the process with "numeric arguments required"). Each
// case in a child, under every dual_rail value: no exit, and each
// interpolant is implied by its side and contradicts the other.
TEST(Interpolation, WordComparisonClashes) {
    struct Case {
        const char* what;
        std::vector<qorv_term> (*sides)(ApiEnv&, qorv_term w, qorv_term v, qorv_term u, bool b_side);
    };
    const Case cases[] = {
        {"A: w = v & v = 105, B: w <s 94 (the conflict of the equality solver)",
         [](ApiEnv& a, qorv_term w, qorv_term v, qorv_term, bool b) -> std::vector<qorv_term> {
             if (b) return {qorv_make_bv_slt(a.e, w, a.num("0d7_94"))};
             return {a.eq(w, v), a.eq(v, a.num("0d7_105"))};
         }},
        {"A: w <s 94, B: w = v & v = 105",
         [](ApiEnv& a, qorv_term w, qorv_term v, qorv_term, bool b) -> std::vector<qorv_term> {
             if (!b) return {qorv_make_bv_slt(a.e, w, a.num("0d7_94"))};
             return {a.eq(w, v), a.eq(v, a.num("0d7_105"))};
         }},
        {"A: !(w <=u u) & u = v & v = 3, B: w = 2",
         [](ApiEnv& a, qorv_term w, qorv_term v, qorv_term u, bool b) -> std::vector<qorv_term> {
             if (b) return {a.eq(w, a.num("0d7_2"))};
             return {a.lnot(qorv_make_bv_uleq(a.e, w, u)), a.eq(u, v), a.eq(v, a.num("0d7_3"))};
         }},
        {"A: w = 5 & w <u u, B: u = v & v = 3",
         [](ApiEnv& a, qorv_term w, qorv_term v, qorv_term u, bool b) -> std::vector<qorv_term> {
             if (b) return {a.eq(u, v), a.eq(v, a.num("0d7_3"))};
             return {a.eq(w, a.num("0d7_5")), qorv_make_bv_ult(a.e, w, u)};
         }},
        {"A: v = 100 & u = v, B: !(w <=s u) & w = 70",
         [](ApiEnv& a, qorv_term w, qorv_term v, qorv_term u, bool b) -> std::vector<qorv_term> {
             if (b) return {a.lnot(qorv_make_bv_sleq(a.e, w, u)), a.eq(w, a.num("0d7_70"))};
             return {a.eq(v, a.num("0d7_100")), a.eq(u, v)};
         }},
    };
    for (const Case& c : cases)
        for (const char* rail : {"off", "cnf", "circuit"})
            EXPECT_TRUE(passes_in_child([&] {
                ItpEnv a;
                for (qorv_theory t : {QORV_UF, QORV_WORD, QORV_LRA}) qorv_add_theory(a.e, t);
                qorv_set_option(a.e, "dual_rail", rail);
                const qorv_type w7 = qorv_type(QORV_BV + 7);
                qorv_term w = a.var("w", w7), v = a.var("v", w7), u = a.var("u", w7);
                const std::vector<qorv_term> A = c.sides(a, w, v, u, false), B = c.sides(a, w, v, u, true);
                for (qorv_term x : A) a.assert_(x);
                a.in_group(1);
                for (qorv_term x : B) a.assert_(x);
                if (a.solve() != QORV_UNSAT) return false;
                for (int g = 0; g < 2; g++) {
                    const qorv_term i = a.itp({g});
                    if (i.repr == nullptr) continue;  // a conflict of the word solver has no proof
                    std::vector<qorv_term> first = g == 0 ? A : B, second = g == 0 ? B : A;
                    first.push_back(a.lnot(i));
                    second.push_back(i);
                    if (!unsat_alone(a.e, first, true, false, QORV_WORD) ||
                        !unsat_alone(a.e, second, true, false, QORV_WORD)) {
                        std::printf("interpolant %d: %s\n", g, repr(i).c_str());
                        return false;
                    }
                }
                return true;
            })) << c.what << ", rail " << rail;
}

TEST(Interpolation, RecordedFalseDecidesWithoutSearch) {
    ItpEnv a;
    a.in_group(3);
    a.assert_(a.f());
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    EXPECT_TRUE(qorv_term_is_false(a.itp({3})));
    EXPECT_TRUE(qorv_term_is_true(a.itp({1})));
    // No search ran: there is no core.
    EXPECT_EQ(qorv_get_unsat_core(a.e).repr, nullptr);
}

TEST(Interpolation, FormulaMadeFalseByPreprocessingDecidesWithoutSearch) {
    // ite(x < -3, -1, 1) >= 2 is false only once the if-then-else is lifted.
    ItpEnv a;
    qorv_add_theory(a.e, QORV_LIA);
    qorv_term x = a.var("x", QORV_INT);
    a.assert_(qorv_make_lt(a.e, a.num("0"), x));
    a.in_group(1);
    qorv_term ite = qorv_make_ite(a.e, qorv_make_lt(a.e, x, a.num("-3")), a.num("-1"), a.num("1"));
    const qorv_term made_false = qorv_make_geq(a.e, ite, a.num("2"));
    ASSERT_FALSE(qorv_term_is_false(made_false));
    a.assert_(made_false);
    int n = 0;
    qorv_term* recorded = qorv_get_asserted_formulas(a.e, &n);
    ASSERT_EQ(n, 3);  // listed as asserted and as false
    EXPECT_TRUE(qorv_term_is_false(recorded[2]));
    std::free(recorded);
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    EXPECT_TRUE(qorv_term_is_true(a.itp({0})));
    EXPECT_TRUE(qorv_term_is_false(a.itp({1})));
    EXPECT_EQ(qorv_get_unsat_core(a.e).repr, nullptr);
}

TEST(Interpolation, StaleAfterSatisfiableAnswer) {
    ItpEnv a;
    qorv_term p = a.var("p");
    qorv_push_backtrack_point(a.e);
    a.assert_(p);
    a.in_group(1);
    a.assert_(a.lnot(p));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    EXPECT_NE(a.itp({0}).repr, nullptr);
    EXPECT_NE(qorv_get_unsat_core(a.e).repr, nullptr);
    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
    EXPECT_EQ(a.itp({0}).repr, nullptr);
    a.assert_(a.var("q"));
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(a.itp({0}).repr, nullptr);
    EXPECT_EQ(qorv_get_unsat_core(a.e).repr, nullptr);
}

TEST(Interpolation, PoppedGroupsCountAsNeitherSide) {
    ItpEnv a;
    qorv_term p = a.var("p"), q = a.var("q");
    a.in_group(0);
    a.assert_(a.lor(p, q));
    qorv_push_backtrack_point(a.e);
    a.in_group(1);
    a.assert_(a.lnot(q));  // popped below: no side
    qorv_pop_backtrack_point(a.e);
    qorv_push_backtrack_point(a.e);
    a.in_group(2);
    a.assert_(a.lnot(p));
    a.assert_(a.lnot(q));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    qorv_term i = a.itp({0, 1});
    ASSERT_NE(i.repr, nullptr);
    EXPECT_TRUE(unsat_alone(a.e, {a.lor(p, q), a.lnot(i)}, false)) << repr(i);
    EXPECT_TRUE(unsat_alone(a.e, {i, a.lnot(p), a.lnot(q)}, false)) << repr(i);
    EXPECT_TRUE(qorv_term_is_true(a.itp({1})));
}

// An atom that only a popped level holds leaves the search (a theory
// lemma over it could mix the sides of an interpolant): no decision, no
// implication, no learnt clause keeps it; asserted again, it is back. The
// theory is a mock of nogoods under the EUF name: p with q, and not p with
// r, are inconsistent; with q held it implies not p.
TEST(Interpolation, PoppedAtomsLeaveTheSearchUntilAssertedAgain) {
    MockScript script;
    script.deduces = true;
    script.proofs = true;
    ScopedMockFactory mock("euf", script);
    ItpEnv a;
    qorv_add_theory(a.e, QORV_UF);
    std::vector<qorv_term> v;
    for (const char* n : {"x", "y", "z", "w"}) v.push_back(a.var(n, QORV_OTHER));
    qorv_term p = a.eq(v[0], v[1]), q = a.eq(v[1], v[2]), r = a.eq(v[2], v[3]);
    mock->script.nogoods = {{{T(p), true}, {T(q), true}}, {{T(p), false}, {T(r), true}}};
    SmtSolver& engine = *a.env().solver;
    auto learnt_with_p = [&] {
        const int pv = engine.find_atom_var(T(p));
        int n = 0;
        for (const vec<Clause*>* list : {&engine.learnt_clauses, &engine.theory_clauses})
            for (const Clause* c : *list)
                for (int i = 0; i < c->size(); i++) n += c->learnt() && var((*c)[i]) == pv;
        return n;
    };

    qorv_push_backtrack_point(a.e);
    a.in_group(1);
    a.assert_(a.lor(p, q));
    a.assert_(a.lor(p, r));
    a.assert_(a.lor(q, r));
    ASSERT_EQ(a.solve(), QORV_SAT);
    ASSERT_GT(learnt_with_p(), 0);
    qorv_term* lemmas = nullptr;
    const int before = qorv_get_theory_lemmas(a.e, &lemmas);
    std::free(lemmas);
    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);

    // q or r: with q the mock implies not p, which the engine passes over.
    a.in_group(0);
    a.assert_(a.lor(q, r));
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(engine.model[engine.find_atom_var(T(p))], l_Undef);
    EXPECT_EQ(learnt_with_p(), 0);
    // The lemmas that went are still listed.
    EXPECT_GE(qorv_get_theory_lemmas(a.e, &lemmas), before);
    std::free(lemmas);

    // Back: q forces not p, so r, which with not p is inconsistent.
    a.in_group(2);
    a.assert_(q);
    a.assert_(a.lor(p, r));
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

// Asserts each text (the native language over declared variables) in the
// group given before it: {group, text} pairs, group -1 for push, -2 for pop,
// -3 for a solve whose answer is checked against the text ("1", "0").
void play(ItpEnv& a, const std::vector<std::pair<int, const char*>>& steps) {
    for (const auto& [g, text] : steps) {
        if (g == -1) {
            ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        } else if (g == -2) {
            ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        } else if (g == -3) {
            ASSERT_EQ(a.solve(), std::atoi(text));
        } else {
            a.in_group(g);
            qorv_term t = qorv_from_string(a.e, text);
            ASSERT_FALSE(QORV_ERROR_TERM(t)) << text;
            ASSERT_EQ(a.assert_(t), 0) << text;
        }
    }
}

// An integer equality of a popped level stays out of the search when its
// group is live again through other formulas (its splitting clauses went
// with it); a new assertion that holds it brings it back, split again.
TEST(Interpolation, PoppedEqualityComesBackOnlyWithAnAssertion) {
    const std::vector<std::vector<std::pair<int, const char*>>> cases = {
        {{-1, ""}, {0, "!(x - 2*y = 0)"}, {-3, "1"}, {-2, ""}, {1, "q"}, {-3, "1"}, {0, "r"},
         {1, "x - 2*y <= 0"}, {1, "0 <= x - 2*y"}, {-3, "1"}},
        {{1, "-3*x2 - 2*x1 < 2"}, {-1, ""}, {0, "x1 = 4"}, {-2, ""}, {-3, "1"}, {0, "x1 + 3*x2 <= -4"}, {-3, "1"}},
        {{-1, ""}, {0, "!(x - 2*y = 0)"}, {-3, "1"}, {-2, ""}, {1, "r"}, {-3, "1"}, {1, "!(x - 2*y = 0) | q"},
         {0, "x - 2*y <= 0"}, {0, "0 <= x - 2*y"}, {-3, "1"}, {1, "!q"}, {-3, "0"}},
    };
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(k);
        ItpEnv a;
        qorv_add_theory(a.e, QORV_LIA);
        std::vector<qorv_term> xs;
        for (const char* n : {"x", "y", "x0", "x1", "x2"}) xs.push_back(a.var(n, QORV_INT));
        a.var("q");
        a.var("r");
        ASSERT_NO_FATAL_FAILURE(play(a, cases[k]));
        if (a.solve() != QORV_SAT) continue;
        // The model makes every live formula true.
        std::vector<qorv_term> live;
        int n = 0;
        qorv_term* all = qorv_get_asserted_formulas(a.e, &n);
        for (int i = 0; i < n; i++) live.push_back(all[i]);
        std::free(all);
        ApiEnv check(qorv_create_shared_env(a.e));
        qorv_add_theory(check.e, QORV_LIA);
        for (qorv_term f : live) check.assert_(f);
        for (qorv_term x : xs) check.assert_(a.eq(x, qorv_get_model_value(a.e, x)));
        EXPECT_EQ(check.solve(), QORV_SAT);
    }
}

// A group with live formulas holds only their symbols: a formula it had on
// a popped level counts for neither the symbols nor the proof.
TEST(Interpolation, PoppedFormulasOfALiveGroupLendItNoSymbols) {
    struct Case {
        qorv_theory theory;
        qorv_type sort;
    };
    for (const Case& c : {Case{QORV_LRA, QORV_REAL}, Case{QORV_LIA, QORV_INT}, Case{QORV_IDL, QORV_INT}}) {
        SCOPED_TRACE(int(c.theory));
        ItpEnv a;
        qorv_add_theory(a.e, c.theory);
        qorv_term x0 = a.var("x0", c.sort), x1 = a.var("x1", c.sort);
        (void)x0;
        (void)x1;
        ASSERT_NO_FATAL_FAILURE(play(a, {{-1, ""}, {0, "x1 <= -1"}, {-2, ""}, {1, "x1 <= -1"},
                                         {1, "x1 > 0 | x0 < 0"}, {0, "x0 > 0"}, {-3, "0"}}));
        Formula* f = a.env().formula;
        std::vector<Term*> parts[2];
        for (const char* text : {"x0 > 0"}) parts[0].push_back(T(qorv_from_string(a.e, text)));
        for (const char* text : {"x1 <= -1", "x1 > 0 | x0 < 0"}) parts[1].push_back(T(qorv_from_string(a.e, text)));
        for (int side = 0; side < 2; side++) {
            qorv_term i = a.itp({side});
            ASSERT_NE(i.repr, nullptr);
            Term* A = f->make_and(parts[side]);
            Term* B = f->make_and(parts[1 - side]);
            for (const Symbol* s : uncommon_symbols(A, B, T(i)))
                ADD_FAILURE() << s->get_name() << " is not common in " << repr(i) << ", A = group " << side;
            EXPECT_TRUE(unsat_alone(a.e, {handle_of(a.e, A), a.lnot(i)}, false, false, c.theory)) << repr(i);
            EXPECT_TRUE(unsat_alone(a.e, {i, handle_of(a.e, B)}, false, false, c.theory)) << repr(i);
        }
    }
}

TEST(UnsatCore, ReSolvesUnsatWithoutActivationVariables) {
    ItpEnv a;
    qorv_add_theory(a.e, QORV_UF);
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT), z = a.var("z", QORV_INT);
    a.assert_(a.var("b"));  // not needed
    qorv_push_backtrack_point(a.e);
    a.assert_(a.eq(x, y));
    a.in_group(1);
    a.assert_(a.eq(y, z));
    a.assert_(a.lor(a.lnot(a.eq(x, z)), a.var("c")));
    a.assert_(a.lnot(a.var("c")));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    qorv_term core = qorv_get_unsat_core(a.e);
    ASSERT_NE(core.repr, nullptr);
    std::set<const Symbol*> syms;
    symbols_of(T(core), syms);
    for (const Symbol* s : syms) EXPECT_EQ(std::string(s->get_name()).find("bt_point"), std::string::npos);
    EXPECT_EQ(syms.count(T(a.var("b"))->get_symbol()), 0u);
    EXPECT_TRUE(unsat_alone(a.e, {core}, true)) << repr(core);
}

TEST(TheoryLemmas, NoneLeavesThePointerAlone) {
    ItpEnv a;
    a.assert_(a.var("p"));
    ASSERT_EQ(a.solve(), QORV_SAT);
    qorv_term sentinel;
    qorv_term* out = &sentinel;
    EXPECT_EQ(qorv_get_theory_lemmas(a.e, &out), 0);
    EXPECT_EQ(out, &sentinel);
}

TEST(TheoryLemmas, SplittingClausesAreLemmas) {
    ApiEnv a;
    qorv_add_theory(a.e, QORV_UF);
    qorv_add_theory(a.e, QORV_IDL);
    ASSERT_EQ(qorv_set_option(a.e, "split_eq", "true"), 0);
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT);
    a.assert_(a.eq(x, y));
    qorv_term* out = nullptr;
    const int k = qorv_get_theory_lemmas(a.e, &out);
    ASSERT_GT(k, 0);
    // Every lemma is valid: its negation is unsatisfiable.
    for (int i = 0; i < k; i++) EXPECT_TRUE(unsat_alone(a.e, {a.lnot(out[i])}, true, true)) << repr(out[i]);
    std::free(out);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
