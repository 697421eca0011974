// DIMACS reader: clauses and their terms, layout freedom, the same terms
// from a file and from a string, large variable numbers, and the errors.
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formula.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"
#include "parser/reader_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::parse;
using test::run_in_child;

// Checks the DIMACS reader by parsing a text into a Formula and then building the expected term in
// that same Formula. The comparisons are between Term pointers, so they depend on equal
// constructor calls in one Formula giving back the same term. Inputs that end the process run in a
// child, whose exit status and output are compared instead.
constexpr auto DIMACS = ParserManager::FORMAT_DIMACS;

// The expected conjunction of `clauses` (DIMACS literals), built through the
// constructors in the reader's order.
Term* build_cnf(Formula& f, const std::vector<std::vector<int>>& clauses) {
    // Stays null when there are no clauses, which is also the root the reader leaves for a text
    // with only a header.
    Term* root = nullptr;
    for (const auto& c : clauses) {
        Term* clause = nullptr;
        for (int lit : c) {
            Term* v = f.make_variable("x" + std::to_string(lit < 0 ? -lit : lit));
            Term* l = lit < 0 ? f.make_not(v) : v;
            // Folds to the left: {1, 2, 3} gives or(or(x1, x2), x3). A clause of one literal is
            // that literal, with no disjunction around it.
            clause = clause ? f.make_or(clause, l) : l;
        }
        if (!clause) clause = f.make_false();
        root = root ? f.make_and(root, clause) : clause;
    }
    return root;
}

TEST(DimacsReader, ClausesBecomeAConjunctionOfDisjunctions) {
    Formula f;
    parse(f, "p cnf 2 2\n1 -2 0\n2 0\n", DIMACS);
    EXPECT_EQ(f.get_root_term(), build_cnf(f, {{1, -2}, {2}}));
    // Variables are declared in the order of first use.
    EXPECT_LT(f.get_symbol_table().find_symbol("x1")->get_id(),
              f.get_symbol_table().find_symbol("x2")->get_id());
}

TEST(DimacsReader, LayoutCommentsAndSignsAreFree) {
    Formula f;
    // Only a 0 ends a clause: the second line holds two of them, while -1 +4 -5 runs over line
    // ends and other white space. The last 0 is followed directly by the end of the text.
    parse(f,
          "c a comment\n\t1 2 0 3 0\nc between clauses\n-1\n +4\r\n\v\f-5 0 p anything 9 9\n6 0",
          DIMACS);
    EXPECT_EQ(f.get_root_term(), build_cnf(f, {{1, 2}, {3}, {-1, 4, -5}, {6}}));
    // The 9s stand on a p line that starts right after a clause; x9 would exist if they were read
    // as literals.
    EXPECT_EQ(f.get_symbol_table().find_symbol("x9"), nullptr);
}

TEST(DimacsReader, EmptyClauseMakesTheFormulaFalse) {
    Formula f;
    // Three clauses, {1}, {} and {2}: the empty one makes the whole conjunction collapse to false.
    parse(f, "1 0 0 2 0", DIMACS);
    EXPECT_EQ(f.get_root_term(), f.make_false());
    Formula g;
    parse(g, "p cnf 0 0\n", DIMACS);
    EXPECT_EQ(g.get_root_term(), nullptr);
}

TEST(DimacsReader, HugeVariableNumbersCostOneVariable) {
    Formula f;
    parse(f, "2147483647 -2000000000 0\n1 2147483647 0\n", DIMACS);
    EXPECT_EQ(f.get_root_term(), build_cnf(f, {{2147483647, -2000000000}, {1, 2147483647}}));
}

TEST(DimacsReader, FileAndStringGiveTheSameTerms) {
    std::mt19937 rng(7);
    std::ostringstream text;
    std::vector<std::vector<int>> clauses;
    text << "p cnf 40 300\n";
    for (int i = 0; i < 300; ++i) {
        std::vector<int> c;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int j = 0; j < n; ++j) {
            const int v = 1 + static_cast<int>(rng() % 40);
            c.push_back(rng() % 2 ? v : -v);
            // About one literal in five is followed by a line end, so clauses also spread over
            // lines.
            text << c.back() << (rng() % 5 ? " " : "\n");
        }
        text << "0\n";
        clauses.push_back(c);
    }
    test::TempFile file(text.str());
    Formula from_string;
    parse(from_string, text.str(), DIMACS);
    std::unique_ptr<Formula> from_file(the_parser_manager().parse_file(file.path(), false, DIMACS));
    ASSERT_NE(from_file, nullptr);
    EXPECT_EQ(from_string.get_root_term(), build_cnf(from_string, clauses));
    EXPECT_EQ(from_file->get_root_term(), build_cnf(*from_file, clauses));
    std::ostringstream a, b;
    // Each root belongs to its own Formula, so the two are compared by their printed form, not by
    // pointer.
    a << from_string.get_root_term();
    b << from_file->get_root_term();
    EXPECT_EQ(a.str(), b.str());
}

TEST(DimacsReader, ReadErrorIsReportedNotTakenAsTheEnd) {
    FILE* out = std::fopen("/dev/null", "w");  // not readable
    ASSERT_NE(out, nullptr);
    Formula f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(the_parser_manager().parse_file(&f, out, "", DIMACS));
    const std::string err = testing::internal::GetCapturedStderr();
    // The stream stays the caller's to close after parse_file, even when reading fails.
    std::fclose(out);
    EXPECT_EQ(err.rfind("PARSE ERROR! Read error: ", 0), 0u) << err;
}

TEST(DimacsReader, UnexpectedCharactersEndTheProcess) {
    struct Case {
        std::string text;
        // A std::string because the text that ends inside a clause expects a '\0' in its message,
        // where a C string would stop.
        std::string err;
    };
    // A sign must touch its first digit. Numbers stop at 2147483647: after 214748364 the digit 8
    // would pass it, so 8 is the character reported.
    const std::vector<Case> table = {
        {"1 - 3 0", "PARSE ERROR! Unexpected char:  \n"},
        {"1 2", std::string("PARSE ERROR! Unexpected char: ") + '\0' + "\n"},
        {"1 c 0", "PARSE ERROR! Unexpected char: c\n"},
        {"1 x2 0", "PARSE ERROR! Unexpected char: x\n"},
        {"1 +-2 0", "PARSE ERROR! Unexpected char: -\n"},
        {"2147483648 0", "PARSE ERROR! Unexpected char: 8\n"},
        {"-99999999999 0", "PARSE ERROR! Unexpected char: 9\n"},
    };
    for (const Case& c : table) {
        auto r = run_in_child([&] {
            Formula f;
            the_parser_manager().parse_string(&f, c.text, DIMACS);
        });
        EXPECT_TRUE(r.exited) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
    }
    auto clash = run_in_child([] {
        Formula f;
        DataType integer(SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable("x5", integer);
        // A DIMACS variable can't reuse a name declared as an integer. This error exits with 255
        // and prints to standard output, unlike the character errors above.
        the_parser_manager().parse_string(&f, "5 0", DIMACS);
    });
    EXPECT_EQ(clash.status, 255);
    EXPECT_EQ(clash.out, "error : variable 'x5' already declared.\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
