// The bit-vector normaliser: worked examples of its walk and of every rule
// family, the rule table, the cache, the log line, determinism of term ids
// and deep or heavily shared inputs.
#include "theorysolver/bvsolver/bv_normaliser.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "core/logger.h"
#include "support/child_process.h"
#include "support/test_scale.h"
#include "theorysolver/bvsolver/bv_norm_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bv::declare;
using test::bv::read_term;

// A Formula with the variables of the examples, declared in a fixed order
// (the ordering rules compare ids): x, y, z of width 4, then x8, y8, x12,
// a2, b2, x1, y1 and the Booleans p, q.
struct Kit {
    // Terms are compared by pointer in these tests, so a term is meaningful only beside terms of
    // the same Kit. Comparisons across two Kits have to go through ids and printed text.
    Formula f;
    test::bv::Vars vars;
    // The ids follow the order of this table, and expected argument orders rest on them: both
    // (bvadd y x) and (bvadd x y) normalise to (bvadd x y) because x is declared before y. A new
    // variable belongs at the end, where it leaves the ids of the others alone.
    Kit() {
        const std::pair<const char*, unsigned> decls[] = {{"x", 4}, {"y", 4}, {"z", 4}, {"x8", 8},
                                                         {"y8", 8}, {"x12", 12}, {"a2", 2}, {"b2", 2},
                                                         {"x1", 1}, {"y1", 1}, {"p", 0}, {"q", 0}};
        // Width 0 makes p and q Booleans rather than words.
        for (const auto& d : decls) vars[d.first] = declare(f, d.first, d.second);
    }
    // Gives null, besides a test failure, when the text is malformed, so callers that go on to use
    // the term should check it first.
    Term* read(const std::string& text, bool raw = false) { return read_term(f, vars, text, raw); }
};

std::string show(const Term* t) {
    std::ostringstream s;
    s << t;
    return s.str();
}

// CONS may already reorder or simplify the input, so a row meant to show a rule at work on an
// exact shape, such as (= 3:4 3:4), needs RAW.
enum Build { CONS, RAW };  // input through the constructors, or node by node
// ONE exposes the intermediate term that FULL would carry further: for (bvadd x x) one step gives
// (bvmul 2:4 x), while the whole walk ends at (bvshl x 1:4).
enum Steps { FULL, ONE };  // operator(), or one normalise() step

// One row of the table below: how to build the input, how to run the normaliser on it, and the
// term that must come out.
struct Example {
    const char* input;
    Build build;
    // Cast to bv_normaliser::mode_t by the test: 0 evaluates constant applications, 1 also applies
    // the rewrite rules. (bvadd x 0:4) therefore stays as it is in mode 0 and becomes x in mode 1.
    int mode;
    Steps steps;
    // Rows that expect their own input mark where a rewrite must not fire. (bvudiv 0:4 x) is not
    // 0, since x = 0 gives 15. (bvashr (bvashr x 12:4) 5:4) cannot add its amounts, since 12 + 5 =
    // 17 wraps to 1 in four bits, while 1 + 2 = 3 fits and is merged.
    const char* expected;
};

