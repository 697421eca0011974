// The atom-level components of the simplification and cluster steps: the
// clusterizer, the free-variable coder and variable elimination, on the
// worked examples, their edge cases, the mended faults and deep or large
// inputs.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bv_kit.h"
#include "support/test_scale.h"
#include "theorysolver/bvsolver/atom_clusterizer.h"
#include "theorysolver/bvsolver/bv_freecoder.h"
#include "theorysolver/bvsolver/bv_norm_support.h"
#include "theorysolver/bvsolver/var_elim.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bv::read_term;

// A Formula with 8-bit words x, y, z, u, w, a, b, c, d and 4-bit words p, q.
struct Terms {
    Formula f;
    test::bv::Vars vars;
    Terms() {
        for (const char* n : {"x", "y", "z", "u", "w", "a", "b", "c", "d"}) vars[n] = test::bv::declare(f, n, 8);
        for (const char* n : {"p", "q"}) vars[n] = test::bv::declare(f, n, 4);
        vars["h"] = test::bv::declare(f, "h", 0);
    }
    Term* raw(const std::string& text) { return read_term(f, vars, text, true); }
};

// ---- clusterizer --------------------------------------------------------------------

std::vector<std::vector<std::string>> texts(const atom_clusterizer& c) {
    std::vector<std::vector<std::string>> out;
    for (const std::vector<Term*>& cluster : c.clusters()) {
        out.emplace_back();
        for (Term* a : cluster) out.back().push_back(bounded_term_text(a));
    }
    return out;
}

TEST(AtomClusterizer, SharedTermsLinkAtoms) {
    Terms t;
    Term* lt = t.raw("(bvult x y)");
    Term* eq = t.raw("(= y z)");
    Term* five = t.raw("(= u 5:8)");
    atom_clusterizer c(0);
    for (Term* a : {five, eq, lt}) c.add(a);
    c.process();
    ASSERT_EQ(c.clusters().size(), 2u);
    // By least atom id, each in increasing id.
    EXPECT_EQ(c.clusters()[0], (std::vector<Term*>{lt, eq}));
    EXPECT_EQ(c.clusters()[1], (std::vector<Term*>{five}));

    Term* link = t.raw("(= x u)");
    c.add(link);
    c.add(eq);  // again: nothing changes
    c.process();
    ASSERT_EQ(c.clusters().size(), 1u);
    EXPECT_EQ(c.clusters()[0], (std::vector<Term*>{lt, eq, five, link}));
}

TEST(AtomClusterizer, EdgeCases) {
    Terms t;
    // An atom sharing nothing (constants only) is a cluster of its own.
    Term* consts = t.raw("(bvslt 3:8 5:8)");
    Term* twice = t.raw("(= (bvadd x x) y)");
    Term* first = t.raw("(= z w)");
    // A shared non-variable term links: f(a) in both.
    Term* s1 = t.raw("(= (bvnot a) 1:8)");
    Term* s2 = t.raw("(bvult (bvnot a) 7:8)");
    atom_clusterizer c(0);
    for (Term* a : {consts, twice, first, s1, s2}) c.add(a);
    c.process();
    std::set<std::vector<Term*>> got(c.clusters().begin(), c.clusters().end());
    EXPECT_EQ(got, (std::set<std::vector<Term*>>{{consts}, {twice}, {first}, {s1, s2}})) << ::testing::PrintToString(texts(c));

    atom_clusterizer none(1);
    const std::string out = test::bvz::logged(1, [&] { none.process(); });
    EXPECT_TRUE(none.clusters().empty());
    EXPECT_NE(out.find("atom_clusterizer::process: # Clusters = 0"), std::string::npos) << out;
    const std::string state = test::bvz::logged(1, [&] { c.print_state(); });
    EXPECT_EQ(test::bvz::count_of(state, std::string(60, '-')), 2);
    EXPECT_NE(state.find("# of clusters 4"), std::string::npos) << state;
}

