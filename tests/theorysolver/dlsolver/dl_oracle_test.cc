// Random push/check/pop sequences on random difference-constraint graphs,
// checked against an exact Bellman-Ford oracle in scaled 64-bit pairs (value,
// δ coefficient). Besides the answers it checks every conflict (one simple
// negative cycle, or a disequality's two), every deduction (its explanation
// is a closed walk through the new edge that implies it; a lazy one follows
// from the first stack_size constraints), the proofs, the feasibility of
// the potentials and the settled-node counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "support/test_scale.h"
#include "theorysolver/dlsolver/dl_test_util.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Constants are multiples of 1/12, so every value is an int64 in twelfths.
constexpr int64_t kScale = 12;

// A bound x + k·δ with δ a positive infinitesimal: pairs compare by x first and by k only on a
// tie, so {24, -1} lies just below {24, 0} and above {23, 5}. The default value is zero, which the
// distance arrays and the cycle total rely on.
struct W {
    int64_t x = 0;
    int64_t k = 0;
};
bool operator<(const W& a, const W& b) { return a.x != b.x ? a.x < b.x : a.k < b.k; }
bool operator<=(const W& a, const W& b) { return !(b < a); }
W operator+(const W& a, const W& b) { return {a.x + b.x, a.k + b.k}; }
W operator-(const W& a) { return {-a.x, -a.k}; }

// The edge from -> to of weight w stands for from - to <= w. Along a path the inner nodes cancel,
// so its weight bounds the difference of its ends, and a cycle of negative weight is a
// contradiction.
struct OEdge {
    int from, to;
    W w;
};

// x and y are oracle nodes, not variable indexes; index_of translates them for the solver. The
// oracle computes with c while the solver is given constant, and add keeps c equal to twelve times
// constant.
struct OConstraint {
    int x, y, kind;
    int64_t c;           // in twelfths
    mpq_class constant;  // as declared
};

// Exact reference over a list of edges on nodes 0..n-1.
struct Oracle {
    int n;
    // False when the edges close a negative cycle.
    bool consistent(const std::vector<OEdge>& edges) const {
        // All distances start at zero, as if an extra node had an edge of weight zero to each
        // node, so a negative cycle is found in whichever component it lies.
        std::vector<W> d(n);
        // Without a negative cycle a shortest path has at most n - 1 edges, so a round without
        // change comes by the nth at the latest. Only a negative cycle, a negative self-loop
        // included, still lowers a distance in all n + 1 rounds.
        for (int round = 0; round <= n; round++) {
            bool changed = false;
            for (const OEdge& e : edges)
                if (d[e.from] + e.w < d[e.to]) {
                    d[e.to] = d[e.from] + e.w;
                    changed = true;
                }
            if (!changed) return true;
        }
        return false;
    }
    // Whether the (consistent) edges bound s - t by w: a path s..t no heavier.
    bool implies(const std::vector<OEdge>& edges, const OEdge& f) const {
        // Here f.from is the single source. A distance counts only where reached is set, because
        // the initial zero of an unreached node would otherwise pass for a path.
        std::vector<W> d(n);
        std::vector<char> reached(n, 0);
        reached[f.from] = 1;
        for (int round = 0; round < n; round++) {
            bool changed = false;
            for (const OEdge& e : edges)
                if (reached[e.from] && (!reached[e.to] || d[e.from] + e.w < d[e.to])) {
                    d[e.to] = d[e.from] + e.w;
                    reached[e.to] = 1;
                    changed = true;
                }
            if (!changed) break;
        }
        // From a node to itself the empty path weighs zero, so such a bound follows exactly when
        // it is not negative. An unreached end leaves the difference unbounded, and nothing is
        // implied.
        return f.from == f.to ? !(f.w < W{}) : reached[f.to] && d[f.to] <= f.w;
    }
};

// Sums over the sequences of one number type. Lazy records are part of deductions, equalities
// counts only those that carry an explanation, and nonminimal_neq counts dropped ids, so one
// conflict can add several.
struct Totals {
    long sequences = 0, checks = 0, wrong = 0, conflicts = 0, neq_conflicts = 0;
    long deductions = 0, lazy = 0, equalities = 0, proofs = 0, nonminimal_neq = 0;
};