// Inputs and normal forms; constants are V:W or #bBITS, and a null
// expectation is the input itself. RAW inputs keep the argument order as
// written, which the constructors (and so a rebuild) change: they put the
// newer side of an equality first.
const Example EXAMPLES[] = {
    // the walk
    {"5:3", CONS, 1, FULL, "5:3"},
    {"x", CONS, 1, FULL, "x"},
    {"true", CONS, 0, FULL, "true"},
    {"(bvadd 5:3 6:3)", CONS, 0, FULL, "3:3"},
    {"(bvadd x 0:4)", CONS, 0, FULL, "(bvadd x 0:4)"},
    {"(bvadd x 0:4)", CONS, 1, FULL, "x"},
    {"(= (bvadd x 0:4) x)", CONS, 1, FULL, "true"},
    {"(and (= (bvadd x 0:4) x) p)", CONS, 1, FULL, "p"},
    {"(or (bvult (bvsub x x) y) q)", CONS, 1, FULL, "(or (not (= y 0:4)) q)"},
    {"(bvashr 8:4 1:4)", CONS, 0, FULL, "(bvashr 8:4 1:4)"},
    {"(bvashr 8:4 1:4)", CONS, 1, FULL, "(bvashr 8:4 1:4)"},
    {"(popcount 6:4)", CONS, 0, FULL, "(popcount 6:4)"},
    {"(bvsmod 7:4 2:4)", RAW, 1, FULL, nullptr},
    // evaluation
    {"(bvudiv 7:4 2:4)", CONS, 0, FULL, "3:4"},
    {"(bvudiv 5:4 0:4)", CONS, 0, FULL, "15:4"},
    {"(bvurem 5:4 0:4)", CONS, 0, FULL, "5:4"},
    {"(bvurem 7:4 2:4)", CONS, 0, FULL, "1:4"},
    {"(bvsdiv #b1001 #b0010)", CONS, 0, FULL, "#b1101"},
    {"(bvsrem #b1001 #b0010)", CONS, 0, FULL, "#b1111"},
    {"(bvsdiv #b1001 0:4)", CONS, 0, FULL, "#b0001"},
    {"(bvsdiv #b0111 0:4)", CONS, 0, FULL, "#b1111"},
    {"(bvsrem #b1001 0:4)", CONS, 0, FULL, "#b1001"},
    {"(bvsrem #b0111 0:4)", CONS, 0, FULL, "#b0111"},
    {"(bvsdiv #b1000 #b1111)", CONS, 0, FULL, "#b1000"},
    {"(bvneg 0:4)", CONS, 0, FULL, "0:4"},
    {"(bvneg #b1000)", CONS, 0, FULL, "#b1000"},
    {"(bvsub 1:3 2:3)", CONS, 0, FULL, "7:3"},
    {"(bvnot 0:3)", CONS, 0, FULL, "7:3"},
    {"(bvadd 9:4 9:4)", CONS, 0, FULL, "2:4"},
    {"(bvmul 5:4 7:4)", CONS, 0, FULL, "3:4"},
    {"(bvand 12:4 10:4)", CONS, 0, FULL, "8:4"},
    {"(bvor 12:4 10:4)", CONS, 0, FULL, "14:4"},
    {"(bvxor 12:4 10:4)", CONS, 0, FULL, "6:4"},
    {"(bvshl 3:4 4:4)", CONS, 0, FULL, "0:4"},
    {"(bvshl #b0011 3:4)", CONS, 0, FULL, "#b1000"},
    {"(bvlshr #b1000 3:4)", CONS, 0, FULL, "1:4"},
    {"(bvlshr 8:4 4:4)", CONS, 0, FULL, "0:4"},
    {"(bvslt #b1000 #b0111)", CONS, 0, FULL, "true"},
    {"(bvslt #b0111 #b1000)", CONS, 0, FULL, "false"},
    {"(bvult #b1000 #b0111)", CONS, 0, FULL, "false"},
    {"(bvult #b0111 #b1000)", CONS, 0, FULL, "true"},
    {"(bvsle #b1000 #b1000)", RAW, 0, FULL, "true"},
    {"(bvsle #b0111 #b1000)", RAW, 0, FULL, "false"},
    {"(bvule 3:4 3:4)", CONS, 0, FULL, "true"},
    {"(sext 4 #b10)", CONS, 0, FULL, "#b1110"},
    {"(zext 4 #b10)", CONS, 0, FULL, "#b0010"},
    {"(sext 4 #b01)", CONS, 0, FULL, "#b0001"},
    {"(concat #b11 #b01)", CONS, 0, FULL, "#b1101"},
    {"(extract 2 1 #b0110)", CONS, 0, FULL, "#b11"},
    {"(= 3:4 3:4)", RAW, 0, FULL, "true"},
    {"(= 3:4 4:4)", RAW, 0, FULL, "false"},
    {"(= x y)", CONS, 0, FULL, "(= x y)"},
    // comparisons and equalities
    {"(bvule x y)", CONS, 1, FULL, "(not (bvult y x))"},
    {"(bvsle x y)", RAW, 1, FULL, "(not (bvslt y x))"},
    {"(bvule x x)", RAW, 1, FULL, "true"},
    {"(bvsle x x)", RAW, 1, FULL, "true"},
    {"(bvult x1 y1)", CONS, 1, ONE, "(and (= x1 0:1) (= y1 1:1))"},
    {"(bvult x1 y1)", CONS, 1, FULL, "(and (not (= x1 1:1)) (= y1 1:1))"},
    {"(bvslt x1 y1)", CONS, 1, ONE, "(and (= x1 1:1) (= y1 0:1))"},
    {"(= x1 0:1)", CONS, 1, FULL, "(not (= x1 1:1))"},
    {"(= (bvadd 3:4 x) 5:4)", CONS, 1, FULL, "(= x 2:4)"},
    {"(= (bvadd 3:4 x) (bvadd 5:4 y))", RAW, 1, ONE, "(= x (bvadd (bvsub 5:4 3:4) y))"},
    {"(= (bvadd 3:4 x) (bvadd 5:4 y))", CONS, 1, FULL, "(= y (bvadd 14:4 x))"},
    {"(= (bvadd 1:4 x) (bvsub 5:4 y))", RAW, 1, ONE, "(= (bvadd y x) (bvsub 5:4 1:4))"},
    {"(= (bvadd 1:4 x) (bvsub 5:4 y))", CONS, 1, FULL, nullptr},
    {"(= (bvsub x y) (bvsub x z))", CONS, 1, FULL, "(= y z)"},
    {"(= (bvadd x y) (bvadd z y))", CONS, 1, FULL, "(= x z)"},
    {"(= (bvsub x y) (bvsub y z))", RAW, 1, ONE, "(= (bvsub (bvadd y y) x) z)"},
    {"(= (bvsub x y) (bvsub y z))", CONS, 1, FULL, "(= (bvsub (bvshl y 1:4) z) x)"},
    {"(bvslt x8 0:8)", CONS, 1, FULL, "(= (extract 7 7 x8) 1:1)"},
    {"(bvslt x 15:4)", CONS, 1, FULL, "(and (= (extract 3 3 x) 1:1) (not (= x 15:4)))"},
    {"(= (concat a2 b2) #b1011)", CONS, 1, FULL, "(and (= a2 #b10) (= b2 #b11))"},
    {"(= (bvand x (bvadd 15:4 x)) 0:4)", CONS, 1, ONE, "(bvule (popcount x) 1:4)"},
    {"(= (bvand x (bvadd 15:4 x)) 0:4)", CONS, 1, FULL, "(not (bvult 1:4 (popcount x)))"},
    {"(bvult 0:4 x)", CONS, 1, FULL, "(not (= x 0:4))"},
    {"(bvult x 15:4)", CONS, 1, FULL, "(not (= x 15:4))"},
    {"(= (bvnot x) 5:4)", CONS, 1, FULL, "(= x 10:4)"},
    {"(= (ite p 1:1 0:1) 1:1)", CONS, 1, FULL, "p"},
    // arithmetic and shifts
    {"(bvadd x 3:4)", CONS, 1, FULL, "(bvadd 3:4 x)"},
    {"(bvadd 3:4 (bvadd 5:4 x))", CONS, 1, FULL, "(bvadd 8:4 x)"},
    {"(bvadd (bvadd x 3:4) 5:4)", CONS, 1, FULL, "(bvadd 8:4 x)"},
    {"(bvadd y x)", CONS, 1, FULL, "(bvadd x y)"},
    {"(bvadd x y)", CONS, 1, FULL, "(bvadd x y)"},
    {"(bvadd x x)", CONS, 1, ONE, "(bvmul 2:4 x)"},
    {"(bvadd x x)", CONS, 1, FULL, "(bvshl x 1:4)"},
    {"(bvudiv x8 8:8)", CONS, 1, FULL, "(bvlshr x8 3:8)"},
    {"(bvmul 8:8 x8)", CONS, 1, FULL, "(bvshl x8 3:8)"},
    {"(bvudiv x8 6:8)", CONS, 1, FULL, "(bvudiv x8 6:8)"},
    {"(bvmul 6:8 x8)", CONS, 1, FULL, "(bvmul 6:8 x8)"},
    {"(bvsub x x)", CONS, 1, FULL, "0:4"},
    {"(bvurem x x)", CONS, 1, FULL, "0:4"},
    {"(bvsrem x x)", CONS, 1, FULL, "0:4"},
    {"(bvudiv x x)", CONS, 1, FULL, "(bvudiv x x)"},
    {"(bvsdiv x x)", CONS, 1, FULL, "(bvsdiv x x)"},
    {"(bvudiv 0:4 x)", CONS, 1, FULL, "(bvudiv 0:4 x)"},
    {"(bvsdiv 0:4 x)", CONS, 1, FULL, "(bvsdiv 0:4 x)"},
    {"(bvurem 0:4 x)", CONS, 1, FULL, "0:4"},
    {"(bvsub 0:4 x)", CONS, 1, FULL, "(bvneg x)"},
    {"(bvneg (bvneg x))", CONS, 1, FULL, "x"},
    {"(bvshl x8 8:8)", CONS, 1, FULL, "0:8"},
    {"(bvlshr x8 8:8)", CONS, 1, FULL, "0:8"},
    {"(bvshl (bvshl x8 3:8) 2:8)", CONS, 1, FULL, "(bvshl x8 5:8)"},
    {"(bvlshr (bvlshr x8 3:8) 2:8)", CONS, 1, FULL, "(bvlshr x8 5:8)"},
    {"(bvashr 15:4 x)", CONS, 1, FULL, "15:4"},
    {"(bvashr x 0:4)", CONS, 1, FULL, "x"},
    {"(bvshl x 0:4)", CONS, 1, FULL, "x"},
    {"(bvashr (bvashr x 1:4) 2:4)", CONS, 1, FULL, "(bvashr x 3:4)"},
    {"(bvashr (bvashr x 12:4) 5:4)", CONS, 1, FULL, "(bvashr (bvashr x 12:4) 5:4)"},
    // bitwise operators, selections, concatenations, if-then-else
    {"(bvnot (bvand x y))", CONS, 1, FULL, "(bvor (bvnot x) (bvnot y))"},
    {"(bvnot (bvnot x))", CONS, 1, FULL, "x"},
    {"(bvnot (bvor (bvnot x) (bvnot y)))", CONS, 1, FULL, "(bvand x y)"},
    {"(bvand x (bvnot x))", CONS, 1, FULL, "0:4"},
    {"(bvxor x x)", CONS, 1, FULL, "0:4"},
    {"(bvor x (bvnot x))", CONS, 1, FULL, "15:4"},
    {"(bvxor x (bvnot x))", CONS, 1, FULL, "15:4"},
    {"(bvand x 5:4)", CONS, 1, FULL, "(bvand 5:4 x)"},
    {"(bvand 3:4 (bvand 5:4 x))", CONS, 1, FULL, "(bvand 1:4 x)"},
    {"(bvand y x)", CONS, 1, FULL, "(bvand x y)"},
    {"(bvxor 15:4 x)", CONS, 1, FULL, "(bvnot x)"},
    {"(extract 3 0 (bvxor x8 y8))", CONS, 1, FULL, "(bvxor (extract 3 0 x8) (extract 3 0 y8))"},
    {"(extract 7 0 x8)", CONS, 1, FULL, "x8"},
    {"(extract 3 2 (extract 11 4 x12))", CONS, 1, FULL, "(extract 7 6 x12)"},
    {"(extract 3 0 (concat x y))", CONS, 1, FULL, "y"},
    {"(extract 7 4 (concat x y))", CONS, 1, FULL, "x"},
    {"(extract 5 2 (concat x y))", CONS, 1, FULL, "(extract 5 2 (concat x y))"},
    {"(extract 1 0 (ite p x y))", CONS, 1, FULL, "(ite p (extract 1 0 x) (extract 1 0 y))"},
    {"(concat (concat x y) z)", CONS, 1, FULL, "(concat x (concat y z))"},
    {"(concat 1:1 (concat 0:1 x))", CONS, 1, FULL, "(concat #b10 x)"},
    {"(ite p x x)", RAW, 1, FULL, "x"},
    {"(ite true x y)", RAW, 1, ONE, "x"},
    {"(ite (= x1 1:1) 1:1 0:1)", CONS, 1, FULL, "x1"},
    {"(ite (= x1 1:1) 0:1 1:1)", CONS, 1, FULL, "(bvnot x1)"},
};

