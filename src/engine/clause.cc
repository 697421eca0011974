/*
 * Allocates clause blocks and prints literals and clauses. Clause_new copies the literals in
 * behind the header and returns the block with one reference; a failed malloc aborts the process,
 * so callers get no null. The clause and vector printers write each element through the literal
 * printer.
 */
#include "engine/clause.h"

#include <cstdio>
#include <cstdlib>

namespace qorv {

namespace detail {
void sat_out_of_memory(size_t bytes) {
    std::fprintf(stderr, "quorvex: out of memory (SAT core asked for %zu bytes)\n", bytes);
    std::abort();
}
}  // namespace detail

Clause* Clause_new(int id, const Lit* lits, int size, bool learnt, bool theory) {
    const size_t bytes = sizeof(Clause) + sizeof(Lit) * (size_t)size;
    void* mem = std::malloc(bytes);
    if (mem == nullptr) detail::sat_out_of_memory(bytes);
    Clause* c = static_cast<Clause*>(mem);
    c->ref_count = 1;
    c->id = id;
    // The size sits above four flag bits: a learnt theory clause of 3 literals gives 1 | 8 | 48 =
    // 57, both marks clear.
    c->size_and_flags = (uint32_t)learnt | ((uint32_t)theory << 3) | ((uint32_t)size << 4);
    Lit* out = c->lits();
    for (int i = 0; i < size; i++) out[i] = lits[i];
    if (learnt) {
        c->set_activity(0.0f);
    } else {
        uint32_t abstraction = 0;
        // Variables 32 apart share a bit: 1 and 33 both set bit 1.
        for (int i = 0; i < size; i++) abstraction |= 1u << (var(lits[i]) & 31);
        c->activity_or_abstraction = abstraction;
    }
    return c;
}

std::ostream& operator<<(std::ostream& out, Lit p) {
    if (sign(p)) out << "~";
    return out << var(p);
}

std::ostream& operator<<(std::ostream& out, const vec<Lit>& lits) {
    out << "{";
    for (int i = 0; i < lits.size(); i++) {
        if (i > 0) out << " ; ";
        out << lits[i];
    }
    return out << "}";
}

std::ostream& operator<<(std::ostream& out, const Clause& c) {
    if (c.learnt()) out << "L";
    out << "(";
    for (int i = 0; i < c.size(); i++) {
        if (i > 0) out << " | ";
        out << c[i];
    }
    return out << ")";
}

std::ostream& operator<<(std::ostream& out, const Clause* c) { return out << *c; }

}  // namespace qorv
