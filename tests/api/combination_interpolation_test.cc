// Interpolation under delayed combination, for every dual_rail value and
// either order of the theories: the answer is the one without
// interpolation, and every interpolant uses only symbols common to A and B
// and passes its two implications (z3).
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kRails[] = {"off", "cnf", "circuit"};

// UF beside an arithmetic theory under delayed combination, with
// interpolation on or off; f and g over the theory's sort, p a predicate,
// variables x0 .. x2.
struct DtcEnv : ApiEnv {
    DtcEnv(qorv_theory theory, const char* rail, bool itp) {
        if (itp) {
            EXPECT_EQ(qorv_init_interpolation(e), 0);
        }
        qorv_add_theory(e, QORV_UF);
        qorv_add_theory(e, theory);
        qorv_set_theory_combination(e, QORV_COMB_DTC);
        EXPECT_EQ(qorv_set_option(e, "dual_rail", rail), 0);
        const qorv_type s = theory == QORV_LRA ? QORV_REAL : QORV_INT;
        qorv_type args[2] = {s, s};
        qorv_declare_uif(e, "f", s, 1, args);
        qorv_declare_uif(e, "g", s, 2, args);
        qorv_declare_uif(e, "p", QORV_BOOL, 1, args);
        for (const char* x : {"x0", "x1", "x2"}) var(x, s);
    }
    qorv_term text(const std::string& t) {
        qorv_term f = qorv_from_string(e, t.c_str());
        EXPECT_FALSE(QORV_ERROR_TERM(f)) << t;
        return f;
    }
    void assert_in(int group, const std::string& t) {
        if (group >= 0) {
            EXPECT_EQ(qorv_set_itp_group(e, group), 0);
        }
        EXPECT_EQ(assert_(text(t)), 0) << t;
    }
};

Term* conjunction(ApiEnv& a, const std::vector<std::string>& texts) {
    qorv_term c = a.t();
    for (const std::string& t : texts) c = a.land(c, qorv_from_string(a.e, t.c_str()));
    return T(c);
}

// The interpolant of A against B (conjunctions of a's terms): present
// (unless `may_be_absent`), over common symbols only, implied by A and
// inconsistent with B (z3).
void expect_interpolant_of(ApiEnv& a, std::vector<int> groups, Term* ta, Term* tb, const std::string& where,
                           bool may_be_absent = false) {
    qorv_term i = qorv_get_interpolant(a.e, groups.data(), int(groups.size()));
    if (may_be_absent && i.repr == nullptr) return;
    ASSERT_NE(i.repr, nullptr) << where;
    const std::vector<const Symbol*> uncommon = uncommon_symbols(ta, tb, T(i));
    for (const Symbol* s : uncommon) ADD_FAILURE() << s->get_name() << " is not common in " << repr(i) << ", " << where;
    if (!uncommon.empty() || !have_program("z3")) return;
    const auto scripts = interpolant_scripts(smt2_declarations(T(a.land(handle_of(a.e, ta), handle_of(a.e, tb)))),
                                             ta, tb, T(i));
    const std::vector<std::string> answers = z3_check({scripts.first, scripts.second}, OracleBounds::decided(1), "ALL");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(agrees("unsat", answers[0])) << "A does not imply " << repr(i) << ", " << where;
    EXPECT_TRUE(agrees("unsat", answers[1])) << repr(i) << " is consistent with B, " << where;
}

void expect_interpolant(DtcEnv& a, std::vector<int> groups, const std::vector<std::string>& A,
                        const std::vector<std::string>& B, const std::string& where,
                        bool may_be_absent = false) {
    expect_interpolant_of(a, groups, conjunction(a, A), conjunction(a, B), where, may_be_absent);
}