TEST(AtomClusterizer, ManyAtomsInGroupsAndWorkLinearInTheDag) {
    Formula f;
    const int groups = 100, per_group = test::scaled(10000) / groups;
    std::vector<Term*> hubs;
    for (int g = 0; g < groups; ++g) hubs.push_back(test::bv::declare(f, "g" + std::to_string(g), 8));
    atom_clusterizer c(0);
    size_t atoms = 0;
    for (int i = 0; i < per_group; ++i)
        for (int g = 0; g < groups; ++g) {
            Term* v = test::bv::declare(f, "v" + std::to_string(g) + "_" + std::to_string(i), 8);
            c.add(f.make_equal(v, f.make_word_add(hubs[g], v)));
            ++atoms;
        }
    c.process();
    EXPECT_EQ(c.clusters().size(), (size_t)groups);
    // Each atom's new nodes plus one visit per edge into a known node.
    EXPECT_LE(c.nodes_visited(), 5 * atoms);

    // A shared DAG of 60 levels (2^60 paths) costs its distinct nodes.
    Term* x = test::bv::declare(f, "deep", 8);
    for (int i = 0; i < 60; ++i) x = test::bv::raw_node(f, Term::TERM_WORD_ADD, {x, x}, 8);
    atom_clusterizer shared(0);
    shared.add(f.make_equal(x, f.make_word_constant(1, 8)));
    shared.process();
    EXPECT_EQ(shared.clusters().size(), 1u);
    EXPECT_LE(shared.nodes_visited(), 2 * 62u);
}

// ---- free-variable coder ------------------------------------------------------------

struct FreeCase {
    std::vector<std::string> atoms;
    std::vector<bool> filterable;
};

TEST(BvFreecoder, WhichAtomsAreFilterable) {
    const std::vector<FreeCase> cases = {
        // The worked example: y free through the sum; bvult needs z free too.
        {{"(= x (bvadd y z))", "(bvult z w)"}, {true, false}},
        // A term used twice is not free, nor what rests on it.
        {{"(= x (bvadd y y))", "(= x 1:8)"}, {false, false}},
        {{"(= x (bvmul y y))", "(= x 2:8)"}, {false, false}},
        {{"(= x (bvadd y z))", "(= (bvadd y z) 1:8)"}, {true, false}},
        {{"(= x (bvadd y z))", "(= (bvadd y z) 1:8)", "(bvult x 1:8)"}, {false, false, false}},
        // Constants are never free; x = 5 is filterable when x is used once.
        {{"(= x 5:8)"}, {true}},
        {{"(= x 5:8)", "(bvult x z)"}, {false, false}},
        {{"(bvslt 3:8 5:8)"}, {false}},
        // Operators that do not pass freedom.
        {{"(= (bvand y z) x)", "(bvult x 3:8)"}, {false, false}},
        {{"(= (bvnot y) x)", "(bvult x 3:8)"}, {false, false}},
        {{"(= (bvshl y z) x)", "(bvult x 3:8)"}, {false, false}},
        {{"(= (concat p q) x)", "(bvult x 3:8)"}, {false, false}},
        {{"(= (zext 8 p) x)", "(bvult x 3:8)"}, {false, false}},
        // Negation, subtraction, xor, selection of a free word pass it.
        {{"(= (bvneg y) x)", "(bvult x 3:8)"}, {true, false}},
        {{"(= (bvsub z y) x)", "(bvult x 3:8)"}, {true, false}},
        {{"(= (bvxor z y) x)", "(bvult x 3:8)"}, {true, false}},
        {{"(= (extract 3 0 y) p)", "(bvult p 3:4)"}, {true, false}},
        // All arguments free: product, division, remainder, strict order.
        {{"(= (bvmul y z) x)", "(bvult x 3:8)"}, {true, false}},
        {{"(= (bvmul y x) x)"}, {false}},
        {{"(= (bvurem y z) x)", "(bvult x 3:8)"}, {true, false}},
        {{"(bvslt y z)"}, {true}},
        // Non-strict orders only as atoms (and positive, see may_drop).
        {{"(bvule x y)"}, {true}},
        {{"(= (bvule x y) h)", "h"}, {false, false}},
        // An added atom that is an argument of another recorded term is
        // not filterable, and passes nothing up (its literal holds it).
        {{"(= (= x y) h)", "(= x y)"}, {true, false}},
    };
    for (const FreeCase& c : cases) {
        Terms t;
        std::vector<Term*> atoms;
        for (const std::string& s : c.atoms) atoms.push_back(t.raw(s));
        bv_freecoder coder(&t.f, 0);
        for (Term* a : atoms) coder.add(a);
        coder.process();
        for (size_t i = 0; i < atoms.size(); ++i)
            EXPECT_EQ(coder.filterable(atoms[i]), c.filterable[i]) << c.atoms[i] << " among " << c.atoms.size();
    }
    Terms t;
    bv_freecoder coder(&t.f, 0);
    coder.process();
    EXPECT_FALSE(coder.filterable(t.raw("(= x y)")));
}

