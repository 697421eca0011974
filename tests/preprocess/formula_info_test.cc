/*
 * Checks the measurements FormulaInfo takes of a formula: node, atom and variable counts, function
 * applications, and the two shape flags for CNF and pure equality logic. The tests build a term
 * with FormulaKit, make it the root and construct a FormulaInfo, whose fields are then ready to
 * read. In vars_per_atom, entry i is the number of atoms with i + 1 variable occurrences, so an
 * atom with none leaves no trace there. Several expected values depend on nodes being shared: a
 * subterm built once and used twice is one node of the DAG.
 */
#include "preprocess/formula_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/formula_kit.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using K = Term::nodetype_t;
using S = SimpleDataType;
using Counts = std::vector<uint32_t>;

// Goes through the stream operator, so the tests pin the printed text to the character, including
// the space after the last number of vars_per_atom.
std::string report(const FormulaInfo& info) {
    std::ostringstream s;
    s << info;
    return s.str();
}

TEST(FormulaInfo, LinearAtomOverReals) {
    test::FormulaKit k;
    Term* x = k.realv("x");
    Term* y = k.realv("y");
    Term* atom = k.lt(x, k.plus(y, k.number("1", S::TYPE_REAL)));
    FormulaInfo info(k.root(atom), "QF_LRA");
    // The five nodes are the comparison, x, the sum, y and 1.
    EXPECT_EQ(info.dag_size, 5u);
    EXPECT_EQ(info.num_atoms, 1u);
    EXPECT_EQ(info.num_theory_vars, 2u);
    // x and y make two occurrences in the single atom, which therefore lands at index 1.
    EXPECT_EQ(info.vars_per_atom, (Counts{0, 1}));
    EXPECT_FALSE(info.euf_only);
    // The vector is indexed by node kind. An assertion is used because a shorter vector would make
    // the lookups below read out of range.
    ASSERT_EQ(info.kind_counts.size(), 55u);
    EXPECT_EQ(info.kind_counts[K::TERM_LT], 1u);
    EXPECT_EQ(info.kind_counts[K::TERM_PLUS], 1u);
    EXPECT_EQ(info.kind_counts[K::TERM_VARIABLE], 2u);
    EXPECT_EQ(info.kind_counts[K::TERM_NUMBER], 1u);
    EXPECT_EQ(report(info),
              "logic = QF_LRA\n"
              "dag_size = 5\n"
              "num_atoms = 1\n"
              "num_bool_vars = 0\n"
              "num_theory_vars = 2\n"
              "num_uninterp_symbols = 0\n"
              "num_ites = 0\n"
              "is_cnf = 1\n"
              "euf_only = 0\n"
              "vars_per_atom = 0 1 \n");
}

TEST(FormulaInfo, UninterpretedFunctionsAndPredicates) {
    test::FormulaKit k;
    Term* x = k.intv("x");
    Term* y = k.intv("y");
    Term* p_x = k.apply("P", {x}, S::TYPE_BOOLEAN);
    Term* f_x = k.apply("f", {x}, S::TYPE_INTEGER);
    // An empty logic name is printed as "unknown". The six nodes are the conjunction, P(x), the
    // equality, f(x), x and y.
    FormulaInfo info(k.root(k.conj({p_x, k.eq(f_x, y)})), "");
    // A predicate atom counts twice: as an atom and inside its own count.
    const unsigned p_id = k.f.get_symbol_table().find_symbol("P")->get_id();
    const unsigned f_id = k.f.get_symbol_table().find_symbol("f")->get_id();
    EXPECT_EQ(info.uif_counts.at(p_id), 2);
    EXPECT_EQ(info.uif_counts.at(f_id), 1);
    EXPECT_EQ(report(info),
              "logic = unknown\n"
              "dag_size = 6\n"
              "num_atoms = 2\n"
              "num_bool_vars = 0\n"
              "num_theory_vars = 2\n"
              "num_uninterp_symbols = 2\n"
              "num_ites = 0\n"
              "is_cnf = 1\n"
              "euf_only = 1\n"
              "vars_per_atom = 1 1 \n");
}