// Two atoms over one application that no model holds together (z3: unsat);
// the interface equality between the purified application and a number
// must be decided by the combination, also through the rails.
TEST(CombinationInterpolation, AnswerDoesNotDependOnInterpolation) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"f(x0) > 1", "f(x0) = 0"},
        {"f(x0) < 0", "f(x0) = 1"},
        {"x1 + f(x0) < 0", "x1 + f(x0) = 1"},
        {"-2 * f(x0) > 1", "-3 * f(x0) = -5"},
    };
    for (const auto& [first, second] : cases)
        for (const char* rail : kRails)
            for (const bool itp : {false, true}) {
                const std::string where = first + " & " + second + ", dual_rail=" + rail + (itp ? ", groups" : "");
                DtcEnv a(QORV_LRA, rail, itp);
                a.assert_in(itp ? 0 : -1, first);
                a.assert_in(itp ? 1 : -1, second);
                ASSERT_EQ(a.solve(), QORV_UNSAT) << where;
                if (itp) expect_interpolant(a, {0}, {first}, {second}, where);
            }
}

// An interface equality made while the other group was current: its
// definition belongs to no group, so A's purification variable stays A's
// and the interpolant names f(x0) instead.
TEST(CombinationInterpolation, InterfaceEqualitiesLendNoGroupTheirSymbols) {
    const std::vector<std::string> A = {"x1 - f(x0) >= 0 & !(g(g(x1, x1), f(x0)) = f(f(x2)))"};
    const std::vector<std::string> B = {"!(x0 - g(x2, x2) > 0)", "!(x1 - f(x0) >= 0)"};
    for (const char* rail : kRails) {
        DtcEnv a(QORV_IDL, rail, true);
        a.assert_in(1, A[0]);
        a.assert_in(0, B[0]);
        ASSERT_EQ(a.solve(), QORV_SAT) << rail;
        a.assert_in(0, B[1]);
        ASSERT_EQ(a.solve(), QORV_UNSAT) << rail;
        expect_interpolant(a, {1}, A, B, std::string("dual_rail=") + rail);
        expect_interpolant(a, {0}, B, A, std::string("dual_rail=") + rail);
    }
}

// Steps over two groups and two levels after which the rail off builds both
// interpolants; under dual rail a theory conflict over an interface equality
// must stay inside the combination's chain, where it has an interpolant.
TEST(CombinationInterpolation, RailsGiveTheInterpolantsOfTheRailOff) {
    const std::string atom = "-1 * f(x2) + 3 * x1 < 0";
    for (const char* rail : kRails) {
        DtcEnv a(QORV_LRA, rail, true);
        a.assert_in(1, atom);
        ASSERT_EQ(a.solve(), QORV_SAT) << rail;
        qorv_push_backtrack_point(a.e);
        ASSERT_EQ(a.solve(), QORV_SAT) << rail;
        a.assert_in(0, atom);
        ASSERT_EQ(a.solve(), QORV_SAT) << rail;
        a.assert_in(0, "!p(g(x2, x0))");
        qorv_push_backtrack_point(a.e);
        a.assert_in(0, "!(" + atom + ")");
        ASSERT_EQ(a.solve(), QORV_UNSAT) << rail;
        const std::vector<std::string> g0 = {atom, "!p(g(x2, x0))", "!(" + atom + ")"}, g1 = {atom};
        expect_interpolant(a, {1}, g1, g0, std::string("A = {1}, dual_rail=") + rail);
        expect_interpolant(a, {0}, g0, g1, std::string("A = {0}, dual_rail=") + rail);
    }
}

// A mixed interface equality (f(x0) of A purified against f(x1) of B)
// split into two mixed inequalities that the difference-logic interpolator
// cannot place: no interpolant, rather than one over a purification
// variable of one side.
TEST(CombinationInterpolation, NoInterpolantOverASymbolOfOneSide) {
    const std::vector<std::string> A = {"f(x0) > -3", "x2 <= -4"}, B = {"x0 = x1", "4 <= x2 - f(x1)"};
    for (const char* rail : kRails) {
        DtcEnv a(QORV_IDL, rail, true);
        for (const std::string& t : A) a.assert_in(0, t);
        for (const std::string& t : B) a.assert_in(1, t);
        ASSERT_EQ(a.solve(), QORV_UNSAT) << rail;
        expect_interpolant(a, {0}, A, B, std::string("A = {0}, dual_rail=") + rail, true);
        expect_interpolant(a, {1}, B, A, std::string("A = {1}, dual_rail=") + rail, true);
    }
}

