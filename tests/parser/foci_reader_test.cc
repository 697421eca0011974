// FOCI reader: declarations on first use, top-level names, labels across
// formulas, term forms, and the fatal paths.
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

using test::parse;
using test::run_in_child;

// Checks the FOCI reader by comparing parsed roots, symbol types and defined names with terms
// built in the same Formula. Two kinds of state differ in their lifetime: the numbers in
// top-formula names run on across parses in a process, while labels end with their input. Texts
// that end the process are read in a child.
constexpr auto FOCI = ParserManager::FORMAT_FOCI;

// Answers null when the name has no symbol, so a test can also check that a name was not defined.
Term* defined_term(Formula& f, const std::string& name) {
    const Symbol* s = f.get_symbol_table().find_symbol(name);
    return s ? f.get_symbol_table().find_defined_term(s) : nullptr;
}

// Needs a process in which no FOCI text was read before: run by
// TopFormulasAreNamedFromOneInAFreshProcess.
TEST(FociFresh, DISABLED_TopFormulaNames) {
    Formula f;
    parse(f, "&[ a ~b ] ; <= x 3", FOCI);
    Term* a = f.make_variable("a");
    Term* b = f.make_variable("b");
    Term* x = f.make_variable("x");
    Term* first = f.make_and(a, f.make_not(b));
    Term* second = f.make_leq(x, f.make_number("3"));
    EXPECT_EQ(f.get_root_term(), f.make_and(first, second));
    EXPECT_EQ(defined_term(f, "#FOCI_TOP_TERM_1"), first);
    EXPECT_EQ(defined_term(f, "#FOCI_TOP_TERM_2"), second);
    // Types come from first use: a stands as a formula and becomes boolean, x is an operand of <=
    // and becomes real.
    EXPECT_EQ(f.get_symbol_table().find_symbol("a")->get_type()->to_string(), "boolean");
    EXPECT_EQ(f.get_symbol_table().find_symbol("x")->get_type()->to_string(), "real");
    // The same text again takes the next numbers.
    Formula g;
    // g is a new Formula, yet its names start at 3, so the count is not kept in the Formula.
    parse(g, "&[ a ~b ] ; <= x 3", FOCI);
    EXPECT_EQ(defined_term(g, "#FOCI_TOP_TERM_1"), nullptr);
    EXPECT_NE(defined_term(g, "#FOCI_TOP_TERM_3"), nullptr);
    EXPECT_NE(defined_term(g, "#FOCI_TOP_TERM_4"), nullptr);
}

