// HandleSpace: the numbers that the C API gives out as handles. Every
// handle of every kind (environments, model iterators, terms, declarations)
// is a number of one process-wide space, given once and never again: a
// handle kept past its object's life names nothing for ever, whatever sits
// at the object's old address now, and a handle of one kind never names an
// object of another kind.
//
// The space is cut into blocks of BLOCK_SIZE consecutive numbers, each
// owned by one object and of one kind. An environment or a model iterator
// takes a block for itself (its handle is the block's first number); the
// handles of a term manager's terms and declarations come in blocks of
// consecutive ids (term_handles.h). Block 0 is never given, so 0 stays the
// null handle and no small number names anything. Looking a handle up costs
// one hash probe, whatever the number of live blocks.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qorv::api {

class HandleSpace {
public:
    enum class Kind : uint8_t { ENV, ITERATOR, TERMS, SYMBOLS };
    // Smaller blocks where a handle has 32 bits: every environment that
    // hands out terms and declarations takes at least three blocks, and the
    // space (2^32 / BLOCK_SIZE blocks) must last for tens of millions of them.
    static constexpr unsigned BLOCK_BITS = sizeof(uintptr_t) == 4 ? 6 : 10;
    static constexpr uintptr_t BLOCK_SIZE = uintptr_t(1) << BLOCK_BITS;

    struct Block {
        Kind kind;
        void* owner;
        // TERMS, SYMBOLS: the id of the block's first handle.
        uint32_t first_id;
    };

    // The process-wide space (built on first use, never destroyed).
    static HandleSpace& the();

    // A new block of `kind` for `owner`; its number, or 0 when the space is
    // exhausted (possible only where a handle has 32 bits).
    uintptr_t reserve(Kind kind, void* owner, uint32_t first_id = 0);
    // The block's numbers name nothing from now on.
    void release(uintptr_t block);

    // The live block of `kind` that handle `h` falls in; null for 0, for a
    // number never given, for a released block and for another kind.
    const Block* find(uintptr_t h, Kind kind) const {
        auto it = live.find(h >> BLOCK_BITS);
        return it != live.end() && it->second.kind == kind ? &it->second : nullptr;
    }
    // The owner of a block taken for one object (ENV, ITERATOR), when `h`
    // is that object's handle; else null.
    void* owner_of(uintptr_t h, Kind kind) const {
        const Block* b = find(h, kind);
        return b != nullptr && offset(h) == 0 ? b->owner : nullptr;
    }

    static uintptr_t first_handle(uintptr_t block) { return block << BLOCK_BITS; }
    static uint32_t offset(uintptr_t h) { return static_cast<uint32_t>(h & (BLOCK_SIZE - 1)); }

private:
    uintptr_t last_block = 0;
    std::unordered_map<uintptr_t, Block> live;
};

}  // namespace qorv::api
