// The bit-vector solver "bv" under a scripted engine: the front, atom
// intake into cost tiers, tier additions, the trail, the check loop,
// conflict sets, model values and statistics.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "bv_kit.h"
#include "core/data_type.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using bv::zsolver::BVSolver;
using test::bvz::BvKit;
using test::bvz::count_of;
using test::bvz::logged;

TEST(BvFront, BeforeAndAfterTheFirstAtoms) {
    BvKit k;
    Term* x = k.word("x", 4);
    EXPECT_EQ(k.ts->get_name(), "bv");
    EXPECT_TRUE(k.ts->set_fully_incremental());
    EXPECT_FALSE(k.ts->supports_deduction());
    EXPECT_TRUE(k.ts->check(false));
    EXPECT_TRUE(k.ts->check(true));
    EXPECT_EQ(k.ts->get_model_value(x), nullptr);
    // The return value is the number of literals handed over. It is 3 even here, where no inner
    // solver exists yet to hold them.
    EXPECT_EQ(k.ts->push_constraints({Lit(0, false), Lit(1, true), Lit(2, false)}), 3);
    k.ts->push_backtrack_point();
    k.ts->goto_backtrack_point(0);
    EXPECT_TRUE(k.ts->inner().empty());
    // The first tell makes the one inner solver, even with no atoms.
    k.tell({});
    ASSERT_EQ(k.ts->inner().size(), 1u);
    BVSolver* first = &k.inner();
    Term* a = k.f.make_equal(x, k.num(3, 4));
    k.tell({a});
    ASSERT_EQ(k.ts->inner().size(), 1u);
    EXPECT_EQ(&k.inner(), first);
    EXPECT_EQ(k.inner().tiers[0], std::vector<Term*>{a});
    // A failed check names that solver's conflict set.
    k.assign({k.lit(a), k.lit(k.f.make_equal(x, k.num(4, 4)))});
    // The literal of x = 4 was assigned before its atom is told, so the check has to pick up an
    // atom that arrives after its literal. x cannot be both 3 and 4, hence two literals in the
    // conflict.
    k.tell({k.f.make_equal(x, k.num(4, 4))});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.conflict().size(), 2u);
}

TEST(BvTiers, CostBoundaries) {
    // Each pair is a cost and its tier, on both sides of the limits 100, 1000 and 10000. The last
    // cost, 4000000000, is above the largest signed 32-bit value (2147483647). Read as signed it
    // would turn negative and fall into tier 0 instead of 3.
    const std::pair<unsigned, unsigned> cases[] = {{0, 0},    {99, 0},   {100, 1},  {999, 1},
                                                   {1000, 2}, {9999, 2}, {10000, 3}, {4000000000u, 3}};
    for (auto c : cases) EXPECT_EQ(BVSolver::tier_of(c.first), c.second) << c.first;
}