// An equality of two interface terms that only a popped level held (so
// the search leaves it out) must still reach both theories: here the
// arithmetic makes x0 = x1, and EUF must hear it through that equality.
// The terms are interface terms before the pop, or become so only with the
// formulas after it; last, the formulas after the pop bring no new atom.
TEST(CombinationInterpolation, PoppedInterfaceEqualityReachesTheTheories) {
    struct Case {
        std::vector<std::pair<int, std::string>> before, popped, after;
        int answer;
    };
    const std::vector<Case> cases = {
        {{{0, "p(f(x0))"}, {1, "!p(f(x1))"}, {0, "x2 <= x0"}}, {{1, "x0 = x1 | p(x2)"}},
         {{0, "x0 <= x1"}, {1, "x1 <= x0"}}, QORV_UNSAT},
        {{{0, "p(x2)"}}, {{1, "x0 = x1 | p(x0)"}},
         {{0, "x0 <= x1"}, {1, "x1 <= x0"}, {0, "p(f(x0))"}, {1, "!p(f(x1))"}}, QORV_UNSAT},
        {{{0, "p(x2)"}}, {{1, "x0 = x1 | p(x0)"}},
         {{0, "x0 <= x1"}, {1, "x1 <= x0"}, {0, "p(f(x0)) | p(x1)"}, {1, "!p(f(x1))"}}, QORV_SAT},
        {{{0, "p(f(x0))"}, {1, "!p(f(x1))"}, {0, "x0 <= x1 | p(x2)"}, {1, "x1 <= x0 | p(x2)"}},
         {{1, "x0 = x1 | p(x0)"}},
         {{0, "x0 <= x1"}, {1, "x1 <= x0"}, {1, "!p(x2)"}}, QORV_UNSAT},
    };
    for (const qorv_theory theory : {QORV_LRA, QORV_IDL})
        for (size_t k = 0; k < cases.size(); k++)
            for (const char* rail : kRails) {
                const Case& c = cases[k];
                const std::string where = "case " + std::to_string(k) + (theory == QORV_LRA ? " LRA" : " IDL") +
                                          ", dual_rail=" + rail;
                DtcEnv a(theory, rail, true);
                std::vector<std::string> live[2];
                for (const auto& [g, t] : c.before) {
                    a.assert_in(g, t);
                    live[g].push_back(t);
                }
                ASSERT_EQ(a.solve(), QORV_SAT) << where;
                qorv_push_backtrack_point(a.e);
                for (const auto& [g, t] : c.popped) a.assert_in(g, t);
                ASSERT_EQ(a.solve(), QORV_SAT) << where;
                qorv_pop_backtrack_point(a.e);
                for (const auto& [g, t] : c.after) {
                    a.assert_in(g, t);
                    live[g].push_back(t);
                }
                const int answer = a.solve();
                if (answer != c.answer) {
                    ADD_FAILURE() << "answer " << answer << ", " << where;
                    continue;
                }
                if (answer == QORV_UNSAT) {
                    expect_interpolant(a, {0}, live[0], live[1], "A = {0}, " + where);
                    expect_interpolant(a, {1}, live[1], live[0], "A = {1}, " + where);
                    continue;
                }
                ApiModelCheck check(a.e);
                for (const std::string& t : live[0]) EXPECT_TRUE(check.holds(a.text(t))) << t << ", " << where;
                for (const std::string& t : live[1]) EXPECT_TRUE(check.holds(a.text(t))) << t << ", " << where;
                EXPECT_TRUE(check.problems().empty()) << where;
            }
}

