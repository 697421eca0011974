// AtomTable: the engine's atoms and their records (SAT variable, CNF and
// split marks), for SmtSolver and the theory solvers that look atoms up.
//
// The records sit in a flat array indexed by term id: the ids of a formula
// are dense and a formula's conversion registers its atoms in about id
// order, so lookups walk the array instead of jumping about a hash table
// that outgrows the caches. A record counts only while the engine's
// variable-to-atom table gives its variable that very term, so a term of
// another formula with the same id is never taken for the atom.
#pragma once

#include <cstdint>
#include <vector>

#include "core/term.h"
#include "core/term_properties.h"

namespace qorv {

class AtomTable {
public:
    // `var_to_atom`: the engine's atom by SAT variable (outlives the table).
    explicit AtomTable(const std::vector<Term*>& var_to_atom) : var_to_atom(var_to_atom) {}

    // The record of `atom`, or null. Valid until the next assign.
    const AtomRecord* find(const Term* atom) const {
        const uint32_t id = atom->get_id();
        if (id >= records.size()) return nullptr;
        const AtomRecord& r = records[id];
        // A record without a variable has VAR_MASK there: past the table.
        const size_t v = (size_t)r.var();
        return v < var_to_atom.size() && var_to_atom[v] == atom ? &r : nullptr;
    }

    // Records `atom`; var_to_atom must already give r.var() the atom.
    void assign(const Term* atom, AtomRecord r) {
        const uint32_t id = atom->get_id();
        // resize grows the array geometrically.
        if (id >= records.size()) records.resize((size_t)id + 1);
        records[id] = r;
    }

private:
    const std::vector<Term*>& var_to_atom;
    std::vector<AtomRecord> records;  // by term id
};

}  // namespace qorv
