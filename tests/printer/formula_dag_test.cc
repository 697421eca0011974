// The DAG driver and the texts around it: which symbols are declared and in
// what order, definition order and sharing, the clause list as root, names
// that dodge declared symbols, declaration lines and name quoting.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "printer/foci_printer.h"
#include "printer/qorv_printer.h"
#include "printer/smtlib_printer.h"
#include "printer_test_util.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {
namespace QORV_UNITY_ID {

using test::node;
using test::var;

// P, a and b are used in a different order from their declaration, and b is declared before a, so
// neither order of use nor alphabetical order gives the expected text. The variable that the root
// does not reach must not appear at all.
TEST(FormulaDag, DeclaresReachableSymbolsInDeclarationOrder) {
    Formula f;
    var(f, "unused");
    Term* b = var(f, "b");
    Term* a = var(f, "a");
    DataType fun(SimpleDataType::TYPE_INTEGER, 0);
    fun.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
    Term* i = var(f, "i", test::int_type());
    // Both applications go through the one symbol P with different arguments, so the two terms
    // must still yield a single VAR line.
    Term* pa = test::app(f, "P", fun, {i});
    Term* pb = test::app(f, "P", fun, {test::num(f, "2")});
    // Used in the order P, a, b: declared in the order b, a, i, P, once each.
    f.set_root_term(f.make_and(f.make_and(pa, pb), f.make_and(a, b)));
    const std::string text = test::print_native(f).text;
    // The closing DEFINE is part of the expected prefix. It proves that the declarations end after
    // these four, so a repeated or extra VAR line would break the match.
    const std::string decls =
        "VAR b : boolean\nVAR a : boolean\nVAR i : integer\nVAR P : integer -> boolean\nDEFINE";
    EXPECT_EQ(text.substr(0, decls.size()), decls) << text;
    EXPECT_EQ(text.find("unused"), std::string::npos);
}

// The root is (a -> b) -> (a -> c), where a is used by t1, t2 and c. The whole text is compared,
// so a second definition of a, or a use before its definition, fails the test.
TEST(FormulaDag, DefinesEachCompoundOnceAfterItsSubterms) {
    Formula f;
    // The four variables take the ids 1 to 4 in order of creation, so the compounds start at 5.
    // Creating another term before them would shift each number in the expected text.
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    Term* r = var(f, "r");
    Term* s = var(f, "s");
    // The conjunction prints as (q & p) because a symmetric node puts the argument of larger id
    // first, here q with 2 before p with 1. The implications below keep their arguments as given.
    Term* a = f.make_and(p, q);   // 5
    Term* b = f.make_and(r, s);   // 6
    Term* c = f.make_or(a, r);    // 7, contains a
    Term* t1 = node(f, Term::TERM_IMPLIES, {a, b});  // 8
    Term* t2 = node(f, Term::TERM_IMPLIES, {a, c});  // 9
    Term* root = node(f, Term::TERM_IMPLIES, {t1, t2});  // 10
    f.set_root_term(root);
    // From the root the later argument t2 is taken first. Its own later argument c holds a, so
    // def_5 comes before def_7, then def_9. For t1 only b is still undefined, which gives def_6
    // and def_8, and the root closes the list.
    const std::string text = test::print_native(f).text;
    // The subtree of the later argument comes first, unless it holds the
    // earlier one: t2's subtree (a, c, t2) before t1's (b, t1).
    EXPECT_EQ(text,
              "VAR p : boolean\nVAR q : boolean\nVAR r : boolean\nVAR s : boolean\n"
              "DEFINE def_5 := (q & p)\n"
              "DEFINE def_7 := (def_5 | r)\n"
              "DEFINE def_9 := (def_5 -> def_7)\n"
              "DEFINE def_6 := (s & r)\n"
              "DEFINE def_8 := (def_5 -> def_6)\n"
              "DEFINE def_10 := (def_8 -> def_9)\n"
              "FORMULA def_10\n");
}

// A leaf gets no definition: the native text has no DEFINE line, and the SMT-LIB text has no flet,
// so the name stands alone between blank lines. A Boolean variable is declared under :extrapreds,
// as a predicate without arguments.
TEST(FormulaDag, SingleVariableRoot) {
    Formula f;
    f.set_root_term(var(f, "p"));
    EXPECT_EQ(test::print_native(f).text, "VAR p : boolean\nFORMULA p\n");
    EXPECT_EQ(test::print_smt(f).text,
              "(benchmark unnamed\n:status unknown\n:source { printed by Quorvex }\n"
              ":extrapreds ((p))\n\n:formula\n\np\n\n)\n");
}

TEST(FormulaDag, LogicLineOnlyWhenGiven) {
    Formula f;
    f.set_root_term(f.make_true());
    // The :logic line belongs between :status and :source. The root is a constant, so no
    // declaration stands between :source and :formula.
    EXPECT_EQ(test::print_smt(f, "QF_BV").text,
              "(benchmark unnamed\n:status unknown\n:logic QF_BV\n:source { printed by Quorvex }\n"
              "\n:formula\n\ntrue\n\n)\n");
    EXPECT_EQ(test::print_smt(f, "").text.find(":logic"), std::string::npos);
}

// A declared variable alone is not a formula. With neither a root nor clauses every writer answers
// false before its first byte, so not even a header such as "digraph G {" is written, and an empty
// clause list does not count as true.
TEST(FormulaDag, NoRootWritesNothing) {
    Formula f;
    var(f, "p");
    for (const test::Printed& out : {test::print_smt(f), test::print_native(f), test::print_foci(f),
                                     test::print_dot(f), test::print_dimacs(f)}) {
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, "");
    }
}

