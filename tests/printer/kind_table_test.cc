// The text of every node kind in each format, from one table: the native
// and SMT-LIB 1 definition bodies, the FOCI body behind its label and the
// dot label. A null entry means the format has no form for the kind and the
// writer answers false.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "printer_test_util.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {
namespace QORV_UNITY_ID {

using test::node;
using test::var;
using K = Term::nodetype_t;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;
constexpr auto WORD = SimpleDataType::TYPE_WORD;

// Leaves of every row, declared so that the symmetric kinds keep the order
// (p, q), (i, j), (a, b): the argument of larger id goes first.
struct Leaves {
    // Members are initialised in the order of this declaration, which sets the ids: q before p, j
    // before i, b before a. Swapping p and q here would turn the expected "(and p q)" into "(and q
    // p)".
    Term *q, *p, *c, *j, *i, *b, *a, *three;
    // All leaves are created for every row, even if it uses only one. The others stay out of the
    // output because the writers declare only what the root reaches.
    explicit Leaves(Formula& f)
        : q(var(f, "q")),
          p(var(f, "p")),
          c(var(f, "c")),
          j(var(f, "j", test::int_type())),
          i(var(f, "i", test::int_type())),
          b(var(f, "b", test::word_type(8))),
          a(var(f, "a", test::word_type(8))),
          three(test::num(f, "3")) {}
};

// A row carries a function instead of a term because terms belong to a formula, and the test
// builds a new formula for each format. The texts leave out the id of the tested node, which the
// test adds from the built term.
struct KindRow {
    const char* what;
    std::function<Term*(Formula&, Leaves&)> build;
    const char* smt;     // definition body
    const char* native;  // definition body
    const char* foci;    // body behind " #<id> "
    const char* dot;     // label
};

// The defaults suit connectives and comparisons, whose result is Boolean. Arithmetic rows must
// pass their result sort, and word rows the result width in bits as well.
Term* bin(Formula& f, K k, Term* x, Term* y, SimpleDataType::type_t ty = BOOL, int w = 0) {
    return node(f, k, {x, y}, ty, w);
}

// FOCI lacks several kinds and rewrites them. An implication is "| [ ~ p q]", iff is the
// conjunction of both directions, and xor is the negation of that. All orderings come down to <=:
// i < j is not j <= i, i > j is not i <= j, and i >= j is j <= i. A difference adds -1 times the
// second argument. For extensions SMT-LIB writes the added bits and the native text the new width:
// from 8 to 12 bits gives sign_extend[4] and ~WORD[12].
const KindRow ROWS[] = {
    {"iff", [](Formula& f, Leaves& l) { return bin(f, K::TERM_IFF, l.p, l.q); },
     "(iff p q)", "(p <-> q)", "& [ | [ ~ p q] | [ ~ q p] ]", "iff"},
    {"implies", [](Formula& f, Leaves& l) { return bin(f, K::TERM_IMPLIES, l.p, l.q); },
     "(implies p q)", "(p -> q)", "| [ ~ p q]", "implies"},
    {"or", [](Formula& f, Leaves& l) { return bin(f, K::TERM_OR, l.p, l.q); },
     "(or p q)", "(p | q)", " | [p q ]", "or"},
    {"xor", [](Formula& f, Leaves& l) { return bin(f, K::TERM_XOR, l.p, l.q); },
     "(xor p q)", "(p XOR q)", "~ & [ | [ ~ p q] | [ ~ q p] ]", "xor"},
    {"and", [](Formula& f, Leaves& l) { return bin(f, K::TERM_AND, l.p, l.q); },
     "(and p q)", "(p & q)", " & [p q ]", "and"},
    {"nand", [](Formula& f, Leaves& l) { return bin(f, K::TERM_NAND, l.p, l.q); },
     "(not (and p q))", "(p NAND q)", " ~ & [p q ]", nullptr},
    {"not", [](Formula& f, Leaves& l) { return node(f, K::TERM_NOT, {l.p}); },
     "(not p)", "!(p)", " ~ p", "not"},
    {"equal", [](Formula& f, Leaves& l) { return bin(f, K::TERM_EQUAL, l.i, l.j); },
     "(= i j)", "(i = j)", " = i j", "="},
    {"not equal", [](Formula& f, Leaves& l) { return bin(f, K::TERM_NOT_EQUAL, l.i, l.j); },
     "(not (= i j))", "(i != j)", nullptr, nullptr},
    {"lt", [](Formula& f, Leaves& l) { return bin(f, K::TERM_LT, l.i, l.j); },
     "(< i j)", "(i < j)", " ~ <= j i", "<"},
    {"leq", [](Formula& f, Leaves& l) { return bin(f, K::TERM_LEQ, l.i, l.j); },
     "(<= i j)", "(i <= j)", " <= i j", "<="},
    {"gt", [](Formula& f, Leaves& l) { return bin(f, K::TERM_GT, l.i, l.j); },
     "(> i j)", "(i > j)", " ~ <= i j", ">"},
    {"geq", [](Formula& f, Leaves& l) { return bin(f, K::TERM_GEQ, l.i, l.j); },
     "(>= i j)", "(i >= j)", " <= j i", ">="},
    {"plus", [](Formula& f, Leaves& l) { return bin(f, K::TERM_PLUS, l.i, l.j, INT); },
     "(+ i j)", "(i + j)", " + [i j ]", "+"},
    {"minus", [](Formula& f, Leaves& l) { return bin(f, K::TERM_MINUS, l.i, l.j, INT); },
     "(- i j)", "(i - j)", " + [i * -1 j]", "-"},
    // The number goes second in a symmetric node; FOCI writes it first.
    {"times", [](Formula& f, Leaves& l) { return bin(f, K::TERM_TIMES, l.three, l.i, INT); },
     "(* i 3)", "(i * (3))", " * 3 i", "*"},
    {"exp", [](Formula& f, Leaves& l) { return bin(f, K::TERM_EXP, l.i, l.j, INT); },
     nullptr, "(i EXP j)", nullptr, nullptr},
    {"divide", [](Formula& f, Leaves& l) { return bin(f, K::TERM_DIVIDE, l.i, l.three, REAL); },
     nullptr, "(i / (3))", nullptr, nullptr},
    {"negate term", [](Formula& f, Leaves& l) { return node(f, K::TERM_NEGATE, {l.i}, INT); },
     "(~ i)", "-(i)", " * -1 i", "~"},
    {"negate number", [](Formula& f, Leaves& l) { return node(f, K::TERM_NEGATE, {l.three}, INT); },
     "(~ 3)", "-((3))", "-3 ", "~"},
    {"word ult", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_ULT, l.a, l.b); },
     "(bvult a b)", "(a < b)", nullptr, "bvult"},
    {"word slt", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SLT, l.a, l.b); },
     "(bvslt a b)", "(a ~< b)", nullptr, "bvslt"},
    {"word ule", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_ULE, l.a, l.b); },
     "(bvule a b)", "(a <= b)", nullptr, "bvule"},
    {"word sle", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SLE, l.a, l.b); },
     "(bvsle a b)", "(a ~<= b)", nullptr, "bvsle"},
    {"word neg", [](Formula& f, Leaves& l) { return node(f, K::TERM_WORD_NEG, {l.a}, WORD, 8); },
     "(bvneg a)", "-(a)", nullptr, "bvneg"},
    {"word add", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_ADD, l.a, l.b, WORD, 8); },
     "(bvadd a b)", "(a + b)", nullptr, "bvadd"},
    {"word sub", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SUB, l.a, l.b, WORD, 8); },
     "(bvsub a b)", "(a - b)", nullptr, "bvsub"},
    {"word mul", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_MUL, l.a, l.b, WORD, 8); },
     "(bvmul a b)", "(a * b)", nullptr, "bvmul"},
    {"word udiv", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_UDIV, l.a, l.b, WORD, 8); },
     "(bvudiv a b)", "(a / b)", nullptr, "bvudiv"},
    {"word sdiv", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SDIV, l.a, l.b, WORD, 8); },
     "(bvsdiv a b)", "(a ~/ b)", nullptr, "bvsdiv"},
    {"word smod", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SMOD, l.a, l.b, WORD, 8); },
     nullptr, "(a \\\\ b)", nullptr, nullptr},
    {"word urem", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_UREM, l.a, l.b, WORD, 8); },
     "(bvurem a b)", "(a % b)", nullptr, "bvurem"},
    {"word srem", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_SREM, l.a, l.b, WORD, 8); },
     "(bvsrem a b)", "(a ~% b)", nullptr, "bvsrem"},
    {"word lsl", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_LSL, l.a, l.b, WORD, 8); },
     "(bvshl a b)", "(a << b)", nullptr, "bvshl"},
    {"word lsr", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_LSR, l.a, l.b, WORD, 8); },
     "(bvlshr a b)", "(a >> b)", nullptr, "bvlshr"},
    {"word asr", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_ASR, l.a, l.b, WORD, 8); },
     "(bvashr a b)", "(a ~>> b)", nullptr, "bvashr"},
    {"zero extension", [](Formula& f, Leaves& l) { return node(f, K::TERM_WORD_ZEXT, {l.a}, WORD, 16); },
     "(zero_extend[8] a)", "WORD[16](a)", nullptr, "zero_extend"},
    {"sign extension", [](Formula& f, Leaves& l) { return node(f, K::TERM_WORD_SEXT, {l.a}, WORD, 12); },
     "(sign_extend[4] a)", "~WORD[12](a)", nullptr, "sign_extend"},
    {"word not", [](Formula& f, Leaves& l) { return node(f, K::TERM_WORD_NOT, {l.a}, WORD, 8); },
     "(bvnot a)", "~~(a)", nullptr, "bvnot"},
    {"word or", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_OR, l.a, l.b, WORD, 8); },
     "(bvor a b)", "(a || b)", nullptr, "bvor"},
    {"word and", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_AND, l.a, l.b, WORD, 8); },
     "(bvand a b)", "(a && b)", nullptr, "bvand"},
    {"word xor", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_XOR, l.a, l.b, WORD, 8); },
     "(bvxor a b)", "(a ^^ b)", nullptr, "bvxor"},
    {"select",
     [](Formula& f, Leaves& l) {
         // The bounds are children of the node, high bit first. The result width must match them:
         // bits 7 down to 4 are 7 - 4 + 1 = 4 bits.
         return node(f, K::TERM_WORD_SELECT, {l.a, test::unsigned_leaf(f, 7), test::unsigned_leaf(f, 4)},
                     WORD, 4);
     },
     "(extract[7:4] a)", "a[7:4]", nullptr, "extract"},
    {"concat", [](Formula& f, Leaves& l) { return bin(f, K::TERM_WORD_CONCAT, l.a, l.b, WORD, 16); },
     "(concat a b)", "(a :: b)", nullptr, "concat"},
    {"popcount", [](Formula& f, Leaves& l) { return node(f, K::TERM_WORD_POPCOUNT, {l.a}, WORD, 8); },
     nullptr, "popcount(a)", nullptr, nullptr},
    {"Boolean ite", [](Formula& f, Leaves& l) { return node(f, K::TERM_ITE, {l.c, l.p, l.q}, BOOL); },
     "(if_then_else c p q)", "ITE(c, p, q)", "& [ | [ ~c p] | [ c q] ]", "if_then_else"},
    {"term ite", [](Formula& f, Leaves& l) { return node(f, K::TERM_ITE, {l.c, l.i, l.j}, INT); },
     "(ite c i j)", "ITE(c, i, j)", nullptr, "ite"},
    {"function",
     [](Formula& f, Leaves& l) {
         // Argument sorts come first and the result sort last, so this is a function from two
         // integers to a real. Its result is not Boolean, so SMT-LIB binds it with let and not
         // flet.
         DataType t(SimpleDataType::TYPE_INTEGER, 0);
         t.add_type(SimpleDataType::TYPE_INTEGER, 0);
         t.add_type(SimpleDataType::TYPE_REAL, 0);
         return test::app(f, "f", t, {l.i, l.j});
     },
     "(f i j)", "f(i, j)", "f [i j ]", "f"},
    {"predicate",
     [](Formula& f, Leaves& l) {
         // The Boolean result makes this a predicate. FOCI then writes the application as an
         // equation with TRUE, while the function above is written bare.
         DataType t(SimpleDataType::TYPE_INTEGER, 0);
         t.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
         return test::app(f, "P", t, {l.i});
     },
     "(P i)", "P(i)", " = TRUE P [i ]", "P"},
};

