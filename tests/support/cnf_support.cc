/*
 * Builds formulas as plain literal lists, from seeded generators or a DIMACS file, and checks a
 * solver's answers against them. Variables are numbered from 0, and a literal's sign is true when
 * it is negated. Because the formula stays outside the solver, the checked solve can test a model
 * against the original clauses and load the same clauses into a second solver to confirm an
 * assumption conflict. Brute force gives an answer that needs no solver at all.
 */
#include "support/cnf_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "proof/inference_rule.h"

namespace qorv::test {

// Variable p * holes + h says that pigeon p sits in hole h. Two holes give 6 variables, 3 clauses
// that place each pigeon and 6 that keep pairs apart.
Cnf pigeonhole(int holes) {
    Cnf f;
    f.num_vars = holes * (holes + 1);
    auto v = [&](int p, int h) { return Lit(p * holes + h); };
    for (int p = 0; p <= holes; p++) {
        std::vector<Lit> c;
        for (int h = 0; h < holes; h++) c.push_back(v(p, h));
        f.clauses.push_back(c);
    }
    for (int h = 0; h < holes; h++)
        for (int p = 0; p <= holes; p++)
            for (int q = p + 1; q <= holes; q++) f.clauses.push_back({~v(p, h), ~v(q, h)});
    return f;
}

// The clause count is rounded to nearest: 10 variables at ratio 4.25 give 43 clauses. Each clause
// draws until it has three different variables, so vars must be at least 3 or the loop does not
// end.
Cnf random_3sat(int vars, double ratio, uint32_t seed) {
    std::mt19937 rng(seed);
    Cnf f;
    f.num_vars = vars;
    const int m = (int)(vars * ratio + 0.5);
    for (int i = 0; i < m; i++) {
        std::vector<Lit> c;
        while (c.size() < 3) {
            const int v = (int)(rng() % vars);
            bool fresh = true;
            for (Lit l : c) fresh = fresh && var(l) != v;
            if (fresh) c.push_back(Lit(v, rng() & 1));
        }
        f.clauses.push_back(c);
    }
    return f;
}

// Clauses of x1 ^ ... ^ xk = rhs.
static void add_xor(Cnf& f, const std::vector<int>& xs, bool rhs) {
    const int k = (int)xs.size();
    for (int mask = 0; mask < (1 << k); mask++) {
        // Forbid each assignment of the wrong parity: the clause is false
        // exactly on the assignment with x_i = !bit_i.
        int ones = 0;
        for (int i = 0; i < k; i++) ones += !((mask >> i) & 1);
        if ((ones % 2 == 1) == rhs) continue;
        std::vector<Lit> c;
        for (int i = 0; i < k; i++) c.push_back(Lit(xs[i], (mask >> i) & 1));
        f.clauses.push_back(c);
    }
}

// Both chains run over the same inputs, the second in shuffled order and with the opposite
// right-hand side. Fresh link variables keep every clause to at most three literals, where one xor
// over all inputs would need exponentially many clauses. Four inputs give two links per chain, so
// 8 variables and 10 clauses per chain.
Cnf parity_chains(int inputs, uint32_t seed) {
    Cnf f;
    f.num_vars = inputs;
    std::vector<int> order(inputs);
    for (int i = 0; i < inputs; i++) order[i] = i;
    auto chain = [&](const std::vector<int>& xs, bool rhs) {
        int acc = xs[0];
        for (size_t i = 1; i + 1 < xs.size(); i++) {
            const int t = f.num_vars++;
            add_xor(f, {acc, xs[i], t}, false);  // t = acc ^ x
            acc = t;
        }
        add_xor(f, {acc, xs.back()}, rhs);
    };
    chain(order, true);
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    chain(order, false);
    return f;
}

Cnf colouring(int nodes, double degree, int colours, uint32_t seed) {
    std::mt19937 rng(seed);
    Cnf f;
    f.num_vars = nodes * colours;
    auto v = [&](int n, int c) { return Lit(n * colours + c); };
    for (int n = 0; n < nodes; n++) {
        std::vector<Lit> c;
        for (int k = 0; k < colours; k++) c.push_back(v(n, k));
        f.clauses.push_back(c);
        // At most one colour per node; the clause above demands at least one.
        for (int k = 0; k < colours; k++)
            for (int l = k + 1; l < colours; l++) f.clauses.push_back({~v(n, k), ~v(n, l)});
    }
    std::set<std::pair<int, int>> edges;
    // The average degree fixes the edge count: 10 nodes of degree 4 need 20 edges. Pairs are
    // stored smaller node first, so the set drops repeats in either direction. The target must not
    // exceed nodes * (nodes - 1) / 2, or the loop never ends.
    while ((int)edges.size() < (int)(nodes * degree / 2)) {
        const int a = (int)(rng() % nodes), b = (int)(rng() % nodes);
        if (a != b) edges.insert({std::min(a, b), std::max(a, b)});
    }
    for (auto [a, b] : edges)
        for (int k = 0; k < colours; k++) f.clauses.push_back({~v(a, k), ~v(b, k)});
    return f;
}

Cnf read_dimacs(const std::string& path) {
    Cnf f;
    FILE* in = std::fopen(path.c_str(), "r");
    EXPECT_NE(in, nullptr) << path;
    if (in == nullptr) return f;
    char word[64];
    std::vector<Lit> c;
    while (std::fscanf(in, "%63s", word) == 1) {
        // The counts in the header line are not used: num_vars grows with the largest variable
        // met.
        if (word[0] == 'c' || word[0] == 'p') {
            for (int ch; (ch = std::fgetc(in)) != EOF && ch != '\n';) {
            }
            continue;
        }
        if (word[0] == '%') break;
        const int l = std::atoi(word);
        if (l == 0) {
            f.clauses.push_back(c);
            c.clear();
            continue;
        }
        // DIMACS counts variables from 1, so -3 becomes variable 2, negated.
        const int v = std::abs(l) - 1;
        f.num_vars = std::max(f.num_vars, v + 1);
        c.push_back(Lit(v, l < 0));
    }
    std::fclose(in);
    return f;
}

bool load(Solver& s, const Cnf& cnf) {
    while (s.nVars() < cnf.num_vars) s.newVar();
    vec<Lit> lits;
    bool ok = true;
    for (const auto& c : cnf.clauses) {
        lits.clear();
        for (Lit l : c) lits.push(l);
        // addClause stands before ok, so the remaining clauses are still handed over after one has
        // failed.
        ok = s.addClause(lits) && ok;
    }
    return ok;
}

// A variable beyond the model's size, or one without a value, satisfies nothing, and an empty
// clause is never satisfied.
bool satisfies(const vec<lbool>& model, const std::vector<Lit>& clause) {
    for (Lit l : clause)
        if (var(l) < model.size() && (model[var(l)] ^ sign(l)) == l_True) return true;
    return false;
}

bool brute_force_sat(const Cnf& cnf, const std::vector<Lit>& assumps) {
    // Each clause as two masks: satisfied when (a & pos) | (~a & neg) != 0.
    std::vector<std::pair<uint32_t, uint32_t>> masks;
    for (const auto& c : cnf.clauses) {
        uint32_t pos = 0, neg = 0;
        // For x0 or not x2, pos is 1 and neg is 4. An empty clause leaves both at 0 and so fails
        // under every assignment.
        for (Lit l : c) (sign(l) ? neg : pos) |= 1u << var(l);
        masks.emplace_back(pos, neg);
    }
    uint32_t fixed_mask = 0, fixed_value = 0;
    for (Lit l : assumps) {
        const uint32_t bit = 1u << var(l);
        // The variable is already fixed to the opposite value, so no assignment fits; a repeated
        // equal assumption passes.
        if ((fixed_mask & bit) && ((fixed_value & bit) != 0) == sign(l)) return false;
        fixed_mask |= bit;
        if (!sign(l)) fixed_value |= bit;
    }
    const uint64_t total = 1ull << cnf.num_vars;
    for (uint64_t a = 0; a < total; a++) {
        // Assuming x0 and not x2 gives mask 5 and value 1: assignment 3 is tried, 4 is skipped.
        if (((uint32_t)a & fixed_mask) != fixed_value) continue;
        bool all = true;
        for (auto [pos, neg] : masks)
            if (((uint32_t)a & pos) == 0 && (~(uint32_t)a & neg) == 0) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

bool checked_solve(Solver& s, const Cnf& cnf, const std::vector<Lit>& assumps) {
    vec<Lit> as;
    for (Lit l : assumps) as.push(l);
    // Read before solving, since the solve itself may clear the flag; a solver refuted earlier
    // owes no new proof here.
    const bool was_consistent = s.consistent;
    const bool sat = s.solve(as);
    EXPECT_EQ(s.decisionLevel(), 0);
    if (sat) {
        for (const auto& c : cnf.clauses) EXPECT_TRUE(satisfies(s.model, c));
        for (Lit l : assumps) EXPECT_TRUE(satisfies(s.model, {l}));
        return true;
    }
    if (s.conflict.size() > 0) {
        // Every literal is a negated assumption, and those assumptions alone
        // are already unsatisfiable with the clauses.
        std::vector<Lit> core;
        for (int i = 0; i < s.conflict.size(); i++) {
            const Lit l = s.conflict[i];
            EXPECT_NE(std::find(assumps.begin(), assumps.end(), ~l), assumps.end()) << l;
            core.push_back(~l);
        }
        Solver fresh;
        // When loading already fails, the clauses are unsatisfiable without any assumption and
        // there is nothing left to solve.
        if (load(fresh, cnf)) {
            vec<Lit> fa;
            for (Lit l : core) fa.push(l);
            EXPECT_FALSE(fresh.solve(fa));
        }
        // Failed assumptions must not mark the clauses themselves as unsatisfiable. With an empty
        // conflict, the branch below expects the opposite.
        EXPECT_TRUE(s.consistent);
    } else if (was_consistent) {
        EXPECT_FALSE(s.consistent);
    }
    if (s.proof_mode != 0 && was_consistent) {
        // The refutation of the clauses (with the assumption units when an
        // assumption failed) must check.
        EXPECT_NE(s.unsat_proof, nullptr);
        if (s.unsat_proof != nullptr) {
            EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
        }
    }
    return false;
}

}  // namespace qorv::test