TEST(BvTiers, AtomsAreFiledByCostOnceAndOnlyBitVectorAtoms) {
    BvKit k;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    Term* cheap = k.f.make_equal(x, y);
    Term* sum = k.f.make_equal(x, k.f.make_word_add(x, y));
    Term* product = k.f.make_equal(x, k.f.make_word_mul(x, y));
    Term* quotient = k.f.make_equal(x, k.f.make_word_udiv(x, y));
    // Atoms of other theories: integers, arrays.
    DataType int_type(SimpleDataType::TYPE_INTEGER, 0);
    k.f.declare_variable("i", int_type);
    k.f.declare_variable("j", int_type);
    Term* ints = k.f.make_equal(k.f.make_variable("i"), k.f.make_variable("j"));
    DataType array_type(SimpleDataType::TYPE_ARRAY, 0);
    array_type.add_type(SimpleDataType::TYPE_WORD, 8);
    array_type.add_type(SimpleDataType::TYPE_WORD, 8);
    k.f.declare_variable("a", array_type);
    k.f.declare_variable("b", array_type);
    Term* arrays = k.f.make_equal(k.f.make_variable("a"), k.f.make_variable("b"));
    // The index and the element are 8-bit words, but the two sides of the equality are arrays, so
    // this must not be filed either. Word subterms alone do not make an atom a bit-vector atom.
    Term* written = k.f.make_equal(k.f.make_array_write(k.f.make_variable("a"), x, y), k.f.make_variable("b"));
    // The dearest atom comes first and two atoms are repeated, so the checks below hold only if
    // filing goes by cost and drops duplicates. Nine terms go in and four are filed, one per tier.
    k.tell({quotient, product, sum, cheap, ints, arrays, written, cheap, sum});
    const auto& tiers = k.inner().tiers;
    ASSERT_EQ(tiers.size(), 4u);
    EXPECT_EQ(tiers[0], std::vector<Term*>{cheap});
    EXPECT_EQ(tiers[1], std::vector<Term*>{sum});
    EXPECT_EQ(tiers[2], std::vector<Term*>{product});
    EXPECT_EQ(tiers[3], std::vector<Term*>{quotient});
    EXPECT_EQ(k.inner().active_tiers, 0u);
    // The default bv_tier 0 bit-blasts nothing.
    EXPECT_EQ(k.inner().sink.solver.nVars(), 0);
    // An atom told after it was bit-blasted is not filed again.
    k.inner().add_tier(false);
    k.tell({cheap});
    EXPECT_TRUE(k.inner().tiers[0].empty());
    EXPECT_EQ(k.inner().active_tiers, 1u);
}

