/*
 * Checks the polarity map that the polarity pass computes from a formula's root. Most tests go
 * through check(), which installs a root, runs the pass on a fresh map and returns it, and read
 * entries with of(). The others call the pass directly, mainly because the map has to exist before
 * or between runs: to repeat the pass on it or to start from entries made beforehand. The root
 * itself is expected to be POS, and the values below it follow from the negations crossed on the
 * way down.
 */
#include "preprocess/polarity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cnf_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::node;
using test::var;

std::string text(Polarity p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

TEST(PolarityChecker, FormulaWithoutRootLeavesTheMapAlone) {
    Formula f;
    PolarityMap map;
    PolarityChecker(&f).check_polarity(&map);
    EXPECT_TRUE(map.empty());
}

TEST(Polarity, PrintsAndNegates) {
    EXPECT_EQ(text(NEG), "NEG");
    EXPECT_EQ(text(POS), "POS");
    EXPECT_EQ(text(BOTH), "BOTH");
    EXPECT_EQ(text(UNKNOWN), "UNKNOWN");
    EXPECT_EQ(text(static_cast<Polarity>(7)), "UNKNOWN");
    EXPECT_EQ(negated(NEG), POS);
    EXPECT_EQ(negated(POS), NEG);
    EXPECT_EQ(negated(BOTH), BOTH);
    EXPECT_EQ(negated(UNKNOWN), UNKNOWN);
    EXPECT_EQ(negated(static_cast<Polarity>(9)), UNKNOWN);
}

// Runs the checker on `root` and answers the map.
PolarityMap check(Formula& f, Term* root) {
    f.set_root_term(root);
    PolarityMap map;
    PolarityChecker(&f).check_polarity(&map);
    return map;
}

// An absent entry reads as UNKNOWN here, so a test that must know whether a term was visited has
// to use find() or size() itself.
Polarity of(PolarityMap& m, Term* t) {
    const Polarity* p = m.find(t);
    return p ? *p : UNKNOWN;
}

TEST(PolarityChecker, ConnectivesGiveTheirOperandsPolarities) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* c = var(f, "c");

    PolarityMap m = check(f, a);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(of(m, a), POS);

    Term* na = f.make_not(a);
    m = check(f, na);
    EXPECT_EQ(of(m, na), POS);
    EXPECT_EQ(of(m, a), NEG);

    m = check(f, f.make_implies(a, b));
    EXPECT_EQ(of(m, a), NEG);
    EXPECT_EQ(of(m, b), POS);

    // Both operands count with and without negation: a iff b is (a and b) or (not a and not b).
    for (Term* root : {f.make_iff(a, b), f.make_xor(a, b)}) {
        m = check(f, root);
        EXPECT_EQ(of(m, root), POS);
        EXPECT_EQ(of(m, a), BOTH);
        EXPECT_EQ(of(m, b), BOTH);
    }

    // The term reads as (c and a) or (not c and b), so the condition is used both ways while the
    // branches keep the parent's POS.
    Term* ite = node(f, Term::TERM_ITE, {c, a, b});
    m = check(f, ite);
    EXPECT_EQ(of(m, c), BOTH);
    EXPECT_EQ(of(m, a), POS);
    EXPECT_EQ(of(m, b), POS);

    Term* bc = f.make_or(b, c);
    // One negation covers the whole conjunction, and the or hands NEG on unchanged, so b and c end
    // as NEG too.
    m = check(f, f.make_nand(a, bc));
    EXPECT_EQ(of(m, a), NEG);
    EXPECT_EQ(of(m, bc), NEG);
    EXPECT_EQ(of(m, b), NEG);
    EXPECT_EQ(of(m, c), NEG);

    // a is met as a conjunct (POS) and again under na (NEG), and the two merge to BOTH.
    m = check(f, f.make_and(a, na));
    EXPECT_EQ(of(m, a), BOTH);
    EXPECT_EQ(of(m, na), POS);
}

// A node first met positively and later negatively becomes BOTH, and the
// raise reaches everything below it whatever the order of the pops.
TEST(PolarityChecker, BothIsPropagatedBelowALaterNegativeOccurrence) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* c = var(f, "c");
    Term* inner = f.make_implies(a, f.make_and(b, c));  // a NEG, b and c POS
    for (bool inner_first : {false, true}) {
        Term* neg_use = f.make_not(inner);
        Term* root = inner_first ? node(f, Term::TERM_AND, {neg_use, inner})
                                 : node(f, Term::TERM_AND, {inner, neg_use});
        PolarityMap m = check(f, root);
        EXPECT_EQ(of(m, inner), BOTH);
        EXPECT_EQ(of(m, a), BOTH);
        EXPECT_EQ(of(m, b), BOTH);
        EXPECT_EQ(of(m, c), BOTH);
        // neg_use occurs once, as a positive conjunct; the raise to BOTH starts at its child
        // inner.
        EXPECT_EQ(of(m, neg_use), POS);
    }
}

TEST(PolarityChecker, AtomsAreNotDescendedAndASecondRunChangesNothing) {
    Formula f;
    Term* x = var(f, "x", test::int_type());
    DataType q_type(SimpleDataType::TYPE_INTEGER, 0);
    q_type.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
    Term* bool_app = test::app(f, "q", q_type, {x});
    Term* a = var(f, "a");
    Term* root = f.make_iff(f.make_not(bool_app), f.make_or(a, bool_app));
    f.set_root_term(root);

    PolarityMap m;
    PolarityChecker checker(&f);
    checker.check_polarity(&m);
    EXPECT_EQ(of(m, bool_app), BOTH);
    EXPECT_EQ(m.find(x), nullptr);  // below an atom

    // Ordered by term id, so the comparison does not depend on the order in which for_each visits
    // the entries.
    std::map<uint32_t, Polarity> first;
    m.for_each([&](const Term* t, Polarity pol) { first[t->get_id()] = pol; });
    checker.check_polarity(&m);
    std::map<uint32_t, Polarity> second;
    m.for_each([&](const Term* t, Polarity pol) { second[t->get_id()] = pol; });
    EXPECT_EQ(first, second);
}

// Entries already in the map only rise: a POS entry met negatively is BOTH.
TEST(PolarityChecker, MergesIntoAnExistingMap) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    PolarityMap m;
    m[a] = POS;
    m[b] = BOTH;
    // The nand reaches both operands with NEG: POS merged with NEG gives BOTH, and BOTH stays as
    // it is.
    f.set_root_term(f.make_nand(a, b));
    PolarityChecker(&f).check_polarity(&m);
    EXPECT_EQ(of(m, a), BOTH);
    EXPECT_EQ(of(m, b), BOTH);
}

TEST(PolarityChecker, NonBooleanIteGetsAnEntryButNothingBelow) {
    Formula f;
    Term* c = var(f, "c");
    Term* ite = f.make_ite(c, f.make_number("1"), f.make_number("2"));
    PolarityMap m = check(f, ite);
    EXPECT_EQ(of(m, ite), POS);
    // Even the condition c is left out, since the branches are numbers and the pass stops at such
    // a term.
    EXPECT_EQ(m.size(), 1u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
