// Sample inputs of every reader (also the fuzzers' seeds), read from their
// files, against the expected debug form of the root in <file>.expected;
// and refused inputs (in refused/, fuzz finds among them) against the exit
// status and output they end with.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formula.h"
#include "parser/parser_manager.h"
#include "parser/reader_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

std::vector<std::string> inputs_in(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name[0] == '.' || (name.size() > 9 && name.substr(name.size() - 9) == ".expected")) continue;
            struct stat st;
            if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const struct {
    const char* dir;
    ParserManager::format_t fmt;
} READERS[] = {{"native", ParserManager::FORMAT_NATIVE},
               {"smt", ParserManager::FORMAT_SMTLIB},
               {"foci", ParserManager::FORMAT_FOCI},
               {"dimacs", ParserManager::FORMAT_DIMACS}};

TEST(SampleFiles, EachReaderBuildsTheExpectedRoot) {
    for (const auto& r : READERS) {
        const std::vector<std::string> files = inputs_in(std::string(QORV_TEST_DATA_DIR) + "/parser/" + r.dir);
        EXPECT_GE(files.size(), 2u) << r.dir;
        for (const std::string& path : files) {
            std::unique_ptr<Formula> f(the_parser_manager().parse_file(path, false, r.fmt));
            ASSERT_NE(f, nullptr) << path;
            ASSERT_NE(f->get_root_term(), nullptr) << path;
            std::ostringstream got;
            got << f->get_root_term() << '\n';
            EXPECT_EQ(got.str(), read_file(path + ".expected")) << path;
        }
    }
}

// <file>.expected holds "exit <status>" on its first line, then what the
// reader writes on standard output and standard error. The input is named
// by its base name, so that positions do not depend on the checkout.
TEST(SampleFiles, RefusedInputsEndWithTheirMessage) {
    for (const auto& r : READERS) {
        const std::string dir = std::string(QORV_TEST_DATA_DIR) + "/parser/" + r.dir + "/refused";
        const std::vector<std::string> files = inputs_in(dir);
        EXPECT_GE(files.size(), 1u) << dir;
        for (const std::string& path : files) {
            const std::string base = path.substr(path.rfind('/') + 1);
            auto got = test::run_in_child([&] {
                test::fresh_line_counts();
                FILE* in = std::fopen(path.c_str(), "r");
                Formula f;
                the_parser_manager().parse_file(&f, in, base, r.fmt);
            });
            EXPECT_TRUE(got.exited) << path;
            EXPECT_EQ("exit " + std::to_string(got.status) + "\n" + got.out + got.err,
                      read_file(path + ".expected"))
                << path;
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
