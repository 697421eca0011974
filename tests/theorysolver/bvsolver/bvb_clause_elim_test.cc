// Variable elimination on a Solver's clauses against brute force on small
// random clause sets with gate definitions: the answer is kept, the extended
// model satisfies every original clause, frozen variables stay, and clauses
// added later over eliminated variables bring them back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/test_scale.h"
#include "theorysolver/bvsolver/basic/clause_elim.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using bv::basic::ClauseElim;
using Cnf = std::vector<std::vector<Lit>>;

bool satisfies(const Cnf& cnf, uint32_t a) {
    for (const auto& c : cnf) {
        bool sat = false;
        for (Lit l : c) sat |= (((a >> var(l)) & 1) != 0) != sign(l);
        if (!sat) return false;
    }
    return true;
}

bool brute_sat(const Cnf& cnf, int n) {
    for (uint32_t a = 0; a < (1u << n); a++)
        if (satisfies(cnf, a)) return true;
    return false;
}

bool model_satisfies(const Cnf& cnf, const vec<lbool>& model) {
    for (const auto& c : cnf) {
        bool sat = false;
        for (Lit l : c) sat |= var(l) < model.size() && (model[var(l)] ^ sign(l)) == l_True;
        if (!sat) return false;
    }
    return true;
}

void add(Solver& s, Cnf& cnf, std::vector<Lit> c) {
    cnf.push_back(c);
    vec<Lit> ps;
    for (Lit l : c) ps.push(l);
    s.addClause(ps);
}

// Gate definitions (and, or, xor, ite) of some variables over others, plus
// random clauses.
Cnf random_cnf(std::mt19937& rng, int n) {
    Cnf cnf;
    auto lit = [&](int v) { return Lit(v, rng() % 2 == 1); };
    auto other = [&](int v) {
        int u = (int)(rng() % (unsigned)n);
        return u == v ? (v + 1) % n : u;
    };
    for (int v = 0; v < n; v++) {
        if (rng() % 3 != 0) continue;
        const Lit x(v, false);
        const Lit a = lit(other(v));
        Lit b = lit(other(v));
        if (var(b) == var(a)) continue;
        switch (rng() % 3) {
            case 0:  // x = a & b
                cnf.push_back({~x, a});
                cnf.push_back({~x, b});
                cnf.push_back({x, ~a, ~b});
                break;
            case 1:  // x = a ^ b
                cnf.push_back({~x, a, b});
                cnf.push_back({~x, ~a, ~b});
                cnf.push_back({x, ~a, b});
                cnf.push_back({x, a, ~b});
                break;
            default: {  // x = a ? b : c
                const Lit c = lit(other(v));
                if (var(c) == var(a) || var(c) == var(b)) continue;
                cnf.push_back({~a, ~b, x});
                cnf.push_back({~a, b, ~x});
                cnf.push_back({a, ~c, x});
                cnf.push_back({a, c, ~x});
                break;
            }
        }
    }
    const int extra = 2 + (int)(rng() % (unsigned)n);
    for (int i = 0; i < extra; i++) {
        std::vector<Lit> c;
        const int size = 1 + (int)(rng() % 3);
        for (int k = 0; k < size; k++) {
            const Lit l = lit((int)(rng() % (unsigned)n));
            bool dup = false;
            for (Lit m : c) dup |= var(m) == var(l);
            if (!dup) c.push_back(l);
        }
        cnf.push_back(c);
    }
    return cnf;
}

TEST(BasicBvClauseElim, KeepsAnswersModelsAndFrozenVariables) {
    std::mt19937 rng(4631);
    const int rounds = test::scaled(1500);
    int eliminated_total = 0, gates_sat = 0;
    for (int round = 0; round < rounds; round++) {
        if (!test::begin_case(round)) continue;
        rng.seed(4631u + uint32_t(round));
        const int n = 4 + (int)(rng() % 9);
        Solver s;
        for (int v = 0; v < n; v++) s.newVar();
        Cnf original;
        for (auto& c : random_cnf(rng, n)) add(s, original, c);
        std::vector<char> frozen((size_t)n, 0);
        for (int v = 0; v < n; v++) frozen[(size_t)v] = rng() % 4 == 0;
        // Sometimes a short frozen list: the variables beyond it stay too.
        if (rng() % 5 == 0) frozen.resize((size_t)n / 2);

        ClauseElim elim;
        elim.eliminate(s, frozen);
        for (int v = 0; v < n; v++) {
            if ((size_t)v >= frozen.size() || frozen[(size_t)v]) {
                ASSERT_FALSE(elim.is_eliminated(v)) << round;
            }
        }
        eliminated_total += (int)elim.num_eliminated();

        const bool expected = brute_sat(original, n);
        const bool sat = s.solve();
        ASSERT_EQ(sat, expected) << "round " << round;
        if (sat) {
            elim.extend_model(s.model);
            ASSERT_TRUE(model_satisfies(original, s.model)) << "round " << round;
            gates_sat++;
        }
        if (!s.consistent) continue;

        // A later clause over eliminated variables: they come back, with
        // their clauses, and the answer is again the brute-force one.
        std::vector<Lit> later;
        for (int v = 0; v < n && later.size() < 2; v++)
            if (elim.is_eliminated(v)) later.push_back(Lit(v, rng() % 2 == 1));
        if (later.empty()) continue;
        for (Lit l : later) elim.restore(s, var(l));
        for (Lit l : later) ASSERT_FALSE(elim.is_eliminated(var(l)));
        add(s, original, later);
        const bool expected2 = brute_sat(original, n);
        const bool sat2 = s.solve();
        ASSERT_EQ(sat2, expected2) << "round " << round << " after restore";
        if (sat2) {
            elim.extend_model(s.model);
            ASSERT_TRUE(model_satisfies(original, s.model)) << "round " << round << " after restore";
        }
        // A second pass over the grown set keeps it all.
        elim.eliminate(s, frozen);
        const bool sat3 = s.solve();
        ASSERT_EQ(sat3, expected2) << "round " << round << " second pass";
        if (sat3) {
            elim.extend_model(s.model);
            ASSERT_TRUE(model_satisfies(original, s.model)) << "round " << round << " second pass";
        }
    }
    // The fixture exercises elimination, not only the frozen path.
    EXPECT_GT(eliminated_total, rounds);
    EXPECT_GT(gates_sat, 0);
}

TEST(BasicBvClauseElim, AndGateWithManyUsesIsEliminatedThroughItsDefinition) {
    // x = a & b used in five clauses with c..g: without the definition the
    // resolvents (3 x 6 minus tautologies) outnumber x's eight clauses.
    Solver s;
    for (int v = 0; v < 8; v++) s.newVar();
    const Lit x(0, false), a(1, false), b(2, false);
    Cnf original;
    add(s, original, {~x, a});
    add(s, original, {~x, b});
    add(s, original, {x, ~a, ~b});
    for (int v = 3; v < 8; v++) add(s, original, {~x, Lit(v, false), Lit(v == 7 ? 3 : v + 1, true)});
    add(s, original, {x, Lit(3, false)});
    std::vector<char> frozen(8, 1);
    frozen[0] = 0;
    ClauseElim elim;
    elim.eliminate(s, frozen);
    EXPECT_TRUE(elim.is_eliminated(0));
    ASSERT_TRUE(s.solve());
    elim.extend_model(s.model);
    EXPECT_TRUE(model_satisfies(original, s.model));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
