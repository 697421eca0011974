/*
 * Collects asserted disequalities as a graph over words and searches it, one width at a time, for
 * too many pairwise different words. Terms get dense indices on first sight, and these index the
 * adjacency lists and fill the candidate and clique lists. The search works on whatever was added
 * since the last clear, so literals must be added before it runs.
 */
#include "theorysolver/bvsolver/direct/word_pigeonhole.h"

#include <algorithm>

#include <gmpxx.h>

namespace qorv::bv::zsolver {

namespace {

// Two word constants of width w that stand for different values: their
// residues modulo 2^w differ (a constant may be written with more digits
// than its width holds).
bool different_constants(const Term* x, const Term* y, unsigned width) {
    if (!x->is_number() || !y->is_number()) return false;
    mpz_class rx, ry;
    // Floor division keeps the residue non-negative: at width 4, -1 becomes 15 and 17 becomes 1,
    // so -1 and 15 do not count as different.
    mpz_fdiv_r_2exp(rx.get_mpz_t(), x->to_number()->get_num_mpz_t(), width);
    mpz_fdiv_r_2exp(ry.get_mpz_t(), y->to_number()->get_num_mpz_t(), width);
    return rx != ry;
}

}  // namespace

void word_pigeonhole::clear() {
    index.clear();
    // Must run before `terms` is emptied, since its size bounds the lists in use.
    for (size_t i = 0; i < terms.size(); i++) neighbours[i].clear();
    terms.clear();
    per_width.assign(MAX_WIDTH + 1, 0);
}

uint32_t word_pigeonhole::index_of(Term* t) {
    if (const uint32_t* i = index.find(t)) return *i;
    const uint32_t i = (uint32_t)terms.size();
    index.assign(t, i);
    terms.push_back(t);
    if (neighbours.size() < terms.size()) neighbours.emplace_back();
    // Covers an object that was never cleared, whose counts are still empty.
    if (per_width.size() <= MAX_WIDTH) per_width.assign(MAX_WIDTH + 1, 0);
    per_width[t->get_width()]++;
    return i;
}

void word_pigeonhole::add(Term* atom, Lit lit) {
    if (!sign(lit) || atom->get_kind() != Term::TERM_EQUAL) return;
    Term* x = atom->get_child(0);
    Term* y = atom->get_child(1);
    if (x == y || !x->is_word() || x->get_width() > MAX_WIDTH || x->get_width() != y->get_width()) return;
    const uint32_t i = index_of(x), j = index_of(y);
    // A repeated disequality adds a parallel edge, which raises the degree but never joins a new
    // pair.
    neighbours[i].emplace_back(j, lit);
    neighbours[j].emplace_back(i, lit);
}

Lit word_pigeonhole::edge_between(uint32_t x, uint32_t y) const {
    // Scan the shorter list.
    const auto& nx = neighbours[x].size() <= neighbours[y].size() ? neighbours[x] : neighbours[y];
    const uint32_t other = &nx == &neighbours[x] ? y : x;
    for (const auto& e : nx)
        if (e.first == other) return e.second;
    return lit_Undef;
}

bool word_pigeonhole::find(std::vector<Lit>* out) {
    out->clear();
    for (unsigned w = 1; w < per_width.size(); w++)
        if (per_width[w] > (1u << w) && find_in_width(w, out)) return true;
    return false;
}

bool word_pigeonhole::find_in_width(unsigned width, std::vector<Lit>* out) {
    // Width 2 has 4 values, so 5 words are needed.
    const size_t needed = (size_t(1) << width) + 1;
    candidates.clear();
    for (uint32_t i = 0; i < terms.size(); i++)
        if (terms[i]->get_width() == width) candidates.push_back(i);
    // Most disequalities first; term ids break ties, so the set found
    // follows the terms alone.
    std::sort(candidates.begin(), candidates.end(), [this](uint32_t a, uint32_t b) {
        const size_t da = neighbours[a].size(), db = neighbours[b].size();
        return da != db ? da > db : terms[a]->get_id() < terms[b]->get_id();
    });
    clique.clear();
    for (uint32_t c : candidates) {
        // A member needs an edge to each of the others, 4 at width 2; constants are exempt because
        // they may differ from other constants without one.
        if (neighbours[c].size() + 1 < needed && !terms[c]->is_number()) continue;
        bool apart = true;
        for (uint32_t s : clique) {
            if (different_constants(terms[c], terms[s], width)) continue;
            if (edge_between(c, s) == lit_Undef) {
                apart = false;
                break;
            }
        }
        if (!apart) continue;
        clique.push_back(c);
        if (clique.size() < needed) continue;
        for (size_t i = 0; i < clique.size(); i++)
            for (size_t j = i + 1; j < clique.size(); j++) {
                // Repeats the test made on joining: such a pair may have no edge, and lit_Undef
                // must not reach `out`.
                if (different_constants(terms[clique[i]], terms[clique[j]], width)) continue;
                out->push_back(edge_between(clique[i], clique[j]));
            }
        return true;
    }
    // Members are never dropped again, so a clique can be missed.
    return false;
}

}  // namespace qorv::bv::zsolver
