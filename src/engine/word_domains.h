// WordDomains: the word terms EUF reasons about, counted by width. EUF takes
// every sort as infinite, but a word of width w has 2^w values: once more
// than 2^w different terms of one width meet in EUF (variables, applications,
// constants), EUF may keep apart classes that no values keep apart (three
// 1-bit arguments of a function with three different images). Up to that
// count any classes EUF keeps apart can take different values.
//
// The theory footprint reads it to tell whether EUF shares terms with the
// bit-vector theory through their domain (mode 0's model check), the
// delayed-combination manager to make such terms interface terms.
#pragma once

#include <cstddef>
#include <vector>

#include "core/term.h"
#include "core/term_table.h"

namespace qorv {

class WordDomains {
public:
    // How the width of a noted term stands.
    enum Room {
        ROOM,        // still room for a value per term
        FILLED_NOW,  // this term made the width crowded: every term noted for it counts now
        CROWDED,     // crowded before: this term counts on its own
        SEEN,        // noted before (or not a word)
    };

    // Records t, a term in an EUF context.
    Room note(Term* t);
    // The terms noted for a width, in the order noted.
    const std::vector<Term*>& of_width(unsigned width) const;
    bool crowded(unsigned width) const { return width < by_width.size() && crowded_width(width); }
    // Some width is crowded.
    bool any_crowded() const { return crowded_widths > 0; }

private:
    bool crowded_width(unsigned width) const;

    TermTable<char> noted;
    // By width (below 32): the terms noted. Wider words are never
    // crowded: no formula has 2^32 terms.
    std::vector<std::vector<Term*>> by_width;
    size_t crowded_widths = 0;
};

}  // namespace qorv