TEST(FormulaInfo, BooleanVariableAlone) {
    test::FormulaKit k;
    FormulaInfo info(k.root(k.boolv("p")), "QF_UF");
    EXPECT_EQ(info.dag_size, 1u);
    EXPECT_EQ(info.num_bool_vars, 1u);
    EXPECT_EQ(info.num_theory_vars, 0u);
    // A lone Boolean variable is an atom, but it has no theory variables, so the histogram stays
    // empty.
    EXPECT_EQ(info.num_atoms, 1u);
    EXPECT_TRUE(info.vars_per_atom.empty());
    EXPECT_TRUE(info.is_cnf);
    // The prefix is 14 characters up to and including the newline plus the "d" of dag_size, which
    // shows that the name is printed unchanged and the next field follows at once.
    EXPECT_EQ(report(info).substr(0, 15), "logic = QF_UF\nd");
}

TEST(FormulaInfo, EufOnlyLooksAtAtomArguments) {
    // The builders capture nothing, which is what lets the lambdas convert to plain function
    // pointers.
    const struct {
        const char* what;
        bool euf_only;
        Term* (*build)(test::FormulaKit&);
    } cases[] = {
        {"f(x) = y", true,
         [](test::FormulaKit& k) {
             return k.eq(k.apply("f", {k.intv("x")}, S::TYPE_INTEGER), k.intv("y"));
         }},
        {"f(x) = y + z", false,
         [](test::FormulaKit& k) {
             return k.eq(k.apply("f", {k.intv("x")}, S::TYPE_INTEGER),
                         k.plus(k.intv("y"), k.intv("z")));
         }},
        {"x = 3", true, [](test::FormulaKit& k) { return k.eq(k.intv("x"), k.number("3")); }},
        {"x = 3u", false, [](test::FormulaKit& k) {
             // Same shape as the case before, but the leaf comes from unsigned_leaf instead of
             // number, and that alone clears the flag.
             return k.eq(k.intv("x"), test::unsigned_leaf(k.f, 3));
         }},
        {"x < y", false, [](test::FormulaKit& k) { return k.lt(k.intv("x"), k.intv("y")); }},
        {"P(x + y)", false,
         [](test::FormulaKit& k) {
             return k.apply("P", {k.plus(k.intv("x"), k.intv("y"))}, S::TYPE_BOOLEAN);
         }},
        {"a = b & (x < y): cleared by the second atom", false,
         [](test::FormulaKit& k) {
             // The first atom by itself would leave the flag set; a later atom can clear it for
             // the whole formula.
             return k.conj({k.eq(k.objv("a"), k.objv("b")), k.lt(k.intv("x"), k.intv("y"))});
         }},
    };
    for (const auto& c : cases) {
        // A new kit per case lets the cases reuse names such as x and f without meeting earlier
        // declarations.
        test::FormulaKit k;
        FormulaInfo info(k.root(c.build(k)), "");
        EXPECT_EQ(info.euf_only, c.euf_only) << c.what;
    }
}

TEST(FormulaInfo, CountsIteTermsAndSkipsTermLevelIteInCounts) {
    test::FormulaKit k;
    Term* p = k.boolv("p");
    Term* x = k.intv("x");
    Term* y = k.intv("y");
    Term* z = k.intv("z");
    Term* term_ite = k.ite(p, x, y);
    Term* bool_ite = k.ite(p, k.boolv("q"), k.boolv("r"));
    FormulaInfo info(k.root(k.conj({k.lt(term_ite, z), bool_ite})), "");
    // Term-level and Boolean ITEs both count here, although the term-level one adds nothing to the
    // occurrences of its atom.
    EXPECT_EQ(info.num_ites, 2u);
    EXPECT_EQ(info.kind_counts[K::TERM_ITE], 2u);
    // p, q and r are the Boolean variables; x, y and z are the theory variables, found even though
    // x and y occur just inside the ITE.
    EXPECT_EQ(info.num_bool_vars, 3u);
    EXPECT_EQ(info.num_theory_vars, 3u);
    // Atoms: ite < z (count 1: the ite counts 0), p, q, r (count 0).
    EXPECT_EQ(info.num_atoms, 4u);
    EXPECT_EQ(info.vars_per_atom, Counts{1});
    EXPECT_TRUE(info.is_cnf);  // an if-then-else clause beside a literal
}

