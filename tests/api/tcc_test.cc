// Incremental theory checks through the C API: conflicts and undo (also of
// an atom assumed twice), implied atoms and their reasons, truth values
// across undo-all, registration, background clauses (also asserted under
// assumptions), complete checks over what implications propagate and over
// split disequalities, answers after a history (assumptions made both ways
// and undone, clauses asserted under assumptions, solves before the step),
// environments without a theory, and all-sat on a tcc environment.
#include <map>
#include <optional>
#include <set>

#include "api_kit.h"
#include "cube_log.h"
#include "core/error_manager.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A tcc environment over an ordinary one, with x, y, z and the atoms of
// their equalities.
struct Tcc {
    ApiEnv owner;
    qorv_env e;
    qorv_term x, y, z, xy, yz, xz;
    explicit Tcc(int flag = 1) {
        e = qorv_create_tcc_env(owner.e, flag);
        EXPECT_EQ(qorv_tcc_add_theory(e, QORV_UF), 0);
        x = owner.var("x", QORV_INT);
        y = owner.var("y", QORV_INT);
        z = owner.var("z", QORV_INT);
        xy = qorv_make_equal(e, x, y);
        yz = qorv_make_equal(e, y, z);
        xz = qorv_make_equal(e, x, z);
        for (qorv_term a : {xy, yz, xz}) EXPECT_EQ(qorv_tcc_add_constraint(e, a), 0);
    }
    ~Tcc() { qorv_destroy_tcc_env(e); }
};

bool same(qorv_term a, qorv_term b) { return a.repr == b.repr; }

// A tcc environment over a fresh ordinary one, with a theory (or none).
struct TccOver {
    ApiEnv owner;
    ApiEnv t;
    TccOver(int flag, std::optional<qorv_theory> theory) : t(qorv_create_tcc_env(owner.e, flag)) {
        if (theory) {
            EXPECT_EQ(qorv_tcc_add_theory(t.e, *theory), 0);
        }
    }
};

// Both checks answer 0 naming `named`, and a solve answers 0.
void expect_inconsistent(qorv_env e, qorv_term named) {
    for (int complete : {0, 1}) {
        qorv_term conflict = qorv_null_term;
        EXPECT_EQ(qorv_tcc_check(e, complete, &conflict), 0) << "complete " << complete;
        EXPECT_TRUE(same(conflict, named)) << "complete " << complete << ": " << repr(conflict);
    }
    qorv_term conflict = qorv_null_term;
    EXPECT_EQ(qorv_tcc_solve(e, &conflict), 0);
}

TEST(Tcc, ConflictNamesAnAssumptionAndUndoingItRestoresConsistency) {
    for (int flag : {0, 1}) {
        Tcc t(flag);
        qorv_tcc_assume(t.e, t.xy, 1);
        qorv_tcc_assume(t.e, t.yz, 1);
        qorv_tcc_assume(t.e, t.xz, 0);
        qorv_term conflict = qorv_null_term;
        for (int complete : {0, 1}) {
            ASSERT_EQ(qorv_tcc_check(t.e, complete, &conflict), 0) << "flag " << flag;
            EXPECT_TRUE(same(conflict, t.xy) || same(conflict, t.yz) || same(conflict, t.xz)) << repr(conflict);
        }
        qorv_tcc_undo(t.e, conflict);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
    }
}

TEST(Tcc, ImpliedAtomsAndTheirReasons) {
    Tcc t;
    // Background: x = y and y = z imply x = z through a clause.
    ASSERT_EQ(qorv_tcc_assert_formula(
                  t.e, qorv_make_or(t.e, qorv_make_not(t.e, qorv_make_and(t.e, t.xy, t.yz)), t.xz)),
              0);
    qorv_tcc_assume(t.e, t.xy, 1);
    qorv_tcc_assume(t.e, t.yz, 1);
    qorv_term conflict;
    ASSERT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
    const int n = qorv_tcc_has_implied(t.e);
    ASSERT_GE(n, 1);
    std::vector<qorv_term> implied(static_cast<size_t>(n));
    ASSERT_EQ(qorv_tcc_get_implied(t.e, implied.data()), n);
    EXPECT_NE(std::find_if(implied.begin(), implied.end(), [&](qorv_term a) { return same(a, t.xz); }),
              implied.end());
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xz), 1);
    qorv_term reason = qorv_null_term;
    ASSERT_EQ(qorv_tcc_get_reason(t.e, t.xz, &reason), 1);
    // The engine names the atom decided last among the atom and what it
    // follows from; for an implied atom that is the atom itself here.
    EXPECT_TRUE(same(reason, t.xy) || same(reason, t.yz) || same(reason, t.xz)) << repr(reason);
    // Constants have no reason; the out-argument holds the null term.
    EXPECT_EQ(qorv_tcc_get_reason(t.e, qorv_make_true(t.e), &reason), 0);
    EXPECT_TRUE(QORV_ERROR_TERM(reason));

    qorv_tcc_undo_all(t.e);
    EXPECT_EQ(qorv_tcc_has_implied(t.e), 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xz), -1);
    EXPECT_EQ(qorv_tcc_get_reason(t.e, t.xz, &reason), 0);
}

