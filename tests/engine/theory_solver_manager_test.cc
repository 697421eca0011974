/*
 * Tests the process-wide registry that maps solver names to factories and builds theory solvers
 * for an engine. Lookups run directly in the test process, while fatal errors and changes to the
 * singleton happen in a child process, so that neither ends the test program nor leaks into later
 * tests. The parent then judges the child by its exit status and captured output.
 */
#include "engine/theory_solver_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "support/mock_theory_solver.h"
#include "engine_kit.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// A static initialiser of this unit asks the registry, whatever the order
// in which the units of the program are initialised.
const bool known_at_static_init = the_theory_solver_manager().has_solver("dl");

TEST(TheorySolverManager, BuiltOnFirstUse) {
    EXPECT_TRUE(known_at_static_init);
    EXPECT_EQ(Singleton<TheorySolverManager>::the_singleton, &the_theory_solver_manager());
}

TEST(TheorySolverManager, KnowsExactlyTheEightNames) {
    const TheorySolverManager& registry = the_theory_solver_manager();
    for (const char* n : {"bv", "bvb", "la", "euf", "dl", "lazold", "laz", "utvpi"})
        EXPECT_TRUE(registry.has_solver(n)) << n;
    // Matching is exact: case, a blank on either side, an extra letter ("bvbb") or a missing one
    // ("utvp") each make a name unknown.
    for (const char* n : {"", "LA", "euf ", " euf", "lia", "bvbb", "utvp"})
        EXPECT_FALSE(registry.has_solver(n)) << n;
}

TEST(TheorySolverManager, AskingForASolverWithoutFactoryIsFatal) {
    const struct {
        const char* name;
        const char* out;
    } cases[] = {
        {"la", "error : internal error: theory solver `la' is not available in this build.\n"},
        {"foo", "error : internal error: unknown theory solver `foo'.\n"},
    };
    for (const auto& c : cases) {
        // A name without factory: "la" with its factory taken out (in the child).
        auto r = test::run_in_child([&c] {
            // The caller owns the factory that replace_factory hands back, hence the delete. The
            // name stays registered with a null factory, so "la" yields the "not available"
            // message, while "foo", never registered, yields "unknown".
            if (std::string(c.name) == "la") delete the_theory_solver_manager().replace_factory("la", nullptr);
            test::EngineKit kit;
            the_theory_solver_manager().create_solver(c.name, kit.make_engine());
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(TheorySolverManager, TwoEnginesGetTwoSolvers) {
    test::ScopedMockFactory mock("euf", test::MockScript());
    test::EngineKit a, b;
    TheorySolver* s1 = the_theory_solver_manager().create_solver("euf", a.make_engine());
    TheorySolver* s2 = the_theory_solver_manager().create_solver("euf", b.make_engine());
    EXPECT_NE(s1, s2);
    EXPECT_EQ(s1->get_name(), "euf");
    EXPECT_EQ(mock->created, 2);
    // The caller owns the created solvers; they are deleted here, while both engine kits are still
    // alive and before the destroyed count is read.
    delete s1;
    delete s2;
    EXPECT_EQ(mock->destroyed, 2);
}

TEST(TheorySolverManager, ReplacingAFactoryNeedsARegisteredName) {
    auto r = test::run_in_child([] { the_theory_solver_manager().replace_factory("LA", nullptr); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : internal error: unknown theory solver `LA'.\n");
}

TEST(TheorySolverManager, DestroyingTheRegistryClearsTheSingleton) {
    auto r = test::run_in_child([] {
        {
            // Constructing a second registry takes over the singleton pointer, and its destructor
            // leaves that pointer null, so the three checks print "1 1 1".
            TheorySolverManager local;
            std::printf("%d ", Singleton<TheorySolverManager>::the_singleton == &local);
            std::printf("%d ", local.has_solver("dl"));
        }
        std::printf("%d", Singleton<TheorySolverManager>::the_singleton == nullptr);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 1 1");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