// Printing changes the formula here: the clauses become the new root, each clause a disjunction
// and the list their conjunction, and the earlier root r is dropped. The clause {r} has one
// literal and stands for itself, without a disjunction around it.
TEST(FormulaDag, ClauseListReplacesTheRoot) {
    Formula f;
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    Term* r = var(f, "r");
    f.set_root_term(r);
    f.get_clauses() = {{p, f.make_not(q)}, {r}};
    const test::Printed out = test::print_native(f);
    EXPECT_TRUE(out.ok);
    // This is built only after printing, yet it is compared by pointer. That works because the
    // formula returns the existing node when the same kind is asked for with the same arguments.
    Term* expected = f.make_and(f.make_or(p, f.make_not(q)), r);
    EXPECT_EQ(f.get_root_term(), expected);
    EXPECT_NE(out.text.find("FORMULA def_" + std::to_string(expected->get_id()) + "\n"),
              std::string::npos);
}

// An empty disjunction is false and makes the whole conjunction false. The root must then be the
// constant node itself, not a conjunction of p and false.
TEST(FormulaDag, EmptyClauseIsFalse) {
    // The braced list needs functions of one type, so a printer with a further parameter does not
    // fit in it. The formula is made anew in each round because printing replaces its root.
    for (auto print : {test::print_native, test::print_foci, test::print_dot}) {
        Formula f;
        Term* p = var(f, "p");
        f.get_clauses() = {{p}, {}};
        EXPECT_TRUE(print(f).ok);
        EXPECT_EQ(f.get_root_term(), f.make_false());
    }
    Formula f;
    // This is a list holding one empty clause, not an empty list. An empty list without a root
    // would write nothing, while this one writes the constant false.
    f.get_clauses() = {{}};
    EXPECT_EQ(test::print_native(f).text, "FORMULA false\n");
}

// The added symbols are not reachable from the root and so are not declared in the output, but
// their names still count as taken. A clashing definition name gets underscores appended until it
// is free.
TEST(FormulaDag, DefinitionNamesDodgeDeclaredSymbols) {
    Formula f;
    test::worked_example(f, Term::TERM_LT, test::int_type());
    SymbolTable& st = f.get_symbol_table();
    // SMT-LIB names carry a dollar sign, so $def_4 and $def_4_ are both taken and node 4 becomes
    // $def_4__. The plain def_5 clashes only with the native name, which becomes def_5_, while
    // $def_5 and the native def_4 stay as they are.
    st.add_symbol("$def_4", test::bool_type(), nullptr);
    st.add_symbol("$def_4_", test::bool_type(), nullptr);
    st.add_symbol("def_5", test::bool_type(), nullptr);
    const std::string smt = test::print_smt(f).text;
    EXPECT_NE(smt.find("(flet ($def_4__ (< x y))\n(flet ($def_5 (and $def_4__ p))\n"), std::string::npos)
        << smt;
    const std::string native = test::print_native(f).text;
    EXPECT_NE(native.find("DEFINE def_4 := (x < y)\nDEFINE def_5_ := (def_4 & p)\nFORMULA def_5_\n"),
              std::string::npos)
        << native;
    // Definition names are not declared by printing.
    EXPECT_EQ(st.find_symbol("def_4"), nullptr);
}