TEST(Tcc, ValuesAcrossAssumeUndoAndUndoAll) {
    Tcc t;
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), -1);
    qorv_tcc_assume(t.e, t.xy, 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    qorv_tcc_assume(t.e, t.yz, 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), 0);
    qorv_tcc_undo(t.e, t.yz);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    EXPECT_EQ(qorv_tcc_undo_all(t.e), 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, qorv_make_true(t.e)), 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, qorv_make_false(t.e)), 0);
}

TEST(Tcc, RegistrationTheoriesAndBackgroundClauses) {
    Tcc t;
    EXPECT_EQ(qorv_tcc_add_theory(t.e, QORV_UF), -1);
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, qorv_make_true(t.e)), 0);
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, qorv_make_and(t.e, t.xy, t.yz)), -1);

    // Background: x = y or y = z. Assuming both false is inconsistent.
    ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(t.e, t.xy, t.yz)), 0);
    qorv_tcc_assume(t.e, t.xy, 0);
    qorv_term conflict;
    ASSERT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), 1);
    qorv_tcc_assume(t.e, t.yz, 0);
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
    qorv_tcc_undo(t.e, conflict);
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
}

// A complete check answers 0 only for an inconsistent state. Here its
// search decides a half of a disequality the theory split, against facts of
// level 0: the learnt unit takes the engine below the assumption, which is
// not to blame (x0 = 0, x1 = 3, x2 = 0, x3 = 1 satisfies everything).
TEST(Tcc, CompleteCheckOfASatisfiableStateAnswersOne) {
    for (qorv_theory theory : {QORV_IDL, QORV_LIA}) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE("theory " + std::to_string(int(theory)) + ", flag " + std::to_string(flag));
            ApiEnv owner;
            ApiEnv t(qorv_create_tcc_env(owner.e, flag));
            ASSERT_EQ(qorv_tcc_add_theory(t.e, theory), 0);
            qorv_term x[4];
            for (int i = 0; i < 4; i++) x[i] = owner.var(("x" + std::to_string(i)).c_str(), QORV_INT);
            auto diff = [&](int i, int j) { return qorv_make_minus(owner.e, x[i], x[j]); };
            qorv_term d32 = qorv_make_equal(owner.e, diff(3, 2), owner.num("1"));
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(owner.e, qorv_make_leq(owner.e, diff(1, 2), owner.num("2")),
                                                                 qorv_make_equal(owner.e, x[1], owner.num("3")))),
                      0);
            ASSERT_EQ(qorv_tcc_assert_formula(
                          t.e, qorv_make_or(owner.e, d32,
                                            qorv_make_or(owner.e, qorv_make_equal(owner.e, diff(2, 3), owner.num("4")),
                                                         qorv_make_leq(owner.e, x[0], owner.num("1"))))),
                      0);
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, d32), 0);
            qorv_tcc_assume(t.e, qorv_make_equal(owner.e, diff(0, 3), owner.num("-4")), 0);
            qorv_term conflict = qorv_null_term;
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr(conflict);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr(conflict);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        }
    }
}

// The clauses force x1 >= 3 and 3x0 + 3x1 = -2, against which a4 is
// inconsistent and !a9 is not. An atom assumed a second time (either way)
// after the inconsistency stays assumed until it is undone as often: the
// first undo leaves a4 to undo, the second leaves !a9 alone, satisfiable.
TEST(Tcc, AnAtomAssumedTwiceStaysUntilUndoneTwice) {
    for (int flag : {0, 1}) {
        for (int again : {0, 1}) {
            SCOPED_TRACE("flag " + std::to_string(flag) + ", a4 assumed again " + (again ? "true" : "false"));
            TccOver tcc(flag, QORV_LRA);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            qorv_term x[3];
            for (int i = 0; i < 3; i++) x[i] = owner.var(("x" + std::to_string(i)).c_str(), QORV_REAL);
            auto sum = [&](const char* a, qorv_term u, const char* b, qorv_term v) {
                return qorv_make_plus(owner.e, qorv_make_times(owner.e, owner.num(a), u),
                                      qorv_make_times(owner.e, owner.num(b), v));
            };
            qorv_term a1 = owner.eq(sum("3", x[0], "3", x[1]), owner.num("-2"));
            qorv_term a4 = qorv_make_leq(owner.e, sum("-2", x[0], "1", x[1]), owner.num("4"));
            qorv_term a6 = qorv_make_leq(owner.e, sum("1", x[1], "1", x[2]), owner.num("-3"));
            qorv_term a8 = qorv_make_leq(owner.e, sum("-2", x[2], "-3", x[1]), owner.num("3"));
            qorv_term a9 = owner.eq(sum("1", x[1], "3", x[0]), owner.num("0"));
            for (qorv_term c : {a8, a6, owner.lor(owner.lnot(a6), a1)}) ASSERT_EQ(qorv_tcc_assert_formula(t.e, c), 0);
            qorv_term conflict = qorv_null_term;
            qorv_tcc_assume(t.e, a9, 0);
            ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
            qorv_tcc_assume(t.e, a4, 1);
            ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
            EXPECT_TRUE(same(conflict, a4)) << repr(conflict);
            qorv_tcc_assume(t.e, a4, again);
            qorv_tcc_undo(t.e, a4);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
            EXPECT_TRUE(same(conflict, a4)) << repr(conflict);
            qorv_tcc_undo(t.e, a4);
            EXPECT_EQ(qorv_tcc_get_value(t.e, a9), 0);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr(conflict);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1) << repr(conflict);
        }
    }
}

