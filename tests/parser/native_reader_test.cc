// Native language reader: lexicon, sections, binding levels, the terms
// built (checked against the same terms made through the constructors),
// positions, and the fatal paths.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/test_scale.h"
#include "core/formula.h"
#include "core/logger.h"
#include "parser/lexer_manager.h"
#include "parser/parser_manager.h"
#include "parser/reader_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::parse;
using test::run_in_child;

// Checks the native reader by parsing whole texts and comparing the root with the same term made
// through the constructors in the same Formula. A second text read into a Formula adds to its
// root, so the table tests take a new Formula for each row. Fatal inputs run in a child process,
// where the line count must be reset first because it goes on from one parse to the next.
constexpr auto NATIVE = ParserManager::FORMAT_NATIVE;

// The declared types decide which term an operator builds: y + z on words becomes make_word_add,
// while + on integers becomes make_plus. One VAR may hold several declarations, as the line with i
// and r shows.
const char* const DECLS =
    "VAR a, b, c : BOOLEAN\n"
    "VAR x, y, z : WORD[8]\n"
    "VAR i, j, k : INTEGER r : REAL\n"
    "VAR f : INTEGER * REAL -> INTEGER\n";

// Reads DECLS and then "FORMULA <expr>"; answers the root.
Term* read_expr(Formula& f, const std::string& expr) {
    parse(f, std::string(DECLS) + "FORMULA " + expr + "\n", NATIVE);
    return f.get_root_term();
}

// The expected term is a function because it must be built in the Formula that the text was read
// into, which exists only once the row runs.
struct Reading {
    const char* text;
    std::function<Term*(Formula&)> expected;
};

