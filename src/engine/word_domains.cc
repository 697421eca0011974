/*
 * Files each word term narrower than 32 bits once under its width and reports when a width first
 * holds more terms than it has values, so that a caller can then fetch the earlier ones through
 * of_width.
 */
#include "engine/word_domains.h"

namespace qorv {

namespace {

constexpr unsigned kMaxWidth = 32;

}  // namespace

bool WordDomains::crowded_width(unsigned width) const {
    return by_width[width].size() > (size_t(1) << width);
}

WordDomains::Room WordDomains::note(Term* t) {
    if (!t->is_word()) return SEEN;
    const unsigned width = t->get_width();
    if (width >= kMaxWidth) return SEEN;
    char& mark = noted[t];
    if (mark != 0) return SEEN;
    mark = 1;
    if (width >= by_width.size()) by_width.resize(width + 1);
    std::vector<Term*>& terms = by_width[width];
    terms.push_back(t);
    const size_t room = size_t(1) << width;
    if (terms.size() <= room) return ROOM;
    if (terms.size() > room + 1) return CROWDED;
    // Width 1 has room 2: the third term gets here and the fourth returned CROWDED above, so each
    // width is counted once.
    crowded_widths++;
    return FILLED_NOW;
}

const std::vector<Term*>& WordDomains::of_width(unsigned width) const {
    static const std::vector<Term*> none;
    return width < by_width.size() ? by_width[width] : none;
}

}  // namespace qorv