// A complete check hands the theories what the clauses propagate from
// their implications. Over UTVPI, !(x2 - x3 <= 5) and x2 <= -2 imply
// x3 <= -3; the clause then forces x2 + x3 = -3, which contradicts them.
TEST(Tcc, CompleteCheckTellsTheTheoriesWhatTheirImplicationsPropagate) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, QORV_UTVPI);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term x2 = owner.var("x2", QORV_INT), x3 = owner.var("x3", QORV_INT);
        qorv_term eq = owner.eq(qorv_make_plus(owner.e, x2, x3), owner.num("-3"));
        qorv_term b3 = qorv_make_leq(owner.e, x3, owner.num("-3"));
        qorv_term d = qorv_make_leq(owner.e, qorv_make_minus(owner.e, x2, x3), owner.num("5"));
        qorv_term b2 = qorv_make_leq(owner.e, x2, owner.num("-2"));
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(owner.lnot(b3), eq)), 0);
        qorv_tcc_assume(t.e, d, 0);
        qorv_tcc_assume(t.e, b2, 1);
        qorv_term conflict = qorv_null_term;
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0)
            << "x3 <= -3: " << qorv_tcc_get_value(t.e, b3) << ", x2 + x3 = -3: " << qorv_tcc_get_value(t.e, eq);
        ASSERT_TRUE(same(conflict, d) || same(conflict, b2)) << repr(conflict);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
        qorv_tcc_undo(t.e, conflict);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
    }
}

// An integer disequality holds through the clauses its theory splits it
// into, over atoms a complete check decides; a solve in between leaves them
// to decide. Here the bounds make x - y exactly 5.
TEST(Tcc, CompleteCheckAfterASolveStillDecidesSplitDisequalities) {
    for (qorv_theory theory : {QORV_UTVPI, QORV_IDL, QORV_LIA}) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE("theory " + std::to_string(int(theory)) + ", flag " + std::to_string(flag));
            TccOver tcc(flag, theory);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            qorv_term x = owner.var("x", QORV_INT), y = owner.var("y", QORV_INT);
            qorv_term five = owner.num("5"), zero = owner.num("0");
            qorv_term conflict = qorv_null_term;
            qorv_tcc_assume(t.e, owner.eq(qorv_make_minus(owner.e, x, y), five), 0);
            ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
            ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
            for (qorv_term bound : {qorv_make_leq(owner.e, x, five), qorv_make_leq(owner.e, five, x),
                                    qorv_make_leq(owner.e, y, zero), qorv_make_leq(owner.e, zero, y)})
                qorv_tcc_assume(t.e, bound, 1);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
        }
    }
}

// A unit asserted while assumptions stand is a fact of level 0, which the
// assumptions are put back above. Here it contradicts what is known at
// level 0 only through a lemma the theory taught before: the clauses alone
// are unsatisfiable, with the first assumption to undo, and nothing breaks.
TEST(Tcc, UnitAssertedUnderAssumptionsIsPropagatedBeforeThem) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, QORV_LRA);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term x = owner.var("x", QORV_REAL), p = owner.var("p");
        qorv_term ge0 = qorv_make_leq(owner.e, owner.num("0"), x), ge1 = qorv_make_leq(owner.e, owner.num("1"), x);
        qorv_term conflict = qorv_null_term;
        qorv_tcc_assume(t.e, ge0, 0);
        qorv_tcc_assume(t.e, ge1, 1);
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);  // the theory's lemma: 1 <= x implies 0 <= x
        ASSERT_TRUE(same(conflict, ge1)) << repr(conflict);
        qorv_tcc_undo(t.e, ge1);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lnot(ge0)), 0);
        qorv_tcc_assume(t.e, p, 1);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, ge1), 0);
        expect_inconsistent(t.e, ge0);
    }
}