TEST(BvTiers, BitBlastingTiersWhenToldLogsOneLinePerTier) {
    BvKit k;
    // A bv_tier of 2 makes the tell bit-blast two tiers, 0 and 1. Tier 1 is empty here but still
    // gets its log line and still counts in active_tiers. The remainder atom lies in a later tier,
    // so it stays unmapped.
    k.options.bv_tier = 2;
    k.options.bv_verbose = 1;
    Term* x = k.word("x", 8);
    Term* cheap = k.f.make_equal(x, k.num(1, 8));
    Term* dear = k.f.make_equal(x, k.f.make_word_urem(x, k.word("y", 8)));
    const std::string out = logged(1, [&] { k.tell({cheap, dear}); });
    EXPECT_NE(out.find("Adding tier 0...done (added 1 atoms, skipped 0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Adding tier 1...done (added 0 atoms, skipped 0)\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "Adding tier"), 2);
    EXPECT_EQ(k.inner().active_tiers, 2u);
    EXPECT_TRUE(k.inner().atoms.is_mapped(cheap));
    EXPECT_FALSE(k.inner().atoms.is_mapped(dear));
    // An empty tell adds no tier whatever bv_tier says.
    k.tell({});
    EXPECT_EQ(k.inner().active_tiers, 2u);
}

TEST(BvTiers, LazyTiersBitBlastOnlyAssertedAtoms) {
    BvKit k;
    k.options.bv_lazy_tier = true;
    k.options.bv_tier = 4;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    Term* a = k.f.make_equal(x, k.f.make_word_add(x, y));
    Term* b = k.f.make_equal(y, k.f.make_word_add(y, k.num(3, 8)));
    Term* c = k.f.make_equal(x, k.num(5, 8));
    k.tell({a, b, c});
    // With lazy tiers, "active" does not mean encoded: all tiers count as active after the tell
    // although no atom is mapped, because none has been asserted.
    EXPECT_TRUE(k.inner().all_tiers_active());
    EXPECT_EQ(k.inner().atoms.size(), 0u);
    k.assign({k.lit(a), k.lit(c, false)});
    // Asserting literals whose atoms are not yet bit-blasted makes the tiers incomplete again.
    // Without that the check would treat them as done and answer without a and c. The literal of c
    // is negative, which counts as asserted just the same.
    EXPECT_FALSE(k.inner().all_tiers_active());
    EXPECT_TRUE(k.check());
    EXPECT_TRUE(k.inner().atoms.is_mapped(a));
    EXPECT_TRUE(k.inner().atoms.is_mapped(c));
    EXPECT_FALSE(k.inner().atoms.is_mapped(b));
    EXPECT_EQ(k.inner().tiers[1], std::vector<Term*>{b});
    // x = x + y with y = 0 only; x != 5.
    EXPECT_EQ(k.value(y), 0);
    EXPECT_NE(k.value(x), 5);
}

TEST(BvTrail, BacktrackPoints) {
    BvKit k;
    Term* x = k.word("x", 4);
    Term* a = k.f.make_equal(x, k.num(1, 4));
    Term* b = k.f.make_equal(x, k.num(2, 4));
    k.tell({a, b});
    BVSolver& s = k.inner();
    EXPECT_EQ(k.ts->push_constraints({}), 0);
    EXPECT_TRUE(s.trail.empty());
    k.decide();
    k.assign({k.lit(a, false), k.lit(b, false)});
    EXPECT_TRUE(k.ts->check(true));
    // A negative target leaves the trail alone, so both literals are still there.
    k.ts->goto_backtrack_point(-1);
    EXPECT_EQ(s.trail.size(), 2u);
    k.backtrack(0);
    EXPECT_TRUE(s.trail.empty());
    // approx_index is a position in the trail, so it has to come down with it. Left at its old
    // value it would point past the end and later literals would be passed over.
    EXPECT_EQ(s.approx_index, 0u);
    EXPECT_TRUE(s.backtrack_points.empty());
}

// The number of embedded solves of a body, read from the sink's log lines.
template <class F>
int solves_of(BvKit& k, F&& body) {
    // The count depends on this setting, since at 0 the solve lines are not written. The option is
    // not put back, so the kit stays at verbosity 1 after the call.
    k.options.bv_verbose = 1;
    return count_of(logged(1, body), "timeout = ");
}

TEST(BvCheck, FirstCheckAddsTiersOneByOne) {
    BvKit k;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    Term* cheap = k.f.make_equal(x, y);
    Term* product = k.f.make_equal(x, k.f.make_word_mul(x, y));
    k.options.bv_verbose = 1;
    k.tell({cheap, product});
    k.assign({k.lit(cheap), k.lit(product)});
    bool sat = false;
    // One solve more than there are tiers: 4 + 1 = 5. Only two of the tiers hold an atom, so empty
    // tiers do not shorten the sequence.
    EXPECT_EQ(solves_of(k, [&] { sat = k.check(); }), 5);
    EXPECT_TRUE(sat);
    // One time is recorded for the whole check, not one for each of its five solves.
    EXPECT_EQ(k.inner().check_times.size(), 1u);
    // All tiers active: one solve per check.
    EXPECT_EQ(solves_of(k, [&] { sat = k.check(); }), 1);
    // With bv_verbose 0 and the Logger at 1, each tier addition writes "+".
    BvKit quiet;
    Term* u = quiet.word("u", 8);
    Term* e = quiet.f.make_equal(u, quiet.num(7, 8));
    quiet.tell({e});
    quiet.assign({quiet.lit(e)});
    const std::string out = logged(1, [&] { EXPECT_TRUE(quiet.check()); });
    // One "+" for each of the four tiers, though only tier 0 holds an atom. Comparing the whole
    // text also shows that nothing else is written at verbosity 0.
    EXPECT_EQ(out, "++++");
}

TEST(BvCheck, StopsAtTheFirstRefutationWithoutTheDearTiers) {
    BvKit k;
    Term* x = k.word("x", 32);
    Term* one = k.f.make_equal(x, k.num(1, 32));
    Term* two = k.f.make_equal(x, k.num(2, 32));
    std::vector<Term*> atoms{one, two}, products;
    std::vector<Lit> lits{k.lit(one), k.lit(two)};
    // These 32-bit products are costly to bit-blast and play no part in the contradiction between
    // one and two, which tier 0 alone can refute. The lookups below fail if the check went on to
    // encode them.
    for (int i = 0; i < 40; ++i) {
        Term* p = k.f.make_word_mul(k.word("a" + std::to_string(i), 32), k.word("b" + std::to_string(i), 32));
        products.push_back(p);
        atoms.push_back(k.f.make_equal(k.word("c" + std::to_string(i), 32), p));
        lits.push_back(k.lit(atoms.back()));
    }
    // 200 unrelated cheap atoms, asserted too.
    for (int i = 0; i < 200; ++i) {
        atoms.push_back(k.f.make_equal(k.word("u" + std::to_string(i), 8), k.num((uint64_t)i % 256, 8)));
        lits.push_back(k.lit(atoms.back()));
    }
    // Moves the two clashing literals from the front to positions 148 and 149 of 242, among
    // unrelated ones. The conflict then cannot come out right merely because they were first on
    // the trail.
    std::rotate(lits.begin(), lits.begin() + 2, lits.begin() + 150);
    k.tell(atoms);
    k.assign(lits);
    EXPECT_FALSE(k.check());
    std::vector<Lit> conflict = k.conflict();
    std::sort(conflict.begin(), conflict.end());
    // The expected pair is written in sorted order, so it counts on the literal of one comparing
    // below that of two.
    EXPECT_EQ(conflict, (std::vector<Lit>{k.lit(one), k.lit(two)}));
    for (Term* p : products) EXPECT_EQ(k.inner().clausifier.lookup(p), nullptr) << p;
    // get_conflict_set appends, and may be asked again.
    std::vector<Lit> out{Lit(99, false)};
    k.ts->get_conflict_set(&out);
    EXPECT_EQ(out.size(), 3u);
}

TEST(BvCheck, FalseConstantLiteralIsTheConflictWithoutASolve) {
    BvKit k;
    Term* never = k.raw("=", {k.num(1, 4), k.num(2, 4)});
    Term* x = k.word("x", 4);
    Term* other = k.f.make_equal(x, k.num(2, 4));
    // All four tiers are encoded at the tell, so the equality of two different constants already
    // has its constant false literal before anything is asserted.
    k.options.bv_tier = 4;
    k.tell({other, never});
    ASSERT_EQ(k.inner().atoms.literal(never), lb_False);
    k.assign({k.lit(other), k.lit(never)});
    EXPECT_FALSE(k.ts->check(true));
    // The literal asserted first, x = 2, must not appear: never is false by itself, so it is the
    // whole conflict.
    EXPECT_EQ(k.conflict(), std::vector<Lit>{k.lit(never)});
    // Starts as true so that the EXPECT_FALSE below proves the check ran and gave the answer.
    bool sat = true;
    EXPECT_EQ(solves_of(k, [&] { sat = k.check(); }), 0);
    EXPECT_FALSE(sat);
    EXPECT_EQ(k.conflict(), std::vector<Lit>{k.lit(never)});
}

TEST(BvCheck, ApproximateChecksPropagateOnlyTheNewLiterals) {
    BvKit k;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    Term* lt = k.f.make_word_ult(x, y);
    Term* three = k.f.make_equal(x, k.num(3, 8));
    Term* five = k.f.make_equal(x, k.num(5, 8));
    // Encoding everything at the tell gives the approximate checks clauses to propagate on. They
    // run no solve, as the count of 0 below confirms.
    k.options.bv_tier = 4;
    k.tell({lt, three, five});
    k.decide();
    std::vector<bool> results;
    int solves = solves_of(k, [&] {
        k.assign({k.lit(lt)});
        results.push_back(k.ts->check(true));
        k.assign({k.lit(three)});
        results.push_back(k.ts->check(true));
        k.assign({k.lit(five)});
        results.push_back(k.ts->check(true));
    });
    // Each check starts on the last literal the one before examined.
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    // The index of the last literal examined, not the number examined: three literals sit at
    // positions 0, 1 and 2.
    EXPECT_EQ(k.inner().approx_index, 2u);
    EXPECT_EQ(solves, 0);
    std::vector<Lit> conflict = k.conflict();
    std::sort(conflict.begin(), conflict.end());
    EXPECT_EQ(conflict, (std::vector<Lit>{std::min(k.lit(three), k.lit(five)), std::max(k.lit(three), k.lit(five))}));
    EXPECT_EQ(k.inner().approx_calls, 3u);
    EXPECT_EQ(k.inner().approx_conflicts, 1u);
    k.backtrack(0);
    EXPECT_EQ(k.inner().approx_index, 0u);
}

TEST(BvCheck, PositiveAndNegativeCounts) {
    BvKit k;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    Term* p = k.word("p", 1);
    Term* q = k.word("q", 1);
    Term* wide = k.f.make_equal(x, y);
    Term* narrow = k.f.make_equal(p, q);
    Term* cmp = k.f.make_word_ult(x, y);
    k.options.bv_verbose = 1;
    k.options.bv_tier = 4;
    k.tell({wide, narrow, cmp});
    // All three literals are negative, yet only one is counted as negative below. The counts
    // therefore do not follow the sign of the literal alone.
    k.assign({k.lit(wide, false), k.lit(narrow, false), k.lit(cmp, false)});
    const std::string out = logged(1, [&] { EXPECT_TRUE(k.check()); });
    EXPECT_NE(out.find("# Positive : 2\n# Negative : 1\n"), std::string::npos) << out;
}

TEST(BvCheck, ConflictLineOnlyAtVerbosityTwo) {
    for (int verbose : {1, 2}) {
        BvKit k;
        k.options.bv_verbose = verbose;
        Term* x = k.word("x", 4);
        Term* a = k.f.make_word_ult(x, k.num(3, 4));
        Term* b = k.f.make_word_ult(k.num(5, 4), x);
        k.tell({a, b});
        k.assign({k.lit(a), k.lit(b)});
        // The log level is 1 in both rounds, so bv_verbose alone decides whether the line appears.
        // The atoms clash because x < 3 and 5 < x cannot both hold.
        const std::string out = logged(1, [&] { EXPECT_FALSE(k.check()); });
        EXPECT_EQ(count_of(out, "bvsolver conflict: [ "), verbose == 2 ? 1 : 0) << out;
    }
}

TEST(BvModel, ValuesAsWordConstants) {
    BvKit k;
    Term* x = k.word("x", 4);
    Term* a = k.f.make_equal(x, k.num(11, 4));
    k.tell({a});
    k.assign({k.lit(a)});
    EXPECT_TRUE(k.check());
    // 11 is 1011 in binary. The comparison is between pointers, so it relies on the formula giving
    // back the same term for an equal constant.
    EXPECT_EQ(k.ts->get_model_value(x), k.f.make_word_constant("0b4_1011"));
    // Never bit-blasted: no value.
    EXPECT_EQ(k.ts->get_model_value(k.word("z", 4)), nullptr);
    // Bits whose variables came after the last solve read 1.
    Term* high = k.f.make_word_concat(k.word("y", 7), k.num(1, 1));
    // Encoding the concatenation now creates variables for the seven bits of y, which the last
    // solve had no values for. They read as ones and the low bit is the constant 1, giving eight
    // ones.
    k.inner().clausifier(high, &k.inner().sink);
    EXPECT_EQ(k.ts->get_model_value(high), k.f.make_word_constant("0b8_11111111"));
}

// The percentile lines' values, in order.
std::vector<double> percentiles(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Percentile lines are told apart by their three leading spaces, so "Last:" and the
        // approximate counts are skipped. For "   70 : 0.25" the value starts three characters
        // after the start of " : ", at "0.25".
        if (line.rfind("   ", 0) != 0) continue;
        out.push_back(std::stod(line.substr(line.find(" : ") + 3)));
    }
    return out;
}

TEST(BvStatistics, Lines) {
    BvKit k;
    k.tell({});
    BVSolver& s = k.inner();
    std::ostringstream none;
    k.ts->print_extra_stats(none);
    // With no recorded time the percentile and "Last" lines are left out altogether, as there is
    // no element to index.
    EXPECT_EQ(none.str(), "Approximate conflicts: 0\nApproximate calls: 0\n");
    s.check_times = {0.25};
    // Set by hand because no check runs here. The "Last" line needs it besides the list of times.
    s.last_check_time = 0.25;
    std::ostringstream one;
    s.print_extra_stats(one);
    EXPECT_EQ(percentiles(one.str()), std::vector<double>(11, 0.25));
    EXPECT_NE(one.str().find("   70 : 0.25\n"), std::string::npos);
    EXPECT_NE(one.str().find("   100 : 0.25\nLast: 0.25\nApproximate conflicts: 0\n"), std::string::npos);
    // The indexes for 10 and 100 checks (times are their indexes, shuffled).
    const std::pair<size_t, std::vector<double>> cases[] = {
        {10, {0, 0, 1, 1, 3, 4, 4, 5, 7, 8, 9}},
        {100, {0, 9, 19, 28, 39, 49, 58, 68, 79, 89, 99}},
    };
    for (const auto& c : cases) {
        s.check_times.clear();
        // 7 has no common factor with 10 or 100, so i * 7 modulo the size hits each index once.
        // For 10 the times are 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. In sorted order each time equals its
        // index, so a printed value names the index that was read.
        for (size_t i = 0; i < c.first; ++i) s.check_times.push_back((double)((i * 7) % c.first));
        std::ostringstream out;
        s.print_extra_stats(out);
        // The expected indexes are exact and not evenly spaced. With 10 times, the third and
        // fourth lines both read index 1 and the fifth reads 3, so a change in how the index is
        // rounded shows up here.
        EXPECT_EQ(percentiles(out.str()), c.second) << c.first;
    }
}

TEST(BvUncalled, MembersNothingCalls) {
    BvKit k;
    Term* x = k.word("x", 4);
    Term* a = k.f.make_word_ult(x, k.num(3, 4));
    Term* b = k.f.make_word_ult(k.num(5, 4), x);
    Term* c = k.f.make_equal(x, k.num(1, 4));
    k.tell({a, b, c});
    // x = 1 and 5 < x also clash, so {c, b} is a second minimal conflict beside {a, b}. Which one
    // a minimiser ends with can depend on the order of its input, so keep c in front.
    k.assign({k.lit(c), k.lit(a), k.lit(b)});
    ASSERT_FALSE(k.check());
    BVSolver& s = k.inner();
    // minimize: c is not needed.
    vec<Lit> lits;
    for (Lit l : {k.lit(c), k.lit(a), k.lit(b)}) {
        // minimize takes literals of the embedded SAT solver, while its result in s.conflict is in
        // the engine's literals. Each one is translated through the atom table, which requires the
        // atom to be bit-blasted already. The failed check above has seen to that.
        const l_bool sl = s.atoms.smtlit_to_satlit(l);
        lits.push(Lit(sl.var(), sl.is_negative()));
    }
    s.minimize(lits);
    std::vector<Lit> kept = s.conflict;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<Lit>{k.lit(a), k.lit(b)}));
    // The core "minimisers" sort and drop repeats.
    std::vector<Lit> v{k.lit(b), k.lit(a), k.lit(b)};
    // This message goes to stdout and not through the Logger, so logged() is not used to catch it.
    testing::internal::CaptureStdout();
    s.minimize_unsat_core_qorv(v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, (std::vector<Lit>{std::min(k.lit(a), k.lit(b)), std::max(k.lit(a), k.lit(b))}));
    EXPECT_NE(out.find("Minimized trail: 2 literals left\n"), std::string::npos);
    // dump writes test.smt in the working directory and keeps the root.
    char dir[] = "/tmp/bvdumpXXXXXX";
    // mkdtemp overwrites the six X characters in place, so dir must be a writable array and not a
    // pointer to a string literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    char* cwd = getcwd(nullptr, 0);
    // The working directory belongs to the whole process. It has to be restored below, or later
    // tests would run in a directory that has been removed.
    ASSERT_EQ(chdir(dir), 0);
    Term* root = k.f.get_root_term();
    std::vector<Lit> dumped{k.lit(a), k.lit(b, false)};
    s.dump(dumped);
    EXPECT_EQ(k.f.get_root_term(), root);
    std::ifstream in(std::string(dir) + "/test.smt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("QF_BV"), std::string::npos) << text.str();
    // rmdir removes only an empty directory, so the dumped file has to go first.
    std::remove((std::string(dir) + "/test.smt").c_str());
    EXPECT_EQ(chdir(cwd), 0);
    // getcwd with a null buffer allocates the string, and the caller owns it.
    free(cwd);
    rmdir(dir);
}

