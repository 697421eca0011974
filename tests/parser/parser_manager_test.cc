// Parser front: format choice by name, the overloads and their ownership,
// what happens to the LexerManager after each, and failures.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formula.h"
#include "parser/lexer_manager.h"
#include "parser/parser_manager.h"
#include "parser/reader_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::run_in_child;
using Format = ParserManager::format_t;

// Drives the process-wide ParserManager with small texts and files and compares the Formula, the
// return value and the LexerManager fields left behind. Both managers keep their state from call
// to call, so several tests use one call's leftovers as the starting point of the next and depend
// on that order. Inputs that make a reader end the process run in a child, where exit status and
// captured output take the place of a return value.
TEST(ParserManager, AutomaticFormatFollowsTheSmtSuffix) {
    // The empty input is an SMT-LIB benchmark file but a native syntax error.
    struct Case {
        const char* suffix;
        bool smt;
    };
    // The name must end in ".smt": "a.smt2" and "a.smt.txt" merely contain it, while "abc" and the
    // empty name are shorter than the suffix itself, so the comparison must cope with that.
    const std::vector<Case> table = {{"a.smt", true},   {"x.smt.smt", true}, {"a.smt2", false},
                                     {"a.smt.txt", false}, {"abc", false},    {"", false}};
    for (const Case& c : table) {
        auto r = run_in_child([&] {
            test::fresh_line_counts();
            FILE* in = std::fopen("/dev/null", "r");
            Formula f;
            const bool ok = the_parser_manager().parse_file(&f, in, c.suffix, ParserManager::FORMAT_AUTO);
            // Status 7 marks a parse_file that returned false. The expected 1 for the native rows
            // thus shows that the reader itself ended the process.
            std::exit(ok ? 0 : 7);
        });
        EXPECT_EQ(r.status, c.smt ? 0 : 1) << c.suffix;
        EXPECT_EQ(r.out, c.smt ? "" : "1: syntax error\n") << c.suffix;
    }
}

TEST(ParserManager, AcceptedParsesResetThePosition) {
    ParserManager& pm = the_parser_manager();
    LexerManager& lm = the_lexer_manager();
    test::TempFile file("VAR a : BOOLEAN\nFORMULA a\n", ".q");
    Formula f;
    FILE* in = std::fopen(file.path().c_str(), "r");
    ASSERT_TRUE(pm.parse_file(&f, in, file.path(), ParserManager::FORMAT_NATIVE));
    std::fclose(in);
    EXPECT_EQ(lm.file_name, "");
    EXPECT_EQ(lm.line, 0);
    EXPECT_EQ(pm.formula, &f);
    // Asking again for a declared variable yields the same Term, so comparing pointers is enough
    // to compare terms.
    EXPECT_EQ(f.get_root_term(), f.make_variable("a"));

    // An accepted text leaves no position behind either.
    ASSERT_TRUE(pm.parse_string(&f, "FORMULA\na\n", ParserManager::FORMAT_NATIVE));
    EXPECT_EQ(lm.file_name, "");
    EXPECT_EQ(lm.line, 0);
    EXPECT_EQ(lm.column, 0);

    // A DIMACS parse does not touch the position.
    EXPECT_FALSE(pm.parse_string(&f, "FORMULA TRUE", ParserManager::FORMAT_AUTO));
    ASSERT_TRUE(pm.parse_string(&f, "1 0", ParserManager::FORMAT_DIMACS));
    // The refused FORMAT_AUTO call just before left this name behind. It serves as a marker that
    // the DIMACS parse would have to change.
    EXPECT_EQ(lm.file_name, "<string>");
}

TEST(ParserManager, RefusedInputsAndFormats) {
    ParserManager& pm = the_parser_manager();
    LexerManager& lm = the_lexer_manager();
    Formula f, g;
    // A marker value: a null stream has to be refused before the manager's formula is replaced.
    pm.formula = &g;
    EXPECT_FALSE(pm.parse_file(&f, nullptr, "x", ParserManager::FORMAT_NATIVE));
    EXPECT_EQ(pm.formula, &g);

    // A text has no file name to choose a format from, so FORMAT_AUTO is refused, but only after
    // the position has been set.
    EXPECT_FALSE(pm.parse_string(&f, "FORMULA TRUE", ParserManager::FORMAT_AUTO));
    EXPECT_EQ(lm.file_name, "<string>");

    FILE* in = std::fopen("/dev/null", "r");
    EXPECT_FALSE(pm.parse_file(&f, in, "name", static_cast<Format>(9)));
    std::fclose(in);
    // The name was "<string>" before this call, so even a refused format clears it on the stream
    // overload.
    EXPECT_EQ(lm.file_name, "");
    EXPECT_EQ(pm.parse_file("/nonexistent/dir/file.smt", false, ParserManager::FORMAT_AUTO), nullptr);
    EXPECT_EQ(pm.parse_string("FORMULA TRUE", static_cast<Format>(9), false), nullptr);
    EXPECT_EQ(lm.file_name, "");
}