// Runs the table row by row. The signed rows by zero follow from magnitudes: in (bvsdiv #b1001
// 0:4) the dividend is -7, its magnitude 7 divided by 0 gives 15, and negating that in four bits
// gives 1, hence #b0001. The positive dividend #b0111 skips the negation and stays at #b1111.
TEST(BvNormaliser, WorkedExamples) {
    for (const Example& e : EXAMPLES) {
        // A fresh Kit for each row keeps ids, and with them the argument order chosen by the
        // ordering rules, independent of the rows before it. Rows can be added or moved without
        // changing the results of others.
        Kit k;
        Term* in = k.read(e.input, e.build == RAW);
        // A fatal check, since a null input cannot be normalised; the rows after a malformed one
        // are not run.
        ASSERT_NE(in, nullptr) << e.input;
        bv_normaliser norm(&k.f, static_cast<bv_normaliser::mode_t>(e.mode), false);
        // operator() walks the whole term, whereas normalise() takes a single step at the root.
        Term* out = e.steps == FULL ? norm(in) : norm.normalise(in);
        // The expectation is read after the normaliser has run, so its new terms cannot take ids
        // before those of the result. It goes through the constructors even for a RAW row, so it
        // may be stored with its arguments in another order than written.
        Term* want = e.expected ? k.read(e.expected) : in;
        // This compares pointers, not structure: it works because building the same term twice in
        // one Formula gives the same node. An equivalent term of another shape fails.
        EXPECT_EQ(out, want) << e.input << " in mode " << e.mode << " gave " << show(out) << ", not "
                             << show(want);
    }
}

