// SMT-LIB 1 reader: declarations and sorts, let/flet scopes, constants and
// operators, folding directions, status and logic, annotations, the name
// prefix, and the refused forms.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_scale.h"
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

// Parses small SMT-LIB benchmarks into a Formula, builds the expected root with make_ calls on
// that same Formula, and compares the two pointers. This works because equal terms are shared
// within one Formula, so an expected term must not come from another one. Several parses into one
// Formula add up: declarations stay and new formulas are conjoined to the root. Inputs that print
// a message or end the process run in a child, and their output is compared exactly.
constexpr auto SMT = ParserManager::FORMAT_SMTLIB;

std::string benchmark(const std::string& body) { return "(benchmark b\n" + body + "\n)\n"; }

// A missing symbol gives "(none)", so a failed lookup shows up as a plain mismatch instead of a
// null dereference.
std::string type_of(Formula& f, const char* name) {
    const Symbol* s = f.get_symbol_table().find_symbol(name);
    return s ? s->get_type()->to_string() : "(none)";
}

TEST(SmtReader, DeclarationsAndSorts) {
    Formula f;
    parse(f,
          benchmark(":extrasorts (S T)\n"
                    ":extrafuns ((x Int) (r Real) (f Int Int) (g Real Int Real) (c U) (s S)\n"
                    "            (v BitVec[8]) (m Array[4:8]) (h Int Array[4:8]))\n"
                    ":extrapreds ((p) (q Int Real))"),
          SMT);
    EXPECT_EQ(type_of(f, "x"), "integer");
    EXPECT_EQ(type_of(f, "r"), "real");
    // The last sort in a declaration is the result and those before it are the arguments, so (f
    // Int Int) takes one integer.
    EXPECT_EQ(type_of(f, "f"), "integer -> integer");
    EXPECT_EQ(type_of(f, "g"), "real * integer -> real");
    // U is not among the sorts declared by :extrasorts, yet it is read as an integer, just like
    // the declared S.
    EXPECT_EQ(type_of(f, "c"), "integer");
    EXPECT_EQ(type_of(f, "s"), "integer");
    EXPECT_EQ(type_of(f, "v"), "word[8]");
    EXPECT_TRUE(f.get_symbol_table().find_symbol("m")->is_array());
    // An array as the first sort contributes three type entries. In h it follows Int and
    // contributes one, which makes 1 + 1 = 2 there.
    EXPECT_EQ(f.get_symbol_table().find_symbol("m")->get_type()->size(), 3u);
    // A later Array sort gives its first entry only.
    EXPECT_EQ(f.get_symbol_table().find_symbol("h")->get_type()->size(), 2u);
    EXPECT_EQ(type_of(f, "p"), "boolean");
    EXPECT_EQ(type_of(f, "q"), "integer * real -> boolean");
    EXPECT_EQ(f.get_root_term(), nullptr);
}

TEST(SmtReader, AssumptionsAndFormulasConjoinAfterAnExistingRoot) {
    Formula f;
    // Both parses declare p, q and r. Repeating a declaration with the same type is accepted,
    // while a different type is an error, as the row that redeclares 'a' as Real shows.
    parse(f, benchmark(":extrapreds ((p) (q) (r))\n:formula p"), SMT);
    parse(f, benchmark(":extrapreds ((p) (q) (r))\n:assumption q\n:formula (not r)"), SMT);
    Term* p = f.make_variable("p");
    Term* q = f.make_variable("q");
    Term* r = f.make_variable("r");
    // An assumption counts like a formula: p is the old root, q joins it first and (not r) last,
    // so the conjunction nests to the left.
    EXPECT_EQ(f.get_root_term(), f.make_and(f.make_and(p, q), f.make_not(r)));
}