// ---- decisions --------------------------------------------------------------------

TEST(BvDecisions, AnAtomWithoutEncodingMakesTheAnswerUnknown) {
    BvKit k;
    Term* x = k.word("x", 4);
    Term* y = k.word("y", 4);
    Term* smod = k.f.make_equal(test::bv::raw_node(k.f, Term::TERM_WORD_SMOD, {x, y}, 4), k.num(1, 4));
    Term* plain = k.f.make_equal(x, k.num(3, 4));
    testing::internal::CaptureStdout();
    k.tell({smod, plain});
    k.assign({k.lit(plain)});
    // Not asserted: decided.
    EXPECT_TRUE(k.check());
    k.assign({k.lit(smod)});
    // The other asserted atom is satisfiable, but that says nothing about smod, so answering true
    // would be unfounded. The check throws instead. The refused atom is recorded and stays
    // unmapped.
    EXPECT_THROW(k.check(), TheorySolver::ExceptionIncomplete);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(k.inner().refused.find(smod) != nullptr);
    EXPECT_FALSE(k.inner().atoms.is_mapped(smod));
    // True from an approximate check only means that no conflict was found, so it may still be
    // given with a refused atom on the trail.
    EXPECT_TRUE(k.ts->check(true));
    // A refutation of the rest still decides.
    Term* other = k.f.make_equal(x, k.num(4, 4));
    k.tell({other});
    k.assign({k.lit(other)});
    // x = 3 and x = 4 contradict each other whatever smod means, so the refusal does not stand in
    // the way of this answer.
    EXPECT_FALSE(k.check());
}