TEST(BvFreecoder, NonStrictOrdersDropOnlyWhenPositive) {
    Terms t;
    // not (x <=u y) fails for every x when y is all ones.
    for (const char* s : {"(bvule x y)", "(bvsle x y)"}) {
        EXPECT_TRUE(bv_freecoder::may_drop(t.raw(s), false));
        EXPECT_FALSE(bv_freecoder::may_drop(t.raw(s), true));
    }
    EXPECT_TRUE(bv_freecoder::may_drop(t.raw("(bvult x y)"), true));
    EXPECT_TRUE(bv_freecoder::may_drop(t.raw("(= x y)"), true));
}

TEST(BvFreecoder, PrintsItsDecorators) {
    Terms t;
    bv_freecoder coder(&t.f, 1);
    coder.add(t.raw("(= x (bvadd y z))"));
    const std::string state = test::bvz::logged(1, [&] {
        coder.process();
        coder.print_state();
    });
    EXPECT_NE(state.find("# of Filterable: 1 of 1"), std::string::npos) << state;
    EXPECT_NE(state.find("bv_freecoder: State"), std::string::npos);
    EXPECT_EQ(coder.num_decorators(), 5u);
}

// ---- variable elimination ----------------------------------------------------------

struct Elim {
    Terms t;
    var_elim e{&t.f};
    std::vector<std::unique_ptr<literal>> records;
    literal* add(const std::string& atom, bool negated = false) {
        records.push_back(std::make_unique<literal>());
        literal* l = records.back().get();
        l->negated = negated;
        l->atom = t.raw(atom);
        l->reasons.insert(Lit((int)records.size(), negated));
        e.add(l);
        return l;
    }
    static std::set<Lit> lits(std::initializer_list<int> vars) {
        std::set<Lit> out;
        for (int v : vars) out.insert(Lit(v, false));
        return out;
    }
};

TEST(VarElim, WorkedExampleGivesTheConflictOfAllThree) {
    Elim el;
    el.add("(= a b)");
    el.add("(= b c)");
    literal* l3 = el.add("(= a c)", true);
    EXPECT_EQ(el.e.substitutions.size(), 2u);
    literal* bad = nullptr;
    EXPECT_FALSE(el.e.is_inconsistent(bad));  // add alone records none
    el.e.process();
    ASSERT_TRUE(el.e.is_inconsistent(bad));
    EXPECT_EQ(bad, l3);
    std::set<Lit> want = Elim::lits({1, 2});
    want.insert(Lit(3, true));
    EXPECT_EQ(bad->reasons, want);
}

