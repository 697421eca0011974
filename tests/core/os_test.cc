/*
 * Checks the operating-system helpers and file_ostream against the real system, using temporary
 * files, shell commands and process statistics. Files come from create_temp_file, are read back
 * with slurp where their content matters, and are deleted at the end of the test. The environment
 * is changed in a child process, so other tests keep their temp directory.
 */
#include "core/os.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/file_ostream.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Os, FilenameIsOk) {
    // A path that does not exist is acceptable, but an existing directory is not.
    EXPECT_TRUE(os::filename_is_ok("/nonexistent/quorvex/file"));
    EXPECT_FALSE(os::filename_is_ok("/tmp"));
    const std::string f = os::create_temp_file("/tmp", "qorv_os_");
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(os::filename_is_ok(f.c_str()));
    EXPECT_TRUE(os::delete_file(f.c_str(), false));
    EXPECT_TRUE(os::delete_file(f.c_str(), true));   // missing counts as success
    EXPECT_FALSE(os::delete_file(f.c_str(), false));  // missing counts as failure
}

TEST(Os, TempDirFollowsTemp) {
    auto r = test::run_in_child([] {
        // An empty TEMP is returned as it is; /tmp is the fallback for an unset variable.
        setenv("TEMP", "", 1);
        std::printf("[%s]", os::temp_dir().c_str());
        setenv("TEMP", "/somewhere", 1);
        std::printf("[%s]", os::temp_dir().c_str());
        unsetenv("TEMP");
        std::printf("[%s]", os::temp_dir().c_str());
    });
    EXPECT_EQ(r.out, "[][/somewhere][/tmp]");
}

TEST(Os, TempFilesAreCreatedExclusively) {
    const std::string a = os::create_temp_file(os::temp_dir(), "qorv_");
    const std::string b = os::create_temp_file(os::temp_dir(), "qorv_");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    os::delete_file(a.c_str(), true);
    os::delete_file(b.c_str(), true);
    // Failure is reported as an empty name.
    EXPECT_EQ(os::create_temp_file("/nonexistent/dir", "x"), "");
    // A suffix stays at the end, after the unique part.
    const std::string c = os::create_temp_file(os::temp_dir(), "qorv_", ".qorv");
    // "/qorv_" and ".qorv" take 11 characters, so more than 16 beyond the directory means at least
    // 6 unique ones.
    ASSERT_GT(c.size(), os::temp_dir().size() + 16);
    EXPECT_EQ(c.substr(c.size() - 5), ".qorv");
    EXPECT_EQ(c.substr(0, os::temp_dir().size() + 6), os::temp_dir() + "/qorv_");
    EXPECT_EQ(stat(c.c_str(), &st), 0);
    os::delete_file(c.c_str(), true);
}

TEST(Os, ShellCommandStatus) {
    // The result is the exit code itself, not the raw wait status, which would be 768.
    EXPECT_EQ(os::execute_shell_cmd("exit 3"), 3);
    EXPECT_EQ(os::execute_shell_cmd("true"), 0);
}

TEST(Os, ShellQuoteKeepsNamesOneWord) {
    const std::string out = os::create_temp_file("/tmp", "qorv_q_");
    // Holds a space, quotes, a semicolon and a redirection. Unless quoted as one word, the shell
    // would split it or run the echo, and the file would not match.
    const std::string evil = "a b'; echo injected > " + out + " ; '";
    const std::string cmd = "printf %s " + os::shell_quote(evil) + " > " + os::shell_quote(out);
    EXPECT_EQ(os::execute_shell_cmd(cmd.c_str()), 0);
    EXPECT_EQ(slurp(out), evil);
    os::delete_file(out.c_str(), true);
}

TEST(Os, StatisticsAreSane) {
    EXPECT_GT(get_total_system_memory_bytes(), int64_t(1) << 20);
    EXPECT_GT(get_mem_used_bytes(), 0);
    // volatile keeps the loop from being optimised away, so some CPU time is really spent.
    volatile double x = 0;
    for (int i = 0; i < 3000000; ++i) x = x + i * 0.5;
    EXPECT_GT(get_cpu_time_sec(), 0.0);
}

TEST(FileOstream, TextReachesTheFileWhichStaysOpen) {
    const std::string path = os::create_temp_file("/tmp", "qorv_fos_");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    {
        // The inner scope destroys the stream first, so its buffered text is in place before "
        // tail" is written to the same FILE.
        file_ostream out(f);
        out << "hello " << 42;
        for (int i = 0; i < 3000; ++i) out << "0123456789";  // several buffer fills
    }
    std::fputs(" tail", f);
    std::fclose(f);
    const std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, 8), "hello 42");
    EXPECT_EQ(text.size(), 8 + 30000 + 5u);
    EXPECT_EQ(text.substr(text.size() - 5), " tail");
    os::delete_file(path.c_str(), true);

    // Writing without a FILE sets the stream's fail state.
    file_ostream closed(nullptr);
    closed << "x";
    EXPECT_TRUE(closed.fail());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