TEST(NativeReader, BindingLevelsBuildTheDocumentedTerms) {
    auto v = [](Formula& f, const char* n) { return f.make_variable(n); };
    auto n = [](Formula& f, const char* t) { return f.make_number(t); };
    const std::vector<Reading> table = {
        {"! a & b", [&](Formula& f) { return f.make_and(f.make_not(v(f, "a")), v(f, "b")); }},
        {"! a = b", [&](Formula& f) { return f.make_not(f.make_equal(v(f, "a"), v(f, "b"))); }},
        {"~~ x && y + z = z", [&](Formula& f) {
             // The word operator ~~ takes in && and + but stops at =, so this reads as (~~(x && (y
             // + z))) = z.
             return f.make_equal(
                 f.make_word_not(f.make_word_and(v(f, "x"), f.make_word_add(v(f, "y"), v(f, "z")))),
                 v(f, "z"));
         }},
        {"~~ x = y", [&](Formula& f) { return f.make_equal(f.make_word_not(v(f, "x")), v(f, "y")); }},
        {"- i * 2 = j", [&](Formula& f) {
             // Unary minus binds tighter than *, giving (-i) * 2 and not -(i * 2).
             return f.make_equal(f.make_times(f.make_negate(v(f, "i")), n(f, "2")), v(f, "j"));
         }},
        {"- x :: y = y :: x", [&](Formula& f) {
             // Unary minus binds looser than ::, so the two bytes are joined first and the 16-bit
             // result is negated.
             return f.make_equal(f.make_word_neg(f.make_word_concat(v(f, "x"), v(f, "y"))),
                                 f.make_word_concat(v(f, "y"), v(f, "x")));
         }},
        {"- i ^ 2 = j", [&](Formula& f) {
             // The power comes before the sign: with i = 3 the left side is -9, not 9.
             return f.make_equal(f.make_negate(f.make_exp(v(f, "i"), n(f, "2"))), v(f, "j"));
         }},
        {"i - j - k = 0", [&](Formula& f) {
             // Subtraction groups to the left: 10 - 3 - 2 is 5, where grouping to the right would
             // give 9.
             return f.make_equal(f.make_minus(f.make_minus(v(f, "i"), v(f, "j")), v(f, "k")), n(f, "0"));
         }},
        {"a -> b -> c", [&](Formula& f) {
             // Implication groups to the right. With all three false this is true, while (a -> b)
             // -> c would be false.
             return f.make_implies(v(f, "a"), f.make_implies(v(f, "b"), v(f, "c")));
         }},
        {"a <-> b IFF c", [&](Formula& f) {
             // The sign <-> and the word IFF are one operator and group to the right.
             return f.make_iff(v(f, "a"), f.make_iff(v(f, "b"), v(f, "c")));
         }},
        {"a | b XOR c & b NAND a", [&](Formula& f) {
             // & and NAND share a level and group to the left, as do | and XOR on a looser one: (a
             // | b) XOR ((c & b) NAND a).
             return f.make_xor(f.make_or(v(f, "a"), v(f, "b")),
                               f.make_nand(f.make_and(v(f, "c"), v(f, "b")), v(f, "a")));
         }},
        {"x [7:0] [3:0] = z[3:0]", [&](Formula& f) {
             // Selections apply from left to right, so [3:0] takes the low four bits of what [7:0]
             // gave.
             return f.make_equal(f.make_word_select(f.make_word_select(v(f, "x"), 7, 0), 3, 0),
                                 f.make_word_select(v(f, "z"), 3, 0));
         }},
        {"WORD[16](x && y) = ~WORD[16](z)", [&](Formula& f) {
             // A leading ~ turns zero extension into sign extension: the byte 0x80 becomes 0x0080
             // with WORD[16] and 0xFF80 with ~WORD[16].
             return f.make_equal(f.make_word_zext(f.make_word_and(v(f, "x"), v(f, "y")), 16),
                                 f.make_word_sext(v(f, "z"), 16));
         }},
        {"x < y & i < j & x ~< y & x <= y & x >= y & x > y", [&](Formula& f) {
             // The same < gives an unsigned comparison on words and an arithmetic one on integers;
             // ~< is the signed form. For bytes, 0xFF < 0x01 is false but 0xFF ~< 0x01 is true, as
             // 0xFF is then -1.
             Term* t = f.make_and(f.make_word_ult(v(f, "x"), v(f, "y")), f.make_lt(v(f, "i"), v(f, "j")));
             t = f.make_and(t, f.make_word_slt(v(f, "x"), v(f, "y")));
             t = f.make_and(t, f.make_word_ule(v(f, "x"), v(f, "y")));
             t = f.make_and(t, f.make_word_uge(v(f, "x"), v(f, "y")));
             return f.make_and(t, f.make_word_ugt(v(f, "x"), v(f, "y")));
         }},
        {"x ~<= y & x ~>= y & x ~> y & i <= j & i >= j & i > j & i != j", [&](Formula& f) {
             Term* t = f.make_and(f.make_word_sle(v(f, "x"), v(f, "y")), f.make_word_sge(v(f, "x"), v(f, "y")));
             t = f.make_and(t, f.make_word_sgt(v(f, "x"), v(f, "y")));
             t = f.make_and(t, f.make_leq(v(f, "i"), v(f, "j")));
             t = f.make_and(t, f.make_geq(v(f, "i"), v(f, "j")));
             t = f.make_and(t, f.make_gt(v(f, "i"), v(f, "j")));
             return f.make_and(t, f.make_not_equal(v(f, "i"), v(f, "j")));
         }},
        {"x || y ^^ z >> x ~>> y << z = x * y / z ~/ x ~% y % z \\\\ x - y", [&](Formula& f) {
             // Or, xor and the shifts share one level and apply strictly from left to right, so a
             // shift does not bind tighter than ^^ as it would in C++.
             Term* l = f.make_word_or(v(f, "x"), v(f, "y"));
             l = f.make_word_xor(l, v(f, "z"));
             l = f.make_word_lsr(l, v(f, "x"));
             l = f.make_word_asr(l, v(f, "y"));
             l = f.make_word_lsl(l, v(f, "z"));
             // The multiplying operators also fold to the left on one level, and the subtraction
             // comes last. The C++ literal doubles its backslashes, so the operator for
             // make_word_smod is two of them in the text.
             Term* r = f.make_word_mul(v(f, "x"), v(f, "y"));
             r = f.make_word_udiv(r, v(f, "z"));
             r = f.make_word_sdiv(r, v(f, "x"));
             r = f.make_word_srem(r, v(f, "y"));
             r = f.make_word_urem(r, v(f, "z"));
             r = f.make_word_smod(r, v(f, "x"));
             return f.make_equal(l, f.make_word_sub(r, v(f, "y")));
         }},
        {"f(i, 2.5) + 3 * j / 2 = ITE(a, i, - j)", [&](Formula& f) {
             std::vector<Term*> args = {v(f, "i"), n(f, "2.5")};
             Term* l = f.make_plus(f.make_UIF("f", args),
                                   f.make_divide(f.make_times(n(f, "3"), v(f, "j")), n(f, "2")));
             // The word ITE takes its condition first and is an ordinary operand, here of an
             // integer equality.
             return f.make_equal(l, f.make_ite(v(f, "a"), v(f, "i"), f.make_negate(v(f, "j"))));
         }},
        {"r = FRAC(1, 3) & x = 0d8_255 & y = 0h8_10 & z = 0b8_101", [&](Formula& f) {
             // A word literal gives its base letter, its width, and then the digits in that base:
             // 0d8_255 is 255, 0h8_10 is 16 and 0b8_101 is 5, each 8 bits wide.
             Term* t = f.make_and(f.make_equal(v(f, "r"), n(f, "1/3")),
                                  f.make_equal(v(f, "x"), f.make_word_constant(255u, 8u)));
             t = f.make_and(t, f.make_equal(v(f, "y"), f.make_word_constant(16u, 8u)));
             return f.make_and(t, f.make_equal(v(f, "z"), f.make_word_constant(5u, 8u)));
         }},
        {"TRUE & (true | FALSE) & NOT false", [&](Formula& f) { return f.make_true(); }},
    };
    for (const Reading& r : table) {
        Formula f;
        Term* got = read_expr(f, r.text);
        ASSERT_NE(got, nullptr) << r.text;
        // The expected term is built after the parse, so its make_variable calls find the names
        // that DECLS declared.
        EXPECT_EQ(got, r.expected(f)) << r.text << " read as " << got;
    }
}