// UF beside an arithmetic theory under delayed combination with
// interpolation on and two groups, the theories added in either order.
struct OrderedEnv : ApiEnv {
    std::vector<qorv_term> live[2];
    OrderedEnv(qorv_theory theory, bool uf_first, const char* rail) {
        qorv_set_theory_combination(e, QORV_COMB_DTC);
        for (qorv_theory t : uf_first ? std::vector<qorv_theory>{QORV_UF, theory}
                                      : std::vector<qorv_theory>{theory, QORV_UF})
            EXPECT_EQ(qorv_add_theory(e, t), 0);
        EXPECT_EQ(qorv_set_option(e, "dual_rail", rail), 0);
        EXPECT_EQ(qorv_init_interpolation(e), 0);
        EXPECT_EQ(qorv_create_itp_group(e), 0);
        EXPECT_EQ(qorv_create_itp_group(e), 1);
    }
    // Asserted in group g; `popped` formulas stay out of the live ones.
    void assert_in(int g, qorv_term t, bool popped = false) {
        EXPECT_EQ(qorv_set_itp_group(e, g), 0);
        EXPECT_EQ(assert_(t), 0);
        if (!popped) live[g].push_back(t);
    }
    Term* side(int g) {
        qorv_term c = this->t();
        for (qorv_term f : live[g]) c = land(c, f);
        return T(c);
    }
    // Both interpolants, each checked by its three conditions.
    void expect_interpolants(const std::string& where) {
        expect_interpolant_of(*this, {0}, side(0), side(1), "A = {0}, " + where);
        expect_interpolant_of(*this, {1}, side(1), side(0), "A = {1}, " + where);
    }
    qorv_term app(qorv_decl d, std::vector<qorv_term> args) { return qorv_make_uif(e, d, args.data()); }
    qorv_term plus(qorv_term x, qorv_term y) { return qorv_make_plus(e, x, y); }
    qorv_term times(qorv_term x, const char* k) { return qorv_make_times(e, x, num(k)); }
    qorv_term leq(qorv_term x, qorv_term y) { return qorv_make_leq(e, x, y); }
    qorv_term minus(qorv_term x, qorv_term y) { return qorv_make_minus(e, x, y); }
};

// Interpolants under delayed combination do not depend on the order in
// which the theories were added. Over UF and LRA, with LRA first, a theory
// lemma deriving a mixed interface equality was split into halves that
// claimed A alone proved the A half: the interpolant of group 0 was
// consistent with group 1.
TEST(CombinationInterpolation, LraInterpolantsDoNotDependOnTheTheoryOrder) {
    for (const bool uf_first : {true, false})
        for (const char* rail : kRails) {
            const std::string where = std::string(uf_first ? "UF first" : "LRA first") + ", dual_rail=" + rail;
            OrderedEnv a(QORV_LRA, uf_first, rail);
            qorv_type args[2] = {QORV_REAL, QORV_REAL};
            qorv_decl f = qorv_declare_uif(a.e, "f", QORV_REAL, 1, args);
            qorv_decl g = qorv_declare_uif(a.e, "g", QORV_REAL, 2, args);
            qorv_decl p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, args);
            qorv_term x0 = a.var("x0", QORV_REAL), x1 = a.var("x1", QORV_REAL);
            auto f_ = [&](qorv_term x) { return a.app(f, {x}); };
            a.assert_in(0, a.eq(a.minus(x0, f_(x1)), a.num("2")));
            ASSERT_EQ(a.solve(), QORV_SAT) << where;
            a.assert_in(0, a.lnot(a.leq(a.num("3"), a.plus(a.plus(a.times(a.app(g, {x1, x0}), "-2"), a.times(x0, "2")),
                                                           a.times(a.app(g, {x0, x1}), "-2")))));
            a.assert_in(0, a.t());
            a.assert_in(0, a.eq(f_(a.plus(x0, a.num("-2"))), x1));
            a.assert_in(0, a.leq(f_(x0), qorv_make_negate(a.e, a.num("4/3"))));
            a.assert_in(0, a.app(p, {x0}));
            qorv_push_backtrack_point(a.e);
            a.assert_in(0, a.leq(a.num("2"), a.plus(a.plus(a.times(x1, "-2"), a.times(x0, "3")),
                                                     qorv_make_negate(a.e, f_(x1)))), true);
            a.assert_in(0, a.leq(a.num("-4"), a.plus(a.times(x1, "3"), a.times(f_(x0), "-2"))), true);
            a.assert_in(0, a.eq(a.minus(x0, x1), a.num("-4")), true);
            a.assert_in(0, a.lor(a.leq(a.plus(a.times(x0, "3"), f_(x1)), a.num("-3")),
                                 a.leq(a.num("2"), a.plus(a.times(f_(x0), "3"), x1))), true);
            qorv_pop_backtrack_point(a.e);
            a.assert_in(0, a.eq(a.minus(x1, f_(x1)), a.num("1")));
            a.assert_in(0, a.eq(f_(x1), x1));
            a.assert_in(1, a.lor(a.lnot(a.leq(a.num("3"), a.plus(a.plus(a.times(a.app(g, {x1, x0}), "-3"),
                                                                          a.times(x1, "3")),
                                                                   a.times(a.app(g, {x0, x1}), "2")))),
                                 a.lnot(a.eq(a.minus(x1, f_(x1)), a.num("2")))));
            ASSERT_EQ(a.solve(), QORV_UNSAT) << where;
            a.expect_interpolants(where);
        }
}

