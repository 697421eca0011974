// The worked examples of every format, compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "printer_test_util.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {
namespace QORV_UNITY_ID {

using test::worked_example;

// Each definition opens one flet that stays open around the rest, so the two bindings are closed
// by the two parentheses after the root, and the last one closes the benchmark.
TEST(Golden, SmtlibBenchmark) {
    Formula f;
    worked_example(f, Term::TERM_LT, test::int_type());
    const test::Printed out = test::print_smt(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text,
              "(benchmark unnamed\n"
              ":status unknown\n"
              ":source { printed by Quorvex }\n"
              ":extrafuns ((x Int))\n"
              ":extrafuns ((y Int))\n"
              ":extrapreds ((p))\n"
              "\n"
              ":formula\n"
              "(flet ($def_4 (< x y))\n"
              "(flet ($def_5 (and $def_4 p))\n"
              "\n"
              "$def_5\n"
              "))\n"
              ")\n");
}

TEST(Golden, NativeText) {
    Formula f;
    worked_example(f, Term::TERM_LT, test::int_type());
    const test::Printed out = test::print_native(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text,
              "VAR x : integer\n"
              "VAR y : integer\n"
              "VAR p : boolean\n"
              "DEFINE def_4 := (x < y)\n"
              "DEFINE def_5 := (def_4 & p)\n"
              "FORMULA def_5\n");
}

// The example uses <= because FOCI writes it directly, while < would come out as a negated <= with
// its sides swapped.
TEST(Golden, Foci) {
    Formula f;
    worked_example(f, Term::TERM_LEQ, test::real_type());
    const test::Printed out = test::print_foci(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, " #5  & [ #4  <= x y\n p ]\n");
}

// Variables are numbered 1 to 3 here for a, b and c, and a negated literal gets a minus sign. The
// header gives 3 variables and 2 clauses. Literals keep their order within the clause, so {b, c,
// not a} becomes "2 3 -1", and 0 ends each clause.
TEST(Golden, Dimacs) {
    Formula f;
    Term* a = test::var(f, "a");
    Term* b = test::var(f, "b");
    Term* c = test::var(f, "c");
    f.get_clauses() = {{a, f.make_not(b)}, {b, c, f.make_not(a)}};
    const test::Printed out = test::print_dimacs(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, "p cnf 3 2\n1 -2 0\n2 3 -1 0\n");
}

// Nodes come after their arguments, with the later argument first, hence p, y, x. The edges of a
// node keep argument order and precede its label line.
TEST(Golden, Dot) {
    Formula f;
    worked_example(f, Term::TERM_LT, test::int_type());
    const test::Printed out = test::print_dot(f);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text,
              "digraph G {\n"
              "v3 [label=\"p\"];\n"
              "v2 [label=\"y\"];\n"
              "v1 [label=\"x\"];\n"
              "v4 -> v1;\n"
              "v4 -> v2;\n"
              "v4 [label=\"<\"];\n"
              "v5 -> v4;\n"
              "v5 -> v3;\n"
              "v5 [label=\"and\"];\n"
              "}\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