TEST(ParserManager, CreatingOverloadsHandTheFormulaToTheCaller) {
    ParserManager& pm = the_parser_manager();
    test::TempFile file("(benchmark b :extrapreds ((p) (q)) :formula (implies p q))", ".smt");
    // The returned Formula belongs to the caller, hence the unique_ptr. Mind the argument order:
    // the flag for expanding connectives comes before the format here, but after it in the text
    // overload.
    std::unique_ptr<Formula> f(pm.parse_file(file.path(), true, ParserManager::FORMAT_AUTO));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->get_expand_connectives());
    // With expansion on, (implies p q) is stored as (not p) or q.
    EXPECT_EQ(f->get_root_term(), f->make_or(f->make_not(f->make_variable("p")), f->make_variable("q")));
    EXPECT_EQ(the_lexer_manager().file_name, "");

    std::unique_ptr<Formula> g(pm.parse_string("FORMULA\nTRUE\n", ParserManager::FORMAT_NATIVE, false));
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->get_expand_connectives());
    EXPECT_EQ(g->get_root_term(), g->make_true());
    EXPECT_EQ(the_lexer_manager().line, 0);
    EXPECT_EQ(the_lexer_manager().file_name, "");

    FILE* in = std::fopen("/dev/null", "r");
    EXPECT_EQ(pm.parse_file(in, "x", false, static_cast<Format>(9)), nullptr);
    std::fclose(in);
    // After a refused creating call the manager holds no formula, so nothing points at one the
    // caller never received.
    EXPECT_EQ(pm.formula, nullptr);
}

TEST(ParserManager, YyerrorPostsAnError) {
    auto r = run_in_child([] {
        char text[] = "bad input";
        yyerror(text);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : bad input.\n");
}

// The same bytes read as a text and as a file give the same outcome: an
// embedded NUL byte is a character of the input (refused by every reader),
// never the silent end of a text.
TEST(ParserManager, NulBytesAreRefusedOnBothRoads) {
    // The explicit lengths keep the bytes after the NUL, which a plain literal conversion would
    // drop; 31, for example, is 25 characters, the NUL and 5 more. Adjust them with the text. What
    // precedes each NUL is complete input, so a reader that stopped there would accept it.
    const struct {
        Format fmt;
        std::string text;
        std::string out;  // standard output, or standard error for DIMACS
    } cases[] = {
        {ParserManager::FORMAT_NATIVE, std::string("VAR p : BOOLEAN FORMULA p\0 & !p", 31),
         "1: unknown character\n"},
        {ParserManager::FORMAT_SMTLIB,
         std::string("(benchmark b :extrapreds ((p)) :formula p)\0 junk", 48),
         "syntax error on line 1 : []\n"},
        {ParserManager::FORMAT_FOCI, std::string("p\0 ; ~ p", 8), "FOCI ERROR: 1: Unknown character\n"},
        {ParserManager::FORMAT_DIMACS, std::string("1 0\0 -1 0\n", 10),
         std::string("PARSE ERROR! Unexpected char: \0\n", 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        test::TempFile file(c.text);
        for (bool from_file : {false, true}) {
            auto r = run_in_child([&] {
                test::fresh_line_counts();
                Formula f;
                if (from_file) {
                    FILE* in = std::fopen(file.path().c_str(), "r");
                    the_parser_manager().parse_file(&f, in, "", c.fmt);
                } else {
                    the_parser_manager().parse_string(&f, c.text, c.fmt);
                }
            });
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.status, 1) << from_file;
            EXPECT_EQ(c.fmt == ParserManager::FORMAT_DIMACS ? r.err : r.out, c.out) << from_file;
        }
    }
}

TEST(ParserManager, ScannerReadFailureExitsWithStatusTwo) {
    for (Format fmt : {ParserManager::FORMAT_NATIVE, ParserManager::FORMAT_SMTLIB, ParserManager::FORMAT_FOCI}) {
        auto r = run_in_child([&] {
            // A stream opened for writing makes the read fail, which must not pass for an empty
            // input. Status 2 and the message are those of a flex scanner's fatal error.
            FILE* out = std::fopen("/dev/null", "w");  // reading fails
            Formula f;
            the_parser_manager().parse_file(&f, out, "", fmt);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2) << fmt;
        EXPECT_EQ(r.err, "input in flex scanner failed\n") << fmt;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