TEST(SmtReader, FormulaOperators) {
    Formula f;
    parse(f,
          benchmark(":extrafuns ((x Int) (y Int) (u BitVec[4]) (w BitVec[4]))\n"
                    ":extrapreds ((p) (q) (P Int))\n"
                    ":formula (and (= x y) (< x y) (<= x y) (> x y) (>= x y) (P x))\n"
                    ":formula (or (bvule u w) (bvleq u w) (bvult u w) (bvlt u w) (bvugt u w) (bvgt u w))\n"
                    ":formula (or (bvuge u w) (bvgeq u w) (bvsle u w) (bvslt u w) (bvsge u w) (bvsgt u w))\n"
                    ":formula (xor (iff p q) (implies p (if_then_else p q false)))\n"
                    ":formula (distinct x y 3)"),
          SMT);
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    Term* u = f.make_variable("u");
    Term* w = f.make_variable("w");
    Term* p = f.make_variable("p");
    Term* q = f.make_variable("q");
    std::vector<Term*> args = {x};
    // The operands of one (and ...) go into a single call as a list, unlike separate :formula
    // items, which are joined two at a time.
    Term* a = f.make_and(std::vector<Term*>{f.make_equal(x, y), f.make_lt(x, y), f.make_leq(x, y),
                                            f.make_gt(x, y), f.make_geq(x, y), f.make_UIF("P", args)});
    // Every operation appears twice because each has two spellings, such as bvule and bvleq. The
    // repeats stay in the expected list so that both sides hand make_or the same operands.
    Term* o1 = f.make_or(std::vector<Term*>{f.make_word_ule(u, w), f.make_word_ule(u, w),
                                            f.make_word_ult(u, w), f.make_word_ult(u, w),
                                            f.make_word_ugt(u, w), f.make_word_ugt(u, w)});
    Term* o2 = f.make_or(std::vector<Term*>{f.make_word_uge(u, w), f.make_word_uge(u, w),
                                            f.make_word_sle(u, w), f.make_word_slt(u, w),
                                            f.make_word_sge(u, w), f.make_word_sgt(u, w)});
    Term* b = f.make_xor(f.make_iff(p, q), f.make_implies(p, f.make_ite(p, q, f.make_false())));
    std::vector<Term*> d = {x, y, f.make_number("3")};
    // Five :formula items fold to the left in input order, with the distinct term outermost on the
    // right.
    Term* expected = f.make_and(f.make_and(f.make_and(f.make_and(a, o1), o2), b), f.make_distinct(d));
    EXPECT_EQ(f.get_root_term(), expected);
}

TEST(SmtReader, TermOperatorsAndFoldingDirections) {
    Formula f;
    parse(f,
          benchmark(":extrafuns ((a Int) (b Int) (c Int) (r Real) (g Int Int Int))\n"
                    ":extrapreds ((p))\n"
                    ":formula (= (- a b c) (+ a b c))\n"
                    ":formula (= (- a) (* 2 3 a))\n"
                    ":formula (= (~ a) (+ a))\n"
                    ":formula (= r (/ a 2))\n"
                    ":formula (= (g a b) (ite p a 7))"),
          SMT);
    Term* a = f.make_variable("a");
    Term* b = f.make_variable("b");
    Term* c = f.make_variable("c");
    // Subtraction must fold to the left: with 10, 3 and 2, (10 - 3) - 2 is 5 but 10 - (3 - 2) is
    // 9. Addition folds to the right, which leaves the value alone but gives a different term, so
    // the pointer comparison depends on it.
    Term* t1 = f.make_equal(f.make_minus(f.make_minus(a, b), c), f.make_plus(a, f.make_plus(b, c)));
    // A minus with one operand is a negation, and the product folds to the right as 2 * (3 * a).
    Term* t2 = f.make_equal(f.make_negate(a),
                            f.make_times(f.make_number("2"), f.make_times(f.make_number("3"), a)));
    // Unary ~ negates like unary minus, and unary + gives back its operand without a new term.
    Term* t3 = f.make_equal(f.make_negate(a), a);
    Term* t4 = f.make_equal(f.make_variable("r"), f.make_divide(a, f.make_number("2")));
    std::vector<Term*> args = {a, b};
    Term* t5 = f.make_equal(f.make_UIF("g", args), f.make_ite(f.make_variable("p"), a, f.make_number("7")));
    EXPECT_EQ(f.get_root_term(),
              f.make_and(f.make_and(f.make_and(f.make_and(t1, t2), t3), t4), t5));
}