template <class T>
class OracleRun {
public:
    OracleRun(uint64_t seed, Totals& totals) : rng(seed), totals(totals) {}

    void run() {
        setup();
        // At the largest magnitude, 50 nodes give at most 299 random constants of at most 2 * 2^21
        // + 3 * 2^18 = 4980736, and the cycle adds at most 8 + 28 constants of 2^22. That makes
        // 1640235008, below INT32_MAX = 2147483647. More constraints or a larger magnitude must
        // keep this sum in range.
        if (std::is_same<T, long>::value) {
            mpq_class sum = 0;
            for (const auto& entry : constraints) sum += abs(entry.second.constant);
            ASSERT_LE(sum, mpq_class(INT32_MAX)) << "beyond the long solver's range";
        }
        const int ops = 20 + int(below(6 * n));
        // A failed ASSERT leaves only the function it stands in, so the loop has to look for a
        // failure itself before the next operation.
        for (int op = 0; op < ops && !::testing::Test::HasFailure(); op++) {
            // Of twelve draws six push, two pop, three run the early check and one the complete
            // check. A pop takes up to three constraints, or one time in eight the whole stack.
            const int r = int(below(12));
            if (r < 6)
                push_random();
            else if (r < 8)
                pop_some(below(8) == 0 ? int(stack.size()) : 1 + int(below(3)));
            else if (r < 11)
                check(false);
            else
                check(true);
        }
        totals.sequences++;
    }

private:
    // m must be positive, since m - 1 wraps around at zero. The mapping from generator output to a
    // draw belongs to the standard library, so a seed repeats its sequence only under the same
    // one.
    uint64_t below(uint64_t m) { return std::uniform_int_distribution<uint64_t>(0, m - 1)(rng); }
    int64_t between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }

    // The amount by which a strict bound shrinks to become a non-strict one: x - y < 2 turns into
    // {24, -1} for a type with δ and into {12, 0}, that is x - y <= 1, for one without.
    W eps() const { return dl_is_delta<T> ? W{0, 1} : W{kScale, 0}; }

    void setup() {
        n = 3 + int(below(below(2) == 0 ? 8 : 48));
        // Tight sequences: most constants exact in the hidden model, so
        // paths meet at equal weights (ties, equalities).
        tight = below(4) == 0;
        const bool integral = std::is_same<T, long>::value || std::is_same<T, mpz_class>::value;
        rational = !integral && below(2) == 0;
        int_problem = !dl_is_delta<T> && below(3) == 0;
        // The adapter gives the long solver only problems whose absolute
        // constants sum to a signed 32-bit integer (long is 32 bits on the
        // target): 2^21 keeps the largest such set within that bound.
        const int64_t large = std::is_same<T, long>::value ? int64_t(1) << 21 : int64_t(1) << 33;
        magnitude = std::vector<int64_t>{4, 1000, large}[below(3)];
        proofs = below(3) == 0;
        level = int(below(4));
        lazy = below(4) == 0;
        solver = make_dl_solver<T>(proofs);
        solver->initialize_deduction(level, lazy);
        // Variable indexes with gaps; a hidden model keeps most sets consistent.
        for (int v = 0; v < n; v++) {
            // Each node has its own block of three indexes, so indexes are distinct and rise with
            // the node: node 2 gets 6, 7 or 8.
            index_of.push_back(3 * v + int(below(3)));
            hidden.push_back(between(-magnitude, magnitude));
        }
        const int m = n + int(below(5 * n));
        for (int i = 0; i < m; i++) {
            const int x = int(below(n));
            // One time in eight both ends are deliberately the same node, which gives self-loops
            // such as x - x <= -1, a conflict of a single constraint.
            const int y = below(8) == 0 ? x : int(below(n));
            const int kinds[] = {DL_LT, DL_EQ, DL_LEQ, DL_LEQ, DL_GT, DL_NEQ, DL_GEQ, DL_GEQ};
            const int tight_kinds[] = {DL_EQ, DL_LEQ, DL_GEQ, DL_LT};
            int kind;
            // The adapter splits integer disequalities instead of pushing them.
            do kind = tight ? tight_kinds[below(4)] : kinds[below(8)];
            while (int_problem && kind == DL_NEQ);
            const int64_t step = between(-3, 3);
            // The noise moves the constant off the hidden model's exact difference, by at most 3
            // or by up to three eighths of the magnitude: 375 for 1000. Depending on its sign and
            // the kind, the hidden model then satisfies or violates the constraint.
            int64_t noise = step * (magnitude > 4 && below(2) ? magnitude / 8 : 1);
            if (tight && below(4) != 0) noise = 0;
            const int64_t den = rational ? std::vector<int64_t>{1, 2, 3, 4, 6}[below(5)] : 1;
            // The last term keeps the constant less than 1 away from the integer value. For the
            // value 5 and den 4 the numerator is 20 plus -3 to 3, so the constant lies between
            // 17/4 and 23/4; for den 1 it is exactly 5.
            add(x, y, kind, (hidden[x] - hidden[y] + noise) * den + between(-(den - 1), den - 1), den);
        }
        // A cycle of exact edges and equalities between its nodes, which all
        // follow once the whole cycle is pushed.
        if (below(3) == 0) {
            std::vector<int> nodes(n);
            for (int v = 0; v < n; v++) nodes[v] = v;
            std::shuffle(nodes.begin(), nodes.end(), rng);
            // Three to eight distinct nodes, and no more than n. With n = 3 the bound passed to
            // below is 1, its smallest allowed value.
            nodes.resize(3 + below(std::min(n, 8) - 2));
            for (size_t i = 0; i < nodes.size(); i++) {
                const int a = nodes[i], b = nodes[(i + 1) % nodes.size()];
                // The weights telescope to zero around the cycle, so it is consistent by itself.
                // Once it is closed, the two ways between a pair of nodes bound their difference
                // by the same value from both sides, which implies the equalities declared next.
                cycle_ids.push_back(add(a, b, DL_LEQ, hidden[a] - hidden[b], 1));
            }
            for (int a : nodes)
                for (int b : nodes)
                    if (a < b) add(a, b, DL_EQ, hidden[a] - hidden[b], 1);
        }
    }

    // Declares x - y kind num/den under a fresh id; returns the id.
    int add(int x, int y, int kind, int64_t num, int64_t den) {
        // The division is exact because each den in use divides 12: 17/4 becomes 17 * 3 = 51
        // twelfths.
        OConstraint c{x, y, kind, num * (kScale / den), mpq_class(0)};
        // The numerator goes through text because mpz_class takes a long, which may be narrower
        // than int64_t. GMP needs the fraction in lowest terms, hence the canonicalize that
        // follows.
        c.constant = mpq_class(mpz_class(std::to_string(num)), mpz_class(long(den)));
        c.constant.canonicalize();
        // Ids are distinct, rise with gaps and start at 1 or 2. Zero is never an id, which matters
        // because get_next_implied returns 0 when nothing is left.
        const int id = 1 + 2 * int(ids.size()) + int(below(2));
        ids.push_back(id);
        constraints[id] = c;
        declare(*solver, id, index_of[x], index_of[y], kind, c.constant, int_problem);
        return id;
    }

    // The edges of constraint id: graph edges, or a disequality's two sides.
    std::vector<OEdge> edges_of(int id) const {
        const OConstraint& c = constraints.at(id);
        const W b{c.c, 0}, e = eps();
        // A lower bound is turned round: x - y >= c is y - x <= -c, the edge y -> x. For an
        // equality or disequality the side x -> y comes first and y -> x second, and
        // check_conflict and check_deductions index the result by that order.
        switch (c.kind) {
        case DL_LEQ: return {{c.x, c.y, b}};
        case DL_LT: return {{c.x, c.y, b + -e}};
        case DL_GEQ: return {{c.y, c.x, -b}};
        case DL_GT: return {{c.y, c.x, -b + -e}};
        case DL_EQ: return {{c.x, c.y, b}, {c.y, c.x, -b}};
        default: return {{c.x, c.y, b + -e}, {c.y, c.x, -b + -e}};
        }
    }

    // A disequality is a choice between two edges rather than a conjunction, so it adds nothing
    // here; satisfiable tries its sides separately.
    std::vector<OEdge> graph_of(const std::vector<int>& list) const {
        std::vector<OEdge> out;
        for (int id : list)
            if (constraints.at(id).kind != DL_NEQ)
                for (const OEdge& e : edges_of(id)) out.push_back(e);
        return out;
    }

    // Complete-check semantics of a set of constraints.
    bool satisfiable(const std::vector<int>& list, bool complete) const {
        std::vector<OEdge> g = graph_of(list);
        const Oracle o{n};
        if (!o.consistent(g)) return false;
        if (!complete || int_problem) return true;
        // Each disequality is tried alone against the graph and needs one side that closes no
        // negative cycle. Sides of different disequalities are not combined, which loses nothing
        // over the rationals: a convex set covered by finitely many hyperplanes lies within one of
        // them.
        for (int id : list) {
            if (constraints.at(id).kind != DL_NEQ) continue;
            bool side_ok = false;
            for (const OEdge& side : edges_of(id)) {
                // The side is added only for this test and taken out again, so the next side and
                // the next disequality see the plain graph.
                g.push_back(side);
                side_ok = side_ok || o.consistent(g);
                g.pop_back();
            }
            if (!side_ok) return false;
        }
        return true;
    }

    void push_random() {
        // Three of four pushes go to the planted cycle if there is one; uniform draws would rarely
        // complete it before a pop.
        const bool on_cycle = !cycle_ids.empty() && below(4) != 0;
        const int id = on_cycle ? cycle_ids[below(cycle_ids.size())] : ids[below(ids.size())];
        if (solver->constraint_is_pushed(id)) return;
        solver->push_constraint(id);
        stack.push_back(id);
    }

    // Solver and mirror shrink together, and k may exceed the height: the loop ends at the empty
    // stack.
    void pop_some(int k) {
        for (; k > 0 && !stack.empty(); k--) {
            solver->pop_constraint();
            stack.pop_back();
        }
        ASSERT_EQ(solver->get_num_constraints_on_stack(), int(stack.size()));
    }

    void check(bool complete) {
        totals.checks++;
        // These three values must be read before the check, which changes them.
        const std::vector<std::string> before = potentials(*solver);
        const uint64_t settled = solver->stats.settled_nodes;
        const unsigned checked = solver->num_checked_edges;
        const bool answer = complete ? solver->is_satisfiable() : solver->is_maybe_satisfiable();
        const bool expected = satisfiable(stack, complete);
        if (answer != expected) {
            totals.wrong++;
            ADD_FAILURE() << "wrong answer " << answer << (complete ? " (complete)" : " (early)");
            // After a wrong answer there is no conflict or deduction worth reading, so the run
            // stops here.
            return;
        }
        if (!answer) {
            check_conflict();
            if (below(4) == 0) {  // retried without a pop: the same conflict
                std::vector<int> first = conflict_of(*solver);
                ASSERT_FALSE(complete ? solver->is_satisfiable() : solver->is_maybe_satisfiable());
                ASSERT_EQ(conflict_of(*solver), first);
            }
            pop_below_conflict();
            return;
        }
        check_potentials();
        // When the check got through exactly one more edge, each node whose potential changed must
        // have been settled once. With several edges a node can change more than once, and
        // comparing before and after would no longer give the count.
        if (!complete && solver->num_checked_edges == checked + 1) {
            const std::vector<std::string> after = potentials(*solver);
            int fell = 0;
            for (size_t v = 0; v < after.size(); v++) fell += after[v] != before[v];
            EXPECT_EQ(solver->stats.settled_nodes - settled, uint64_t(fell));
        }
        // check_deductions requires every record to carry the present stack height, so it runs
        // only if propagation is on and this check had edges to process.
        if (level != 0 && solver->edge_queue.size() != size_t(solver->num_checked_edges_at_entry))
            check_deductions();
    }

    void check_potentials() {
        for (auto* e : solver->edge_queue) {
            if (!e->active) continue;
            dl_value_t<T> rc;
            // A feasible potential has pi(source) + weight - pi(target) >= 0 on each active edge;
            // summed around a cycle the potentials cancel, so no active cycle is negative.
            dl_set_sum_diff(rc, *e->source->pi, e->weight, *e->target->pi);
            ASSERT_GE(dl_sign(rc), 0);
        }
    }

    // Whether the ids, in order, are a simple negative cycle: the first is
    // the new edge s0 -> t0 (one of `firsts`), then the edges walking back
    // from s0 to t0.
    bool negative_simple_cycle(const std::vector<int>& cycle, const std::vector<OEdge>& firsts) const {
        // For a new edge a -> b in the cycle a -> b -> c -> a the ids must come as a->b, c->a,
        // b->c: each further edge ends where the last one taken begins, and the last must begin at
        // b. A self-loop passes with its single id.
        for (const OEdge& e : firsts) {
            std::vector<OEdge> chosen{e};
            bool ok = true;
            for (size_t i = 1; i < cycle.size() && ok; i++) {
                ok = false;
                for (const OEdge& g : graph_of({cycle[i]}))
                    if (g.to == chosen.back().from) {
                        chosen.push_back(g);
                        ok = true;
                        break;
                    }
            }
            if (ok && chosen.back().from == e.to && weight_and_simple(chosen)) return true;
        }
        return false;
    }
    static bool weight_and_simple(const std::vector<OEdge>& chosen) {
        W total;
        std::set<int> nodes;
        for (const OEdge& e : chosen) {
            total = total + e.w;
            // The cycle is closed, so distinct start nodes are enough to make it simple. The total
            // must be strictly negative, for which {0, -1} suffices.
            if (!nodes.insert(e.from).second) return false;
        }
        return total < W{};
    }

    void check_conflict() {
        totals.conflicts++;
        const std::vector<int> conflict = conflict_of(*solver);
        ASSERT_FALSE(conflict.empty());
        for (int id : conflict) ASSERT_TRUE(solver->constraint_is_pushed(id)) << id;
        const int head = conflict[0];
        if (constraints.at(head).kind == DL_NEQ) {
            totals.neq_conflicts++;
            // A disequality conflict names its head twice, once before each cycle: 9, 1, 4, 9, 3
            // splits into 9, 1, 4 and 9, 3. The first cycle uses the side y -> x, the second x ->
            // y.
            auto second = std::find(conflict.begin() + 1, conflict.end(), head);
            ASSERT_NE(second, conflict.end());
            const std::vector<int> rhs(conflict.begin(), second), lhs(second, conflict.end());
            const std::vector<OEdge> sides = edges_of(head);
            EXPECT_TRUE(negative_simple_cycle(rhs, {sides[1]}));
            EXPECT_TRUE(negative_simple_cycle(lhs, {sides[0]}));
            const std::set<int> all(conflict.begin(), conflict.end());
            ASSERT_FALSE(satisfiable(std::vector<int>(all.begin(), all.end()), true));
            for (int drop : all) {
                std::vector<int> rest;
                for (int id : all)
                    if (id != drop) rest.push_back(id);
                // Minimality is only counted here, not demanded; the requirement is that the
                // distinct ids together are unsatisfiable.
                if (!satisfiable(rest, true)) totals.nonminimal_neq++;
            }
            // For a disequality the conflict proof is compared with the first of the two cycles
            // only.
            check_conflict_proof(rhs);
        } else {
            // One simple negative cycle: dropping any edge leaves a path.
            EXPECT_TRUE(negative_simple_cycle(conflict, graph_of({head})));
            check_conflict_proof(conflict);
        }
    }

    // The rule must list the cycle's ids in the same backward order, so each premise ends where
    // the one before it begins. Unlike check_implication_proof, this method drops no reference to
    // the rule.
    void check_conflict_proof(const std::vector<int>& cycle) {
        if (!proofs) return;
        auto* rule = dynamic_cast<DlCombRule*>(solver->get_conflict_proof());
        ASSERT_NE(rule, nullptr);
        ASSERT_EQ(rule->constraints.size(), cycle.size());
        for (size_t i = 0; i < cycle.size(); i++) {
            const DlProofConstraint& p = rule->constraints[i];
            EXPECT_EQ(p.id, cycle[i]);
            const OConstraint& c = constraints.at(p.id);
            const int x = index_of[c.x], y = index_of[c.y];
            // Either direction is accepted because a lower bound yields the reversed edge and an
            // equality can serve in both directions.
            EXPECT_TRUE((p.from == x && p.to == y) || (p.from == y && p.to == x));
        }
        for (size_t i = 0; i + 1 < cycle.size(); i++) {
            EXPECT_EQ(rule->constraints[i + 1].to, rule->constraints[i].from);
        }
    }

    void pop_below_conflict() {
        const std::vector<int> conflict = conflict_of(*solver);
        size_t top = 0;
        // top ends as the highest position of a conflict member, and popping down to and including
        // it breaks the conflict. With members at positions 1 and 3 of a stack of 5, two
        // constraints go and positions 0 to 2 stay.
        for (size_t pos = 0; pos < stack.size(); pos++)
            if (std::find(conflict.begin(), conflict.end(), stack[pos]) != conflict.end()) top = pos;
        pop_some(int(stack.size() - top));
    }

    // Whether ids, in order, are the walk of the Part: the new edge, then one
    // run of edges from x to u and one from y back to v (either order).
    bool walk_explains(const std::vector<int>& ids, const OEdge& f) const {
        if (ids.empty()) return false;
        for (const OEdge& e : graph_of({ids[0]}))
            for (int side = 0; side < 2; side++) {
                // Position and total start afresh for each order of the runs, because a failed
                // attempt may already have consumed ids.
                size_t i = 1;
                W total = e.w;
                auto run = [&](int start, int end, bool forward) {
                    int at = start;
                    // A run whose start is already its end uses no id, as when the new edge itself
                    // leaves x. Each step consumes one id, so the loop ends even on a walk that
                    // circles.
                    while (at != end) {
                        if (i >= ids.size()) return false;
                        bool moved = false;
                        for (const OEdge& g : graph_of({ids[i]}))
                            if ((forward ? g.from : g.to) == at) {
                                total = total + g.w;
                                at = forward ? g.to : g.from;
                                moved = true;
                                break;
                            }
                        if (!moved) return false;
                        i++;
                    }
                    return true;
                };
                // For f = 0 -> 3 over the chain 0 -> 1 -> 2 -> 3 with ids 1, 2, 3 and edge 2 the
                // newest, the ids 2, 1, 3 match side 1: forward from 0 to 1, then backward from 3
                // to 2. Evaluation order matters, since both runs share i and total.
                const bool ok = side == 1 ? run(f.from, e.from, true) && run(f.to, e.to, false)
                                          : run(f.to, e.to, false) && run(f.from, e.from, true);
                if (ok && i == ids.size() && total <= f.w) return true;
            }
        return false;
    }

    void check_deductions() {
        // A copy is needed, because the one-by-one read-out below empties the solver's list.
        // get_next_implied only names the newest record; get_explanation also removes it.
        std::vector<DlDeduction> records = solver->get_deductions();
        if (below(2) == 0) {
            // The same records, newest first, through the one-by-one read-out.
            std::vector<int> out;
            for (size_t i = records.size(); i-- > 0;) {
                ASSERT_EQ(solver->get_next_implied(), records[i].implied);
                solver->get_explanation(&out);
                ASSERT_EQ(out, records[i].explanation);
            }
            ASSERT_EQ(solver->get_next_implied(), 0);
        }
        const Oracle o{n};
        for (const DlDeduction& d : records) {
            totals.deductions++;
            const OConstraint& c = constraints.at(d.implied);
            const std::vector<OEdge> f = edges_of(d.implied);
            ASSERT_EQ(d.stack_size, int(stack.size()));
            if (proofs) {
                ASSERT_TRUE(c.kind != DL_EQ && c.kind != DL_NEQ);
            }
            // An empty explanation marks a lazy record. With no walk to follow, the oracle decides
            // whether the constraints on the stack imply it.
            if (d.explanation.empty()) {
                totals.lazy++;
                ASSERT_TRUE(lazy);
                const std::vector<OEdge> prefix =
                    graph_of(std::vector<int>(stack.begin(), stack.begin() + d.stack_size));
                // A disequality follows from either strict side, an equality only from both
                // bounds. The second edge exists for these two kinds alone, so f[1] is read only
                // after testing the kind.
                bool implied = o.implies(prefix, f[0]) || (c.kind == DL_NEQ && o.implies(prefix, f[1]));
                if (c.kind == DL_EQ) implied = o.implies(prefix, f[0]) && o.implies(prefix, f[1]);
                EXPECT_TRUE(implied) << d.implied;
                continue;
            }
            for (int id : d.explanation) ASSERT_TRUE(solver->constraint_is_pushed(id));
            if (c.kind == DL_EQ) {
                totals.equalities++;
                bool split = false;
                // The explanation joins the walks of both halves without marking the seam, so each
                // split point is tried, with the halves in either order. The ids 8, 7, 9, 5, 4, 6
                // of two three-edge walks split at k = 3.
                for (size_t k = 1; k < d.explanation.size() && !split; k++) {
                    const std::vector<int> a(d.explanation.begin(), d.explanation.begin() + k);
                    const std::vector<int> b(d.explanation.begin() + k, d.explanation.end());
                    split = (walk_explains(a, f[0]) && walk_explains(b, f[1])) ||
                            (walk_explains(a, f[1]) && walk_explains(b, f[0]));
                }
                EXPECT_TRUE(split) << "equality " << d.implied;
            } else {
                const bool walk = walk_explains(d.explanation, f[0]) ||
                                  (c.kind == DL_NEQ && walk_explains(d.explanation, f[1]));
                EXPECT_TRUE(walk) << "implied " << d.implied;
            }
            if (proofs) check_implication_proof(d);
        }
        if (proofs) {
            // Each explained deduction has had its rule taken by now and a lazy one must not have
            // produced any, so a remaining entry belongs to no record.
            EXPECT_TRUE(solver->implication_proofs.empty());
        }
    }

    void check_implication_proof(const DlDeduction& d) {
        auto* rule = dynamic_cast<DlCombImpRule*>(solver->get_implication_proof(d.implied));
        ASSERT_NE(rule, nullptr);
        totals.proofs++;
        // The explanation follows the walk and may repeat an id, whereas the rule lists its
        // implicants sorted and once each; the set brings one into the form of the other.
        std::set<int> unique(d.explanation.begin(), d.explanation.end());
        std::vector<int> ids;
        for (const DlProofConstraint& p : rule->implicants) ids.push_back(p.id);
        EXPECT_EQ(ids, std::vector<int>(unique.begin(), unique.end()));
        EXPECT_EQ(rule->implied.id, d.implied);
        const OEdge f = edges_of(d.implied)[0];
        EXPECT_EQ(rule->implied.from, index_of[f.from]);
        EXPECT_EQ(rule->implied.to, index_of[f.to]);
        // Taking the rule from the solver makes the caller responsible for its reference. The
        // checks after the null test are EXPECTs, so this line is reached even when one fails.
        rule->unref();
    }

    // This one generator makes every random choice of the run, from the problem to the operations,
    // so adding or moving a draw changes what all seeds produce.
    std::mt19937_64 rng;
    Totals& totals;
    int n = 0;
    bool int_problem = false, proofs = false, lazy = false, tight = false, rational = false;
    int64_t magnitude = 0;
    std::vector<int64_t> hidden;
    std::vector<int> cycle_ids;
    int level = 0;
    std::unique_ptr<DlSolver<T>> solver;
    std::vector<int> index_of;  // oracle node -> variable index
    std::vector<int> ids;
    std::map<int, OConstraint> constraints;
    // Mirrors the solver's constraint stack, oldest first; every push and pop must go through
    // push_random and pop_some to keep the two equal.
    std::vector<int> stack;
};

