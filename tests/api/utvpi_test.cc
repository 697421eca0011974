// UTVPI through the C API (QORV_UTVPI): the parity example over both
// variable types, strict bounds in models, atoms asserted between solves,
// and random problems against z3 with exactly checked models.
#include <gmpxx.h>

#include <random>

#include "api_kit.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// An environment where UTVPI is the one theory added and all variables made through v() share one
// type, so a test can run the same constraints over integers and reals by changing a constructor
// argument.
struct UtvpiEnv : ApiEnv {
    qorv_type type;
    // Checks here are EXPECT because the ASSERT macros return from the enclosing function, which a
    // constructor does not allow; a refused theory or option is recorded and construction goes on.
    UtvpiEnv(qorv_type var_type, bool split_eq = true) : type(var_type) {
        EXPECT_EQ(qorv_add_theory(e, QORV_UTVPI), 0);
        EXPECT_EQ(qorv_set_option(e, "split_eq", split_eq ? "true" : "false"), 0);
    }
    qorv_term v(const char* name) { return var(name, type); }
    qorv_term plus(qorv_term a, qorv_term b) { return qorv_make_plus(e, a, b); }
    qorv_term minus(qorv_term a, qorv_term b) { return qorv_make_minus(e, a, b); }
    qorv_term leq(qorv_term a, const char* k) { return qorv_make_leq(e, a, num(k)); }
    // Reads a model value through its printed text into an exact rational, so callers compare with
    // 1/2 or -5/2 without rounding. Text that does not parse records a failure and yields 0.
    mpq_class value(qorv_term t) {
        const std::string text = repr(qorv_get_model_value(e, t));
        mpq_class q;
        // No value: the variable occurs in no constraint the solver holds.
        if (text == "<null>") return 0;
        if (q.set_str(text, 10) != 0) {
            ADD_FAILURE() << "no number: " << text;
            return 0;
        }
        // set_str keeps the fraction as written, while GMP comparisons and the get_den() == 1
        // integrality checks need lowest terms: 4/2 would otherwise show denominator 2.
        q.canonicalize();
        return q;
    }
};

// The first two bounds force x = y and the last two x + y = 1, so 2x = 1. The only solution is x =
// y = 1/2, which is why the real case can demand exact values and the integer case must be
// refuted.
TEST(UtvpiApi, ParitySquareUnsatOverIntegersSatOverReals) {
    for (qorv_type type : {QORV_INT, QORV_REAL}) {
        UtvpiEnv a(type);
        qorv_term x = a.v("x"), y = a.v("y");
        ASSERT_EQ(a.assert_(a.leq(a.minus(x, y), "0")), 0);
        ASSERT_EQ(a.assert_(a.leq(a.minus(y, x), "0")), 0);
        ASSERT_EQ(a.assert_(a.leq(a.plus(x, y), "1")), 0);
        ASSERT_EQ(a.assert_(a.leq(a.minus(qorv_make_negate(a.e, x), y), "-1")), 0);
        if (type == QORV_INT) {
            EXPECT_EQ(a.solve(), QORV_UNSAT);
        } else {
            ASSERT_EQ(a.solve(), QORV_SAT);
            EXPECT_EQ(a.value(x), mpq_class(1, 2));
            EXPECT_EQ(a.value(y), mpq_class(1, 2));
        }
    }
}

