/*
 * Turns term and symbol ids into handle numbers and back, through blocks reserved in the shared
 * HandleSpace. number reserves a block when the first id of its range is handed out; read finds
 * that block again from a number and yields its owner and the id, which term_of and symbol_of look
 * up in the owner's formula. The destructor gives the blocks back.
 */
#include "api/term_handles.h"

namespace qorv::api {

TermHandles::~TermHandles() {
    HandleSpace& space = HandleSpace::the();
    for (uintptr_t b : term_blocks)
        if (b != 0) space.release(b);
    for (uintptr_t b : symbol_blocks)
        if (b != 0) space.release(b);
}

uintptr_t TermHandles::number(std::vector<uintptr_t>& blocks, HandleSpace::Kind kind, uint32_t id) {
    // Ids start at 1, so id BLOCK_SIZE is the last of slot 0, and id BLOCK_SIZE + 1 is the first
    // of slot 1, at offset 0.
    const uint32_t slot = (id - 1) >> HandleSpace::BLOCK_BITS;
    if (slot >= blocks.size()) blocks.resize(size_t(slot) + 1, 0);
    if (blocks[slot] == 0) {
        const uint32_t first = (slot << HandleSpace::BLOCK_BITS) + 1;
        blocks[slot] = HandleSpace::the().reserve(kind, this, first);
        // The slot stays 0 after a failed reservation, so a later call tries again.
        if (blocks[slot] == 0) return 0;
    }
    return HandleSpace::first_handle(blocks[slot]) + ((id - 1) & (HandleSpace::BLOCK_SIZE - 1));
}

bool TermHandles::read(uintptr_t n, HandleSpace::Kind kind, const TermHandles* only, const TermHandles** owner,
                       uint32_t* id) {
    const HandleSpace::Block* b = HandleSpace::the().find(n, kind);
    if (b == nullptr) return false;
    *owner = static_cast<const TermHandles*>(b->owner);
    if (only != nullptr && *owner != only) return false;
    *id = b->first_id + HandleSpace::offset(n);
    return true;
}

Term* TermHandles::term_of(qorv_term h, const TermHandles* only) {
    const TermHandles* owner = nullptr;
    uint32_t id = 0;
    if (!read(to_number(h.repr), KIND_TERMS, only, &owner, &id)) return nullptr;
    return owner->formula->get_term_bank().term_of_id(id);
}

Symbol* TermHandles::symbol_of(qorv_decl h, const TermHandles* only) {
    const TermHandles* owner = nullptr;
    uint32_t id = 0;
    if (!read(to_number(h.repr), KIND_SYMBOLS, only, &owner, &id)) return nullptr;
    return owner->formula->get_symbol_table().symbol_of_id(id);
}

TermHandles* TermHandles::owner_of(qorv_term h) {
    const HandleSpace::Block* b = HandleSpace::the().find(to_number(h.repr), KIND_TERMS);
    return b != nullptr ? static_cast<TermHandles*>(b->owner) : nullptr;
}

}  // namespace qorv::api
