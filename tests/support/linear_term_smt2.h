// SMT-LIB 2 text of a linear arithmetic literal or a small Boolean
// combination of them, for sending a solver's conflicts to an oracle.
#pragma once

#include <gtest/gtest.h>
#include <gmpxx.h>

#include <string>

#include "core/term.h"

namespace qorv::test {

// Recursive: the terms written are shallow literals.
inline std::string linear_term_smt2(const Term* t) {
    // Numbers, variables and the Boolean constants return here without parentheses; any other kind
    // falls through to the second switch, which picks an operator.
    switch (t->get_kind()) {
        case Term::TERM_NUMBER: {
            const mpq_class& v = *t->to_number();
            // SMT-LIB numerals carry no sign, so the digits come from the absolute numerator and
            // the minus is wrapped round the whole: -3/2 gives "(- (/ 3 2))", and -4 gives "(-
            // 4)".
            const std::string n = mpz_class(abs(v.get_num())).get_str();
            const std::string s = v.get_den() == 1 ? n : "(/ " + n + " " + v.get_den().get_str() + ")";
            return sgn(v) < 0 ? "(- " + s + ")" : s;
        }
        case Term::TERM_VARIABLE: return t->get_symbol()->get_name();
        case Term::TERM_TRUE: return "true";
        case Term::TERM_FALSE: return "false";
        default: break;
    }
    const char* op = nullptr;
    switch (t->get_kind()) {
        case Term::TERM_NOT: op = "not"; break;
        case Term::TERM_EQUAL: op = "="; break;
        case Term::TERM_LT: op = "<"; break;
        case Term::TERM_LEQ: op = "<="; break;
        case Term::TERM_GT: op = ">"; break;
        case Term::TERM_GEQ: op = ">="; break;
        case Term::TERM_PLUS: op = "+"; break;
        case Term::TERM_MINUS: op = "-"; break;
        case Term::TERM_TIMES: op = "*"; break;
        // Shares "-" with TERM_MINUS; the number of operands written below tells negation from
        // subtraction.
        case Term::TERM_NEGATE: op = "-"; break;
        case Term::TERM_OR: op = "or"; break;
        case Term::TERM_AND: op = "and"; break;
        // ADD_FAILURE doesn't stop the test, so a well-formed term still has to be returned.
        default: ADD_FAILURE() << "unexpected kind in a literal: " << t->to_str(); return "false";
    }
    std::string s = std::string("(") + op;
    // Children keep their order, which matters for "-" and the comparisons: x - 2 <= -3 becomes
    // "(<= (- x 2) (- 3))".
    for (unsigned i = 0; i < t->get_arity(); i++) s += " " + linear_term_smt2(t->get_child(i));
    return s + ")";
}

}  // namespace qorv::test