// Once the clauses alone are unsatisfiable an assumption goes nowhere near
// the trail: every check names the first assumption.
TEST(Tcc, AssumptionsAfterUnsatisfiableClausesNameTheFirst) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, std::nullopt);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term a = owner.var("a"), b = owner.var("b"), c = owner.var("c");
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(a, c)), 0);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(a, owner.lnot(c))), 0);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lnot(a)), 0);
        qorv_tcc_assume(t.e, b, 1);
        qorv_tcc_assume(t.e, c, 0);
        expect_inconsistent(t.e, b);
    }
}

// Without a theory nothing reads theory atoms: a check or solve that would
// answer 1 is undecided, however the atoms came in. Boolean atoms need no
// theory, and an inconsistency of the clauses still answers 0.
TEST(Tcc, WithoutATheoryTheoryAtomsAreUndecided) {
    enum Entry { ASSUMED, REGISTERED, ASSERTED };
    for (int flag : {0, 1}) {
        for (Entry entry : {ASSUMED, REGISTERED, ASSERTED}) {
            SCOPED_TRACE("flag " + std::to_string(flag) + ", entry " + std::to_string(int(entry)));
            TccOver tcc(flag, std::nullopt);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            qorv_term x = owner.var("x", QORV_REAL), p = owner.var("p");
            qorv_term lt1 = qorv_make_lt(owner.e, x, owner.num("1")), gt2 = qorv_make_gt(owner.e, x, owner.num("2"));
            if (entry == REGISTERED) {
                ASSERT_EQ(qorv_tcc_add_constraint(t.e, gt2), 0);
            } else if (entry == ASSERTED) {
                ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(gt2, p)), 0);
            }
            qorv_term conflict = qorv_null_term;
            // Boolean atoms alone are decided; registered atoms count.
            qorv_tcc_assume(t.e, p, 0);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), entry == ASSUMED ? 1 : -1);
            qorv_tcc_assume(t.e, lt1, 1);
            if (entry != ASSERTED) qorv_tcc_assume(t.e, gt2, 1);
            EXPECT_EQ(qorv_tcc_check(t.e, 0, &conflict), -1);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), -1);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), -1);
            qorv_tcc_assume(t.e, gt2, 0);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
        }
    }
    // Equalities of plain terms too: x = y, y = z, x != z.
    TccOver tcc(1, std::nullopt);
    ApiEnv &owner = tcc.owner, &t = tcc.t;
    qorv_term x = owner.var("x", QORV_INT), y = owner.var("y", QORV_INT), z = owner.var("z", QORV_INT);
    qorv_tcc_assume(t.e, owner.eq(x, y), 1);
    qorv_tcc_assume(t.e, owner.eq(y, z), 1);
    qorv_tcc_assume(t.e, owner.eq(x, z), 0);
    qorv_term conflict = qorv_null_term;
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), -1);
    EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), -1);
}

// No pass expands a Boolean argument here, and EUF alone takes q(x, b) and
// q(x, c) for unrelated: a check or solve that would answer 1 with such an
// application is undecided, however it came in; a constant argument is
// read, and an inconsistency still answers 0.
TEST(Tcc, ApplicationsOverBooleanArgumentsAreUndecided) {
    for (int flag : {0, 1})
        for (bool asserted : {false, true}) {
            SCOPED_TRACE("flag " + std::to_string(flag) + (asserted ? ", asserted" : ", assumed"));
            TccOver tcc(flag, QORV_UF);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            qorv_type mixed[] = {QORV_INT, QORV_BOOL};
            const qorv_decl q = qorv_declare_uif(owner.e, "q", QORV_BOOL, 2, mixed);
            const qorv_term x = owner.var("x", QORV_INT), b = owner.var("b"), c = owner.var("c");
            qorv_term args_b[] = {x, b}, args_c[] = {x, c}, args_true[] = {x, owner.t()};
            const qorv_term qb = qorv_make_uif(owner.e, q, args_b), qc = qorv_make_uif(owner.e, q, args_c);
            const qorv_term qt = qorv_make_uif(owner.e, q, args_true);
            // A constant argument alone is decided.
            qorv_tcc_assume(t.e, qt, 1);
            qorv_term conflict = qorv_null_term;
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
            // q(x, b) & !q(x, c) & (b <-> c) is unsatisfiable.
            if (asserted) {
                const qorv_term f = owner.land(owner.land(qb, owner.lnot(qc)), qorv_make_iff(owner.e, b, c));
                ASSERT_EQ(qorv_tcc_assert_formula(t.e, f), 0);
                EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), -1);
            } else {
                qorv_tcc_assume(t.e, qb, 1);
                qorv_tcc_assume(t.e, qc, 0);
                qorv_tcc_assume(t.e, b, 1);
                qorv_tcc_assume(t.e, c, 1);
            }
            EXPECT_EQ(qorv_tcc_check(t.e, 0, &conflict), -1);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), -1);
            qorv_term atoms[] = {qb, qc, b};
            EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 3, nullptr, nullptr), -1);
            // Still an inconsistency of the assumptions.
            qorv_tcc_assume(t.e, qt, 0);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
        }
}