TEST(NativeReader, LexiconKeywordsNamesLiteralsAndComments) {
    Formula f;
    // Keywords are taken in lower or upper case. A colon may be part of a name, so x:y and a::b
    // are single names here, while a :: b with spaces is a concatenation.
    parse(f,
          "# a comment line\n"
          "var p, \"q r\", x:y, a::b, $v?.@1, _u : boolean # trailing comment\n"
          "VAR w : word[4] n : integer o : OBJECT\n"
          "CONST k1, k2\n"
          "define d := p and not \"q r\"\n"
          "formula d implies (x:y or a::b) iff $v?.@1 xor _u nand TRUE & w = 0b4_1010 & n = 12\n",
          NATIVE);
    Term* p = f.make_variable("p");
    Term* q = f.make_variable("\"q r\"");
    // A defined name stands for its term: the root holds this conjunction where the text says d.
    Term* d = f.make_and(p, f.make_not(q));
    Term* inner = f.make_or(f.make_variable("x:y"), f.make_variable("a::b"));
    // Builds the right side of iff from the inside: nand and & group to the left on one level, =
    // binds tighter than both, and xor is looser. The literal 0b4_1010 is 10 in 4 bits.
    Term* right = f.make_nand(f.make_variable("_u"), f.make_true());
    right = f.make_and(right, f.make_equal(f.make_variable("w"), f.make_word_constant(10u, 4u)));
    right = f.make_and(right, f.make_equal(f.make_variable("n"), f.make_number("12")));
    right = f.make_xor(f.make_variable("$v?.@1"), right);
    EXPECT_EQ(f.get_root_term(), f.make_iff(f.make_implies(d, inner), right));
    const Symbol* k2 = f.get_symbol_table().find_symbol("k2");
    ASSERT_NE(k2, nullptr);
    EXPECT_TRUE(k2->is_constant());
    // Constants get their ids in written order, unlike the names of one VAR declaration, which are
    // declared last first.
    EXPECT_LT(f.get_symbol_table().find_symbol("k1")->get_id(), k2->get_id());
}