TEST(BvDecisions, EveryStepTimedOutIsUnknown) {
    BvKit k;
    k.options.bv.assign(1, SmtOptions::bv_options());
    k.options.bv[0].timeout = 1;
    Term* x = k.word("x", 32);
    Term* y = k.word("y", 32);
    Term* commutes = k.f.make_equal(k.f.make_word_mul(x, y), k.f.make_word_mul(y, x));
    // Makes sure the formula did not simplify x * y = y * x to a constant. There would be nothing
    // hard left to time out on.
    ASSERT_EQ(commutes->get_kind(), Term::TERM_EQUAL);
    k.tell({commutes});
    k.assign({k.lit(commutes, false)});
    EXPECT_THROW(k.check(), TheorySolver::ExceptionIncomplete);
    // The step that timed out is back in the list and none is left as used, so the next check
    // starts with the full sequence.
    EXPECT_EQ(k.inner().restarts.current.size(), 1u);
    EXPECT_TRUE(k.inner().restarts.used.empty());
}

TEST(BvRestarts, TimedOutStepsAreRetiredAndRestored) {
    BvKit k;
    k.options.bv.assign(3, SmtOptions::bv_options());
    k.options.bv[0].timeout = 7;
    k.options.bv[1].horiz = true;
    k.options.bv[2].timeout = 9;
    // The steps must be configured before this tell, which makes the inner solver whose restarts
    // are examined.
    k.tell({});
    auto& r = k.inner().restarts;
    ASSERT_EQ(r.current.size(), 3u);
    // Each pop moves the front step to the end of the used ones. After two, the step with timeout
    // 9 is in front and the horiz step was the last retired. restore puts them back in their first
    // order, not reversed.
    r.pop();
    r.pop();
    EXPECT_EQ(r.current.front().timeout, 9);
    EXPECT_TRUE(r.used.back().horiz);
    r.restore();
    ASSERT_EQ(r.current.size(), 3u);
    EXPECT_EQ(r.current[0].timeout, 7);
    EXPECT_TRUE(r.current[1].horiz);
    EXPECT_TRUE(r.used.empty());
}

