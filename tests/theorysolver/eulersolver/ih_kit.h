// Test kit of the integer solver's data types: variables made on demand and
// owned by the kit, polynomes written as lists of (coefficient, variable),
// and a full text of a polynome (tracking monomes and constant included).
#pragma once

#include <gmpxx.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_constraint.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

namespace ih_test {

using Terms = std::vector<std::pair<mpq_class, IhVariable*>>;

struct IhKit {
    std::map<std::pair<int, unsigned>, std::unique_ptr<IhVariable>> owned;

    IhVariable* var(IhVarType t, unsigned id) {
        auto& slot = owned[{(int)t, id}];
        if (!slot) slot = std::make_unique<IhVariable>(id, t);
        return slot.get();
    }
    IhVariable* x(unsigned id) { return var(IH_VAR_STANDARD, id); }
    IhVariable* a(unsigned id) { return var(IH_VAR_AUXILIARY, id); }
    IhVariable* z(unsigned id) { return var(IH_VAR_TRACKING, id); }
    IhVariable* s(unsigned id) { return var(IH_VAR_SLACK, id); }

    // A new polynome (the caller owns it).
    static IhPolynome* poly(const Terms& terms, const mpq_class& constant = 0) {
        IhPolynome* p = new IhPolynome();
        for (const auto& [c, v] : terms) p->add_monome(c, v);
        p->constant = constant;
        return p;
    }
    static IhConstraint* constraint(const Terms& terms, const mpq_class& constant, IhRelation rel, unsigned id) {
        IhConstraint* c = new IhConstraint(poly(terms, constant), rel);
        c->id = id;
        return c;
    }
};

// Every monome in iteration order, then "| " and the constant:
// "2*x1 -1/2*z7 | 3".
inline std::string full_text(const IhPolynome& p) {
    std::ostringstream out;
    p.for_each([&out](const IhMonome& m) { out << m << ' '; });
    out << "| " << p.constant;
    return out.str();
}

inline std::string text(const IhPolynome& p) { return p.to_str(); }

inline std::string text(const IhConstraint& c) {
    std::ostringstream out;
    out << c;
    return out.str();
}

}  // namespace ih_test