// Leaves map to themselves, and the entry term -> term is left.
TEST(BvNormaliser, LeavesMapToThemselves) {
    Kit k;
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_AND_REWRITE, false);
    // The four kinds of leaf: a word constant, a word variable, a Boolean constant and a Boolean
    // variable.
    for (Term* t : {k.read("5:3"), k.read("x"), k.f.make_true(), k.read("p")}) {
        EXPECT_EQ(norm(t), t);
        // The qualified name asks the base cache directly, so the check sees the stored entry and
        // not a result computed on demand.
        EXPECT_EQ(norm.GenericTermCacher::find_in_cache(t), t);
    }
}

// Shared nodes and repeated calls are answered from the cache; only new
// nodes are rebuilt.
TEST(BvNormaliser, CacheAnswersRepeatedCalls) {
    Kit k;
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_AND_REWRITE, false);
    // The sum x + 3 occurs twice but is one shared node. Its normal form is 3 + x, so the terms
    // above it change as well.
    Term* t = k.read("(and (bvult (bvadd x 3:4) y) (= (bvadd x 3:4) (bvmul y y)))");
    Term* r = norm(t);
    // Both counters are read after the first call, so the checks below measure the repeated calls
    // alone.
    const uint64_t rebuilt = norm.num_rebuilds();
    const uint32_t ids = k.f.get_term_bank().get_id_counter();
    EXPECT_EQ(norm(t), r);
    // The result must itself be a normal form that is already known: feeding it back returns it
    // without a rebuild.
    EXPECT_EQ(norm(r), r);
    EXPECT_EQ(norm.num_rebuilds(), rebuilt);
    // An unchanged id counter shows that the repeated calls did not create even a temporary term.
    EXPECT_EQ(k.f.get_term_bank().get_id_counter(), ids);
    // A new term over the same sub-terms rebuilds only its new nodes: p,
    // the comparison and the disjunction, and once more the last two as
    // rebuilt over the normal form 3 + x of the known sum.
    norm(k.read("(or (bvult y (bvadd x 3:4)) p)"));
    // The count is exact, so a change that rebuilds an already cached node fails here even when
    // the resulting term is right.
    EXPECT_EQ(norm.num_rebuilds() - rebuilt, 5u);
    EXPECT_EQ(norm.chain_overflows(), 0u);
}