TEST(FormulaInfo, OccurrenceCountStopsAboveOneHundred) {
    test::FormulaKit k;
    std::vector<Term*> vars;
    for (int i = 0; i < 150; ++i) vars.push_back(k.intv("v" + std::to_string(i)));
    // A left-nested sum of 150 variables.
    Term* sum = vars[0];
    for (int i = 1; i < 150; ++i) sum = k.plus(sum, vars[i]);
    Term* big_sum = k.lt(sum, k.number("0"));
    // A predicate over 101 variables and then f(x): f lies past the cut-off.
    std::vector<Term*> args(vars.begin(), vars.begin() + 101);
    // v0 to v100 already bring the count to 101, so the walk over the arguments ends before it
    // gets to f(x).
    args.push_back(k.apply("f", {k.intv("x")}, S::TYPE_INTEGER));
    Term* pred = k.apply("P", args, S::TYPE_BOOLEAN);
    FormulaInfo info(k.root(k.conj({big_sum, pred})), "");
    // Counting stops at 101, the first value above one hundred, so the histogram ends at index
    // 100. Both atoms fall into that last entry: the sum with its 150 variables and the predicate
    // with more than 101.
    ASSERT_EQ(info.vars_per_atom.size(), 101u);
    EXPECT_EQ(info.vars_per_atom[100], 2u);
    // P is the one symbol counted, since f was never reached. The variable total does not suffer
    // from the cut-off: 150 plus the x inside f(x) gives 151.
    EXPECT_EQ(info.num_uninterp_symbols, 1u);
    EXPECT_EQ(info.num_theory_vars, 151u);

    // The same count straight from count_vars.
    EXPECT_EQ(info.count_vars(big_sum), 101u);
    EXPECT_EQ(info.count_vars(k.lt(vars[0], vars[1])), 2u);
    EXPECT_EQ(info.count_vars(k.boolv("p")), 0u);
    EXPECT_EQ(info.count_vars(vars[3]), 1u);
    EXPECT_EQ(info.count_vars(k.number("7")), 0u);
}