// The fixture holds no state of its own; it only ties a test to one row of the table.
class KindTable : public ::testing::TestWithParam<KindRow> {};

// Each block builds the row in a formula of its own, so nothing a writer does to one formula can
// affect the next format. The id is read from the built term each time and never assumed.
TEST_P(KindTable, EachFormatWritesTheKindOrRefusesIt) {
    const KindRow& row = GetParam();
    // The Leaves object dies when the lambda returns, but it holds only pointers. The terms live
    // on in f, so the returned term stays usable as long as the formula does.
    const auto build = [&](Formula& f) {
        Leaves l(f);
        Term* t = row.build(f, l);
        f.set_root_term(t);
        return t;
    };
    {
        Formula f;
        Term* t = build(f);
        const std::string id = std::to_string(t->get_id());
        const bool boolean = t->get_output_type().is_boolean();
        const test::Printed out = test::print_smt(f);
        // SMT-LIB 1 separates formulas from terms: a Boolean node is bound by flet to a name with
        // $, any other node by let to a name with ?. For example, "and" expects "(flet ($def_" and
        // "plus" expects "(let (?def_".
        const std::string open = std::string(boolean ? "(flet ($def_" : "(let (?def_") + id + " ";
        if (row.smt) {
            EXPECT_TRUE(out.ok);
            // The line breaks on both sides pin the whole binding line, so a body that merely
            // contains the expected text does not pass. The text is searched and not compared as a
            // whole because the declarations differ from row to row.
            EXPECT_NE(out.text.find("\n" + open + row.smt + ")\n"), std::string::npos) << out.text;
        } else {
            // The failing binding is left open, the benchmark unclosed.
            EXPECT_FALSE(out.ok);
            if (row.native) {
                // The opening of the binding is written before the writer learns that the kind has
                // no form, so the text must end exactly there.
                EXPECT_EQ(out.text.substr(out.text.size() - open.size()), open) << out.text;
            }
        }
    }
    {
        Formula f;
        Term* t = build(f);
        const std::string line = "DEFINE def_" + std::to_string(t->get_id()) + " := ";
        const test::Printed out = test::print_native(f);
        if (row.native) {
            EXPECT_TRUE(out.ok);
            // The line break put in front of the text lets a definition on the very first line
            // match as well, while still requiring it to start a line.
            EXPECT_NE(("\n" + out.text).find("\n" + line + row.native + "\n"), std::string::npos)
                << out.text;
        } else {
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.text.substr(out.text.size() - line.size()), line) << out.text;
        }
    }
    {
        Formula f;
        Term* t = build(f);
        const std::string label = " #" + std::to_string(t->get_id()) + " ";
        const test::Printed out = test::print_foci(f);
        if (row.foci) {
            EXPECT_TRUE(out.ok);
            // FOCI has no declarations, and the arguments of these rows are leaves written in
            // place, so the complete text is the label, the body and one line break.
            EXPECT_EQ(out.text, label + row.foci + "\n");
        } else {
            // A compound term without a FOCI form fails after its label.
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.text, label);
        }
    }
    {
        Formula f;
        Term* t = build(f);
        const test::Printed out = test::print_dot(f);
        const std::string id = "v" + std::to_string(t->get_id());
        if (row.dot) {
            EXPECT_TRUE(out.ok);
            // The tested term is the root and is therefore written last, so its label line and the
            // closing brace end the text.
            const std::string tail = id + " [label=\"" + row.dot + "\"];\n}\n";
            EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail) << out.text;
        } else {
            // Stops after the node's edges, the graph left open.
            EXPECT_FALSE(out.ok);
            // Edges follow argument order, so the one to the last child is the last thing written.
            // This needs a node with at least one child, which holds for each row without a dot
            // label.
            const std::string last_edge =
                id + " -> v" + std::to_string(t->get_child(t->get_arity() - 1)->get_id()) + ";\n";
            EXPECT_EQ(out.text.substr(out.text.size() - last_edge.size()), last_edge) << out.text;
        }
    }
}

