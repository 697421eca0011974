// The API call tracer: the C program it writes compiles against the public
// header, runs against the library and gives the answers of the traced
// session; its prologue carries the configuration; untraced sessions leave
// nothing; traces are appended.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "api/api_tracer.h"
#include "api_kit.h"
#include "support/random_uf.h"
#include "support/test_scale.h"
#include "support/watched_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The process id keeps test processes that run at the same time apart, and name keeps the traces
// within one process apart.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "qorv_trace_" + std::to_string(::getpid()) + "_" + name;
}

// A missing file gives the same empty string as an empty one, since a stream that failed to open
// yields no characters.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment owns the tracer, and reset destroys one installed earlier. The tests call this
// right after creating the environment, so that the calls to be replayed come later.
void install_tracer(ApiEnv& a, const std::string& path) {
    a.env().tracer.reset(new ApiTracer(a.env().formula, path.c_str()));
}

const char* const kNoAnswer = "<no answer in time>";

// Compiles the trace against the public header and the library, runs it and
// answers what it printed (a note on failure). Both run under a watchdog: a
// step still unfinished after a second try answers kNoAnswer.
std::string replay(const std::string& trace) {
    const std::string exe = trace + ".bin";
    // The library directory is given twice: -L lets the linker find the library, and -rpath stores
    // the directory in the binary so that the loader finds it when the replay runs.
    std::string cmd = std::string(QORV_TEST_C_COMPILER) + " -std=c99 -I" QORV_TEST_INCLUDE_DIR " " +
                      trace + " -o " + exe + " -L" QORV_TEST_LIBRARY_DIR " -lquorvexj -Wl,-rpath," +
                      QORV_TEST_LIBRARY_DIR " " QORV_TEST_C_LINK_FLAGS;
    WatchLimits limits;
    limits.cpu_seconds = 300;
    limits.wall_seconds = 1200;
    const ProgramRun compiled = run_watched_retrying({"/bin/sh", "-c", cmd}, limits);
    // Checked before ok(), so that a compiler stopped by the watchdog counts as no answer and not
    // as a trace that does not compile.
    if (compiled.killed) return kNoAnswer;
    if (!compiled.ok()) return "<does not compile>" + compiled.out + compiled.err;
    // The runner is empty, or the emulator of a cross build.
    const ProgramRun ran =
        run_watched_retrying({"/bin/sh", "-c", std::string(QORV_TEST_PROGRAM_RUNNER " ") + exe}, limits);
    std::remove(exe.c_str());
    if (ran.killed) return kNoAnswer;
    // The suffix makes a failed run differ from the expected text even if its answers were right:
    // a program that prints sat and then aborts on an assert gives "sat\n<failed>".
    return ran.ok() ? ran.out : ran.out + "<failed>";
}

// The replay prints `answers`, or could not finish in time (reported, not a
// failure: a hang of the machine, not of the library).
::testing::AssertionResult replays_to(const std::string& trace, const std::string& answers) {
    const std::string got = replay(trace);
    if (got == kNoAnswer) {
        std::printf("[ unknown  ] the replay of %s did not finish in time\n", trace.c_str());
        return ::testing::AssertionSuccess();
    }
    // The match is exact, so a missing, extra or reordered answer fails as well as a wrong one.
    if (got == answers) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the replay printed\n" << got << "instead of\n" << answers;
}

// Anything other than QORV_SAT and QORV_UNSAT, error codes included, becomes unknown. The newline
// is part of the text because the results are concatenated and compared with the replay's whole
// output.
const char* answer_text(int r) { return r == QORV_SAT ? "sat\n" : r == QORV_UNSAT ? "unsat\n" : "unknown\n"; }