// Occurrences count at every place, but a shared subterm is walked (and its
// applications counted) once.
TEST(FormulaInfo, SharedSubtermsCountAtEveryOccurrence) {
    test::FormulaKit k;
    Term* x = k.intv("x");
    Term* g_x = k.apply("g", {x}, S::TYPE_INTEGER);
    Term* s = k.plus(g_x, x);         // 2 occurrences
    // s holds x twice, once under g and once beside it; s + s holds it four times, which makes six
    // for the atom.
    Term* atom = k.lt(s, k.plus(s, s));  // 6 occurrences over a DAG of few nodes
    FormulaInfo info(k.root(atom), "");
    EXPECT_EQ(info.dag_size, 5u);  // atom, s, s + s, g(x), x
    EXPECT_EQ(info.vars_per_atom.size(), 6u);
    EXPECT_EQ(info.uif_counts.at(k.f.get_symbol_table().find_symbol("g")->get_id()), 1);
    // A second atom over s adds s's count without walking it again.
    FormulaInfo both(k.root(k.conj({atom, k.lt(s, x)})), "");
    // s < x has 2 + 1 = 3 occurrences and goes to index 2, while the first atom with six stays at
    // index 5.
    EXPECT_EQ(both.vars_per_atom, (Counts{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(both.uif_counts.at(k.f.get_symbol_table().find_symbol("g")->get_id()), 1);
}

// A DAG of two nodes per level whose tree has 2^depth leaves, all counting
// 0, so the cut-off never ends the walk: the count must follow the DAG.
TEST(FormulaInfo, DeepSharedDagIsCountedInLinearTime) {
    test::FormulaKit k;
    Term* t = k.number("1");
    // Both arguments are the previous term, so 64 rounds add 64 nodes but double the tree each
    // time, up to 2^64 leaves. A walk that forgot which nodes it had seen would not finish.
    for (int i = 0; i < 64; ++i) t = k.apply("g", {t, t}, S::TYPE_INTEGER);
    Term* atom = k.lt(t, k.intv("x"));
    FormulaInfo info(k.root(atom), "");
    EXPECT_EQ(info.dag_size, 67u);  // atom, 64 applications, 1, x
    // The leaves under g are numbers and count 0; the x on the right is the one occurrence.
    EXPECT_EQ(info.vars_per_atom, Counts{1});
    EXPECT_EQ(info.uif_counts.at(k.f.get_symbol_table().find_symbol("g")->get_id()), 64);
    EXPECT_EQ(info.count_vars(t), 0u);
}

// No root: an empty measurement, not a crash.
TEST(FormulaInfo, FormulaWithoutRootMeasuresEmpty) {
    Formula f;
    FormulaInfo info(&f, "QF_UF");
    EXPECT_EQ(info.dag_size, 0u);
    EXPECT_EQ(info.num_atoms, 0u);
    // With nothing to contradict them, both flags keep the value true.
    EXPECT_TRUE(info.is_cnf);
    EXPECT_TRUE(info.euf_only);
    EXPECT_TRUE(info.vars_per_atom.empty());
}

TEST(FormulaInfo, CnfShape) {
    const struct {
        const char* what;
        bool cnf;
        Term* (*build)(test::FormulaKit&);
    } cases[] = {
        {"(a | b) & !(c & d)", true,
         [](test::FormulaKit& k) {
             // The negated conjunction is accepted because it amounts to the clause !c | !d.
             return k.conj({k.disj({k.boolv("a"), k.boolv("b")}),
                            k.neg(k.conj({k.boolv("c"), k.boolv("d")}))});
         }},
        {"a & !(a | b)", false,
         [](test::FormulaKit& k) {
             Term* a = k.boolv("a");
             // The negated disjunction amounts to !a & !b, a conjunction below a negation. The
             // flag judges the shape as written, so this is refused although it could be turned
             // into unit clauses.
             return k.conj({a, k.neg(k.disj({a, k.boolv("b")}))});
         }},
        {"!!a | b", true,
         [](test::FormulaKit& k) { return k.disj({k.neg(k.neg(k.boolv("a"))), k.boolv("b")}); }},
        {"a | (b & c)", false,
         [](test::FormulaKit& k) {
             return k.disj({k.boolv("a"), k.conj({k.boolv("b"), k.boolv("c")})});
         }},
        {"ite(c, a | b, !d) & e", true,
         [](test::FormulaKit& k) {
             // An ITE passes when its condition is a literal and its branches are clauses; the
             // next case differs in having a compound condition and fails.
             return k.conj({k.ite(k.boolv("c"), k.disj({k.boolv("a"), k.boolv("b")}),
                                  k.neg(k.boolv("d"))),
                            k.boolv("e")});
         }},
        {"ite(a & b, c, d)", false,
         [](test::FormulaKit& k) {
             return k.ite(k.conj({k.boolv("a"), k.boolv("b")}), k.boolv("c"), k.boolv("d"));
         }},
        {"a <-> b", false,
         [](test::FormulaKit& k) { return k.iff(k.boolv("a"), k.boolv("b")); }},
    };
    for (const auto& c : cases) {
        test::FormulaKit k;
        FormulaInfo info(k.root(c.build(k)), "");
        EXPECT_EQ(info.is_cnf, c.cnf) << c.what;
    }
}

TEST(FormulaInfo, DeepNestingNeedsNoCallStack) {
    test::FormulaKit k;
    Term* x = k.intv("x");
    Term* one = k.number("1");
    Term* t = x;
    const int depth = test::deep(1000000);
    for (int i = 0; i < depth; ++i) t = k.plus(t, one);
    Term* p = k.boolv("p");
    // x occurs at the bottom of the sum and again on the right, two occurrences, hence index 1 of
    // the histogram.
    Term* root = k.lt(t, x);
    // Every round uses the same node for not p. The disjunctions nest to the right and still read
    // as one clause.
    for (int i = 0; i < 1000; ++i) root = k.disj({k.neg(p), root});
    FormulaInfo info(k.root(root), "");
    // The terms are the additions, then 4 for x, 1, the comparison and p, then 1000 disjunctions,
    // then 1 for the shared negation. A depth of 1000000 gives 1001005.
    EXPECT_EQ(info.dag_size, static_cast<uint32_t>(depth) + 4 + 1000 + 1);
    EXPECT_EQ(info.vars_per_atom, (Counts{0, 1}));
    EXPECT_TRUE(info.is_cnf);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
