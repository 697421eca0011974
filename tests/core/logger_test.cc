/*
 * Checks the text that the logger and the error manager write, and how errors end the process.
 * Each test runs its body in a child process, since both objects are process-wide and a fatal
 * error exits; the parent then compares the captured output and exit status. An expectation that
 * fails inside the child prints its own message there, so it shows up in the parent as a mismatch
 * in the output.
 */
#include "core/logger.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/error_manager.h"
#include "core/formula.h"
#include "parser/lexer_manager.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

TEST(Logger, WritesOnlyAtOrUnderTheVerbosity) {
    auto r = test::run_in_child([] {
        Logger& log = the_logger();
        log.verbosity = 0;
        // Flushing does not end the message: the level stays 1, so the text after it is dropped
        // too. EndLog then sets the level back to -1, as the next line checks.
        log << loglevel(1) << "hidden" << FlushLogInstance << " still hidden" << EndLog;
        EXPECT_EQ(log.current_level, -1);
        log << loglevel(0) << "level0 " << 42 << EndLog;
        log << "no level " << 1.5 << EndLog;  // current_level -1: always shown
        log.verbosity = 1;
        // With verbosity 1 the same level passes. The flush adds no newline, so the " done" that
        // follows continues the same output line.
        log << loglevel(1) << "Converting..." << FlushLogInstance;
        log << " done" << EndLog;
        log << loglevel(2) << "too verbose" << EndLog;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "level0 42\nno level 1.5\nConverting... done\n");
}

// A term written to the log is cut like every message term, however much
// it shares.
TEST(Logger, TermsAreCutAtTheTextLimit) {
    auto r = test::run_in_child([] {
        Formula f;
        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable("p", b);
        f.declare_variable("q", b);
        Term* t = f.make_variable("p");
        // Each round uses t twice, so the written-out text at least doubles and 50 rounds would
        // pass 2^50 characters, while the shared term itself grows by only a few nodes a round.
        for (int i = 0; i < 50; ++i) t = f.make_and(t, f.make_or(t, f.make_variable("q")));
        Term* small = f.make_not(f.make_variable("p"));
        the_logger() << small << " / " << t << EndLog;
    });
    EXPECT_EQ(r.status, 0);
    // The limit applies to each term, not to the whole message, so the short prefix comes on top.
    // The 4 stands for the three dots and the newline. This is an ASSERT because the substr calls
    // below need a long enough string.
    ASSERT_EQ(r.out.size(), std::string("!(p) / ").size() + TERM_TEXT_LIMIT + 4);
    EXPECT_EQ(r.out.substr(0, 7), "!(p) / ");
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "...\n");
}

TEST(ErrorManager, ErrorLineWithoutPositionExitsMinusOne) {
    auto r = test::run_in_child(
        [] { the_error_manager().post_error(AGENT_FORMULA, "variable 'x' already declared"); });
    EXPECT_TRUE(r.exited);
    // An exit with -1 is seen as 255, since only the low eight bits of the status reach the
    // parent.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : variable 'x' already declared.\n");
}

// Inside a recoverable scope an error throws what it would have printed;
// once the scope ends, errors end the process again.
TEST(ErrorManager, RecoverableScopeThrowsThenErrorsAreFatalAgain) {
    auto r = test::run_in_child([] {
        {
            // Recovery lasts as long as this object lives; the inner braces end it before the
            // second error is posted.
            RecoverableErrors scope;
            try {
                the_error_manager().post_error(AGENT_FORMULA, "invalid bit selection");
            } catch (const ErrorManager::Failure& f) {
                // The exception carries the bare message, without the "error : " prefix and the
                // final period that the printed form has.
                std::printf("caught %s\n", f.what());
            }
        }
        the_error_manager().post_error(AGENT_FORMULA, "after the scope");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "caught invalid bit selection\nerror : after the scope.\n");
}

TEST(ErrorManager, ErrorLineCarriesTheLexerPosition) {
    auto r = test::run_in_child([] {
        LexerManager& lm = *Singleton<LexerManager>::the_singleton;
        // No input stream is needed, because only the file name, line and column go into the
        // prefix.
        lm.bind_file("in.smt", nullptr);
        lm.line = 12;
        lm.column = 7;
        the_error_manager().post_error(AGENT_PARSER, "boolean arguments required");
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "in.smt(12,7) : error : boolean arguments required.\n");
}

// The level in force lets 3 through and drops 4. A dropped warning is not counted in num_warnings
// either.
TEST(ErrorManager, WarningsAndLogsOnlyUpToTheLevel) {
    auto r = test::run_in_child([] {
        ErrorManager& em = the_error_manager();
        em.post_warning(4, AGENT_FORMULA, "too deep");
        EXPECT_EQ(em.num_warnings, 0);
        em.post_warning(3, AGENT_FORMULA, "shown");
        EXPECT_EQ(em.num_warnings, 1);
        em.post_log(3, AGENT_FORMULA, "plain");
        em.post_log(4, AGENT_FORMULA, "dropped");
        // When both flags are set, the line is labelled as an error.
        em.print_message(true, true, "both flags");
        LexerManager& lm = *Singleton<LexerManager>::the_singleton;
        lm.bind_file("f", nullptr);  // line 0: still no prefix
        em.print_message(false, false, "line zero");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "warning : shown.\nplain.\nerror : both flags.\nline zero.\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