// Keeps the order of the list, so comparing the result with an expected vector checks the order of
// the rules as well as their presence.
std::vector<std::string> names(const std::vector<norm_fun*>& list) {
    std::vector<std::string> out;
    for (const norm_fun* r : list) out.push_back(r->name());
    return out;
}

// Expands number ranges, both ends included, in the order given: {{38, 39}, {42, 44}} becomes
// rule38, rule39, rule42, rule43, rule44. A single rule is written as a range with equal ends.
std::vector<std::string> rule_range(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<std::string> out;
    for (auto [a, b] : ranges)
        for (int i = a; i <= b; ++i) out.push_back("rule" + std::to_string(i));
    return out;
}

// Checks the table kind by kind and then by totals, so that a rule which is missing, moved,
// registered twice or filed under an unexpected kind makes some check fail.
TEST(BvNormaliser, RuleListsInRegistrationOrder) {
    Formula f;
    bv_normaliser eval_only(&f, bv_normaliser::EVAL_ONLY, false);
    bv_normaliser full(&f, bv_normaliser::EVAL_AND_REWRITE, false);
    // These are lengths of the table indexed by node kind, not numbers of rules. The table is
    // shorter in mode 0, so a kind must be checked against its size before it is used as an index.
    EXPECT_EQ(eval_only.get_rules().size(), 46u);
    EXPECT_EQ(full.get_rules().size(), 53u);

    const std::vector<std::string> add = {"eval_add", "eval_add2"};
    EXPECT_EQ(names(eval_only.get_rules()[Term::TERM_WORD_ADD]), add);
    EXPECT_EQ(names(eval_only.get_rules()[Term::TERM_WORD_SDIV]), std::vector<std::string>{"eval_sdiv"});
    // Arithmetic shift right has a slot but no evaluation rule, which is why (bvashr 8:4 1:4)
    // stays unevaluated in the worked examples.
    EXPECT_TRUE(eval_only.get_rules()[Term::TERM_WORD_ASR].empty());

    // Puts the evaluation rule before the numbered ones, the order expected in the table. The list
    // is taken by value, so the insertion works on a copy.
    auto with_eval = [](const char* e, std::vector<std::string> rest) {
        rest.insert(rest.begin(), e);
        return rest;
    };
    // Expected lists for the kinds other than addition, which has two evaluation rules and is
    // built separately below. Shift right arithmetic and if-then-else have no evaluation rule, and
    // the two extensions have no numbered rule.
    const std::vector<std::pair<Term::nodetype_t, std::vector<std::string>>> lists = {
        {Term::TERM_EQUAL,
         with_eval("eval_eq", rule_range({{23, 28}, {40, 40}, {45, 58}, {103, 107}, {127, 130}, {133, 133},
                                          {146, 147}, {155, 155}}))},
        {Term::TERM_WORD_ULT, with_eval("eval_ult", rule_range({{1, 7}, {110, 110}}))},
        {Term::TERM_WORD_SLT, with_eval("eval_slt", rule_range({{14, 17}}))},
        {Term::TERM_WORD_ULE, with_eval("eval_ule", rule_range({{8, 13}, {108, 109}}))},
        {Term::TERM_WORD_SLE, with_eval("eval_sle", rule_range({{18, 22}}))},
        {Term::TERM_WORD_NEG, with_eval("eval_neg", rule_range({{59, 59}}))},
        {Term::TERM_WORD_SUB, with_eval("eval_sub", rule_range({{38, 39}, {42, 44}}))},
        {Term::TERM_WORD_MUL, with_eval("eval_mul", rule_range({{60, 63}, {87, 87}}))},
        {Term::TERM_WORD_UDIV, with_eval("eval_udiv", rule_range({{64, 66}, {86, 86}}))},
        {Term::TERM_WORD_SDIV, with_eval("eval_sdiv", rule_range({{69, 71}}))},
        {Term::TERM_WORD_UREM, with_eval("eval_urem", rule_range({{67, 68}}))},
        {Term::TERM_WORD_SREM, with_eval("eval_srem", rule_range({{72, 73}}))},
        {Term::TERM_WORD_LSL, with_eval("eval_lsl", rule_range({{74, 77}}))},
        {Term::TERM_WORD_LSR, with_eval("eval_lsr", rule_range({{78, 81}}))},
        {Term::TERM_WORD_ASR, rule_range({{82, 85}})},
        {Term::TERM_WORD_ZEXT, {"eval_zext"}},
        {Term::TERM_WORD_SEXT, {"eval_sext"}},
        {Term::TERM_WORD_NOT, with_eval("eval_not", rule_range({{88, 88}, {131, 132}}))},
        {Term::TERM_WORD_OR, with_eval("eval_or", rule_range({{111, 119}}))},
        {Term::TERM_WORD_AND, with_eval("eval_and", rule_range({{89, 102}}))},
        {Term::TERM_WORD_XOR, with_eval("eval_xor", rule_range({{120, 126}}))},
        {Term::TERM_WORD_SELECT, with_eval("eval_select", rule_range({{134, 143}}))},
        {Term::TERM_WORD_CONCAT, with_eval("eval_concat", rule_range({{144, 145}}))},
        {Term::TERM_ITE, rule_range({{148, 154}})},
    };
    // Sums the expected lengths, to be held against the number of rules really in the table.
    size_t total = 0;
    for (const auto& [kind, want] : lists) {
        EXPECT_EQ(names(full.get_rules()[kind]), want) << "kind " << kind;
        total += want.size();
    }
    // Addition gets eval_add, eval_add2, rule29 to rule37 and rule41, twelve rules in all.
    std::vector<std::string> add_list = add;
    for (auto& n : rule_range({{29, 37}, {41, 41}})) add_list.push_back(n);
    EXPECT_EQ(names(full.get_rules()[Term::TERM_WORD_ADD]), add_list);
    total += add_list.size();
    size_t registered = 0;
    for (const auto& list : full.get_rules()) registered += list.size();
    // The lists above look at known kinds; this sum runs over the whole table, so a rule
    // registered under a kind that is not listed shows up as a surplus.
    EXPECT_EQ(registered, total);
    // The 24 evaluation rules are 22 from the lists and two for addition. The 155 numbered rules
    // are 145 from the lists and ten for addition, so rule1 to rule155 occur once each. A new rule
    // changes these totals as well as its own list.
    EXPECT_EQ(registered, 24u + 155u);

    // The norm_* rules go after the others of their kind.
    full.add_builtin_rules();
    const std::vector<std::string> mul = {"eval_mul", "rule60", "rule61", "rule62", "rule63", "rule87",
                                          "norm_mul0", "norm_mul1", "norm_mul2"};
    EXPECT_EQ(names(full.get_rules()[Term::TERM_WORD_MUL]), mul);
    registered = 0;
    for (const auto& list : full.get_rules()) registered += list.size();
    // add_builtin_rules() adds 21 rules to the 179 already there, three of them for
    // multiplication, which makes 200.
    EXPECT_EQ(registered, 24u + 155u + 21u);
}