TEST(NativeReader, OneDeclarationDeclaresItsNamesLastFirst) {
    Formula f;
    parse(f, "VAR a, b, c : BOOLEAN FORMULA a", NATIVE);
    const SymbolTable& st = f.get_symbol_table();
    // Ids grow in the order of declaration, so the smallest one shows that c was declared first.
    EXPECT_LT(st.find_symbol("c")->get_id(), st.find_symbol("b")->get_id());
    EXPECT_LT(st.find_symbol("b")->get_id(), st.find_symbol("a")->get_id());
}

TEST(NativeReader, SectionsInAnyOrderAndFormulasConjoined) {
    Formula f;
    Term* before = nullptr;
    parse(f, "VAR x : BOOLEAN y : INTEGER FORMULA x", NATIVE);
    before = f.get_root_term();
    // The new formulas join the root left by the first text, in the order written: ((x & z) & w) &
    // z. The last z comes from the definition of e.
    parse(f, "VAR z : BOOLEAN FORMULA z VAR w : BOOLEAN FORMULA w DEFINE e := z FORMULA e", NATIVE);
    Term* z = f.make_variable("z");
    EXPECT_EQ(f.get_root_term(),
              f.make_and(f.make_and(f.make_and(before, z), f.make_variable("w")), z));
    EXPECT_EQ(f.get_symbol_table().find_symbol("y")->get_type()->get_output_type().get_class(),
              SimpleDataType::TYPE_INTEGER);
}

TEST(NativeReader, FunctionTypesListArgumentsThenResult) {
    Formula f;
    parse(f, "VAR g : INTEGER * REAL -> BOOLEAN h : WORD[3] -> OBJECT FORMULA g(1, 2.5)", NATIVE);
    // The types before the arrow, separated by *, are the arguments, and the one after it is the
    // result.
    EXPECT_EQ(f.get_symbol_table().find_symbol("g")->get_type()->to_string(),
              "integer * real -> boolean");
    EXPECT_EQ(f.get_symbol_table().find_symbol("h")->get_type()->to_string(), "word[3] -> object");
    std::vector<Term*> args = {f.make_number("1"), f.make_number("2.5")};
    EXPECT_EQ(f.get_root_term(), f.make_UIF("g", args));
}

TEST(NativeReader, ExpandedConnectivesBecomeAndOrNot) {
    // The last argument asks for the expansion: a -> b is stored as !a | b instead of an
    // implication.
    std::unique_ptr<Formula> f(
        the_parser_manager().parse_string("VAR a, b : BOOLEAN FORMULA a -> b", NATIVE, true));
    ASSERT_NE(f, nullptr);
    Term* a = f->make_variable("a");
    Term* b = f->make_variable("b");
    EXPECT_EQ(f->get_root_term(), f->make_or(f->make_not(a), b));
    // The pointer comparison alone would also pass if make_or itself built some other kind of
    // term.
    EXPECT_EQ(f->get_root_term()->get_kind(), Term::TERM_OR);
}