TEST(VarElim, WhatBecomesASubstitution) {
    struct Case {
        const char* atom;
        bool negated;
        bool substitution;
    };
    const Case cases[] = {
        {"(= x y)", false, true},           {"(= x (bvnot y))", false, true}, {"(= x 5:8)", false, true},
        {"(= x (bvnot x))", false, false}, {"(= x (bvadd y z))", false, false},
        {"(= x y)", true, false},           {"(bvult x y)", false, false},
    };
    for (const Case& c : cases) {
        Elim el;
        el.add(c.atom, c.negated);
        EXPECT_EQ(el.e.substitutions.size(), c.substitution ? 1u : 0u) << c.atom;
        EXPECT_EQ(el.e.constraints.size(), c.substitution ? 0u : 1u) << c.atom;
    }
    // Between two variables the first stored argument goes.
    Elim el;
    el.add("(= x y)");
    Term* stored = el.e.normaliser(el.t.raw("(= x y)"));
    ASSERT_EQ(stored->get_kind(), Term::TERM_EQUAL);
    EXPECT_EQ(el.e.substitutions[0].var, stored->get_child(0));
    EXPECT_EQ(el.e.substitutions[0].value, stored->get_child(1));
}

TEST(VarElim, LaterPassesSeeLaterSubstitutions) {
    Elim el;
    // x = y + z stays until z = 0 and ... make it x = y.
    literal* sum = el.add("(= x (bvadd y z))");
    el.add("(= z 0:8)");
    literal* use = el.add("(bvult x w)");
    el.e.process();
    literal* bad = nullptr;
    ASSERT_FALSE(el.e.is_inconsistent(bad));
    // The sum became x = y, a substitution, and the comparison y < w.
    EXPECT_EQ(el.e.constraints, (std::set<literal*>{use}));
    ASSERT_EQ(el.e.substitutions.size(), 2u);
    EXPECT_EQ(sum->reasons, Elim::lits({1, 2}));
    // x = y lost one of its variables; the comparison lost x if x went.
    if (el.e.substitutions[1].var == el.t.vars["x"]) {
        EXPECT_FALSE(el.e.occurs(el.t.vars["x"], use->atom));
        EXPECT_EQ(use->reasons, Elim::lits({1, 2, 3}));
    } else {
        EXPECT_EQ(use->reasons, Elim::lits({3}));
    }
}

TEST(VarElim, AConflictInTheMiddleOfAPassStopsIt) {
    Elim el;
    literal* first = el.add("(bvult x y)");
    literal* second = el.add("(bvult y z)");
    el.add("(= x 3:8)");
    el.add("(= y 2:8)");
    el.e.process();
    literal* bad = nullptr;
    ASSERT_TRUE(el.e.is_inconsistent(bad));
    // 3 < 2 is the conflict; when it comes first in the set (ordered by
    // address) the pass stops before the second literal.
    EXPECT_EQ(bad, first);
    EXPECT_EQ(bad->reasons, Elim::lits({1, 3, 4}));
    if (first < second) {
        EXPECT_EQ(second->reasons, Elim::lits({2}));
    }
    EXPECT_EQ(el.e.constraints.size(), 2u);

    Elim empty;
    empty.e.process();
    EXPECT_FALSE(empty.e.is_inconsistent(bad));
    EXPECT_TRUE(empty.e.constraints.empty());
}

TEST(VarElim, FunctionsOfFourArgumentsAreRebuilt) {
    Elim el;
    Term* x = el.t.vars["x"];
    std::vector<Term*> args = {x, el.t.vars["y"], el.t.vars["z"], el.t.vars["w"]};
    DataType type;
    for (int i = 0; i < 5; ++i) type.add_type(SimpleDataType::TYPE_WORD, 8);
    Symbol* g = el.t.f.get_symbol_table().add_symbol("g4", type, nullptr);
    Term* app = el.t.f.make_UIF(g, args);
    el.add("(= x 7:8)");
    std::set<Lit> reasons;
    Term* out = el.e.substitute(el.t.f.make_equal(app, el.t.vars["u"]), reasons);
    EXPECT_NE(bounded_term_text(out).find("7"), std::string::npos) << out;
    EXPECT_EQ(reasons, Elim::lits({1}));
}

