// Interpolation under the dual-rail encoding: searches with groups and
// backtrack points, unsat cores re-solved, and interpolants checked by their
// three conditions, for every dual_rail value.
#include <cstdlib>
#include <set>

#include "api_kit.h"
#include "support/smt2_writer.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kRails[] = {"off", "cnf", "circuit"};

// An environment with interpolation on over one theory, a dual_rail value
// and the variables named (of `sort`).
struct RailEnv : ApiEnv {
    RailEnv(qorv_theory theory, const char* rail, qorv_type sort, std::vector<const char*> names) {
        qorv_add_theory(e, theory);
        EXPECT_EQ(qorv_set_option(e, "dual_rail", rail), 0);
        EXPECT_EQ(qorv_init_interpolation(e), 0);
        for (const char* n : names) var(n, sort);
        theory_ = theory;
    }
    qorv_term text(const char* t) {
        qorv_term f = qorv_from_string(e, t);
        EXPECT_FALSE(QORV_ERROR_TERM(f)) << t;
        return f;
    }
    void assert_in(int group, qorv_term f) {
        EXPECT_EQ(qorv_set_itp_group(e, group), 0);
        EXPECT_EQ(assert_(f), 0);
    }
    // The conjunction of `parts` is unsatisfiable in a fresh environment.
    bool unsat(const std::vector<qorv_term>& parts) {
        ApiEnv check(qorv_create_shared_env(e));
        qorv_add_theory(check.e, theory_);
        for (qorv_term p : parts) check.assert_(p);
        return check.solve() == QORV_UNSAT;
    }
    qorv_theory theory_;
};

qorv_term conj(ApiEnv& a, const std::vector<qorv_term>& parts) {
    qorv_term c = a.t();
    for (qorv_term p : parts) c = a.land(c, p);
    return c;
}

// The core and the interpolants of `x0 < -2` (group 0) against `-x0 <= 0`
// (group 1), after a satisfiable solve of the first alone; and of the same
// split with the second formula inside a level.
TEST(DualRailInterpolation, CoresAndInterpolantsReadTheRailPair) {
    for (const char* rail : kRails)
        for (const bool pushed : {false, true}) {
            SCOPED_TRACE(std::string(rail) + (pushed ? " pushed" : ""));
            RailEnv a(QORV_LRA, rail, QORV_REAL, {"x0"});
            const qorv_term parts[2] = {a.text("x0 < -2"), a.text("-x0 <= 0")};
            a.assert_in(0, parts[0]);
            ASSERT_EQ(a.solve(), QORV_SAT);
            if (pushed) qorv_push_backtrack_point(a.e);
            a.assert_in(1, parts[1]);
            ASSERT_EQ(a.solve(), QORV_UNSAT);
            qorv_term core = qorv_get_unsat_core(a.e);
            ASSERT_NE(core.repr, nullptr);
            EXPECT_TRUE(a.unsat({core})) << repr(core);
            EXPECT_TRUE(a.unsat({parts[0], parts[1], a.lnot(core)})) << "not implied: " << repr(core);
            for (int side = 0; side < 2; side++) {
                qorv_term i = qorv_get_interpolant(a.e, &side, 1);
                ASSERT_NE(i.repr, nullptr) << "A = group " << side;
                EXPECT_TRUE(a.unsat({parts[side], a.lnot(i)})) << repr(i);
                EXPECT_TRUE(a.unsat({i, parts[1 - side]})) << repr(i);
            }
            int both[2] = {0, 1};
            EXPECT_TRUE(qorv_term_is_false(qorv_get_interpolant(a.e, both, 2)));
            EXPECT_TRUE(qorv_term_is_true(qorv_get_interpolant(a.e, nullptr, 0)));
        }
}

// Boolean structure over EUF in three groups, one of them on a popped level:
// every split's interpolant uses common symbols only and passes both
// implications.
TEST(DualRailInterpolation, EufSplitsFollowTheRulesWithoutRails) {
    for (const char* rail : kRails) {
        SCOPED_TRACE(rail);
        RailEnv a(QORV_UF, rail, QORV_INT, {"x", "y", "z", "w"});
        const std::vector<std::vector<const char*>> texts = {
            {"x = y | w = x", "!(w = z)"}, {"y = z", "!(w = x) | w = z"}, {"!(x = z) | w = y"}};
        std::vector<std::vector<qorv_term>> groups(texts.size());
        qorv_push_backtrack_point(a.e);
        a.assert_in(2, a.text("x = z"));
        qorv_pop_backtrack_point(a.e);
        for (size_t g = 0; g < texts.size(); g++)
            for (const char* t : texts[g]) {
                groups[g].push_back(a.text(t));
                a.assert_in(int(g), groups[g].back());
            }
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        for (int mask = 0; mask < 8; mask++) {
            std::vector<int> named;
            std::vector<qorv_term> A, B;
            for (int g = 0; g < 3; g++) {
                if (mask & (1 << g)) named.push_back(g);
                auto& side = (mask & (1 << g)) ? A : B;
                side.insert(side.end(), groups[size_t(g)].begin(), groups[size_t(g)].end());
            }
            qorv_term i = qorv_get_interpolant(a.e, named.data(), int(named.size()));
            ASSERT_NE(i.repr, nullptr) << "mask " << mask;
            for (const Symbol* s : uncommon_symbols(T(conj(a, A)), T(conj(a, B)), T(i)))
                ADD_FAILURE() << s->get_name() << " is not common in " << repr(i) << ", mask " << mask;
            A.push_back(a.lnot(i));
            B.push_back(i);
            EXPECT_TRUE(a.unsat(A)) << "mask " << mask << ": " << repr(i);
            EXPECT_TRUE(a.unsat(B)) << "mask " << mask << ": " << repr(i);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
