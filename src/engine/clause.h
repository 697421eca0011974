// Clause: one malloc'd block holding a four-word header and the literal codes
// inline. Reference counted: the solver, proof leaves and the engine each hold
// references; whoever drops the last one frees the block. Also the printers of
// literals, literal vectors, clauses and polarities.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "core/polarity.h"
#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {

const uint32_t CLAUSE_LEARNT = 1;
const uint32_t CLAUSE_MARK1 = 2;
const uint32_t CLAUSE_MARK2 = 4;
const uint32_t CLAUSE_THEORY = 8;

class Clause {
public:
    int32_t ref_count;
    int32_t id;
    uint32_t size_and_flags;
    uint32_t activity_or_abstraction;

    int size() const { return (int)(size_and_flags >> 4); }
    bool learnt() const { return size_and_flags & CLAUSE_LEARNT; }
    bool theory() const { return size_and_flags & CLAUSE_THEORY; }
    uint32_t mark() const { return size_and_flags & (CLAUSE_MARK1 | CLAUSE_MARK2); }

    // The float view of the last header word (a learnt clause's activity).
    float activity() const {
        float f;
        std::memcpy(&f, &activity_or_abstraction, sizeof f);
        return f;
    }
    void set_activity(float f) { std::memcpy(&activity_or_abstraction, &f, sizeof f); }
    uint32_t abstraction() const { return activity_or_abstraction; }

    // The literals follow the header in the same block.
    Lit* lits() { return reinterpret_cast<Lit*>(this + 1); }
    const Lit* lits() const { return reinterpret_cast<const Lit*>(this + 1); }
    Lit& operator[](int i) { return lits()[i]; }
    const Lit& operator[](int i) const { return lits()[i]; }
};

static_assert(sizeof(Clause) == 16, "the clause header is four 32-bit words");
static_assert(alignof(Clause) >= alignof(Lit), "literals follow the header");

// A new block with one reference. Learnt clauses start with activity 0.0,
// others carry the abstraction (OR of 1 << (var & 31)).
Clause* Clause_new(int id, const Lit* lits, int size, bool learnt, bool theory);
inline Clause* Clause_new(int id, const vec<Lit>& lits, bool learnt, bool theory) {
    return Clause_new(id, lits.data(), lits.size(), learnt, theory);
}

inline void clause_ref(Clause* c) { c->ref_count++; }
// Drops one reference and frees the block with the last one.
inline void clause_unref(Clause* c) {
    if (--c->ref_count == 0) std::free(c);
}

std::ostream& operator<<(std::ostream& out, Lit p);
std::ostream& operator<<(std::ostream& out, const vec<Lit>& lits);
std::ostream& operator<<(std::ostream& out, const Clause* c);
std::ostream& operator<<(std::ostream& out, const Clause& c);

}  // namespace qorv
