// TermHandles: the handles of the terms and declarations of one Formula, as
// the C API hands them out. A handle is a number of the handle space
// (handle_space.h), not an address: the Formula's terms and symbols are
// released with it, and their memory serves later Formulas, while a handle
// of them names nothing for ever after.
//
// Ids are handed out in blocks: ids (k-1)*BLOCK_SIZE + 1 .. k*BLOCK_SIZE of
// the terms (or the symbols) share one block of the space, taken when the
// first of them leaves the library. A handle is read back through its
// block (one hash probe) and the bank's or the table's id index, without
// reading anything at the address a caller may still hold.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvex"

#include "api/handle_space.h"
#include "core/formula.h"

namespace qorv::api {

class TermHandles {
public:
    explicit TermHandles(Formula* formula) : formula(formula) {}
    // The handles of this Formula's terms and declarations name nothing
    // from now on.
    ~TermHandles();
    TermHandles(const TermHandles&) = delete;
    TermHandles& operator=(const TermHandles&) = delete;

    // The handle of a term (declaration) of this Formula; the null handle
    // for null, and when the handle space is exhausted.
    qorv_term handle(Term* t) {
        return qorv_term{to_pointer(t == nullptr ? 0 : number(term_blocks, KIND_TERMS, t->get_id()))};
    }
    qorv_decl handle(Symbol* s) {
        return qorv_decl{to_pointer(s == nullptr ? 0 : number(symbol_blocks, KIND_SYMBOLS, s->get_id()))};
    }

    // The term (symbol) of a handle when it is one of this Formula's, else
    // null.
    Term* term(qorv_term h) const { return term_of(h, this); }
    Symbol* symbol(qorv_decl h) const { return symbol_of(h, this); }

    // The term (symbol) of a handle of any live Formula; null for anything
    // else. With `only` set, null also for one of another Formula.
    static Term* term_of(qorv_term h, const TermHandles* only = nullptr);
    static Symbol* symbol_of(qorv_decl h, const TermHandles* only = nullptr);
    // The handles a live term handle belongs to; null for anything else.
    static TermHandles* owner_of(qorv_term h);

private:
    static constexpr HandleSpace::Kind KIND_TERMS = HandleSpace::Kind::TERMS;
    static constexpr HandleSpace::Kind KIND_SYMBOLS = HandleSpace::Kind::SYMBOLS;

    static void* to_pointer(uintptr_t n) { return reinterpret_cast<void*>(n); }
    static uintptr_t to_number(const void* p) { return reinterpret_cast<uintptr_t>(p); }
    // The handle number of `id`, taking its block when needed; 0 when the
    // space is exhausted.
    uintptr_t number(std::vector<uintptr_t>& blocks, HandleSpace::Kind kind, uint32_t id);
    // The owner and the id behind a handle number of `kind`; false when it
    // is not a live handle (or not one of `only`'s).
    static bool read(uintptr_t n, HandleSpace::Kind kind, const TermHandles* only, const TermHandles** owner,
                     uint32_t* id);

    Formula* formula;
    // Block numbers by (id - 1) / BLOCK_SIZE; 0 where none was taken yet.
    std::vector<uintptr_t> term_blocks;
    std::vector<uintptr_t> symbol_blocks;
};

}  // namespace qorv::api
