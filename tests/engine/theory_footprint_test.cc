// TheoryFootprint: the vocabularies a formula's atoms use, the terms shared
// between EUF and a theory (directly, through equalities of plain terms,
// through if-then-else sides, through a word's finite domain), the theory a
// solver list lacks, and a deep term graph.
#include "engine/theory_footprint.h"

#include <gtest/gtest.h>

#include <string>

#include "core/formula.h"
#include "parser/lexer_manager.h"
#include "parser/parser_manager.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

const char* const kDeclarations =
    "VAR x, y, z, w : INTEGER\n"
    "VAR r, s : REAL\n"
    "VAR u, v : WORD[4]\n"
    "VAR c : BOOLEAN\n"
    "VAR f : INTEGER -> INTEGER\n"
    "VAR p : INTEGER -> BOOLEAN\n"
    "VAR h : WORD[4] -> WORD[4]\n"
    "VAR a, b, e : WORD[1]\n"
    "VAR k : WORD[1] -> WORD[4]\n";

Term* read(Formula& f, const std::string& formula) {
    const std::string text = std::string(kDeclarations) + "FORMULA " + formula + "\n";
    EXPECT_TRUE(the_parser_manager().parse_string(&f, text.c_str(), ParserManager::FORMAT_NATIVE)) << formula;
    // No input position stays behind for later error messages.
    the_lexer_manager().reset();
    return f.get_root_term();
}