TEST(SmtReader, BitVectorConstantsAndOperators) {
    Formula f;
    parse(f,
          benchmark(":extrafuns ((x BitVec[8]) (y BitVec[8]) (m Array[4:8]) (i BitVec[4]))\n"
                    ":formula (= x (bvadd bv5[8] (bvsub (bvmul x y) (bvudiv x (bvurem y x)))))\n"
                    ":formula (= (concat bvbin0101 bvhexF) (bvsdiv (bvsrem x y) (bvneg (bvnot x))))\n"
                    ":formula (= bv5 (zero_extend[24] (bvlshr x (bvashr y (bvshl x y)))))\n"
                    ":formula (= bvhexfff (sign_extend[4] (bvand x (bvor y (bvxor x y)))))\n"
                    ":formula (= (concat bit1 (extract[7:4] x)) (concat bit0 (extract[3:0] (select m i))))\n"
                    ":formula (= m (store m i x))"),
          SMT);
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    Term* m = f.make_variable("m");
    Term* i = f.make_variable("i");
    // make_word_constant takes the value first and the width second, so bv5[8] is (5, 8).
    Term* t1 = f.make_equal(x, f.make_word_add(f.make_word_constant(5u, 8u),
                                               f.make_word_sub(f.make_word_mul(x, y),
                                                               f.make_word_udiv(x, f.make_word_urem(y, x)))));
    // Without a width, the digits set it: bvbin0101 has four binary digits, giving value 5 in 4
    // bits, and bvhexF has one hex digit, giving 15 in 4 bits. Together they are 8 bits wide, like
    // x.
    Term* t2 = f.make_equal(f.make_word_concat(f.make_word_constant(5u, 4u), f.make_word_constant(15u, 4u)),
                            f.make_word_sdiv(f.make_word_srem(x, y), f.make_word_neg(f.make_word_not(x))));
    // A bare bv5 is 32 bits wide. The input names the number of added bits but make_word_zext
    // takes the final width, so zero_extend[24] on the 8-bit operand becomes 8 + 24 = 32.
    Term* t3 = f.make_equal(f.make_word_constant(5u, 32u),
                            f.make_word_zext(f.make_word_lsr(x, f.make_word_asr(y, f.make_word_lsl(x, y))), 32));
    // Three hex digits make 12 bits, and sign_extend[4] likewise becomes the final width 8 + 4 =
    // 12.
    Term* t4 = f.make_equal(f.make_word_constant(4095u, 12u),
                            f.make_word_sext(f.make_word_and(x, f.make_word_or(y, f.make_word_xor(x, y))), 12));
    // bit1 and bit0 are constants one bit wide. Each side is 1 + 4 = 5 bits, since [7:4] and [3:0]
    // both select four.
    Term* t5 = f.make_equal(
        f.make_word_concat(f.make_word_constant(1u, 1u), f.make_word_select(x, 7, 4)),
        f.make_word_concat(f.make_word_constant(0u, 1u), f.make_word_select(f.make_array_read(m, i), 3, 0)));
    Term* t6 = f.make_equal(m, f.make_array_write(m, i, x));
    EXPECT_EQ(f.get_root_term(),
              f.make_and(f.make_and(f.make_and(f.make_and(f.make_and(t1, t2), t3), t4), t5), t6));
    EXPECT_EQ(t3->get_child(1)->get_width(), 32u);
}

