// Helpers of the difference-logic and UTVPI interpolator tests.
#pragma once

#include <gmpxx.h>

#include <map>
#include <sstream>
#include <string>

#include "core/term.h"
#include "engine/linear_term_mapper.h"

namespace qorv::test {

// The linear form of an interpolant atom as text, oriented as sum <= k or
// sum < k, its variables by name.
inline std::string linear_form_text(LinearTermMapper& mapper, Term* atom) {
    const bool negated = atom->get_kind() == Term::TERM_NOT;
    LinearTerm t = mapper.make_linear(negated ? atom->get_child(0) : atom, negated);
    if (t.relation == LinearTerm::OP_GE || t.relation == LinearTerm::OP_GT) {
        for (auto& m : t.coeffs) m.second = -m.second;
        t.constant = -t.constant;
        t.relation = LinearTerm::flip_op(t.relation);
    }
    std::map<std::string, mpq_class> by_name;
    for (auto& m : t.coeffs)
        if (m.second != 0) by_name[mapper.term(m.first)->to_str()] = m.second;
    std::ostringstream out;
    for (auto& m : by_name) out << m.second << "*" << m.first << " ";
    out << (t.relation == LinearTerm::OP_LT ? "< " : t.relation == LinearTerm::OP_LE ? "<= " : "? ") << t.constant;
    return out.str();
}

}  // namespace qorv::test