// A kind without rules, or beyond the table, is left as rebuilt.
TEST(BvNormaliser, KindsWithoutRulesAreOnlyRebuilt) {
    Kit k;
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_ONLY, false);
    // The inner sum can be evaluated, 1 + 2 = 3, but the shift has an empty rule list in mode 0.
    // The shift is therefore just rebuilt over the new argument.
    Term* t = k.read("(bvashr (bvadd 1:4 2:4) x)");
    EXPECT_EQ(norm(t), k.read("(bvashr 3:4 x)"));
    Term* ite = k.read("(ite p x y)");
    EXPECT_EQ(norm.normalise(ite), ite);  // TERM_ITE lies beyond the mode 0 table
}

// A rule that swaps the operands of every bitwise and: with it the catalogue
// has a cycle, x & y -> y & x -> x & y.
class SwapAnd final : public norm_fun {
public:
    using norm_fun::norm_fun;
    Term::nodetype_t kind() const override { return Term::TERM_WORD_AND; }
    const char* name() const override { return "swap_and"; }
    Term* operator()(Term* t) override {
        // The children are read only after the kind is known to be a bitwise and; other terms are
        // returned as they came.
        if (t->get_kind() != Term::TERM_WORD_AND) return t;
        return formula->make_word_and(t->get_child(1), t->get_child(0));
    }
};

