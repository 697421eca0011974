// TermIndex: a map from terms to non-zero 32-bit values for walks over the
// terms below one root (the printers, the CNF conversion's parent counts and
// walk marks). It starts as a hash map and becomes
// a flat array indexed by term id once its entries fill a sixteenth of the
// id range, so a walk over a whole formula costs four bytes per id and no
// hashing, while printing a small term of a large formula costs only the
// size of that term.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv {

class TermIndex {
public:
    // `max_id`: the largest id expected (a root's id bounds those below it;
    // a larger one is still accepted).
    explicit TermIndex(uint32_t max_id) : limit(max_id) {}

    // The value of t, 0 when absent.
    uint32_t get(const Term* t) const {
        if (dense_mode) {
            const uint32_t id = t->get_id();
            return id < dense.size() ? dense[id] : 0;
        }
        const uint32_t* v = sparse.find(t);
        return v ? *v : 0;
    }

    // Sets the value of t (not 0).
    void set(const Term* t, uint32_t value) {
        if (!dense_mode) {
            sparse.assign(t, value);
            if (sparse.size() * 16 < size_t(limit) + 1) return;
            to_dense();
            return;
        }
        const uint32_t id = t->get_id();
        if (id >= dense.size()) dense.resize(size_t(id) + 1, 0);
        dense[id] = value;
    }

    // Forgets every value (the mode stays).
    void clear() {
        std::fill(dense.begin(), dense.end(), 0);
        sparse.clear();
    }

private:
    void to_dense() {
        dense.assign(size_t(limit) + 1, 0);
        dense_mode = true;
        sparse.for_each([&](const Term* t, uint32_t v) {
            if (t->get_id() >= dense.size()) dense.resize(size_t(t->get_id()) + 1, 0);
            dense[t->get_id()] = v;
        });
        sparse.clear();
    }

    uint32_t limit;
    bool dense_mode = false;
    std::vector<uint32_t> dense;
    TermMap<uint32_t> sparse;
};

}  // namespace qorv