// A label is a number, so it is changed by appending zeros. Node 4 finds #4 taken and tries 40,
// finds @40 taken and ends at 400. A number is usable only if both its # form and its @ form are
// free, since one marks the term and the other refers back to it.
TEST(FormulaDag, FociLabelsDodgeDeclaredSymbols) {
    Formula f;
    test::worked_example(f, Term::TERM_LEQ, test::real_type());
    f.get_symbol_table().add_symbol("#4", test::bool_type(), nullptr);
    f.get_symbol_table().add_symbol("@40", test::bool_type(), nullptr);
    EXPECT_EQ(test::print_foci(f).text, " #5  & [ #400  <= x y\n p ]\n");
}

// FOCI nests each term where it first appears instead of listing definitions. The disjunction has
// id 5 and goes before a with id 4, so a is written in full inside it as #4, and its second use is
// only @4.
TEST(FormulaDag, FociRefersToRepeatedCompounds) {
    Formula f;
    Term* x = var(f, "x", test::real_type());
    Term* y = var(f, "y", test::real_type());
    Term* p = var(f, "p");
    Term* a = node(f, Term::TERM_LEQ, {x, y});  // 4
    f.set_root_term(f.make_and(a, f.make_or(a, p)));
    EXPECT_EQ(test::print_foci(f).text, " #6  & [ #5  | [ #4  <= x y\n p ]\n @4 ]\n");
}

// The last sort of a row is the result, the ones before it are the arguments. In SMT-LIB a Boolean
// result selects :extrapreds and is left out of the sort list, other results select :extrafuns and
// are written last. An argument of Boolean sort is written as U, the same as the object sort.
TEST(Declarations, SortsOfFunctionsAndPredicates) {
    Formula f;
    struct Row {
        std::vector<std::pair<SimpleDataType::type_t, int>> sorts;
        const char* smt;
        const char* native;
    };
    using T = SimpleDataType;
    const Row rows[] = {
        {{{T::TYPE_INTEGER, 0}, {T::TYPE_INTEGER, 0}, {T::TYPE_REAL, 0}},
         ":extrafuns ((f Int Int Real))\n", "VAR f : integer * integer -> real\n"},
        {{{T::TYPE_WORD, 8}, {T::TYPE_BOOLEAN, 0}}, ":extrapreds ((f BitVec[8]))\n",
         "VAR f : word[8] -> boolean\n"},
        {{{T::TYPE_BOOLEAN, 0}, {T::TYPE_BOOLEAN, 0}}, ":extrapreds ((f U))\n",
         "VAR f : boolean -> boolean\n"},
        {{{T::TYPE_OBJECT, 0}}, ":extrafuns ((f U))\n", "VAR f : object\n"},
        {{{T::TYPE_WORD, 16}}, ":extrafuns ((f BitVec[16]))\n", "VAR f : word[16]\n"},
        {{{T::TYPE_BOOLEAN, 0}}, ":extrapreds ((f))\n", "VAR f : boolean\n"},
    };
    for (const Row& row : rows) {
        DataType type;
        for (auto [cls, width] : row.sorts) type.add_type(cls, width);
        // The symbol stands outside the formula's table. It is handed the address of type, which
        // is declared before it and therefore outlives it.
        Symbol s(1);
        s.set_name("f");
        s.set_type(&type);
        std::ostringstream smt, native;
        // The declaration is written by a direct call, without a walk over terms, so the formula
        // needs no root here.
        printer::SmtlibPrinter(f, "").print_declaration(smt, &s);
        printer::QorvPrinter(f).print_declaration(native, &s);
        EXPECT_EQ(smt.str(), row.smt);
        EXPECT_EQ(native.str(), row.native);
    }
}

