/*
 * Works on a copy of the solver's clauses, held as literal vectors with ids and occurrence lists.
 * Rounds rank the candidate variables by occurrence product, and try_eliminate swaps a variable's
 * clauses for their resolvents, saving the old ones on the stack. Only after the last round are
 * clauses over eliminated variables removed from the solver and the surviving resolvents added.
 * The stack outlives the call: restore feeds saved clauses back to the solver, and extend_model
 * replays them in reverse. The mark array is shared by gate_over and try_eliminate, so both must
 * leave it all zero.
 */
#include "theorysolver/bvsolver/basic/clause_elim.h"

#include <algorithm>

namespace qorv::bv::basic {

namespace {
// Bounds that keep one elimination pass cheap.
const size_t kMaxProduct = 400;      // positive x negative occurrences
// In literals; one longer resolvent is enough to keep the variable.
const size_t kMaxResolventSize = 24;
const int kMaxRounds = 4;
// Variables besides v in a definition: five give at most 32 rows in gate_over's truth table and
// clauses of up to six literals.
const size_t kMaxGateSupport = 5;
const int kMaxGateTries = 8;
}  // namespace

// The id stays in the occurrence lists, so whoever reads those must test dead.
void ClauseElim::kill(int c) {
    dead[(size_t)c] = 1;
}

// A set of v's clauses over v and a few variables S that defines v: for
// every value of S exactly one value of v satisfies them. The resolvents
// between two of them are then valid and those between two others implied.
void ClauseElim::find_gate(int v, const std::vector<int>& pos, const std::vector<int>& neg) {
    // Stays empty when no definition is found; try_eliminate then resolves every pair.
    gate.clear();
    // The longest short clause of a definition names its inputs: first the
    // longest of each side, then a few others.
    int best[2] = {-1, -1};
    for (int side = 0; side < 2; side++) {
        for (int c : side == 0 ? pos : neg) {
            const size_t size = cls[(size_t)c].size();
            if (size >= 3 && size <= kMaxGateSupport + 1 && (best[side] < 0 || size > cls[(size_t)best[side]].size()))
                best[side] = c;
        }
    }
    for (int side = 0; side < 2; side++)
        if (best[side] >= 0 && gate_from(v, best[side], pos, neg)) return;
    int tries = 0;
    for (int side = 0; side < 2; side++) {
        for (int c : side == 0 ? pos : neg) {
            const size_t size = cls[(size_t)c].size();
            if (c == best[0] || c == best[1] || size < 2 || size > kMaxGateSupport + 1) continue;
            if (++tries > kMaxGateTries || gate_from(v, c, pos, neg)) return;
        }
    }
}

bool ClauseElim::gate_from(int v, int base, const std::vector<int>& pos, const std::vector<int>& neg) {
    gate_support.clear();
    for (Lit l : cls[(size_t)base])
        if (var(l) != v) gate_support.push_back(var(l));
    return gate_over(v, gate_support, pos, neg);
}

bool ClauseElim::gate_over(int v, const std::vector<int>& support, const std::vector<int>& pos,
                           const std::vector<int>& neg) {
    // Holds the position in S plus one, so that 0 still means outside S; the variable at position
    // i is bit i of the row number a below.
    for (size_t i = 0; i < support.size(); i++) mark[(size_t)support[i]] = (int8_t)(i + 1);
    gate.clear();
    bool has_pos = false, has_neg = false;
    for (int side = 0; side < 2; side++) {
        for (int c : side == 0 ? pos : neg) {
            bool inside = true;
            for (Lit l : cls[(size_t)c])
                if (var(l) != v && mark[(size_t)var(l)] <= 0) inside = false;
            if (!inside) continue;
            gate.push_back(c);
            (side == 0 ? has_pos : has_neg) = true;
        }
    }
    bool ok = has_pos && has_neg;
    // Truth table over S: exactly one side has a falsified remainder.
    for (uint32_t a = 0; ok && a < (1u << support.size()); a++) {
        // Example: v = x & y has the clauses (v -x -y), (-v x), (-v y), with x as bit 0 and y as
        // bit 1. Row 3 falsifies only the remainder of the first, so v must be true; row 1
        // falsifies only that of the last, so v must be false.
        bool pos_false = false, neg_false = false;
        for (int c : gate) {
            bool rest_true = false, positive = false;
            for (Lit l : cls[(size_t)c]) {
                if (var(l) == v) {
                    positive = !sign(l);
                    continue;
                }
                const bool value = ((a >> (mark[(size_t)var(l)] - 1)) & 1) != 0;
                if (value != sign(l)) rest_true = true;
            }
            if (!rest_true) (positive ? pos_false : neg_false) = true;
        }
        // Both falsified would leave v no value, neither would leave it open; in both cases the
        // clauses do not define v.
        ok = pos_false != neg_false;
    }
    for (int u : support) mark[(size_t)u] = 0;
    if (!ok) gate.clear();
    // in_gate uses a binary search, and the positive ids followed by the negative ones need not be
    // ascending.
    std::sort(gate.begin(), gate.end());
    return ok;
}

// Resolvents of v, when their number does not exceed v's clauses; the
// clauses of v are then saved and killed.
bool ClauseElim::try_eliminate(int v) {
    std::vector<int> pos, neg;
    for (int c : occ[(size_t)toInt(Lit(v, false))])
        if (!dead[(size_t)c]) pos.push_back(c);
    for (int c : occ[(size_t)toInt(Lit(v, true))])
        if (!dead[(size_t)c]) neg.push_back(c);
    // A variable that occurs with one sign only, or not at all, has product 0: it passes without
    // resolvents and its clauses just go.
    if (pos.size() * neg.size() > kMaxProduct) return false;
    const size_t budget = pos.size() + neg.size();
    find_gate(v, pos, neg);
    resolvents.clear();
    for (int p : pos) {
        for (Lit l : cls[(size_t)p])
            if (var(l) != v) mark[(size_t)var(l)] = sign(l) ? -1 : 1;
        // Example: 3 positive clauses, 1 of them in the definition, and 5 negative, 2 of them in
        // it. All pairs would be 15, but definition x rest leaves 1 * 3 + 2 * 2 = 7, which fits
        // the budget of 8.
        for (int n : neg) {
            // With a definition of v, only definition x rest is needed.
            if (!gate.empty() && in_gate(p) == in_gate(n)) continue;
            resolvent.assign(cls[(size_t)p].begin(), cls[(size_t)p].end());
            bool tautology = false;
            for (Lit l : cls[(size_t)n]) {
                if (var(l) == v) continue;
                const int8_t m = mark[(size_t)var(l)];
                // A literal that p has with the same sign is already in the resolvent and is not
                // added twice; the opposite sign makes the resolvent a tautology.
                if (m == 0)
                    resolvent.push_back(l);
                else if (m != (sign(l) ? -1 : 1)) {
                    tautology = true;
                    break;
                }
            }
            if (tautology) continue;
            resolvent.erase(std::remove_if(resolvent.begin(), resolvent.end(),
                                           [v](Lit l) { return var(l) == v; }),
                            resolvent.end());
            // So far only working state has changed, so giving up needs no more than clearing the
            // marks of p.
            if (resolvents.size() + 1 > budget || resolvent.size() > kMaxResolventSize) {
                for (Lit l : cls[(size_t)p]) mark[(size_t)var(l)] = 0;
                return false;
            }
            resolvents.push_back(resolvent);
        }
        for (Lit l : cls[(size_t)p]) mark[(size_t)var(l)] = 0;
    }
    Entry e{v, false, {}};
    for (int c : pos) e.clauses.push_back(cls[(size_t)c]);
    for (int c : neg) e.clauses.push_back(cls[(size_t)c]);
    for (int c : pos) kill(c);
    for (int c : neg) kill(c);
    elim_index[(size_t)v] = (int)stack.size();
    stack.push_back(std::move(e));
    ++live;
    // Resolvents enter the occurrence lists at once, so variables tried later in the round see
    // them. The null origin tells eliminate() that the solver does not have them yet.
    for (std::vector<Lit>& r : resolvents) {
        const int id = (int)cls.size();
        for (Lit l : r) occ[(size_t)toInt(l)].push_back(id);
        cls.push_back(std::move(r));
        origin.push_back(nullptr);
        dead.push_back(0);
    }
    return true;
}

void ClauseElim::eliminate(Solver& s, const std::vector<char>& frozen) {
    if (!s.consistent || !s.simplify()) return;
    const int n = s.nVars();
    // Fills in new variables only; those eliminated by an earlier call keep their stack index.
    elim_index.resize((size_t)n, -1);
    occ.assign(2 * (size_t)n, {});
    mark.assign((size_t)n, 0);
    cls.clear();
    origin.clear();
    dead.clear();
    for (Clause* c : s.clauses) {
        // Values at level 0 are final, so satisfied clauses and false literals can stay out of the
        // copy.
        if (s.satisfied(*c)) continue;
        std::vector<Lit> lits;
        for (int j = 0; j < c->size(); j++)
            if (s.value((*c)[j]) == l_Undef) lits.push_back((*c)[j]);
        const int id = (int)cls.size();
        for (Lit l : lits) occ[(size_t)toInt(l)].push_back(id);
        cls.push_back(std::move(lits));
        origin.push_back(c);
        dead.push_back(0);
    }
    const size_t before = live;
    // Rounds until one eliminates little: each elimination changes the
    // occurrences of its neighbours.
    std::vector<std::pair<size_t, int>> order;
    for (int round = 0; round < kMaxRounds; round++) {
        order.clear();
        for (int v = 0; v < n; v++) {
            if ((size_t)v >= frozen.size() || frozen[(size_t)v] || s.value(v) != l_Undef || is_eliminated(v))
                continue;
            size_t p = 0, q = 0;
            for (int c : occ[(size_t)toInt(Lit(v, false))]) p += !dead[(size_t)c];
            for (int c : occ[(size_t)toInt(Lit(v, true))]) q += !dead[(size_t)c];
            if (p * q <= kMaxProduct) order.emplace_back(p * q, v);
        }
        // Cheapest first. The products may be outdated when a variable's turn comes, so
        // try_eliminate collects its live clauses again.
        std::sort(order.begin(), order.end());
        const size_t round_start = live;
        for (const auto& o : order) try_eliminate(o.second);
        // Stops below one percent: of 300 candidates, 2 eliminated give 200 < 300 and end the
        // loop, while 3 allow another round.
        if ((live - round_start) * 100 < order.size()) break;
    }

    if (live != before) {
        // Clauses and learnt clauses that mention an eliminated variable go.
        s.begin_clause_removal();
        auto drop_eliminated = [&](auto& list) {
            int j = 0;
            for (int i = 0; i < list.size(); i++) {
                Clause* c = list[i];
                bool drop = false;
                for (int k = 0; k < c->size() && !drop; k++) drop = is_eliminated(var((*c)[k]));
                if (drop)
                    s.removeClause(*c);
                else
                    list[j++] = c;
            }
            list.shrink(list.size() - j);
        };
        drop_eliminated(s.clauses);
        drop_eliminated(s.learnt_clauses);
        s.end_clause_removal();
        for (int v = 0; v < n; v++)
            if (is_eliminated(v)) s.setDecisionVar(v, false);
        vec<Lit> ps;
        for (size_t c = 0; c < cls.size() && s.consistent; c++) {
            // Live clauses with an origin are still in the solver. A resolvent over a variable
            // eliminated later was killed with it, so none added here mentions an eliminated
            // variable.
            if (dead[c] || origin[c] != nullptr) continue;
            ps.clear();
            for (Lit l : cls[c]) ps.push(l);
            s.addClause(ps);
        }
    }
    // The origin pointers may refer to clauses removed above, so they must not outlive the call.
    cls.clear();
    origin.clear();
    dead.clear();
    occ.clear();
    occ.shrink_to_fit();
}

bool ClauseElim::restore(Solver& s, int v) {
    if (!is_eliminated(v)) return s.consistent;
    std::vector<int> work{v};
    std::vector<const std::vector<Lit>*> back;
    // Index e becomes -1 - e, which is negative, so is_eliminated turns false and the variable is
    // queued only once. Entry 3 is stored as -4 and decoded below as -1 - (-4) = 3.
    elim_index[(size_t)v] = -1 - elim_index[(size_t)v];  // taken: restored below
    std::vector<int> entries;
    while (!work.empty()) {
        const int u = work.back();
        work.pop_back();
        const int e = -1 - elim_index[(size_t)u];
        elim_index[(size_t)u] = -1;
        stack[(size_t)e].restored = true;
        --live;
        s.setDecisionVar(u, true);
        for (const std::vector<Lit>& c : stack[(size_t)e].clauses) {
            back.push_back(&c);
            for (Lit l : c) {
                const int w = var(l);
                if (is_eliminated(w)) {
                    elim_index[(size_t)w] = -1 - elim_index[(size_t)w];
                    work.push_back(w);
                }
            }
        }
    }
    vec<Lit> ps;
    // Clauses are added only once the whole closure is restored, so none of them mentions a
    // variable that is still eliminated. The pointers stay valid because the stack does not grow
    // meanwhile.
    for (const std::vector<Lit>* c : back) {
        if (!s.consistent) break;
        ps.clear();
        for (Lit l : *c) ps.push(l);
        s.addClause(ps);
    }
    return s.consistent;
}

void ClauseElim::extend_model(vec<lbool>& model) const {
    // Saved clauses may mention variables eliminated later, so the last entry is valued first and
    // earlier ones can read its result.
    for (size_t i = stack.size(); i-- > 0;) {
        const Entry& e = stack[i];
        if (e.restored) continue;
        lbool value = l_False;
        for (const std::vector<Lit>& c : e.clauses) {
            bool sat = false;
            Lit own = lit_Undef;
            for (Lit l : c) {
                if (var(l) == e.var) {
                    own = l;
                    continue;
                }
                // A variable outside the model or without a value does not satisfy the clause.
                if (var(l) < model.size() && (model[var(l)] ^ sign(l)) == l_True) sat = true;
            }
            // The own literal must make the clause true: with (v a) and a false, v becomes true.
            // If no clause forces it, v stays false.
            if (!sat && own != lit_Undef) value = sign(own) ? l_False : l_True;
            // Clauses with this sign decide; the other sign's are satisfied
            // by the resolvents.
            if (value == l_True) break;
        }
        if (e.var < model.size()) model[e.var] = value;
    }
}

}  // namespace qorv::bv::basic