// A cycle of rules ends the walk at the chain bound with an equivalent term
// instead of hanging, and is counted.
TEST(BvNormaliser, RuleCycleIsCutAtTheChainBound) {
    Kit k;
    // Mode 0 leaves out the rewrite rules for bitwise and, among them those that settle the
    // argument order, so the swap alone drives the chain.
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_ONLY, false);
    norm.register_rule(new SwapAnd(&k.f));
    Term* t = k.read("(bvult (bvand x y) z)");
    Term* r = norm(t);
    // Which of the two orders is left when the chain is cut depends on how many swaps were made,
    // so both are accepted. Either is equivalent to the input.
    EXPECT_TRUE(r == t || r == k.read("(bvult (bvand y x) z)")) << show(r);
    EXPECT_GT(norm.chain_overflows(), 0u);
    // The recorded length is one more than the bound because the step that crosses it is counted
    // too.
    EXPECT_EQ(norm.longest_chain(), bv_normaliser::CHAIN_BOUND + 1);
}

// Meant to run in a child process: it changes the verbosity of the global logger and does not
// restore it.
void run_verbose(bool verbose) {
    Kit k;
    the_logger().verbosity = 1;
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_AND_REWRITE, verbose);
    norm(k.read("(bvadd x 0:4)"));
}