// A handle that is no live tcc environment is refused with -1, and the
// reason slot holds the null term afterwards, not what it held before.
TEST(Tcc, ReasonOfARefusedEnvironmentIsTheNullTerm) {
    Tcc t;
    qorv_tcc_assume(t.e, t.xy, 1);
    qorv_env dead = qorv_create_tcc_env(t.owner.e, 1);
    qorv_destroy_tcc_env(dead);
    for (qorv_env e : {t.owner.e, dead}) {
        qorv_term reason = t.xy;
        EXPECT_EQ(qorv_tcc_get_reason(e, t.xy, &reason), -1);
        EXPECT_TRUE(QORV_ERROR_TERM(reason)) << repr(reason);
    }
    qorv_term reason = qorv_null_term;
    EXPECT_EQ(qorv_tcc_get_reason(t.e, t.xy, &reason), 1);
    EXPECT_TRUE(same(reason, t.xy)) << repr(reason);
}

struct Count {
    int models = 0;
    int atoms = 0;
    static void callback(qorv_term*, int size, void* user) {
        auto* c = static_cast<Count*>(user);
        c->models++;
        c->atoms += size;
    }
};

// A negation stands for its atom with the value flipped in every function
// that takes an atom; over the reals x < 1 is built as !(1 <= x). Nothing is
// asserted first: the theory solver is made anew at the second assumption,
// above level 0, and must backtrack with the engine.
TEST(Tcc, NegatedAtomsAreTheirAtomsWithTheValueFlipped) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        ApiEnv owner;
        ApiEnv t(qorv_create_tcc_env(owner.e, flag));
        ASSERT_EQ(qorv_tcc_add_theory(t.e, QORV_LRA), 0);
        qorv_term x = owner.var("x", QORV_REAL);
        qorv_term lt1 = qorv_make_lt(owner.e, x, owner.num("1"));   // !(1 <= x)
        qorv_term gt2 = qorv_make_lt(owner.e, owner.num("2"), x);   // !(x <= 2)
        ASSERT_TRUE(qorv_term_is_not(lt1) && qorv_term_is_not(gt2)) << repr(lt1) << " " << repr(gt2);
        qorv_term le1 = qorv_term_get_arg(lt1, 0);
        EXPECT_EQ(qorv_tcc_add_constraint(t.e, lt1), 0);
        qorv_tcc_assume(t.e, lt1, 1);
        EXPECT_EQ(qorv_tcc_get_value(t.e, lt1), 1);
        EXPECT_EQ(qorv_tcc_get_value(t.e, le1), 0);
        qorv_term reason = qorv_null_term;
        EXPECT_EQ(qorv_tcc_get_reason(t.e, lt1, &reason), 1);
        EXPECT_TRUE(same(reason, le1)) << repr(reason);
        qorv_tcc_assume(t.e, gt2, 1);
        qorv_term conflict = qorv_null_term;
        for (int complete : {0, 1}) {
            ASSERT_EQ(qorv_tcc_check(t.e, complete, &conflict), 0) << "complete " << complete;
            EXPECT_TRUE(same(conflict, le1) || same(conflict, qorv_term_get_arg(gt2, 0))) << repr(conflict);
        }
        ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
        // Undoing the negation undoes its atom.
        const bool first = same(conflict, le1);
        qorv_term gone = first ? lt1 : gt2, kept = first ? gt2 : lt1;
        EXPECT_EQ(qorv_tcc_undo(t.e, gone), 0);
        EXPECT_EQ(qorv_tcc_get_value(t.e, kept), 1);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        // Assumed false, the negation is its atom assumed true.
        qorv_tcc_assume(t.e, gone, 0);
        EXPECT_EQ(qorv_tcc_get_value(t.e, gone), 0);
        EXPECT_EQ(qorv_tcc_get_value(t.e, qorv_term_get_arg(gone, 0)), 1);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        qorv_tcc_undo_all(t.e);
        // Enumeration over a negation: the models of its atom.
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(owner.e, lt1, gt2)), 0);
        qorv_term important[] = {lt1};
        ModelLog log;
        EXPECT_EQ(qorv_tcc_all_sat(t.e, important, 1, &ModelLog::callback, &log), 2);
    }
}