TEST(FociReader, TopFormulasAreNamedFromOneInAFreshProcess) {
    // The DISABLED_ prefix keeps the test out of ordinary runs, where earlier parses would already
    // have used the first numbers.
    auto r = test::run_fresh("FociFresh.DISABLED_TopFormulaNames");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(FociReader, LabelsReachLaterFormulasAndTheRootIsReplaced) {
    Formula f;
    // If the parse conjoined its formulas to this root, the result would be false; the comparison
    // below shows that it replaces the root.
    f.set_root_term(f.make_false());
    // #1 labels the whole equation, which both later formulas reuse. #02 and @2 are the same
    // label, so a leading zero doesn't count.
    parse(f, "#1 = f[x] y ; ~@1 ; | [ #02 p @2 @1 ]", FOCI);
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    std::vector<Term*> args = {x};
    Term* eq = f.make_equal(f.make_UIF("f", args), y);
    Term* p = f.make_variable("p");
    EXPECT_EQ(f.get_root_term(),
              f.make_and(f.make_and(eq, f.make_not(eq)), f.make_or(std::vector<Term*>{p, p, eq})));
    EXPECT_EQ(f.get_symbol_table().find_symbol("f")->get_type()->to_string(), "real -> real");
    // A label bound again to the same term is accepted.
    Formula h;
    parse(h, "#1 true ; #1 true", FOCI);
    EXPECT_EQ(h.get_root_term(), h.make_true());
    // Labels do not outlive the input.
    auto r = run_in_child([] {
        Formula g;
        // The second text uses the same Formula, and label 5 is still gone.
        parse(g, "#5 true", FOCI);
        the_parser_manager().parse_string(&g, "@5", FOCI);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR, Definition 5 not found!\n");
}

TEST(FociReader, TermForms) {
    Formula f;
    parse(f,
          "= +[ a b c ] +[ a ] ; = * 2 x * -1/3 #7 g[x y] ; "
          "<= -3 2.5 ; <= 1. @7 ; = \"a b\" \"q\" ; &[ true false ]",
          FOCI);
    Term* a = f.make_variable("a");
    Term* b = f.make_variable("b");
    Term* c = f.make_variable("c");
    Term* x = f.make_variable("x");
    std::vector<Term*> gargs = {x, f.make_variable("y")};
    Term* g = f.make_UIF("g", gargs);
    // One term for each formula of the text, in its order: +[ a b c ] as plus(plus(a, b), c), +[ a
    // ] as a alone, and @7 as the g term labelled in the second formula.
    std::vector<Term*> parts = {
        f.make_equal(f.make_plus(f.make_plus(a, b), c), a),
        f.make_equal(f.make_times(f.make_number("2"), x), f.make_times(f.make_number("-1/3"), g)),
        f.make_leq(f.make_number("-3"), f.make_number("2.5")),
        f.make_leq(f.make_number("1"), g),
        f.make_equal(f.make_variable("\"a b\""), f.make_variable("\"q\"")),
        f.make_false(),
    };
    EXPECT_EQ(f.get_root_term(), f.make_and(parts));
}

struct FatalCase {
    const char* text;
    int status;
    const char* out;
    const char* err;
};

TEST(FociReader, FatalInputsPrintTheirMessageAndExit) {
    // Label errors go to standard error; syntax and character errors go to standard output with a
    // line number. Both exit with 1, while a name used with two types exits with 255, such as f
    // with one argument and then two. A minus must touch its digits, and a number can't begin with
    // a point.
    std::vector<FatalCase> table = {
        {"#1 true ; #1 false", 1, "", "ERROR, Definition 1 already present!\n"},
        {"@7", 1, "", "ERROR, Definition 7 not found!\n"},
        {"= a @12345678901234567890", 1, "", "ERROR, Definition 12345678901234567890 not found!\n"},
        {"* x 2", 1, "FOCI ERROR: 1: syntax error\n", ""},
        {"", 1, "FOCI ERROR: 1: syntax error\n", ""},
        {"a ;", 1, "FOCI ERROR: 1: syntax error\n", ""},
        {"#1 @1", 1, "FOCI ERROR: 1: syntax error\n", ""},
        {"= a\n .5", 1, "FOCI ERROR: 2: Unknown character\n", ""},
        {"<= - 3", 1, "FOCI ERROR: 1: Unknown character\n", ""},
        {"&[ (a) ]", 1, "FOCI ERROR: 1: Unknown character\n", ""},
        {"= \"\" a", 1, "FOCI ERROR: 1: Unknown character\n", ""},
        {"a\r", 1, "FOCI ERROR: 1: Unknown character\n", ""},
        {"a ; = a 1", 255, "error : variable 'a' already declared.\n", ""},
        {"= f[x] f[x y]", 255, "error : variable 'f' already declared.\n", ""},
    };
    // FatalCase keeps only a pointer, so this string must outlive the loop over the table.
    const std::string deep = std::string(20000, '~') + "a";
    table.push_back({deep.c_str(), 1, "FOCI ERROR: 1: memory exhausted\n", ""});
    for (const FatalCase& c : table) {
        auto r = run_in_child([&] {
            // The expected messages hold fixed line numbers, so counts moved by earlier parses
            // must be reset first.
            test::fresh_line_counts();
            Formula f;
            the_parser_manager().parse_string(&f, c.text, FOCI);
        });
        EXPECT_TRUE(r.exited) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