// ---- one sink for the solver's life ------------------------------------------------

TEST(BvIncremental, RepeatedChecksAddNothingAfterTheLastNewAtom) {
    BvKit k;
    std::vector<Term*> atoms;
    Term* x = k.word("x", 8);
    Term* y = k.word("y", 8);
    for (uint64_t c = 0; c < 8; ++c) {
        atoms.push_back(k.f.make_word_ult(k.f.make_word_add(x, k.num(c, 8)), y));
        atoms.push_back(k.f.make_equal(k.f.make_word_mul(x, k.num(c + 1, 8)), y));
    }
    k.tell(atoms);
    std::mt19937 rng(5);
    const int steps = test::scaled(10000);
    int vars = -1, clauses = -1, refuted = 0;
    for (int i = 0; i < steps; ++i) {
        k.decide();
        std::vector<Lit> lits;
        for (int j = 0; j < 3; ++j) {
            // Drawn in a statement of its own because the order in which function arguments are
            // evaluated is unspecified. Two rng() calls in one argument list could give different
            // runs on different compilers.
            const auto sign = rng() % 2;
            lits.push_back(k.lit(atoms[rng() % atoms.size()], sign));
        }
        std::sort(lits.begin(), lits.end());
        // Sorting brings the literals of one atom together, and comparing by variable keeps just
        // one of them. An atom is thus not asserted twice, nor with both signs.
        lits.erase(std::unique(lits.begin(), lits.end(), [](Lit a, Lit b) { return var(a) == var(b); }), lits.end());
        k.assign(lits);
        const int approx_starts = (int)k.inner().sink.solver.starts;
        const bool approx = k.ts->check(true);
        // The counter of search starts must not move: an approximate check propagates and does not
        // search.
        EXPECT_EQ((int)k.inner().sink.solver.starts, approx_starts);
        // A refutation by the approximate check skips the full one, so each round adds at most one
        // to refuted.
        if (!approx || !k.check()) refuted++;
        k.backtrack(0);
        if (i == 0) {
            // The baseline counts on round 0 having encoded all the atoms. Had it been refuted
            // before the dear tiers, later rounds would add variables and the comparison below
            // would fail. The fixed seed keeps that first round the same from run to run.
            vars = k.inner().sink.solver.nVars();
            clauses = k.inner().sink.solver.nClauses();
        }
    }
    EXPECT_EQ(k.inner().sink.solver.nVars(), vars);
    // The SAT solver may drop clauses along the way, so fewer is fine, but none may be added.
    EXPECT_LE(k.inner().sink.solver.nClauses(), clauses);
    // Both outcomes have to occur, otherwise the loop would have tried only one side of the check.
    EXPECT_GT(refuted, 0);
    EXPECT_LT(refuted, steps);
}