// A term that is neither an atom nor the negation of one is refused by every
// function that takes an atom, each with a warning line, and changes
// nothing.
TEST(Tcc, NonAtomsAreRefusedWithAWarning) {
    Tcc t;
    qorv_term both = qorv_make_and(t.e, t.xy, t.yz);
    qorv_term not_both = qorv_make_not(t.e, both);
    qorv_tcc_assume(t.e, t.xy, 1);
    const int warnings = the_error_manager().num_warnings;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, not_both), -1);
    qorv_tcc_assume(t.e, both, 0);
    qorv_tcc_assume(t.e, not_both, 1);
    EXPECT_EQ(qorv_tcc_undo(t.e, both), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, both), -1);
    qorv_term reason = t.xy;
    EXPECT_EQ(qorv_tcc_get_reason(t.e, not_both, &reason), 0);
    EXPECT_TRUE(QORV_ERROR_TERM(reason));
    qorv_term important[] = {t.xy, both};
    Count c;
    EXPECT_EQ(qorv_tcc_all_sat(t.e, important, 2, Count::callback, &c), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(the_error_manager().num_warnings, warnings + 7);
    for (const char* f : {"qorv_tcc_add_constraint", "qorv_tcc_assume", "qorv_tcc_undo", "qorv_tcc_get_value",
                          "qorv_tcc_get_reason", "qorv_tcc_all_sat"})
        EXPECT_NE(out.find(std::string(f) + " refused: the term is neither an atom nor the negation of one"),
                  std::string::npos)
            << f << "\n" << out;
    EXPECT_EQ(c.models, 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    qorv_term conflict;
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
    EXPECT_EQ(dynamic_cast<api::TccEnv&>(*api::env_of(t.e)).tcc_solver->assumptions_stack.size(), 1u);
}

// ---- answers after a history of assumptions, undos and solves ----------------------

// (!p | !q) and (!p | q) make p false. Assumed true, then false (recorded
// after the conflict), the latter undone; then r and p false again, undone
// down to r: the stack is [p], inconsistent however the atoms are read.
TEST(TccHistory, AnAtomAssumedBothWaysAndUndoneKeepsItsConflict) {
    for (int theory : {-1, int(QORV_UTVPI), int(QORV_LRA)}) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE("theory " + std::to_string(theory) + ", flag " + std::to_string(flag));
            TccOver tcc(flag, theory < 0 ? std::nullopt : std::optional<qorv_theory>(qorv_theory(theory)));
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            qorv_term p, q, r;
            if (theory < 0) {
                p = owner.var("p");
                q = owner.var("q");
                r = owner.var("r");
            } else {
                const qorv_type type = theory == QORV_LRA ? QORV_REAL : QORV_INT;
                qorv_term x0 = owner.var("x0", type), x1 = owner.var("x1", type), x2 = owner.var("x2", type);
                p = qorv_make_leq(owner.e, x2, owner.num("2"));
                q = owner.eq(x1, owner.num("-5"));
                r = qorv_make_leq(owner.e, x0, owner.num("0"));
            }
            ASSERT_EQ(qorv_tcc_add_constraint(t.e, r), 0);
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(owner.lnot(q), owner.lnot(p))), 0);
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(owner.lnot(p), q)), 0);
            qorv_tcc_assume(t.e, p, 1);
            qorv_tcc_assume(t.e, p, 0);
            qorv_tcc_undo(t.e, p);
            qorv_tcc_assume(t.e, r, 1);
            qorv_tcc_assume(t.e, p, 0);
            qorv_tcc_undo(t.e, r);
            expect_inconsistent(t.e, p);
        }
    }
}

// A clause asserted under assumptions, an unsatisfiable solve, an undo: the
// stack left, [!a3, !a2, a11], is inconsistent with the clause
// (!a12 | !a11) and the rest, and every check after it says so.
TEST(TccHistory, ClauseAssertedUnderAssumptionsHoldsAfterASolveAndAnUndo) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, std::nullopt);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term x[4];
        for (int i = 0; i < 4; i++) x[i] = owner.var(("x" + std::to_string(i)).c_str(), QORV_REAL);
        // c1 * x[i] + c2 * x[j] as the API builds it.
        auto sum = [&](const char* c1, int i, const char* c2, int j) {
            qorv_term a = qorv_make_times(owner.e, owner.num(c1), x[i]);
            return c2 == nullptr ? a : qorv_make_plus(owner.e, a, qorv_make_times(owner.e, owner.num(c2), x[j]));
        };
        auto leq = [&](qorv_term a, const char* b) { return qorv_make_leq(owner.e, a, owner.num(b)); };
        auto eq = [&](qorv_term a, const char* b) { return owner.eq(a, owner.num(b)); };
        std::map<int, qorv_term> a = {
            {1, leq(sum("1", 1, "3", 2), "-5")},  {2, leq(sum("-2", 0, "1", 1), "0")},
            {3, leq(sum("1", 2, "-2", 3), "3")},  {4, eq(sum("3", 3, "3", 0), "2")},
            {7, eq(sum("-1", 1, "3", 0), "-2")},  {11, leq(sum("-1", 2, "-1", 1), "1")},
            {12, eq(sum("-3", 2, nullptr, 0), "-1")}, {15, eq(sum("-3", 1, "-3", 3), "4")},
            {18, leq(sum("2", 3, "-2", 2), "-5")}};
        auto lit = [&](int l) { return l > 0 ? a[l] : owner.lnot(a[-l]); };
        auto clause = [&](std::vector<int> ls) {
            qorv_term c = lit(ls[0]);
            for (size_t i = 1; i < ls.size(); i++) c = owner.lor(c, lit(ls[i]));
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, c), 0);
        };
        clause({11, -15});
        ASSERT_EQ(qorv_tcc_add_theory(t.e, QORV_LRA), 0);
        for (const std::vector<int>& c : std::vector<std::vector<int>>{
                 {4}, {-2, -1, -7}, {-2, -12, 3}, {15, 12, 3}, {-1, -3, -11}, {7}})
            clause(c);
        qorv_term conflict = qorv_null_term;
        qorv_tcc_assume(t.e, a[3], 0);
        ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        qorv_tcc_assume(t.e, a[2], 0);
        qorv_tcc_assume(t.e, a[11], 1);
        qorv_tcc_assume(t.e, a[18], 1);
        qorv_tcc_assume(t.e, a[2], 1);
        qorv_tcc_undo(t.e, a[2]);
        clause({-12, -11});
        ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
        qorv_tcc_undo(t.e, a[18]);
        for (int complete : {0, 1}) EXPECT_EQ(qorv_tcc_check(t.e, complete, &conflict), 0) << "complete " << complete;
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
    }
}