// Over UF and LIA, with LIA first, the integer solver finds the conflict
// and gives its lemma no proof: both interpolants were null, though the
// lemma needs no integer reasoning (the real relaxation proves it).
TEST(CombinationInterpolation, LiaInterpolantsDoNotDependOnTheTheoryOrder) {
    for (const bool uf_first : {true, false})
        for (const char* rail : kRails) {
            const std::string where = std::string(uf_first ? "UF first" : "LIA first") + ", dual_rail=" + rail;
            OrderedEnv a(QORV_LIA, uf_first, rail);
            qorv_type arg = QORV_INT;
            qorv_decl f = qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
            qorv_term x0 = a.var("x0", QORV_INT), x3 = a.var("x3", QORV_INT);
            qorv_term eq = a.eq(a.app(f, {x0}), a.plus(x0, a.num("2")));
            a.assert_in(0, a.lnot(eq));
            a.assert_in(0, a.lnot(a.eq(a.app(f, {x3}), x0)));
            a.assert_in(1, eq);
            ASSERT_EQ(a.solve(), QORV_UNSAT) << where;
            a.expect_interpolants(where);
        }
}

// Over UF and LIA, lemmas of the integer solver that the real relaxation
// does not prove, each built in the order a fuzzer over coefficient terms
// found it: (0) an equation without integer solutions among B's atoms
// (3 * b1 - 1 = s1 = b1), whose explanation also held A's a0 = s1; (1) a
// conflict through purification equalities (v = f(s0)), which the search's
// relaxation leaves to EUF but the integer solver reads; (2) an equation
// without integer solutions over both sides (2 * s1 - f(s0) = -2 of A,
// s1 - 3 * f(s0) = 2 of B: 5 * f(s0) = -6), each side's part shared once
// its purification variable reads as f(s0). Their interpolants were null
// ("mixed clause of neither side").
TEST(CombinationInterpolation, IntegerLemmasOfOneSideOrOverApplications) {
    for (int k = 0; k < 3; k++)
        for (const char* rail : kRails) {
            const std::string where = "case " + std::to_string(k) + ", dual_rail=" + rail;
            OrderedEnv a(QORV_LIA, true, rail);
            if (k == 1) {
                EXPECT_EQ(qorv_set_option(a.e, "split_eq", "false"), 0);
            }
            qorv_type arg = QORV_INT;
            qorv_decl f = qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
            qorv_declare_uif(a.e, "g", QORV_INT, 1, &arg);
            qorv_term s0 = a.var("s0", QORV_INT), s1 = a.var("s1", QORV_INT), a0 = a.var("a0", QORV_INT);
            a.var("b0", QORV_INT);
            a.var("a1", QORV_INT);
            qorv_term b1 = a.var("b1", QORV_INT);
            auto f_ = [&](qorv_term x) { return a.app(f, {x}); };
            if (k == 0) {
                const qorv_term a0_is_s1 = a.eq(a0, s1);
                const qorv_term one = a.num("1");
                const qorv_term app = f_(qorv_make_times(a.e, one, s1));
                const qorv_term zero = a.num("0");
                a.assert_in(0, a.land(a.eq(app, zero), a0_is_s1));
                const qorv_term less = a.minus(b1, one);
                const qorv_term two = a.num("2");
                a.assert_in(1, a.eq(a.plus(qorv_make_times(a.e, two, b1), less), s1));
                a.assert_in(1, a.eq(b1, s1));
            } else if (k == 2) {
                a.assert_in(0, a.eq(a.minus(qorv_make_times(a.e, s1, a.num("2")), f_(s0)), a.num("-2")));
                a.assert_in(1, a.eq(a.minus(s1, qorv_make_times(a.e, f_(s0), a.num("3"))), a.num("2")));
            } else {
                const qorv_term app = f_(s0);
                a.assert_in(0, qorv_make_lt(a.e, app, s1));
                const qorv_term s0_is_b1 = a.eq(s0, b1);
                const qorv_term above = qorv_make_lt(a.e, s0, f_(s0));
                a.assert_in(1, a.land(above, s0_is_b1));
                const qorv_term thrice = qorv_make_times(a.e, a.num("3"), f_(s1));
                const qorv_term differs = a.lnot(a.eq(thrice, s1));
                a.assert_in(1, a.land(a.eq(s1, b1), differs));
            }
            ASSERT_EQ(a.solve(), QORV_UNSAT) << where;
            a.expect_interpolants(where);
        }
}