TEST(VarElim, MembersNothingCalls) {
    Elim el;
    el.add("(= x (bvnot y))");
    literal* kept = el.add("(bvult x z)", true);
    EXPECT_FALSE(el.e.has(3));
    std::ostringstream os;
    os << *kept;
    EXPECT_EQ(os.str(), "!" + bounded_term_text(kept->atom) + " { 1 ~2 }");
    char buf[4096] = {0};
    FILE* out = fmemopen(buf, sizeof buf, "w");
    el.e.print_state(out);
    var_elim::print_step(out);
    var_elim::print_stats(out);
    literal::print_step(out);
    literal::print_stats(out);
    std::fclose(out);
    const std::string text = buf;
    for (const char* s : {"var_elim: Current state\n Substitutions\n   ", " --> ", " Constraints\n!",
                          "var_elim: Nr of substitutions added: ", "var_elim: Nr of conflicts     0\n",
                          "literal: Allocations = 0\nliteral: Frees = 0\n"})
        EXPECT_NE(text.find(s), std::string::npos) << s << " in\n" << text;
    literal* pooled = literal::allocate();
    EXPECT_EQ(pooled->atom, nullptr);
    EXPECT_EQ(literal::store_.size(), 1u);
    EXPECT_EQ(literal::free_.size(), 1023u);
    el.e.clear();
    EXPECT_TRUE(el.e.substitutions.empty() && el.e.constraints.empty());
}

// ---- deep and long inputs -----------------------------------------------------------

void run_on_small_stack(void* (*body)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, arg), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

struct DeepResult {
    bool filterable = true;
    size_t clusters = 0;
    size_t length = 0;
    bool conflict[2] = {false, false};
    uint64_t rebuilds[2] = {0, 0};
    size_t reasons_held[2] = {0, 0};
};

// A deep atom and a long chain of substitutions through the coder, the
// clusterizer and the eliminator.
void* deep_inputs(void* out) {
    DeepResult& r = *static_cast<DeepResult*>(out);
    Formula f;
    const int depth = test::deep(100000);
    Term* t = test::bv::declare(f, "x0", 1);
    for (int i = 1; i < depth; ++i)
        t = test::bv::raw_node(f, Term::TERM_WORD_XOR, {t, test::bv::declare(f, "x" + std::to_string(i % 64), 1)}, 1);
    Term* deep_atom = f.make_equal(t, f.make_word_constant(1, 1));
    bv_freecoder coder(&f, 0);
    coder.add(deep_atom);
    coder.process();
    r.filterable = coder.filterable(deep_atom);
    atom_clusterizer c(0);
    c.add(deep_atom);
    c.process();
    r.clusters = c.clusters().size();

    // x_0 != x_n, then x_i = x_{i+1} for every i, from either end of the
    // chain, then x_0 != x_n again now that every link is known: a conflict
    // of every literal, in work linear in the chain.
    const int length = test::deep(100000);
    std::vector<Term*> xs;
    for (int i = 0; i <= length; ++i) xs.push_back(test::bv::declare(f, "c" + std::to_string(i), 8));
    for (bool from_end : {false, true}) {
        var_elim e(&f);
        std::vector<std::unique_ptr<literal>> records;
        auto add = [&](Term* atom, bool negated) {
            records.push_back(std::make_unique<literal>());
            records.back()->atom = atom;
            records.back()->negated = negated;
            records.back()->reasons.insert(Lit((int)records.size(), false));
            e.add(records.back().get());
        };
        add(f.make_equal(xs[0], xs[(size_t)length]), true);
        for (int k = 0; k < length; ++k) {
            const size_t i = from_end ? (size_t)(length - 1 - k) : (size_t)k;
            add(f.make_equal(xs[i], xs[i + 1]), false);
        }
        e.add(records.front().get());
        e.process();
        literal* bad = nullptr;
        r.conflict[from_end] = e.is_inconsistent(bad) && bad->reasons.size() == records.size();
        r.rebuilds[from_end] = e.normaliser.num_rebuilds();
        size_t held = 0;
        for (const var_elim::substitution_t& s : e.substitutions) held += s.reasons.size();
        r.reasons_held[from_end] = held;
    }
    r.length = (size_t)length;
    return nullptr;
}