// Both runs use verbosity 1 and differ only in the constructor flag, so the empty output of the
// second shows that the flag alone silences the line. The child process lets the output be
// captured exactly.
TEST(BvNormaliser, VerboseLogLine) {
    auto on = test::run_in_child([] { run_verbose(true); });
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.out, "Normalizing BV...done\n");
    auto off = test::run_in_child([] { run_verbose(false); });
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.out, "");
}

// The same calls on two fresh Formulas give the same terms with the same ids.
TEST(BvNormaliser, DeterministicIds) {
    // One Formula and one normaliser serve the whole table here, unlike in WorkedExamples, so each
    // id depends on all the work done before it. The mode and steps fields are ignored: every
    // input gets the full walk with rewriting.
    auto run = [](std::vector<std::pair<uint32_t, std::string>>& out) {
        Kit k;
        bv_normaliser norm(&k.f, bv_normaliser::EVAL_AND_REWRITE, false);
        for (const Example& e : EXAMPLES) {
            Term* t = norm(k.read(e.input, e.build == RAW));
            out.emplace_back(t->get_id(), show(t));
        }
        // The final counter also catches a difference in temporary terms that appear in none of
        // the results.
        out.emplace_back(k.f.get_term_bank().get_id_counter(), "");
    };
    std::vector<std::pair<uint32_t, std::string>> a, b;
    run(a);
    run(b);
    // Ids and text are compared because the two runs have separate Formulas, whose pointers can
    // never match.
    EXPECT_EQ(a, b);
}

// A 10^6-deep chain of sums (10^5 under the sanitizers) and a DAG of depth
// 60 with 2^60 paths: no recursion, and a number of rebuilds linear in the
// nodes.
TEST(BvNormaliser, DeepAndSharedInputs) {
    Kit k;
    const int depth = test::scaled(1000000);
    // x8 + 0 at the bottom becomes x8, so every sum above it is rebuilt.
    Term* chain = k.f.make_word_add(k.vars["x8"], k.f.make_word_constant(0u, 8u));
    // Every turn puts the previous sum one level deeper as the second argument, so a recursive
    // walk would need a stack frame per level.
    for (int i = 0; i < depth; ++i) chain = k.f.make_word_add(k.vars["y8"], chain);
    const size_t nodes = test::bv::dag_size({chain});
    bv_normaliser norm(&k.f, bv_normaliser::EVAL_AND_REWRITE, false);
    Term* r = norm(chain);
    EXPECT_NE(r, nullptr);
    // Before the walk there are depth + 4 nodes: x8, y8, the 0, the sum x8 + 0 and depth further
    // sums. Afterwards depth + 2 remain.
    EXPECT_EQ(test::bv::dag_size({r}), nodes - 2);  // the 0 and the sum over it are gone
    // The factor 8 leaves room for nodes that are rebuilt again after a rule has fired, while
    // still failing if the work grows faster than the number of nodes.
    EXPECT_LE(norm.num_rebuilds(), 8 * nodes);
    EXPECT_EQ(norm.chain_overflows(), 0u);

    Term* a = k.vars["x"];
    Term* b = k.vars["y"];
    // Each level uses both a and b in both new terms, so the number of paths at least doubles
    // while at most three nodes are added: the sum, the product and the xor. With x, y and the
    // comparison that is at most 183 nodes after 60 levels.
    for (int i = 0; i < 60; ++i) {
        Term* s = k.f.make_word_add(a, b);
        Term* m = k.f.make_word_xor(b, k.f.make_word_mul(a, b));
        a = s;
        b = m;
    }
    // The comparison puts both halves of the last level under a single root.
    Term* atom = k.f.make_word_ult(a, b);
    // The normaliser is reused from the chain and its counter keeps growing, so the bound below
    // applies to the difference.
    const uint64_t before = norm.num_rebuilds();
    Term* n = norm(atom);
    EXPECT_NE(n, nullptr);
    EXPECT_LE(norm.num_rebuilds() - before, 8 * test::bv::dag_size({atom}));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