// x + x reads as a bound on x with a fractional constant: over integer
// variables the problem stays an integer one (2x = -5 has no solution, the
// values of a model are integers).
TEST(UtvpiApi, AFractionalBoundOverIntegersKeepsTheProblemIntegral) {
    for (qorv_type type : {QORV_INT, QORV_REAL}) {
        SCOPED_TRACE(type == QORV_INT ? "Int" : "Real");
        UtvpiEnv a(type, false);
        qorv_term x = a.v("x"), y = a.v("y");
        // Not x + x < -5: its atom is -5/2 <= x.
        ASSERT_EQ(a.assert_(a.lnot(qorv_make_lt(a.e, a.plus(x, x), a.num("-5")))), 0);
        ASSERT_EQ(a.assert_(a.leq(a.plus(x, y), "0")), 0);
        // With x + y <= 0 this gives 2x <= -3. Together with 2x >= -5, integers leave only x = -2
        // with y equal to 1 or 2, while reals allow x from -5/2 to -3/2.
        ASSERT_EQ(a.assert_(qorv_make_geq(a.e, a.minus(y, x), a.num("3"))), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        const mpq_class vx = a.value(x), vy = a.value(y);
        EXPECT_GE(vx + vx, -5);
        EXPECT_LE(vx + vy, 0);
        EXPECT_GE(vy - vx, 3);
        if (type == QORV_INT) {
            EXPECT_EQ(vx.get_den(), 1) << vx;
            EXPECT_EQ(vy.get_den(), 1) << vy;
        }
        // With x + x <= -5: only x = -5/2.
        ASSERT_EQ(a.assert_(a.leq(a.plus(x, x), "-5")), 0);
        // The earlier assertions still hold, so 2x is now exactly -5. Over reals y may lie
        // anywhere from 1/2 to 5/2, hence only x is compared.
        if (type == QORV_INT) {
            EXPECT_EQ(a.solve(), QORV_UNSAT);
        } else {
            ASSERT_EQ(a.solve(), QORV_SAT);
            EXPECT_EQ(a.value(x), mpq_class(-5, 2));
        }
    }
}

// One environment is solved three times with constraints added in between; after the second solve
// the bounds of the first are checked again, since the new model has to satisfy old and new atoms
// together.
TEST(UtvpiApi, SecondSolveDecidesAtomsAssertedAfterTheFirst) {
    UtvpiEnv a(QORV_INT);
    qorv_term x = a.v("x"), y = a.v("y"), z = a.v("z");
    ASSERT_EQ(a.assert_(a.land(a.leq(a.plus(x, y), "2"), a.leq(a.minus(y, z), "3"))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_LE(a.value(x) + a.value(y), 2);
    ASSERT_EQ(a.assert_(qorv_make_geq(a.e, a.plus(x, z), a.num("4"))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_GE(a.value(x) + a.value(z), 4);
    EXPECT_LE(a.value(x) + a.value(y), 2);
    EXPECT_LE(a.value(y) - a.value(z), 3);
    // x + z >= 10 and x + y <= -10 give z - y >= 20.
    ASSERT_EQ(a.assert_(qorv_make_geq(a.e, a.plus(x, z), a.num("10"))), 0);
    ASSERT_EQ(a.assert_(a.leq(a.plus(x, y), "-10")), 0);
    // This contradicts z - y >= 20, and also y - z <= 3 from the first assertion, which means z -
    // y >= -3.
    ASSERT_EQ(a.assert_(a.leq(a.minus(z, y), "-4")), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

// An integer disequality is split whatever the SAT variable of its atom:
// with `before` atoms registered first, the atom of x - y = 0 takes
// variable `before` and its negation the constraint id 2 * before + 2.
TEST(UtvpiApi, DisequalityOfAnyConstraintIdIsSplit) {
    for (int before : {0, 1, 48, 49, 50, 99}) {
        SCOPED_TRACE(before);
        UtvpiEnv a(QORV_INT, false);
        qorv_term x = a.v("x"), y = a.v("y");
        qorv_term wide = a.f();
        for (int i = 0; i < before; i++) wide = a.lor(wide, a.var(("b" + std::to_string(i)).c_str()));
        // With no atoms `wide` is still the constant false, and asserting it would make the
        // problem unsatisfiable without the disequality playing a part.
        if (before > 0) {
            ASSERT_EQ(a.assert_(wide), 0);
        }
        // Asserted before the two bounds so that its atom takes the next variable after the b
        // atoms. For before = 49 that is variable 49, with constraint id 100 for the negation.
        ASSERT_EQ(a.assert_(a.lnot(a.eq(a.minus(x, y), a.num("0")))), 0);
        EXPECT_EQ(a.env().solver->find_atom_var(T(a.eq(a.minus(x, y), a.num("0")))), before);
        // This bound and the next force x = y, so unsat is reached only if the disequality takes
        // part: both of its halves, x - y <= -1 and x - y >= 1, then fail.
        ASSERT_EQ(a.assert_(a.leq(a.minus(x, y), "0")), 0);
        ASSERT_EQ(a.assert_(a.leq(a.minus(y, x), "0")), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
}

// Random conjunctions and disjunctions through the C API, against z3.
// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

// Each case is built twice from the same drawn clauses, as API terms and as SMT-LIB text. Sat
// models are evaluated here against the clauses, and the verdicts are compared with z3 in one
// batch at the end.
TEST(UtvpiApi, RandomProblemsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    OurAnswers ours(kBounds, "UTVPI");
    std::mt19937 rng(4242);
    auto below = [&](int n) { return int(rng() % uint32_t(n)); };
    std::vector<std::string> scripts;
    std::vector<int> answers;
    const int cases = scaled(200);
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        // Reseeding from the case number makes the draws of case k independent of which earlier
        // cases were skipped.
        rng.seed(4242u + uint32_t(k));
        const bool integer = below(2) == 0;
        UtvpiEnv a(integer ? QORV_INT : QORV_REAL, below(2) == 0);
        const int n = 3 + below(6);
        std::vector<qorv_term> vars;
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            names.push_back("x" + std::to_string(i));
            vars.push_back(a.v(names.back().c_str()));
        }
        // Stands for sx * x + sy * y rel c, where x and y index `vars` and y = -1 means there is
        // no second variable. `rel` indexes the table of operator names, the switch and `holds`,
        // so these three must keep the same order.
        struct A {
            int x, y, sx, sy, rel;
            mpq_class c;
        };
        std::vector<std::vector<A>> clauses;
        const int m = 2 + below(3 * n);
        for (int j = 0; j < m; j++) {
            std::vector<A> clause;
            const int len = 1 + below(2);
            for (int l = 0; l < len; l++) {
                // A braced list evaluates left to right, so the draws happen in a fixed order and
                // a seed gives the same atom everywhere.
                A at{below(n), -1, below(2) ? 1 : -1, below(2) ? 1 : -1, below(6), mpq_class(below(13) - 6)};
                // Four atoms in five get a second variable, distinct from the first: drawing from
                // n - 1 values and stepping over x maps 0, 1, 2, 3 to 0, 1, 3, 4 when n = 5 and x
                // = 2.
                if (below(5) != 0) {
                    at.y = below(n - 1);
                    if (at.y >= at.x) at.y++;
                }
                // Quarters are drawn for real problems only, because the integer script text
                // prints just the numerator. -6/4 is reduced to -3/2.
                if (!integer && below(4) == 0) at.c = mpq_class(below(13) - 6, 4), at.c.canonicalize();
                clause.push_back(at);
            }
            clauses.push_back(clause);
        }
        static const char* const rel[] = {"<", "<=", "=", "distinct", ">=", ">"};
        std::string script;
        for (const std::string& s : names) script += "(declare-fun " + s + " () " + (integer ? "Int" : "Real") + ")\n";
        // True and false are the neutral starting values for the conjunction and, below, for each
        // disjunction.
        qorv_term conj = a.t();
        for (const auto& clause : clauses) {
            qorv_term disj = a.f();
            script += "(assert (or";
            for (const A& at : clause) {
                // `lhs` and `text` must describe the same sum: sx = -1 on x1 with sy = 1 on x3
                // gives "(+ (- x1) x3)".
                qorv_term lhs = at.sx > 0 ? vars[size_t(at.x)] : qorv_make_negate(a.e, vars[size_t(at.x)]);
                std::string text = at.sx > 0 ? names[size_t(at.x)] : "(- " + names[size_t(at.x)] + ")";
                if (at.y >= 0) {
                    lhs = at.sy > 0 ? a.plus(lhs, vars[size_t(at.y)]) : a.minus(lhs, vars[size_t(at.y)]);
                    text = std::string(at.sy > 0 ? "(+ " : "(- ") + text + " " + names[size_t(at.y)] + ")";
                }
                qorv_term c = a.num(at.c.get_str().c_str());
                qorv_term atom;
                switch (at.rel) {
                    case 0: atom = qorv_make_lt(a.e, lhs, c); break;
                    case 1: atom = qorv_make_leq(a.e, lhs, c); break;
                    case 2: atom = a.eq(lhs, c); break;
                    case 3: atom = a.lnot(a.eq(lhs, c)); break;
                    case 4: atom = qorv_make_geq(a.e, lhs, c); break;
                    default: atom = qorv_make_gt(a.e, lhs, c); break;
                }
                disj = a.lor(disj, atom);
                // SMT-LIB literals carry no sign, so the absolute value is printed and a minus is
                // wrapped around it: -3/2 over reals becomes "(- (/ 3.0 2.0))".
                mpq_class av = abs(at.c);
                std::string ctext = integer ? av.get_num().get_str()
                                            : "(/ " + av.get_num().get_str() + ".0 " + av.get_den().get_str() + ".0)";
                if (sgn(at.c) < 0) ctext = "(- " + ctext + ")";
                script += std::string(" (") + rel[at.rel] + " " + text + " " + ctext + ")";
            }
            script += "))\n";
            conj = a.land(conj, disj);
        }
        ASSERT_EQ(a.assert_(conj), 0);
        note_case(script);
        const int r = a.solve();
        ours.count(r);
        EXPECT_NE(r, QORV_UNKNOWN) << script;
        // Pushed together, before the sat-only part, so that both lists stay aligned for the
        // comparison with z3. Their index counts the cases run, not k.
        answers.push_back(r);
        scripts.push_back(script);
        if (r != QORV_SAT) continue;
        std::vector<mpq_class> values;
        for (qorv_term v : vars) values.push_back(a.value(v));
        for (const auto& clause : clauses) {
            bool sat = false;
            for (const A& at : clause) {
                mpq_class lhs = at.sx * values[size_t(at.x)];
                if (at.y >= 0) lhs += at.sy * values[size_t(at.y)];
                const int c = cmp(lhs, at.c);
                const bool holds[] = {c < 0, c <= 0, c == 0, c != 0, c >= 0, c > 0};
                sat = sat || holds[at.rel];
            }
            EXPECT_TRUE(sat) << "case " << k << ": model violates a clause\n" << script;
        }
        // The clause check works on rationals and would accept a fractional point, so integrality
        // needs its own check.
        if (integer) {
            for (const mpq_class& v : values) EXPECT_EQ(v.get_den(), 1) << script;
        }
    }
    const std::vector<std::string> expected = z3_check(scripts, kBounds, "ALL", 2000);
    ASSERT_EQ(expected.size(), scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < scripts.size(); i++) {
        // An undecided answer on either side says nothing about the other, so such pairs are not
        // compared.
        if (answers[i] == QORV_UNKNOWN || expected[i] == "unknown") continue;
        if ((expected[i] == "sat") != (answers[i] == QORV_SAT)) {
            disagreements++;
            ADD_FAILURE() << "utvpi " << answers[i] << ", z3 " << expected[i] << "\n" << scripts[i];
        }
    }
    EXPECT_EQ(disagreements, 0);
    ours.check();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