// Runs body(arg) on a thread with a 1 MB stack.
void run_on_small_stack(void* (*body)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1 << 20 is 1048576 bytes. At a depth of 100000 that leaves about 10 bytes a level, too
    // little for a call frame, so a walk that recurses once per level overflows.
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, arg), 0);
    // The join must come before returning, because arg points to a variable on the caller's stack
    // that the thread writes to.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

void* deep_xor_chain(void* out) {
    // The kit lives on the small stack's thread, so tearing down the deep term is covered as well
    // as building and checking it.
    BvKit k;
    const int depth = 100000;
    // One bit wide: the depth is what counts.
    Term* t = k.word("x0", 1);
    // Only 64 names are used, so most occurrences cancel. x0 to x31 occur 1563 times each and x32
    // to x63 occur 1562 times. The chain equals the xor of the first 32, which can be 1, so the
    // answer is satisfiable.
    for (int i = 1; i < depth; ++i)
        t = test::bv::raw_node(k.f, Term::TERM_WORD_XOR, {t, k.word("x" + std::to_string(i % 64), 1)}, 1);
    Term* a = k.f.make_equal(t, k.num(1, 1));
    k.tell({a});
    k.assign({k.lit(a)});
    *static_cast<int*>(out) = k.check() ? 1 : 0;
    return nullptr;
}

TEST(BvScale, DeepXorChainUnderASmallStack) {
    // Starts at -1 so that a body that did not finish can be told from one that answered 0,
    // unsatisfiable.
    int sat = -1;
    run_on_small_stack(deep_xor_chain, &sat);
    EXPECT_EQ(sat, 1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