TEST(TheoryFootprint, VocabulariesAndSharedTerms) {
    struct Case {
        const char* formula;
        bool arithmetic, integer, real, words, functions, shared;
    };
    const Case cases[] = {
        // Arithmetic orders x and y, EUF separates their images.
        {"!(f(x) = f(y)) & x <= y & y <= x", true, true, false, false, true, true},
        {"p(x) & !p(y) & x <= y & y <= x", true, true, false, false, true, true},
        // Disjoint constants: EUF over x and y, arithmetic over z and w.
        {"f(x) = y & !(f(y) = 3) & z <= w + 1", true, true, false, false, true, false},
        // An application below a comparison.
        {"f(x) <= 0 & f(y) >= 1 & x = y", true, true, false, false, true, true},
        // An interpreted term below an application.
        {"f(x + 1) = 3", true, true, false, false, true, true},
        // Equalities of plain terms join classes: x (below f) meets z (in a
        // comparison) through x = y and y = z.
        {"f(x) = 2 & x = y & y = z & z <= 1", true, true, false, false, true, true},
        {"f(x) = 2 & x = y & z <= 1", true, true, false, false, true, false},
        // A side that is not plain makes the other side the theory's.
        {"f(x) = y + 1", true, true, false, false, true, true},
        // If-then-else sides count as sides of the equality.
        {"f(x) = ITE(c, y, z) & y <= 3", true, true, false, false, true, true},
        {"ITE(c, y, z) <= 3 & f(w) = 1", true, true, false, false, true, false},
        // EUF alone: no arithmetic operator, nothing shared.
        {"x = y & !(f(x) = f(y)) & f(z) = 4", false, false, false, false, true, false},
        {"r < s", true, false, true, false, false, false},
        // Bit-vectors: operators, and equalities over the finite sort.
        {"(u / v) = 0d4_5 & u = 0d4_12", false, false, false, true, false, false},
        {"!(u = v)", false, false, false, true, false, false},
        {"!(h(u) = h(v)) & u <= v & v <= u", false, false, false, true, true, true},
        // Words share their domain once EUF holds more of one width than
        // it has values: three 1-bit arguments, or two and two constants.
        {"k(a) = 0d4_5 & k(b) = 0d4_6", false, false, false, true, true, false},
        {"k(a) = 0d4_5 & k(b) = 0d4_6 & k(e) = 0d4_7", false, false, false, true, true, true},
        {"k(a) = k(b) & !(a = 0d1_0) & !(b = 0d1_1)", false, false, false, true, true, true},
        {"c | !c", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Formula f;
        const TheoryFootprint fp({read(f, c.formula)});
        EXPECT_EQ(fp.arithmetic, c.arithmetic);
        EXPECT_EQ(fp.integer, c.integer);
        EXPECT_EQ(fp.real, c.real);
        EXPECT_EQ(fp.words, c.words);
        EXPECT_EQ(fp.functions, c.functions);
        EXPECT_EQ(fp.shared, c.shared);
    }
}

TEST(TheoryFootprint, TermsThatTheoryAtomsConstrain) {
    Formula f;
    const TheoryFootprint fp({read(f, "f(x) = y & y <= 3 & z = w & !(f(z) = 1)")});
    auto term = [&f](const char* name) { return f.make_variable(name); };
    EXPECT_TRUE(fp.in_theory_atom(term("y")));
    // Below an application, or in equalities of plain terms only.
    EXPECT_FALSE(fp.in_theory_atom(term("x")));
    EXPECT_FALSE(fp.in_theory_atom(term("z")));
    EXPECT_FALSE(fp.in_theory_atom(term("w")));
    EXPECT_FALSE(fp.in_theory_atom(term("r")));
}

TEST(TheoryFootprint, TheoryMissingFromASolverList) {
    struct Case {
        const char* formula;
        std::vector<std::string> solvers;
        const char* missing;  // null: none
    };
    const Case cases[] = {
        {"x <= y", {"euf"}, "QORV_LIA"},
        {"r + 1 <= s", {"euf"}, "QORV_LRA"},
        {"x <= y", {"euf", "dl"}, nullptr},
        {"x <= y", {"utvpi"}, nullptr},
        {"x <= y", {"lazold"}, nullptr},
        {"(u / v) = 0d4_5", {"euf"}, "QORV_WORD"},
        {"(u / v) = 0d4_5", {"euf", "laz"}, "QORV_WORD"},
        {"(u / v) = 0d4_5", {"bvb"}, nullptr},
        {"!(f(x) = f(y))", {"euf"}, nullptr},
        {"x <= y", {}, "QORV_LIA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Formula f;
        const char* missing = TheoryFootprint({read(f, c.formula)}).missing_theory(c.solvers);
        EXPECT_EQ(std::string(missing ? missing : "none"), std::string(c.missing ? c.missing : "none"));
    }
    EXPECT_TRUE(TheoryFootprint::mixes_euf({"euf", "bv"}));
    EXPECT_TRUE(TheoryFootprint::mixes_euf({"la", "euf"}));
    EXPECT_FALSE(TheoryFootprint::mixes_euf({"euf"}));
    EXPECT_FALSE(TheoryFootprint::mixes_euf({"laz", "bv"}));
}

// f(f(...f(x)...)) = y with y in a comparison: a deep chain walked without
// recursion, x found below every application.
TEST(TheoryFootprint, DeepTermGraph) {
    Formula f;
    read(f, "x = x");
    Term* t = f.make_variable("x");
    for (int i = 0; i < test::deep(100000); i++) {
        std::vector<Term*> args{t};
        t = f.make_UIF("f", args);
    }
    Term* y = f.make_variable("y");
    const TheoryFootprint fp({f.make_and(f.make_equal(t, y), f.make_leq(y, f.make_number("3")))});
    EXPECT_TRUE(fp.shared);
    EXPECT_FALSE(fp.in_theory_atom(f.make_variable("x")));
}

// Equalities over an if-then-else DAG whose branch paths double at each
// level: each node is judged and joined once, so the walk stays linear in
// the DAG (expanding the paths never ends). The leaves x and f(w) join z's
// class, which a comparison constrains; a side that is not plain leaves
// the leaves to arithmetic.
TEST(TheoryFootprint, SharedIfThenElseDag) {
    Formula f;
    read(f, "x = x");
    Term* x = f.make_variable("x");
    Term* w = f.make_variable("w");
    Term* z = f.make_variable("z");
    std::vector<Term*> args{w};
    Term* fw = f.make_UIF("f", args);
    Term* t = x;
    for (int i = 0; i < 200; i++) {
        Term* c = f.make_leq(w, f.make_number(std::to_string(i)));
        Term* d = f.make_leq(z, f.make_number(std::to_string(i)));
        t = f.make_ite(c, t, f.make_ite(d, t, fw));
    }
    const TheoryFootprint plain({f.make_and(f.make_equal(t, z), f.make_leq(z, f.make_number("3")))});
    EXPECT_TRUE(plain.shared);
    EXPECT_FALSE(plain.in_theory_atom(x));
    const TheoryFootprint mixed({f.make_equal(t, f.make_plus(z, f.make_number("1")))});
    EXPECT_TRUE(mixed.in_theory_atom(x));
    EXPECT_TRUE(mixed.in_theory_atom(fw));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