// Over UF and IDL: the combination refutation derives the mixed equality
// of two purification variables (one per group), the difference-logic
// split of it gives an inequality over the same two, and a
// difference-logic conflict uses that inequality. The graph interpolator
// read the split equality as one A edge (the interpolant named the B
// group's purification variable) and the inequality had no rule: both
// interpolants were null, in either order of the theories.
TEST(CombinationInterpolation, IdlReadsASplitEqualityThroughItsCommonTerm) {
    for (const bool uf_first : {true, false})
        for (const char* rail : kRails) {
            const std::string where = std::string(uf_first ? "UF first" : "IDL first") + ", dual_rail=" + rail;
            OrderedEnv a(QORV_IDL, uf_first, rail);
            qorv_type args[2] = {QORV_INT, QORV_INT};
            qorv_decl f = qorv_declare_uif(a.e, "f", QORV_INT, 1, args);
            qorv_decl g = qorv_declare_uif(a.e, "g", QORV_INT, 2, args);
            qorv_decl p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, args);
            qorv_term s0 = a.var("s0", QORV_INT), s1 = a.var("s1", QORV_INT), s2 = a.var("s2", QORV_INT);
            auto f_ = [&](qorv_term x) { return a.app(f, {x}); };
            a.assert_in(0, a.lnot(a.leq(a.minus(s1, a.app(g, {s2, s0})), a.num("4"))));
            a.assert_in(0, a.lnot(a.leq(s1, a.num("-1"))));
            a.assert_in(1, a.eq(f_(s1), s0));
            a.assert_in(1, a.leq(a.minus(f_(s1), a.app(g, {s2, s1})), a.num("-3")));
            ASSERT_EQ(a.solve(), QORV_SAT) << where;
            a.assert_in(1, a.lnot(a.leq(a.minus(s2, f_(s1)), a.num("4"))));
            a.assert_in(1, a.lor(a.app(p, {f_(s0)}), a.eq(a.minus(s0, a.app(g, {s2, s1})), a.num("3"))));
            a.assert_in(1, a.app(p, {f_(s1)}));
            ASSERT_EQ(a.solve(), QORV_SAT) << where;
            ASSERT_EQ(a.solve(), QORV_SAT) << where;
            a.assert_in(1, a.lnot(a.eq(a.app(g, {s2, s1}), a.num("3"))));
            a.assert_in(1, a.eq(f_(s1), s0));
            qorv_push_backtrack_point(a.e);
            a.assert_in(0, a.eq(f_(s1), s1));
            a.assert_in(0, a.lor(a.eq(a.app(g, {s0, s0}), f_(s2)), a.leq(a.minus(f_(s1), a.app(g, {s0, s0})), a.num("4"))));
            ASSERT_EQ(a.solve(), QORV_UNSAT) << where;
            a.expect_interpolants(where);
        }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