TEST(SmtReader, LetNamesLeaveNoTraceOutsideTheirScope) {
    Formula f;
    parse(f,
          benchmark(":extrafuns ((a Int) (b Int))\n:extrapreds ((p))\n"
                    ":assumption (let (?x a) (= ?x 1))\n"
                    ":assumption (let (?x b) (flet ($f (= ?x 2)) (and $f p)))"),
          SMT);
    Term* a = f.make_variable("a");
    Term* b = f.make_variable("b");
    Term* one = f.make_number("1");
    // Bound names are replaced by their values, so no let remains in the root. The second ?x
    // stands for b although the first stood for a, because the first binding ended with its scope.
    EXPECT_EQ(f.get_root_term(),
              f.make_and(f.make_equal(a, one),
                         f.make_and(f.make_equal(b, f.make_number("2")), f.make_variable("p"))));
    // A prefix left over from a scope would change the names under which later declarations are
    // stored and looked up.
    EXPECT_EQ(f.get_name_prefix(), "");
    EXPECT_EQ(f.get_symbol_table().find_symbol("?x"), nullptr);
    // Definitions made after the parse are found by their bare names.
    f.declare_define("d", a);
    EXPECT_EQ(f.make_variable("d"), a);
    parse(f, benchmark(":extrafuns ((a Int))\n:formula (let (?x 5) (= a ?x))"), SMT);
    // Another parse with a let in between must not hide the earlier definition.
    EXPECT_EQ(f.make_variable("d"), a);
}

TEST(SmtReader, StatusLogicAndOtherItems) {
    Formula f;
    // benchmark_status is a global that outlives a parse. Starting from -1 makes sure that the 0
    // below comes from ":status unsat".
    benchmark_status = -1;
    // Covers an escaped quote and a line break inside a string, an escaped brace inside braces,
    // and an attribute without a value.
    parse(f, benchmark(":logic QF_LIA\n:status unsat\n:notes \"a \\\" b\nc\"\n:source {x \\} y}\n:difficulty"), SMT);
    EXPECT_EQ(benchmark_status, 0);
    EXPECT_EQ(the_parser_manager().logic_name, "QF_LIA");
    parse(f, benchmark(":logic QF_BV[32]\n:status sat"), SMT);
    EXPECT_EQ(benchmark_status, 1);
    // The index in brackets is kept as part of the logic's name.
    EXPECT_EQ(the_parser_manager().logic_name, "QF_BV[32]");
    parse(f, benchmark(":logic QF_UF"), SMT);
    // A benchmark without :status leaves the earlier value alone, here the 1 from "sat"; an
    // explicit "unknown" sets -1.
    EXPECT_EQ(benchmark_status, 1);
    parse(f, benchmark(":status unknown"), SMT);
    EXPECT_EQ(benchmark_status, -1);
    parse(f,
          "; a theory and a logic\n"
          "(theory T :sorts (Int) :funs ((tf Int Int)) :preds ((tp Int)) :definition \"d\"\n"
          "  :axioms \"x\" :notes \"n\" :other {v})\n"
          "(logic L :theory T :language \"l\" :extensions \"e\" :notes \"n\" :x)\n",
          SMT);
    // The :funs and :preds of a theory declare symbols just as :extrafuns and :extrapreds do in a
    // benchmark.
    EXPECT_EQ(type_of(f, "tf"), "integer -> integer");
    EXPECT_EQ(type_of(f, "tp"), "integer -> boolean");
    Formula empty;
    parse(empty, "", SMT);
    // The line end matters: a comment that runs to the end of the input without one is refused, as
    // a row of the fatal table shows.
    parse(empty, "  ; only a comment\n", SMT);
    EXPECT_EQ(empty.get_root_term(), nullptr);
}

TEST(SmtReader, StacksGrowWithoutAFixedBound) {
    const int DEPTH = test::deep(1000000);
    std::string text = "(benchmark b :extrapreds ((p))\n:formula ";
    // Each level costs six characters, five for "(not " and one for its closing parenthesis; the
    // 16 covers p and the ending.
    text.reserve(text.size() + 6 * DEPTH + 16);
    for (int i = 0; i < DEPTH; ++i) text += "(not ";
    text += "p";
    text.append(DEPTH, ')');
    text += "\n)";
    Formula f;
    parse(f, text, SMT);
    // Pairs of negations cancel, so the root is p just when DEPTH is even. An odd depth would give
    // (not p).
    EXPECT_EQ(f.get_root_term(), f.make_variable("p"));
}

TEST(SmtReader, DistinctOfOneTermIsTrue) {
    Formula f;
    parse(f, benchmark(":extrafuns ((a Int))\n:formula (distinct a)"), SMT);
    // One term has no pair that could be equal, so nothing is left to state.
    EXPECT_EQ(f.get_root_term(), f.make_true());
}