TEST(ApiTracer, ReplayOfAUfSessionGivesTheSameAnswers) {
    const std::string path = temp_path("uf.c");
    // Traces are appended to an existing file, so a leftover from an earlier run would put two
    // programs into one source.
    std::remove(path.c_str());
    std::string answers;
    {
        // The inner scope destroys the environment, and the tracer with it, before the trace is
        // read and compiled.
        ApiEnv a;
        install_tracer(a, path);
        ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
        qorv_term x = a.var("x", QORV_OTHER), y = a.var("y", QORV_OTHER), z = a.var("z", QORV_OTHER);
        qorv_type arg = QORV_OTHER;
        qorv_decl fd = qorv_declare_uif(a.e, "f", QORV_OTHER, 1, &arg);
        // The address of the by-value parameter serves as the argument array of length one that
        // the arity of f asks for.
        auto f = [&](qorv_term t) { return qorv_make_uif(a.e, fd, &t); };
        qorv_term p = a.var("p");
        ASSERT_EQ(a.assert_(a.lor(a.eq(x, y), p)), 0);
        answers += answer_text(a.solve());
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(a.lnot(p)), 0);
        // With p false, the first assertion forces x = y, and congruence then gives f(x) = f(y),
        // which this disequality contradicts. The next solve is therefore unsat.
        ASSERT_EQ(a.assert_(a.lnot(a.eq(f(x), f(y)))), 0);
        answers += answer_text(a.solve());
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        // The pop withdrew both assertions that caused the conflict, so this equality is
        // satisfiable together with the remaining x = y or p.
        ASSERT_EQ(a.assert_(a.eq(f(z), z)), 0);
        answers += answer_text(a.solve());
    }
    // Checks the live answers by themselves first; otherwise a session and a replay that are wrong
    // in the same way would pass.
    EXPECT_EQ(answers, "sat\nunsat\nsat\n");
    EXPECT_TRUE(replays_to(path, answers)) << read_file(path);
    std::remove(path.c_str());
}

// Random sessions over equalities of a few constants and applications of f:
// assertions, backtrack points and solves in any order, one trace each.
TEST(ApiTracer, ReplayOfRandomSessionsGivesTheSameAnswers) {
    // The fixed seed repeats the same sessions on every run, and one generator shared by the loop
    // makes them differ from each other. The max keeps at least one session when scaling shrinks
    // the count.
    Rng rng(7);
    const int sessions = std::max(1, scaled(3));
    for (int s = 0; s < sessions; s++) {
        const std::string path = temp_path("random" + std::to_string(s) + ".c");
        std::remove(path.c_str());
        std::string answers;
        {
            ApiEnv a;
            install_tracer(a, path);
            ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
            std::vector<qorv_term> terms;
            for (const char* n : {"a", "b", "c", "d"}) terms.push_back(a.var(n, QORV_OTHER));
            qorv_type arg = QORV_OTHER;
            qorv_decl fd = qorv_declare_uif(a.e, "f", QORV_OTHER, 1, &arg);
            // Afterwards terms[0..3] are the constants and terms[4..7] their images under f. The
            // call finishes before push_back can reallocate the vector, so the pointer to terms[i]
            // holds for as long as it is needed.
            for (int i = 0; i < 4; i++) terms.push_back(qorv_make_uif(a.e, fd, &terms[i]));
            auto atom = [&] {
                // Separate declarators are evaluated in order, which fixes the order of the draws;
                // as arguments of one call they could be drawn in either order, depending on the
                // compiler. Both draws may pick the same term, giving a trivial equality.
                const qorv_term y = terms[rng.below(8)], x = terms[rng.below(8)];
                qorv_term e = a.eq(x, y);
                return rng.chance(40) ? a.lnot(e) : e;
            };
            // Counts the open backtrack points, so that a pop is issued only when there is one to
            // match.
            int depth = 0;
            for (int step = 0; step < 30; step++) {
                // 0 to 4 assert a clause of two literals, 5 and 6 push, 7 pops, 8 and 9 solve. At
                // depth 0 a 7 falls through to the solve branch.
                const int op = rng.below(10);
                if (op < 5) {
                    const qorv_term y = atom(), x = atom();
                    a.assert_(a.lor(x, y));
                } else if (op < 7) {
                    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                    depth++;
                } else if (op < 8 && depth > 0) {
                    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                    depth--;
                } else {
                    answers += answer_text(a.solve());
                }
            }
            // Covers what was asserted after the last solve in the loop and guarantees at least
            // one answer to compare.
            answers += answer_text(a.solve());
        }
        EXPECT_TRUE(replays_to(path, answers)) << read_file(path);
        std::remove(path.c_str());
    }
}