template <class T>
class DlOracle : public ::testing::Test {};
TYPED_TEST_SUITE(DlOracle, DlNumberTypes);

TYPED_TEST(DlOracle, RandomSequencesAgreeWithBellmanFord) {
    Totals totals;
    const int sequences = scaled(2500);
    for (int i = 0; i < sequences && !this->HasFailure(); i++) {
        if (!begin_case(i)) continue;
        // Puts the seed into each failure message, which is enough to build the same sequence
        // again.
        SCOPED_TRACE(testing::Message() << "sequence seed " << i);
        OracleRun<TypeParam>(i, totals).run();
    }
    EXPECT_EQ(totals.wrong, 0);
    // Guards against an empty success: the sequences must actually have reached deductions and
    // conflicts.
    EXPECT_GT(totals.deductions, 0);
    EXPECT_GT(totals.conflicts, 0);
    std::printf("sequences %ld checks %ld wrong %ld conflicts %ld (disequality %ld, of them "
                "not minimal on a drop %ld) deductions %ld (lazy %ld, equalities %ld) proofs %ld\n",
                totals.sequences, totals.checks, totals.wrong, totals.conflicts, totals.neq_conflicts,
                totals.nonminimal_neq, totals.deductions, totals.lazy, totals.equalities, totals.proofs);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
