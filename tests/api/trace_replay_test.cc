// Replay traces of C API calls (tests/data/api/*.trace), each replayed in a
// child process (a crash fails its case only) and its answers compared with
// the expected ones. The format: before the first line an environment over
// QORV_LIA with integer variables x0 .. x4, the options of the case, then
// (with interpolation) qorv_init_interpolation and one group made and set;
// lines "newgroup", "group N", "push", "pop", "assert TEXT" (native
// language) and "solve" (its answer is printed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The answers of the solves of one trace, separated by blanks; "error" and
// the line for a step the library refused.
std::string replay(const std::string& path, const std::vector<std::pair<const char*, const char*>>& options,
                   bool interpolation) {
    std::ifstream in(path);
    if (!in) return "no trace " + path;
    ApiEnv a;
    qorv_add_theory(a.e, QORV_LIA);
    for (int i = 0; i < 5; i++) a.decl(("x" + std::to_string(i)).c_str(), QORV_INT);
    for (const auto& [name, value] : options)
        if (qorv_set_option(a.e, name, value) != 0) return std::string("error: option ") + name;
    if (interpolation && (qorv_init_interpolation(a.e) != 0 || qorv_set_itp_group(a.e, qorv_create_itp_group(a.e)) != 0))
        return "error: interpolation";
    std::string answers, line;
    while (std::getline(in, line)) {
        int status = 0;
        if (line == "newgroup") {
            if (interpolation) status = qorv_set_itp_group(a.e, qorv_create_itp_group(a.e));
        } else if (line.rfind("group ", 0) == 0) {
            if (interpolation) status = qorv_set_itp_group(a.e, std::atoi(line.c_str() + 6));
        } else if (line == "push") {
            status = qorv_push_backtrack_point(a.e);
        } else if (line == "pop") {
            status = qorv_pop_backtrack_point(a.e);
        } else if (line.rfind("assert ", 0) == 0) {
            qorv_term t = qorv_from_qorv(a.e, line.c_str() + 7);
            status = QORV_ERROR_TERM(t) ? -1 : qorv_assert_formula(a.e, t);
        } else if (line == "solve") {
            answers += (answers.empty() ? "" : " ") + std::to_string(a.solve());
        }
        if (status != 0) return answers + " error: " + line;
    }
    return answers;
}

struct TraceCase {
    const char* file;
    std::vector<std::pair<const char*, const char*>> options;
    bool interpolation;
    const char* answers;
};

TEST(TraceReplay, AnswersOfTheRecordedTraces) {
    const char* all_sat = "1 1 1 1 1 1 1 1 1";
    std::vector<TraceCase> cases;
    for (const char* rail : {"off", "cnf", "circuit"})
        for (const bool itp : {true, false}) {
            // Conflict analysis met a rail clause made during the search
            // without a proof.
            cases.push_back({"dual-rail-interpolation-crash.trace", {{"dual_rail", rail}, {"deduction", "0"}}, itp,
                             "1 1 1 1"});
            // An integer equality of a popped level came back with its
            // group, without the clauses that tie it to its halves.
            cases.push_back({"interpolation-lia-unknown.trace", {{"dual_rail", rail}}, itp, all_sat});
        }
    for (const TraceCase& c : cases) {
        const std::string path = std::string(QORV_TEST_DATA_DIR) + "/api/" + c.file;
        const ChildResult r = run_in_child([&] {
            std::printf("%s", replay(path, c.options, c.interpolation).c_str());
            std::fflush(stdout);
        });
        std::string options;
        for (const auto& [name, value] : c.options) options += std::string(" ") + name + "=" + value;
        EXPECT_TRUE(r.exited && r.status == 0 && r.out == c.answers)
            << c.file << options << (c.interpolation ? " with interpolation" : "") << ": answers \"" << r.out
            << "\", expected \"" << c.answers << "\""
            << (r.exited ? "" : ", ended by signal " + std::to_string(r.signal)) << "\n" << r.err;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
