// Sample inputs of every reader (also the fuzzers' seeds), read from their
// files, against the expected debug form of the root in <file>.expected.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formula.h"
#include "parser/parser_manager.h"

namespace qorv {
namespace {

std::vector<std::string> inputs_in(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name[0] == '.' || (name.size() > 9 && name.substr(name.size() - 9) == ".expected")) continue;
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

TEST(SampleFiles, EachReaderBuildsTheExpectedRoot) {
    const struct {
        const char* dir;
        ParserManager::format_t fmt;
    } readers[] = {{"native", ParserManager::FORMAT_NATIVE},
                   {"smt", ParserManager::FORMAT_SMTLIB},
                   {"foci", ParserManager::FORMAT_FOCI},
                   {"dimacs", ParserManager::FORMAT_DIMACS}};
    for (const auto& r : readers) {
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

}  // namespace
}  // namespace qorv