TEST(NativeReader, DeprecatedDefineWarnsAtVerbosityOne) {
    auto r = run_in_child([] {
        // Set inside the child, so the verbosity of the test process does not change.
        the_logger().verbosity = 1;
        Formula f;
        parse(f, "DEFINE d : BOOLEAN := TRUE FORMULA d", NATIVE);
        // Status 3 differs from the reader's own 1 and 255, so a wrong root can be told from a
        // fatal input.
        if (f.get_root_term() != f.make_true()) std::exit(3);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "WARNING: `DEFINE d : type := term' is deprecated, type will be ignored  "
              "(use `DEFINE d := term' instead)\n");
    auto quiet = run_in_child([] {
        Formula f;
        parse(f, "DEFINE d : BOOLEAN := TRUE FORMULA d", NATIVE);
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// Positions count line ends and columns (the error prefixes below); an
// accepted text leaves none behind for later messages.
TEST(NativeReader, AnAcceptedTextLeavesNoPosition) {
    Formula f;
    LexerManager& lm = the_lexer_manager();
    // One text ends with a line end and the other in the middle of a line, so both a leftover line
    // and a leftover column would show.
    for (const char* text : {"FORMULA\ntrue\n", "FORMULA  true"}) {
        ASSERT_TRUE(the_parser_manager().parse_string(&f, text, NATIVE));
        EXPECT_EQ(lm.file_name, "") << text;
        EXPECT_EQ(lm.line, 0) << text;
        EXPECT_EQ(lm.column, 0) << text;
    }
}

// Each case ends the process: exact standard output and exit status.
struct FatalCase {
    const char* text;
    int status;
    const char* out;
};

TEST(NativeReader, FatalInputsPrintTheirMessageAndExit) {
    // Plain messages count lines from 1. The <string>(line,column) prefix counts line ends passed,
    // and its column is one past the name: two spaces and u give (2,4). With no line end passed,
    // the prefix is left out. A comment needs its line end, a carriage return is not white space,
    // and ^ does not chain.
    const std::vector<FatalCase> table = {
        {"", 1, "1: syntax error\n"},
        {"  \t ", 1, "1: syntax error\n"},
        {"VAR a : BOOLEAN\r\nFORMULA a\r\n", 1, "1: unknown character\n"},
        {"VAR a : BOOLEAN\nFORMULA a ; a\n", 1, "2: unknown character\n"},
        {"VAR x:BOOLEAN FORMULA x", 1, "1: syntax error\n"},
        {"Var x : BOOLEAN FORMULA x", 1, "1: syntax error\n"},
        {"VAR a : BOOLEAN FORMULA write", 1, "1: syntax error\n"},
        {"VAR a : INTEGER FORMULA a ^ 2 ^ 3 = a", 1, "1: syntax error\n"},
        {"VAR a, b : WORD[4] FORMULA a :: b ^ 2 = a", 1, "1: syntax error\n"},
        {"VAR a : BOOLEAN FORMULA { a }", 1, "1: syntax error\n"},
        {"VAR a : BOOLEAN\nFORMULA a\n# no line end", 1, "3: unknown character\n"},
        {"VAR a : BOOLEAN FORMULA \"a", 1, "1: unknown character\n"},
        {"FORMULA u", 255, "error : variable/constant 'u' undeclared.\n"},
        {"FORMULA\nu", 255, "<string>(1,2) : error : variable/constant 'u' undeclared.\n"},
        {"VAR a : BOOLEAN\nFORMULA a &\n  u", 255,
         "<string>(2,4) : error : variable/constant 'u' undeclared.\n"},
        // (a < a) < a: the reader refuses the Boolean operand of "<".
        {"VAR a : INTEGER\nFORMULA a < a < a\n", 1, "3: integer or real operand required\n"},
        {"VAR a : BOOLEAN a : INTEGER FORMULA a", 255, "error : variable 'a' already declared.\n"},
        {"VAR w : WORD[70000] FORMULA TRUE", 1, "1: bit-vector width out of range\n"},
    };
    for (const FatalCase& c : table) {
        auto r = run_in_child([&] {
            test::fresh_line_counts();
            Formula f;
            the_parser_manager().parse_string(&f, c.text, NATIVE);
        });
        EXPECT_TRUE(r.exited) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}

TEST(NativeReader, LineCountGoesOnAcrossParses) {
    auto r = run_in_child([] {
        test::fresh_line_counts();
        Formula f;
        parse(f, "VAR a : BOOLEAN\n\nFORMULA a\n", NATIVE);
        the_parser_manager().parse_string(&f, "FORMULA\n)", NATIVE);
    });
    EXPECT_EQ(r.out, "5: syntax error\n");
}

// Nesting is bounded by memory, not by a fixed parser stack: negations and
// parentheses 5,000 deep (where a fixed stack once ran out) and far deeper.
TEST(NativeReader, StacksGrowWithoutAFixedBound) {
    for (int depth : {5000, test::deep(1000000)}) {
        std::string text = "VAR a : BOOLEAN FORMULA ";
        text.reserve(text.size() + 2 * size_t(depth) + 8);
        // Each level opens a negation and a parenthesis, so both kinds of nesting reach the full
        // depth.
        for (int i = 0; i < depth; ++i) text += "!(";
        text += "a";
        text.append(size_t(depth), ')');
        Formula f;
        parse(f, text, NATIVE);
        Term* a = f.make_variable("a");
        // Double negations cancel as the term is built, so an even depth such as 5000 leaves a and
        // an odd one leaves !a.
        EXPECT_EQ(f.get_root_term(), depth % 2 == 0 ? a : f.make_not(a)) << depth;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
