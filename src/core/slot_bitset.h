// SlotBitset: which slots of an open-addressing table are taken, with
// summary levels (at each level a bit per word of the level below, set while
// that word is full), so the first free slot at or after a position is found
// in a few word operations however long the run of taken slots before it.
// Used by TermMap to place entries without walking probe runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorv {

class SlotBitset {
public:
    static constexpr size_t NONE = ~size_t(0);

    SlotBitset() = default;

    // n slots, all free (0: the storage is released).
    void reset(size_t n) {
        levels.clear();
        sizes.clear();
        if (n == 0) {
            levels.shrink_to_fit();
            sizes.shrink_to_fit();
            return;
        }
        for (size_t bits = n;; bits = (bits + 63) / 64) {
            std::vector<uint64_t> words((bits + 63) / 64, 0);
            // Bits past the end count as taken, so no search returns them
            // and a last word is full once its real slots are.
            if (bits % 64 != 0) words.back() = ~uint64_t(0) << (bits % 64);
            levels.push_back(std::move(words));
            sizes.push_back(bits);
            if (bits <= 64) break;
        }
    }

    bool test(size_t i) const { return (levels[0][i >> 6] >> (i & 63)) & 1; }

    void set(size_t i) {
        for (size_t l = 0; l < levels.size(); ++l) {
            uint64_t& w = levels[l][i >> 6];
            w |= uint64_t(1) << (i & 63);
            if (w != ~uint64_t(0)) return;
            i >>= 6;  // the word became full: mark it one level up
        }
    }

    void clear(size_t i) {
        for (size_t l = 0; l < levels.size(); ++l) {
            uint64_t& w = levels[l][i >> 6];
            const bool was_full = w == ~uint64_t(0);
            w &= ~(uint64_t(1) << (i & 63));
            if (!was_full) return;
            i >>= 6;  // the word is no longer full
        }
    }

    // The first free slot at or after i, else the first free slot from the
    // start (the table wraps); NONE when every slot is taken.
    size_t next_free(size_t i) const {
        const size_t p = first_zero(0, i);
        return p != NONE ? p : first_zero(0, 0);
    }

private:
    // The first clear bit at or after i on `level`, or NONE.
    size_t first_zero(size_t level, size_t i) const {
        if (i >= sizes[level]) return NONE;
        const std::vector<uint64_t>& words = levels[level];
        const size_t w = i >> 6;
        const uint64_t here = ~words[w] & (~uint64_t(0) << (i & 63));
        if (here != 0) return (w << 6) + static_cast<size_t>(__builtin_ctzll(here));
        size_t next;  // the next word after w that is not full
        if (level + 1 < levels.size()) {
            next = first_zero(level + 1, w + 1);
            if (next == NONE) return NONE;
        } else {
            next = w + 1;
            while (next < words.size() && words[next] == ~uint64_t(0)) ++next;
            if (next == words.size()) return NONE;
        }
        return (next << 6) + static_cast<size_t>(__builtin_ctzll(~words[next]));
    }

    std::vector<std::vector<uint64_t>> levels;  // levels[0]: a bit per slot
    std::vector<size_t> sizes;                  // bits of each level
};

}  // namespace qorv