TEST(BvStepsScale, DeepAtomsAndLongChainsUnderASmallStack) {
    DeepResult r;
    run_on_small_stack(deep_inputs, &r);
    EXPECT_FALSE(r.filterable);  // every x_i is used many times
    EXPECT_EQ(r.clusters, 1u);
    for (int from_end = 0; from_end < 2; ++from_end) {
        EXPECT_TRUE(r.conflict[from_end]) << from_end;
        EXPECT_LE(r.rebuilds[from_end], 10 * r.length) << from_end;
        // Each link keeps its own literal, not the chain behind it.
        EXPECT_EQ(r.reasons_held[from_end], r.length) << from_end;
    }
}

// Chains of equalities x_i = x_{i+1} given in hostile orders, with one
// disequality between two chain ends: the conflict must name exactly the
// links of the path between them, in work linear in the chain.
struct ChainRun {
    std::vector<int> order;  // links, by their index, in the order added
    std::vector<int> ids;    // the variables' declaration order
    int path_from = 0;       // the disequality x_from != x_to
    int path_to = 0;
    int joined_at = -1;      // >= 0: two chains, joined between their middles
    bool conflict = false;
    std::set<int> reasons;   // link indices of the conflict; -1 the disequality
    uint64_t rebuilds = 0;
    size_t reasons_held = 0;
};

void* run_chain(void* arg) {
    ChainRun& r = *static_cast<ChainRun*>(arg);
    Formula f;
    std::vector<Term*> xs(r.ids.size());
    for (int i : r.ids) xs[(size_t)i] = test::bv::declare(f, "v" + std::to_string(i), 8);
    // Link k joins k and k + 1, except across a joint: two chains 0..h-1
    // and h..n-1, with the link h-1 joining their middles instead.
    const int n = (int)xs.size();
    auto ends = [&](int k) -> std::pair<int, int> {
        if (r.joined_at >= 0 && k == r.joined_at - 1) return {r.joined_at / 2, r.joined_at + (n - r.joined_at) / 2};
        return {k, k + 1};
    };
    var_elim e(&f);
    std::vector<std::unique_ptr<literal>> records;
    auto add = [&](Term* atom, bool negated, int code) {
        records.push_back(std::make_unique<literal>());
        records.back()->atom = atom;
        records.back()->negated = negated;
        records.back()->reasons.insert(Lit(code + 1, false));
        e.add(records.back().get());
    };
    for (int k : r.order) add(f.make_equal(xs[(size_t)ends(k).first], xs[(size_t)ends(k).second]), false, k);
    add(f.make_equal(xs[(size_t)r.path_from], xs[(size_t)r.path_to]), true, -1);
    e.process();
    literal* bad = nullptr;
    r.conflict = e.is_inconsistent(bad);
    if (r.conflict)
        for (Lit l : bad->reasons) r.reasons.insert(var(l) - 1);
    r.rebuilds = e.normaliser.num_rebuilds();
    for (const var_elim::substitution_t& s : e.substitutions) r.reasons_held += s.reasons.size();
    return nullptr;
}