// The bv names are reserved only when the whole rest fits a constant: bv5 is quoted but bv5x is
// not, and bvbin01 is quoted but bvbin2 is not, as 2 is no binary digit. Inside the quotes an
// apostrophe and a backslash get a backslash in front, a double quote does not.
TEST(Quoting, SmtlibNames) {
    const std::pair<std::string, std::string> rows[] = {
        // Symbols the reader takes as they are.
        {"x", "x"},           {"x.y_1", "x.y_1"}, {"_t", "_t"},       {"x'", "x'"},       {"it's", "it's"},
        {"bv", "bv"},         {"bv5x", "bv5x"},   {"bvbin2", "bvbin2"}, {"ITE", "ITE"},
        // Reserved words and names the symbol token cannot carry: quoted.
        {"let", "'let'"},     {"Int", "'Int'"},   {"U", "'U'"},       {"bv5", "'bv5'"},
        {"bvbin01", "'bvbin01'"}, {"bvhexfF", "'bvhexfF'"}, {"bit1", "'bit1'"},
        {"1st", "'1st'"},     {"a b", "'a b'"},   {"$k", "'$k'"},     {"?v", "'?v'"},
        {"a\xe9", "'a\xe9'"}, {"'q", "'\\'q'"},   {"a\\b", "'a\\\\b'"}, {"say\"hi", "'say\"hi'"},
    };
    for (const auto& [name, quoted] : rows) EXPECT_EQ(printer::quote_smtlib_name(name), quoted) << name;
}

// The dot writer's labels: symbol-shaped, never quoted.
TEST(Quoting, SmtlibLabels) {
    // A character that does not fit becomes _h, its code and an underscore, so the space with code
    // 32 gives a_h32_b. An A goes in front when the name does not start with a letter. The byte
    // 0xe9 is 233 and gives -23, its value as a signed char (233 - 256).
    const std::pair<std::string, std::string> rows[] = {
        {"x", "x"}, {"1st", "A1st"}, {"a b", "a_h32_b"}, {"$k", "A_h36_k"}, {"", "A"}, {"a\xe9", "a_h-23_"},
        {"let", "let"},
    };
    for (const auto& [name, label] : rows) EXPECT_EQ(printer::smtlib_label_name(name), label) << name;
}

// Reserved words are matched by case, so var is quoted and Var is not. A name in double quotes
// passes unchanged only if there is no further double quote or line break between them. Unlike in
// SMT-LIB, an apostrophe forces quoting even at the end, as in x'.
TEST(Quoting, NativeNames) {
    const std::pair<std::string, std::string> rows[] = {
        {"x.y", "x.y"},          {"_tmp1", "_tmp1"},       {"Var", "Var"},   {"let", "let"},
        {"", ""},
        // A double-quoted name token of the reader keeps its quotes.
        {"\"a b\"", "\"a b\""},   {"\"\"", "\"\""},
        // Every other name the name token cannot carry as it is: quoted.
        {"a b", "'a b'"},        {"$k", "'$k'"},           {"a:b", "'a:b'"},
        {"\"half", "'\"half'"},  {"say\"hi", "'say\"hi'"},   {"\"a\"b\"", "'\"a\"b\"'"},
        {"\"a\nb\"", "'\"a\nb\"'"}, {"a\\b", "'a\\\\b'"},   {"a\xe9", "'a\xe9'"},
        {"ITE", "'ITE'"},        {"write", "'write'"},     {"var", "'var'"},
        {"1x", "'1x'"},          {"x'", "'x\\''"},       {".x", "'.x'"},
    };
    for (const auto& [name, quoted] : rows) EXPECT_EQ(printer::quote_native_name(name), quoted) << name;
}

// The plain form is narrower than the native one: a dot already forces quoting. The word true is
// reserved, whereas False is written as it is.
TEST(Quoting, FociNames) {
    const std::pair<std::string, std::string> rows[] = {
        {"x_1", "x_1"}, {"a.b", "'a.b'"}, {"a b", "'a b'"}, {"it's", "'it\\'s'"}, {"'q'", "'\\'q\\''"},
        {"", ""},       {"true", "'true'"}, {"1x", "'1x'"}, {"a\\b", "'a\\\\b'"}, {"False", "False"},
    };
    for (const auto& [name, quoted] : rows) EXPECT_EQ(printer::quote_foci_name(name), quoted) << name;
}

}  // namespace QORV_UNITY_ID
}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