// Every row becomes a test of its own, named after its first field. Google Test accepts only
// letters, digits and underscores in such names and needs them to be distinct, so "not equal"
// becomes not_equal, and a new row needs a name not yet used.
INSTANTIATE_TEST_SUITE_P(Printers, KindTable, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<KindRow>& info) {
                             std::string n = info.param.what;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// An array variable is a leaf without a form in any format: the writers
// stop when they reach it, after the complete text before it.
TEST(ArrayTerms, StopEveryWriterAtTheArrayVariable) {
    // The array variable is created first and gets id 1, the index gets 2 and the read 3. As the
    // later argument is visited first, the index is already handled when a writer meets the array,
    // which is why i appears in the outputs below and m does not.
    const auto build = [](Formula& f) {
        DataType t(SimpleDataType::TYPE_ARRAY, 0);
        t.add_type(SimpleDataType::TYPE_INTEGER, 0);
        t.add_type(SimpleDataType::TYPE_INTEGER, 0);
        Term* arr = test::leaf(f, K::TERM_ARRAY_VAR, "m", t);
        Term* i = var(f, "i", test::int_type());
        Term* read = bin(f, K::TERM_ARRAY_READ, arr, i, INT);
        f.set_root_term(read);
        return read;
    };
    {
        Formula f;
        build(f);
        const test::Printed out = test::print_smt(f);
        EXPECT_FALSE(out.ok);
        // The header lines before the first declaration are cut off. What remains shows that i is
        // declared and the formula section opened, but no binding has begun.
        EXPECT_EQ(out.text.substr(out.text.find(":extrafuns")), ":extrafuns ((i Int))\n\n:formula\n");
    }
    {
        Formula f;
        build(f);
        const test::Printed out = test::print_native(f);
        EXPECT_FALSE(out.ok);
        // The native writer also ends after the declaration of i: neither a VAR line for m nor a
        // DEFINE for the read follows.
        EXPECT_EQ(out.text, "VAR i : integer\n");
    }
    {
        Formula f;
        Term* read = build(f);
        const test::Printed out = test::print_foci(f);
        EXPECT_FALSE(out.ok);
        // FOCI writes no declarations and puts the label of a compound before its body, so the
        // label of the read is all that comes out.
        EXPECT_EQ(out.text, " #" + std::to_string(read->get_id()) + " ");
    }
    {
        Formula f;
        build(f);
        const test::Printed out = test::print_dot(f);
        EXPECT_FALSE(out.ok);
        // The line for i is complete. The array node v1 gets no line, and since a node's edges
        // come after its arguments, none of the read's edges are written either.
        EXPECT_EQ(out.text, "digraph G {\nv2 [label=\"i\"];\n");
    }
}

// Leaves are written inline; a leaf root stands alone in each format.
struct LeafRow {
    // The dot label comes last and defaults to null, so a row names it only where it differs from
    // the SMT-LIB text.
    const char* what;
    std::function<Term*(Formula&)> build;
    const char* smt;
    const char* native;
    const char* foci;  // null: FOCI has no form (nothing is written)
    const char* dot = nullptr;  // the dot label; null: the SMT-LIB 1 text
};

// The sign shows how the formats differ: for -3/4 SMT-LIB negates the quotient, the native text
// keeps the sign inside its parentheses, and FOCI writes the bare number. The word 0d8_5 has width
// 8 and value 5, hence bv5[8]. An application without arguments keeps its empty brackets in the
// native and FOCI texts but is a plain name in SMT-LIB.
const LeafRow LEAVES[] = {
    {"negative integer", [](Formula& f) { return test::num(f, "-7"); }, "(~ 7)", "(-7)", "-7"},
    {"fraction", [](Formula& f) { return test::num(f, "3/4", test::real_type()); }, "(/ 3 4)", "(3/4)",
     "3/4"},
    {"negative fraction", [](Formula& f) { return test::num(f, "-3/4", test::real_type()); },
     "(~ (/ 3 4))", "(-3/4)", "-3/4"},
    {"word constant", [](Formula& f) { return test::num(f, "0d8_5", test::word_type(8)); }, "bv5[8]",
     "(0d8_5)", nullptr},
    {"word variable", [](Formula& f) { return var(f, "w", test::word_type(8)); }, "w", "w", nullptr},
    {"unsigned", [](Formula& f) { return test::unsigned_leaf(f, 7); }, "7", "(7)", "7"},
    {"true", [](Formula& f) { return f.make_true(); }, "true", "true", "true"},
    {"false", [](Formula& f) { return f.make_false(); }, "false", "false", "false"},
    {"quoted variable", [](Formula& f) { return var(f, "a b", test::int_type()); }, "'a b'",
     "'a b'", "'a b'", "a_h32_b"},
    {"constant application",
     [](Formula& f) { return test::app(f, "k", test::int_type(), {}); }, "k", "k()", "k []"},
};

// As with the kinds, the row is the only input and the fixture adds no state.
class LeafTable : public ::testing::TestWithParam<LeafRow> {};

// The leaf is itself the root, so no binding, DEFINE line or label may appear. The SMT-LIB and
// native checks compare only the end of the text, because rows with a variable or a function
// symbol also have declarations in front.
TEST_P(LeafTable, LeafRootIsWrittenInline) {
    const LeafRow& row = GetParam();
    {
        Formula f;
        f.set_root_term(row.build(f));
        const test::Printed out = test::print_smt(f);
        EXPECT_TRUE(out.ok);
        // The root stands between two blank lines, and no parentheses other than the benchmark's
        // own follow, as there are no bindings to close.
        const std::string tail = std::string("\n:formula\n\n") + row.smt + "\n\n)\n";
        EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail) << out.text;
        EXPECT_EQ(out.text.find("flet"), std::string::npos);
    }
    {
        Formula f;
        f.set_root_term(row.build(f));
        const test::Printed out = test::print_native(f);
        EXPECT_TRUE(out.ok);
        const std::string tail = std::string("FORMULA ") + row.native + "\n";
        EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail) << out.text;
    }
    {
        Formula f;
        f.set_root_term(row.build(f));
        const test::Printed out = test::print_foci(f);
        // One field decides both the answer and the text. A refused leaf leaves the output empty,
        // unlike a refused compound, which has already written its label. The text of an accepted
        // leaf ends without a line break.
        EXPECT_EQ(out.ok, row.foci != nullptr);
        EXPECT_EQ(out.text, row.foci ? row.foci : "");
    }
    {
        Formula f;
        Term* t = row.build(f);
        f.set_root_term(t);
        const test::Printed out = test::print_dot(f);
        EXPECT_TRUE(out.ok);
        // The whole graph is compared: one node, no edges. Where the row gives no label, the
        // SMT-LIB text serves, so the integer -7 is labelled "(~ 7)", while the name with a space
        // needs its own entry, since dot labels are never quoted.
        EXPECT_EQ(out.text, "digraph G {\nv" + std::to_string(t->get_id()) + " [label=\"" +
                                (row.dot ? row.dot : row.smt) + "\"];\n}\n");
    }
}

// The names are formed as for the kinds, so "word constant" becomes word_constant. They must be
// distinct within this table only, because the test suite's name sets them apart from the other
// one.
INSTANTIATE_TEST_SUITE_P(Printers, LeafTable, ::testing::ValuesIn(LEAVES),
                         [](const ::testing::TestParamInfo<LeafRow>& info) {
                             std::string n = info.param.what;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

}  // namespace QORV_UNITY_ID
}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