TEST(SmtReader, AnnotationIsIgnoredWithANote) {
    auto r = run_in_child([] {
        Formula f;
        parse(f, benchmark(":extrapreds ((p))\n:formula (p :weight {3} :named)"), SMT);
        // Status 3 sets a wrong root apart from the reader's own exit status 1.
        if (f.get_root_term() != f.make_variable("p")) std::exit(3);
    });
    EXPECT_EQ(r.status, 0);
    // The formula carries two annotations, :weight and :named, but the note is printed once.
    EXPECT_EQ(r.out, "Annotation ignored\n");
}

// The text may hold the mark %D, which the test replaces with common declarations before parsing.
struct FatalCase {
    const char* text;
    int status;
    const char* out;
};

TEST(SmtReader, FatalInputsPrintTheirMessageAndExit) {
    const std::string decl = ":extrafuns ((a Int) (x BitVec[4]))\n:extrapreds ((p) (P Int))\n";
    // Three kinds of message occur: "N: ..." and "syntax error on line N : [c]" come with status
    // 1, while errors raised by the Formula read "error : ..." with status 255 and carry no line
    // number.
    const std::vector<FatalCase> table = {
        {"(benchmark b %D :formula (p :weight 3))", 1, "3: syntax error\n"},
        {"(benchmark b :formula true) ; no line end", 1, "syntax error on line 1 : [;]\n"},
        {"(benchmark b\n :formula (< 1 1.5))", 1, "syntax error on line 2 : [.]\n"},
        {"(benchmark b :formula (exists (?x Int) true))", 1, "1: syntax error\n"},
        {"(benchmark b :funs ((f Int)))", 1, "1: syntax error\n"},
        {"(theory t :formula true)", 1, "1: syntax error\n"},
        {"(benchmark b , )", 1, "syntax error on line 1 : [,]\n"},
        {"(benchmark b %D :formula (P a :w))", 1, "3: pred_symbol\n"},
        {"(benchmark b %D :formula (= a (ite p a a :w)))", 1, "3: Error - annotation!!\n"},
        {"(benchmark b %D :formula (if_then_else p p p :w))", 1, "3: Error - annotation!!\n"},
        {"(benchmark b %D :formula (= x (shift_right0 x 1)))", 1, "3: BitVec shift right not implemented\n"},
        {"(benchmark b %D :formula (= x (shift_left0 x 1)))", 1, "3: BitVec shift left not implemented\n"},
        {"(benchmark b %D :formula (= a #))", 1, "3: Symbol # is not allowed!\n"},
        {"(benchmark b %D :formula (= a @))", 1, "3: Symbol @ is not allowed!\n"},
        {"(benchmark b %D :formula (= a &))", 1, "3: Symbol & is not allowed!\n"},
        {"(benchmark b %D :formula (= a |))", 1, "3: Symbol | is not allowed!\n"},
        {"(benchmark b %D :formula (= a %))", 1, "3: Symbol % is not allowed!\n"},
        {"(benchmark b %D :formula (= a (* a a)))", 255, "error : Nonlinear multiplication not supported.\n"},
        {"(benchmark b %D :formula (= a (bvsmod a a)))", 255, "error : function 'bvsmod' undeclared.\n"},
        {"(benchmark b %D :formula (let (?v a) (let (?v 1) (= ?v a))))", 255,
         "error : defined symbol '?v' is already declared.\n"},
        {"(benchmark b %D :formula (= c 1))", 255, "error : variable/constant 'c' undeclared.\n"},
        {"(benchmark b %D :extrafuns ((a Real)))", 255, "error : variable 'a' already declared.\n"},
    };
    for (const FatalCase& c : table) {
        std::string text = c.text;
        // Replaces the first %D and nothing else, so the lone % that one row tests as a forbidden
        // symbol stays in the text.
        if (text.find("%D") != std::string::npos) text.replace(text.find("%D"), 2, decl);
        auto r = run_in_child([&] {
            test::fresh_line_counts();
            Formula f;
            the_parser_manager().parse_string(&f, text, SMT);
        });
        EXPECT_TRUE(r.exited) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