// A unit clause makes x0 = 0 false; assumed x1 = -1 and x0 - x1 = 1 force
// it. A solve before (with or without an undo-all after it) learnt the
// theory's split of the disequality; the complete check still decides it.
TEST(TccHistory, CompleteCheckAfterASolveDecidesTheSplitOfADisequality) {
    for (qorv_theory theory : {QORV_IDL, QORV_LIA, QORV_UTVPI}) {
        for (int flag : {0, 1}) {
            for (bool undo_all : {false, true}) {
                SCOPED_TRACE("theory " + std::to_string(int(theory)) + ", flag " + std::to_string(flag) +
                             (undo_all ? ", undo-all" : ""));
                TccOver tcc(flag, theory);
                ApiEnv &owner = tcc.owner, &t = tcc.t;
                qorv_term x0 = owner.var("x0", QORV_INT), x1 = owner.var("x1", QORV_INT);
                qorv_term e0 = owner.eq(x0, owner.num("0")), e1 = owner.eq(x1, owner.num("-1"));
                qorv_term d = owner.eq(qorv_make_minus(owner.e, x0, x1), owner.num("1"));
                qorv_term conflict = qorv_null_term;
                ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lnot(e0)), 0);
                ASSERT_EQ(qorv_tcc_add_constraint(t.e, e1), 0);
                ASSERT_EQ(qorv_tcc_add_constraint(t.e, d), 0);
                ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
                if (undo_all) {
                    ASSERT_EQ(qorv_tcc_undo_all(t.e), 0);
                }
                qorv_tcc_assume(t.e, e1, 1);
                qorv_tcc_assume(t.e, d, 1);
                EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
                EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
            }
        }
    }
}

// Assumed false, x1 - x2 = 4 has its halves decided; the split the theory
// then makes of it finds them decided and leaves them so, until the undo
// stops deciding them. Denied again by a clause, and made to hold by x1 and
// x2, the equality is contradicted only through that split, which every
// complete check decides again.
TEST(TccHistory, CompleteCheckDecidesASplitMadeWhileItsEqualityWasAssumed) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, QORV_LIA);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term x1 = owner.var("x1", QORV_INT), x2 = owner.var("x2", QORV_INT);
        qorv_term e = owner.eq(qorv_make_minus(owner.e, x1, x2), owner.num("4"));
        qorv_term conflict = qorv_null_term;
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(e, owner.lnot(e))), 0);
        ASSERT_EQ(qorv_tcc_add_constraint(t.e, e), 0);
        qorv_tcc_assume(t.e, e, 0);
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        qorv_tcc_undo(t.e, e);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lnot(e)), 0);
        qorv_tcc_assume(t.e, owner.eq(x2, owner.num("-3")), 1);
        qorv_tcc_assume(t.e, owner.eq(x1, owner.num("1")), 1);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
    }
}

// Each solve puts the assumptions back on the trail and derives their
// implications again: an implied atom is listed once, and it holds.
TEST(TccHistory, ImpliedAtomsAreListedOnceAfterRepeatedSolves) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        TccOver tcc(flag, QORV_LRA);
        ApiEnv &owner = tcc.owner, &t = tcc.t;
        qorv_term x = owner.var("x", QORV_REAL);
        qorv_term p = qorv_make_leq(owner.e, x, owner.num("0")), q = qorv_make_leq(owner.e, x, owner.num("-3"));
        qorv_term conflict = qorv_null_term;
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(p, owner.lnot(q))), 0);
        qorv_tcc_assume(t.e, p, 0);
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        ASSERT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        const int n = qorv_tcc_has_implied(t.e);
        std::vector<qorv_term> implied(size_t(n) + 1);
        ASSERT_EQ(qorv_tcc_get_implied(t.e, implied.data()), n);
        std::set<void*> seen;
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(seen.insert(implied[size_t(i)].repr).second) << repr(implied[size_t(i)]) << " twice";
            EXPECT_EQ(qorv_tcc_get_value(t.e, implied[size_t(i)]), 1) << repr(implied[size_t(i)]);
        }
        EXPECT_EQ(n, 1);
    }
}