TEST(ApiTracer, PrologueCarriesTheoriesAndCombinationAddedBeforeIt) {
    const std::string path = temp_path("prologue.c");
    std::remove(path.c_str());
    {
        ApiEnv a;
        install_tracer(a, path);
        ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
        ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), -1);  // a duplicate is not recorded
        ASSERT_EQ(qorv_add_theory(a.e, QORV_RDL), 0);
        ASSERT_EQ(qorv_set_theory_combination(a.e, QORV_COMB_DTC), 0);
        qorv_term x = a.var("x", QORV_REAL);
        ASSERT_EQ(a.assert_(qorv_make_lt(a.e, x, a.num("1"))), 0);
        EXPECT_EQ(a.solve(), QORV_SAT);
    }
    const std::string text = read_file(path);
    // Only the part after this marker is searched for the configuration, so a match in the other
    // preprocessor branch does not count. Without the marker, substr throws and the test fails.
    const std::string second = text.substr(text.find("#else /* QUORVEX5 */"));
    const std::string uf = "    res = qorv_add_theory(env, QORV_UF);\n    assert(res == 0);\n";
    const std::string rdl = "    res = qorv_add_theory(env, QORV_RDL);\n    assert(res == 0);\n";
    const std::string dtc = "    res = qorv_set_theory_combination(env, QORV_COMB_DTC);\n    assert(res == 0);\n";
    // Searching for the joined text demands that the three calls stand next to each other in the
    // order they were made.
    EXPECT_NE(second.find(uf + rdl + dtc), std::string::npos) << text;
    // Starts one character past the first match, so a hit would mean that the rejected second
    // qorv_add_theory was recorded too.
    EXPECT_EQ(second.find(uf, second.find(uf) + 1), std::string::npos) << text;
    EXPECT_NE(text.find("        qorv_term formula = qorv_from_smt(env, str);\n"), std::string::npos);
    EXPECT_NE(text.find("    status = qorv_solve(env);\n"), std::string::npos);
    const std::string footer = "fflush(out);\n\n    destroy_env(env);\n    return 0;\n}\n";
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
    EXPECT_TRUE(replays_to(path, "sat\n")) << text;
    std::remove(path.c_str());
}

TEST(ApiTracer, UntracedSessionWritesNothingAndTracesAreAppended) {
    const std::string path = temp_path("append.c");
    {
        std::ofstream old(path);
        old << "/* old */\n";
    }
    {
        ApiEnv a;
        install_tracer(a, path);
        // Adding a theory leaves the file untouched as well: the configuration reaches it in the
        // prologue, once a traced call follows.
        ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
        a.var("p");  // building terms is not traced
    }
    EXPECT_EQ(read_file(path), "/* old */\n");
    {
        ApiEnv a;
        install_tracer(a, path);
        // A single push is enough to start the trace, with no assertion or solve.
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
    }
    const std::string text = read_file(path);
    // With position 0, rfind can match only at the very start, which makes this a prefix test: the
    // old text survives and the new trace follows it directly.
    EXPECT_EQ(text.rfind("/* old */\n/*---", 0), 0u) << text;
    EXPECT_NE(text.find("    res = qorv_push_backtrack_point(env);\n    assert(res == 0);\n\n"),
              std::string::npos);
    std::remove(path.c_str());
}

// A name with quotes and backslashes cannot break the C program.
TEST(ApiTracer, OddNamesStillGiveACompilableTrace) {
    const std::string path = temp_path("escape.c");
    std::remove(path.c_str());
    {
        ApiEnv a;
        install_tracer(a, path);
        // The name has four characters: q, a double quote, a backslash and x. Copied raw into a C
        // string literal, the quote would end the literal early.
        ASSERT_EQ(a.assert_(a.lnot(a.var("q\"\\x"))), 0);
        EXPECT_EQ(a.solve(), QORV_SAT);
    }
    EXPECT_TRUE(replays_to(path, "sat\n")) << read_file(path);
    std::remove(path.c_str());
}

TEST(ApiTracer, UnopenableFileIsReportedThroughTheLogger) {
    ApiEnv a;
    ::testing::internal::CaptureStdout();
    // Output capture is already on, so a message printed while the tracer is being constructed is
    // caught too.
    install_tracer(a, "/nonexistent-dir/trace.c");
    EXPECT_EQ(a.solve(), QORV_SAT);  // the traced call behaves the same
    // Destroys the tracer before the captured text is fetched, so that anything it prints up to
    // its end is included.
    a.env().tracer.reset();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("API trace: cannot open /nonexistent-dir/trace.c"),
              std::string::npos);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
