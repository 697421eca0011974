#include "engine/theory_solver_manager.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/child_process.h"

namespace qorv {
namespace {

TEST(TheorySolverManager, KnowsExactlyTheEightNames) {
    const TheorySolverManager* registry = Singleton<TheorySolverManager>::the_singleton;
    ASSERT_NE(registry, nullptr);
    for (const char* n : {"bv", "bvb", "la", "euf", "dl", "lazold", "laz", "utvpi"})
        EXPECT_TRUE(registry->has_solver(n)) << n;
    for (const char* n : {"", "LA", "euf ", " euf", "lia", "bvbb", "utvp"})
        EXPECT_FALSE(registry->has_solver(n)) << n;
}

// Stands in for an engine: the registry only passes the reference on.
SmtSolver& some_engine() {
    alignas(64) static char storage[64];
    return *reinterpret_cast<SmtSolver*>(storage);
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
        auto r = test::run_in_child([&c] {
            Singleton<TheorySolverManager>::the_singleton->create_solver(c.name, some_engine());
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(TheorySolverManager, DestroyingTheRegistryClearsTheSingleton) {
    auto r = test::run_in_child([] {
        {
            TheorySolverManager local;
            std::printf("%d ", Singleton<TheorySolverManager>::the_singleton == &local);
            std::printf("%d ", local.has_solver("dl"));
        }
        std::printf("%d", Singleton<TheorySolverManager>::the_singleton == nullptr);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 1 1");
}

}  // namespace
}  // namespace qorv
