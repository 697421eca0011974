// Helpers of the printer tests: terms built directly through the generic
// node builders (exact ids, no simplification), and printing into strings.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/term_builders.h"
#include "printer/writer.h"

namespace qorv::test {

inline const DataType& real_type() {
    static const DataType t(SimpleDataType::TYPE_REAL, 0);
    return t;
}

// A node of `kind` over `args` with the output type (type, width); Boolean
// kinds ignore the type.
inline Term* node(Formula& f, Term::nodetype_t kind, const std::vector<Term*>& args,
                  SimpleDataType::type_t type = SimpleDataType::TYPE_BOOLEAN, int width = 0) {
    switch (args.size()) {
        case 1: return f.make_unary_operator(kind, args[0], type, width);
        case 2: return f.make_binary_operator(kind, args[0], args[1], type, width);
        default: return f.make_ternary_operator(kind, args[0], args[1], args[2], type, width);
    }
}

// The formula of the printers' worked example, built through the Formula's
// declarations and constructors: x and y of type `num` (ids 1, 2), Boolean p
// (3), the atom A = (x < y) or (x <= y) (4) and the root (and A p) (5).
inline void worked_example(Formula& f, Term::nodetype_t atom, const DataType& num) {
    DataType number = num;
    DataType boolean = bool_type();
    f.declare_variable("x", number);
    f.declare_variable("y", number);
    f.declare_variable("p", boolean);
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    Term* p = f.make_variable("p");
    Term* a = atom == Term::TERM_LT ? f.make_lt(x, y) : f.make_leq(x, y);
    f.set_root_term(f.make_and(a, p));
}

struct Printed {
    bool ok;
    std::string text;
};

inline Printed print_smt(Formula& f, const std::string& logic = "") {
    std::ostringstream os;
    const bool ok = Writer::print_smt(f, os, "bench", logic, "");
    return {ok, os.str()};
}
inline Printed print_native(Formula& f) {
    std::ostringstream os;
    const bool ok = Writer::print_quorvex(f, os);
    return {ok, os.str()};
}
inline Printed print_foci(Formula& f) {
    std::ostringstream os;
    const bool ok = Writer::print_foci(f, os, true, true, true);
    return {ok, os.str()};
}
inline Printed print_dimacs(Formula& f) {
    std::ostringstream os;
    const bool ok = Writer::print_dimacs(f, os);
    return {ok, os.str()};
}
inline Printed print_dot(Formula& f) {
    std::ostringstream os;
    const bool ok = Writer::print_dot(f, os);
    return {ok, os.str()};
}

}  // namespace qorv::test