TEST(Tcc, AllSatReportsEveryModelItCounts) {
    Tcc t;
    ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(t.e, t.xy, t.yz)), 0);
    qorv_term atoms[] = {t.xy, t.yz, t.xz};
    Count c;
    const int n = qorv_tcc_all_sat(t.e, atoms, 3, Count::callback, &c);
    EXPECT_GE(n, 1);
    EXPECT_EQ(c.models, n);
    EXPECT_LE(c.atoms, 3 * n);
}

// An important Boolean variable that no clause holds: qorv_all_sat leaves it
// out of its one cube, a tcc enumeration gives each value a cube of its own
// (as the header says); both cover the two models once.
TEST(Tcc, AllSatGivesAFreeImportantBooleanBothValues) {
    for (int flag : {-1, 0, 1}) {
        SCOPED_TRACE(flag < 0 ? std::string("qorv_all_sat") : "tcc flag " + std::to_string(flag));
        ApiEnv owner;
        const qorv_term p = owner.var("p"), q = owner.var("q");
        qorv_term atoms[] = {p, q};
        CubeLog log;
        int count;
        if (flag < 0) {
            ASSERT_EQ(owner.assert_(p), 0);
            count = qorv_all_sat(owner.e, atoms, 2, &CubeLog::callback, &log);
        } else {
            ApiEnv t(qorv_create_tcc_env(owner.e, flag));
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, p), 0);
            count = qorv_tcc_all_sat(t.e, atoms, 2, &CubeLog::callback, &log);
        }
        EXPECT_EQ(count, flag < 0 ? 1 : 2);
        EXPECT_EQ(count, int(log.cubes.size()));
        std::string why;
        EXPECT_EQ(log.covered({T(p), T(q)}, &why), (std::set<unsigned>{1, 3})) << why;
    }
}

// No selector guards the blocking clauses of a tcc enumeration: they stay
// for good. The first enumeration reports each model of the background over
// its atoms once (against the truth table), a second one reports none, and
// a solve and the checks answer unsatisfiable; in both tcc modes.
TEST(Tcc, AllSatBlocksEveryModelItReportsForGood) {
    struct Case {
        const char* name;
        qorv_term (*make)(qorv_env, qorv_term, qorv_term);
        bool (*holds)(bool, bool);
    };
    const Case cases[] = {
        {"p | q", qorv_make_or, [](bool p, bool q) { return p || q; }},
        {"p & q", qorv_make_and, [](bool p, bool q) { return p && q; }},
        {"p xor q", qorv_make_xor, [](bool p, bool q) { return p != q; }},
        {"p -> q", qorv_make_implies, [](bool p, bool q) { return !p || q; }},
    };
    for (int flag : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", flag " + std::to_string(flag));
            ApiEnv owner;
            ApiEnv t(qorv_create_tcc_env(owner.e, flag));
            qorv_term p = owner.var("p"), q = owner.var("q");
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, c.make(owner.e, p, q)), 0);
            std::set<std::vector<std::string>> expected;
            for (bool vp : {false, true})
                for (bool vq : {false, true})
                    if (c.holds(vp, vq)) {
                        std::vector<std::string> m{vp ? "p" : "!(p)", vq ? "q" : "!(q)"};
                        std::sort(m.begin(), m.end());
                        expected.insert(m);
                    }
            qorv_term atoms[] = {p, q};
            ModelLog log;
            EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &ModelLog::callback, &log), static_cast<int>(expected.size()));
            std::set<std::vector<std::string>> reported;
            for (std::vector<std::string> m : log.models) {
                std::sort(m.begin(), m.end());
                reported.insert(m);
            }
            EXPECT_EQ(reported, expected);
            EXPECT_EQ(log.models.size(), expected.size());

            log.models.clear();
            EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &ModelLog::callback, &log), 0);
            EXPECT_TRUE(log.models.empty());
            qorv_term conflict = p;
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), QORV_UNSAT);
            // No assumption stands: the clauses themselves are to blame.
            for (int complete : {0, 1}) {
                conflict = p;
                EXPECT_EQ(qorv_tcc_check(t.e, complete, &conflict), 0);
                EXPECT_TRUE(QORV_ERROR_TERM(conflict)) << repr(conflict);
            }
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