TEST(BvStepsScale, ChainsInHostileOrdersGiveThePathInLinearWork) {
    const int n = test::deep(100000);
    std::vector<int> forward(n), links(n - 1);
    for (int i = 0; i < n; ++i) forward[(size_t)i] = i;
    for (int i = 0; i + 1 < n; ++i) links[(size_t)i] = i;
    std::vector<int> reversed(links.rbegin(), links.rend());
    std::vector<int> shuffled_links = links, shuffled_ids = forward;
    std::mt19937 rng(7);
    std::shuffle(shuffled_links.begin(), shuffled_links.end(), rng);
    std::shuffle(shuffled_ids.begin(), shuffled_ids.end(), rng);
    // Every other link first, then the rest from the far end: each later
    // link meets a variable already eliminated on its one side and a long
    // resolved chain on the other.
    std::vector<int> interleaved;
    for (int k = 0; k + 1 < n; k += 2) interleaved.push_back(k);
    for (int k = n - 2; k >= 0; --k)
        if (k % 2 == 1) interleaved.push_back(k);
    std::vector<int> reversed_ids(forward.rbegin(), forward.rend());
    struct Case {
        const char* name;
        std::vector<int> order, ids;
        int joined_at;
    };
    const Case cases[] = {
        {"forward", links, forward, -1},
        {"reversed", reversed, forward, -1},
        {"random", shuffled_links, forward, -1},
        {"interleaved", interleaved, forward, -1},
        {"interleaved, ids reversed", interleaved, reversed_ids, -1},
        {"random, ids random", shuffled_links, shuffled_ids, -1},
        {"joined, random", shuffled_links, forward, n / 2},
        {"joined, interleaved", interleaved, shuffled_ids, n / 2},
    };
    for (const Case& c : cases) {
        ChainRun r;
        r.order = c.order;
        r.ids = c.ids;
        r.joined_at = c.joined_at;
        std::set<int> want{-1};
        if (c.joined_at < 0) {
            // The middle third of the chain.
            r.path_from = n / 3;
            r.path_to = 2 * n / 3;
            for (int k = r.path_from; k < r.path_to; ++k) want.insert(k);
        } else {
            // From the first chain's start to the second's end, across the joint.
            const int h = c.joined_at;
            r.path_from = 0;
            r.path_to = n - 1;
            for (int k = 0; k < h / 2; ++k) want.insert(k);
            want.insert(h - 1);
            for (int k = h + (n - h) / 2; k < n - 1; ++k) want.insert(k);
        }
        run_on_small_stack(run_chain, &r);
        EXPECT_TRUE(r.conflict) << c.name;
        // Unsatisfiable alone: every link of the path is among the reasons.
        EXPECT_TRUE(std::includes(r.reasons.begin(), r.reasons.end(), want.begin(), want.end())) << c.name;
        EXPECT_LE(r.rebuilds, 10u * (uint64_t)n) << c.name;
        EXPECT_LE(r.reasons_held, 4u * (size_t)n) << c.name;
    }
}

TEST(BvStepsScale, SharedDagCostsItsDistinctNodes) {
    Formula f;
    Term* y = test::bv::declare(f, "y", 8);
    Term* x = y;
    for (int i = 0; i < 60; ++i) x = test::bv::raw_node(f, Term::TERM_WORD_ADD, {x, x}, 8);
    Term* atom = f.make_equal(x, test::bv::declare(f, "z", 8));
    bv_freecoder coder(&f, 0);
    coder.add(atom);
    coder.process();
    EXPECT_EQ(coder.num_decorators(), 63u);
    EXPECT_TRUE(coder.filterable(atom));  // z is used once
    var_elim e(&f);
    literal l;
    l.atom = f.make_equal(y, f.make_word_constant(0, 8));
    l.reasons.insert(Lit(0, false));
    e.add(&l);
    std::set<Lit> reasons;
    const uint64_t before = e.normaliser.num_rebuilds();
    Term* out = e.substitute(atom, reasons);
    EXPECT_LE(e.normaliser.num_rebuilds() - before, 500u);
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(e.occurs(y, out));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
