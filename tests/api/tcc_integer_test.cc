// Incremental theory checks over integer arithmetic (QORV_LIA) through the C
// API: a complete check ends and answers consistent on satisfiable states
// that branch and bound reaches only through lemmas over atoms the caller
// never registered, and names an assumption only when the assumptions are
// inconsistent. Each sequence runs in both tcc modes under the per-case CPU
// cap, so a check that never returns fails its case.
#include "api_kit.h"
#include "support/case_cap.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A tcc environment over integers x0 .. x(n-1) with QORV_LIA.
struct IntTcc {
    ApiEnv owner;
    qorv_env e;
    std::vector<qorv_term> x;
    IntTcc(int flag, int n) {
        e = qorv_create_tcc_env(owner.e, flag);
        EXPECT_EQ(qorv_tcc_add_theory(e, QORV_LIA), 0);
        for (int i = 0; i < n; i++) x.push_back(owner.var(("x" + std::to_string(i)).c_str(), QORV_INT));
    }
    ~IntTcc() { qorv_destroy_tcc_env(e); }
    IntTcc(const IntTcc&) = delete;
    IntTcc& operator=(const IntTcc&) = delete;

    qorv_term num(long k) { return owner.num(std::to_string(k).c_str()); }
    // c0*x[i0] + c1*x[i1] (the second product made first), or c0*x[i0]
    // alone for i1 < 0.
    qorv_term sum(long c0, int i0, long c1 = 0, int i1 = -1) {
        if (i1 < 0) return qorv_make_times(e, num(c0), x[size_t(i0)]);
        const qorv_term b = qorv_make_times(e, num(c1), x[size_t(i1)]);
        const qorv_term a = qorv_make_times(e, num(c0), x[size_t(i0)]);
        return qorv_make_plus(e, a, b);
    }
    // The relation of a sum and a constant, the constant made first.
    qorv_term eq(long k, long c0, int i0, long c1 = 0, int i1 = -1) {
        const qorv_term r = num(k);
        return qorv_make_equal(e, sum(c0, i0, c1, i1), r);
    }
    qorv_term leq(long k, long c0, int i0, long c1 = 0, int i1 = -1) {
        const qorv_term r = num(k);
        return qorv_make_leq(e, sum(c0, i0, c1, i1), r);
    }
    qorv_term lnot(qorv_term a) { return qorv_make_not(e, a); }
    qorv_term lor(std::initializer_list<qorv_term> ls) {
        qorv_term r = qorv_make_false(e);
        for (qorv_term l : ls) r = qorv_make_or(e, r, l);
        return r;
    }
};

std::string repr_or_null(qorv_term t) { return QORV_ERROR_TERM(t) ? "<null>" : repr(t); }

// An approximate check leaves a fractional value on a variable that only an
// assumption constrained; after undo_all the complete check's branch and
// bound splits it through a lemma whose atoms only the search can decide.
TEST(TccInteger, CompleteCheckDecidesTheLemmasOfBranchAndBound) {
    int k = 0;
    for (int flag : {0, 1}) {
        if (!begin_case(k++)) continue;
        SCOPED_TRACE("flag " + std::to_string(flag));
        IntTcc t(flag, 5);
        const qorv_term a = t.eq(-4, 2, 1, -3, 4);  // 2*x1 - 3*x4 = -4
        const qorv_term b = t.eq(-4, 2, 2, -2, 4);  // 2*x2 - 2*x4 = -4
        const qorv_term c = t.eq(3, 3, 0, -1, 1);   // 3*x0 - x1 = 3
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, a), 0);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, t.lor({b, t.lnot(c), t.lnot(a)})), 0);
        qorv_tcc_assume(t.e, c, 1);
        qorv_term conflict = qorv_null_term;
        ASSERT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
        ASSERT_EQ(qorv_tcc_undo_all(t.e), 0);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr_or_null(conflict);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
        // With the assumption back the integers run out: a and c give
        // 3*x0 = 3*k + 1 for x4 = 2*k.
        qorv_tcc_assume(t.e, c, 1);
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
        EXPECT_EQ(conflict.repr, c.repr) << repr_or_null(conflict);
        qorv_tcc_undo(t.e, c);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr_or_null(conflict);
    }
    end_cases();
}

// A conflict of the search above the assumptions that backjumps below them
// (its learnt literal follows from the clauses alone) is no inconsistency of
// the assumptions: they go back on the trail and the search goes on.
TEST(TccInteger, BackjumpBelowTheAssumptionsNamesNoAssumption) {
    int k = 0;
    for (int flag : {0, 1}) {
        if (!begin_case(k++)) continue;
        SCOPED_TRACE("flag " + std::to_string(flag));
        IntTcc t(flag, 3);
        const qorv_term a1 = t.eq(2, 1, 1, 1, 2);     // x1 + x2 = 2
        const qorv_term a4 = t.leq(2, -1, 1, -1, 0);  // -x1 - x0 <= 2
        const qorv_term a5 = t.leq(-5, 1, 2, -3, 1);  // x2 - 3*x1 <= -5
        const qorv_term a9 = t.eq(5, -1, 0, 2, 2);    // -x0 + 2*x2 = 5
        const qorv_term a12 = t.leq(0, -2, 1);        // -2*x1 <= 0
        const qorv_term a13 = t.eq(1, 3, 1, -1, 2);   // 3*x1 - x2 = 1
        for (qorv_term clause : {t.lor({a1, a13}), t.lnot(a13), t.lor({a9, a4, t.lnot(a1)}),
                                 t.lor({t.lnot(a4), a13, a5})})
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, clause), 0);
        qorv_tcc_assume(t.e, a13, 0);
        qorv_tcc_assume(t.e, a12, 0);
        qorv_term conflict = qorv_null_term;
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        // With x1 < 0 the clauses force x1 + x2 = 2 and x2 - 3*x1 <= -5,
        // so x1 >= 2: inconsistent.
        qorv_tcc_assume(t.e, a9, 0);
        ASSERT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
        // x0 = -5, x1 = 2, x2 = 0 satisfies every clause and !a13, !a9.
        qorv_tcc_undo(t.e, a12);
        conflict = qorv_null_term;
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr_or_null(conflict);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1) << repr_or_null(conflict);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
    }
    end_cases();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
