// The random oracles draw every option a library caller may set, from the
// library's own option table, and every value they draw is one the library
// takes.
#include <set>

#include "api_kit.h"
#include "option_draws.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

TEST(OptionDraws, EveryLibraryOptionIsDrawn) {
    std::set<std::string> drawn;
    for (const OptionValues& o : drawn_options()) drawn.insert(o.name);
    const std::vector<std::string> library = library_option_names();
    EXPECT_FALSE(library.empty());
    for (const std::string& name : library)
        EXPECT_EQ(drawn.count(name), 1u) << "the option " << name
                                         << " of the library's table is not drawn (tests/api/option_draws.h)";
    for (const std::string& name : drawn)
        EXPECT_NE(std::find(library.begin(), library.end(), name), library.end())
            << "the oracles draw " << name << ", which is no library option";
}

// Each value drawn, alone on an environment: taken, and the first assertion
// and a solve go on (an invalid value would end the process there). In a
// child process, as that end would take the test with it.
TEST(OptionDraws, EveryDrawnValueIsTaken) {
    const ChildResult r = run_in_child([] {
        for (const OptionValues& o : drawn_options()) {
            std::vector<std::string> values(o.values.begin(), o.values.end());
            if (o.low <= o.high) {
                values.push_back(std::to_string(o.low));
                values.push_back(std::to_string(o.high));
            }
            for (const std::string& v : values) {
                ApiEnv a;
                qorv_add_theory(a.e, QORV_LRA);
                if (qorv_set_option(a.e, o.name, v.c_str()) != 0) std::printf("refused %s=%s\n", o.name, v.c_str());
                const qorv_term x = a.var("x", QORV_REAL);
                a.assert_(qorv_make_leq(a.e, x, a.num("1")));
                if (a.solve() != QORV_SAT) std::printf("not sat under %s=%s\n", o.name, v.c_str());
            }
        }
        std::printf("done\n");
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(r.out, "done\n") << r.err;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
