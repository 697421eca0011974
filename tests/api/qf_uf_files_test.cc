// The public QF_UF benchmarks read and solved through the C API, as
// bench/smt_solve does, against the answer each file states in :status.
// Skipped when the benchmark directory (QORV_BENCH_DIR, by default
// /work/shared/bench) is absent.
#include <dirent.h>

#include <fstream>
#include <sstream>

#include "api_kit.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

std::string bench_dir() {
    const char* dir = std::getenv("QORV_BENCH_DIR");
    return std::string(dir != nullptr ? dir : "/work/shared/bench") + "/smt1/QF_UF";
}

// The .smt files of the directory, smallest first.
std::vector<std::pair<size_t, std::string>> smt_files(const std::string& dir) {
    std::vector<std::pair<size_t, std::string>> files;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return files;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".smt") != 0) continue;
        // The larger diamonds take seconds each: kept for the benchmark.
        if (name.rfind("eq_diamond", 0) == 0 && std::atoi(name.c_str() + 10) > 12) continue;
        std::ifstream in(dir + "/" + name, std::ios::ate);
        files.emplace_back(static_cast<size_t>(in.tellg()), name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

TEST(QfUfFiles, AnswersMatchTheStatedStatus) {
    const std::string dir = bench_dir();
    auto files = smt_files(dir);
    if (files.empty()) GTEST_SKIP() << "no benchmarks in " << dir;
    files.resize(std::min(files.size(), static_cast<size_t>(scaled(files.size()))));
    for (const auto& file : files) {
        std::ifstream in(dir + "/" + file.second);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        const size_t at = s.find(":status");
        ASSERT_NE(at, std::string::npos) << file.second;
        std::istringstream rest(s.substr(at + 7));
        std::string status;
        rest >> status;

        ApiEnv a;
        ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
        qorv_term f = qorv_from_smt(a.e, s.c_str());
        ASSERT_FALSE(QORV_ERROR_TERM(f)) << file.second;
        ASSERT_EQ(a.assert_(f), 0);
        const int r = a.solve();
        EXPECT_EQ(r == QORV_SAT ? "sat" : r == QORV_UNSAT ? "unsat" : "unknown", status) << file.second;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
