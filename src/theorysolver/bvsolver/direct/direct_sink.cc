/*
 * Prints bits and provides the fixed-size clause helpers, which empty the shared buffer, fill it
 * and pass it on through add_clause, so literals left in the buffer are discarded.
 */
#include "theorysolver/bvsolver/direct/direct_sink.h"

#include <ostream>

namespace qorv {

std::ostream& operator<<(std::ostream& os, l_bool b) {
    // Constants are tested before var() is used, as var() of the true constant would be -1. The
    // value -5 prints as ~3.
    if (b == lb_True) return os << 'T';
    if (b == lb_False) return os << 'F';
    if (b == lb_Undef) return os << '?';
    if (b.is_negative()) os << '~';
    return os << b.var();
}

DirectSink::~DirectSink() { buffer.clear(true); }

void DirectSink::clause(l_bool a, l_bool b) {
    buffer.clear();
    buffer.push(a);
    buffer.push(b);
    add_clause();
}

void DirectSink::clause(l_bool a, l_bool b, l_bool c) {
    buffer.clear();
    buffer.push(a);
    buffer.push(b);
    buffer.push(c);
    add_clause();
}

void DirectSink::clause(l_bool a, l_bool b, l_bool c, l_bool d) {
    buffer.clear();
    buffer.push(a);
    buffer.push(b);
    buffer.push(c);
    buffer.push(d);
    add_clause();
}

}  // namespace qorv
