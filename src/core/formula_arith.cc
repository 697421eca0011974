// Numbers and arithmetic constructors. Number terms are shared through the
// symbol named by the canonical text of their value; operators fold numbers
// exactly and drop neutral operands.
#include <string>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/number_text.h"

namespace qorv {

namespace {

// The is_number test guards to_number, so this can be asked of any term.
bool is_zero(const Term* t) { return t->is_number() && sgn(*t->to_number()) == 0; }

// Integer when both arguments are integer, else real.
SimpleDataType::type_t result_type(const Term* a, const Term* b) {
    const uint32_t i = SimpleDataType::TYPE_INTEGER;
    return (a->get_output_type().get_word() & i) && (b->get_output_type().get_word() & i)
               ? SimpleDataType::TYPE_INTEGER
               : SimpleDataType::TYPE_REAL;
}

// Callers must have established is_number first. The result is a reference, not a copy.
const mpq_class& value(const Term* t) { return *t->to_number(); }

}  // namespace

namespace {

// The value of a number text; a refused text is a user error.
mpq_class number_value(const std::string& text) {
    mpq_class v;
    switch (read_number_text(text, v)) {
        case NumberTextStatus::OK: return v;
        // post_error does not return, so this case cannot run on into the default one.
        case NumberTextStatus::ZERO_DENOMINATOR: post_error(AGENT_FORMULA, "division by zero");
        default: break;
    }
    // A text of exactly TERM_TEXT_LIMIT characters is shown whole; a longer one is cut there and
    // marked with dots inside the quotes.
    const bool cut = text.size() > TERM_TEXT_LIMIT;
    post_error(AGENT_FORMULA, "invalid number '" + text.substr(0, TERM_TEXT_LIMIT) + (cut ? "...'" : "'"));
}

}  // namespace

// The leaf keeps the symbol it is given, whereas the text overload goes through the value and so
// ends at the symbol of the canonical text.
Term* Formula::make_number(Symbol* s) { return make_number_leaf(s, number_value(s->get_name())); }

Term* Formula::make_number(const std::string& text) { return make_number(number_value(text)); }

// The value read back from its canonical text is the canonical value itself,
// so the leaf takes it directly.
Term* Formula::make_number(const mpq_class& v) {
    mpq_class c(v);
    // Canonical form makes equal values share one name: 2/4 becomes "1/2" with real type, and 4/2
    // becomes "2" with integer type. Skipping this step would give one value several symbols.
    c.canonicalize();
    const std::string text = string_from_number(c);
    const auto type = text.find('/') == std::string::npos ? SimpleDataType::TYPE_INTEGER
                                                          : SimpleDataType::TYPE_REAL;
    return make_number_leaf(constant_symbol(text, DataType(type, 0)), c);
}

Term* Formula::make_negate(Term* a) {
    check_numeric(a, nullptr);
    // Arithmetic on mpq_class yields an unevaluated expression object; the explicit mpq_class
    // computes it before make_number is called. The other folds do the same.
    if (a->is_number()) return make_number(mpq_class(-value(a)));
    const SimpleDataType t = a->get_output_type();
    return make_unary_operator(Term::TERM_NEGATE, a, static_cast<SimpleDataType::type_t>(t.get_class()),
                               static_cast<int>(t.get_width()));
}

Term* Formula::make_plus(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return make_number(mpq_class(value(a) + value(b)));
    // Two numbers were folded above, so at most one operand is a number here. A zero built from a
    // value has integer type, so returning the other operand keeps the type the sum would have
    // had.
    if (is_zero(a)) return b;
    if (is_zero(b)) return a;
    return make_binary_operator(Term::TERM_PLUS, a, b, result_type(a, b), 0);
}

Term* Formula::make_minus(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return make_number(mpq_class(value(a) - value(b)));
    // Equal terms are one object, so comparing pointers is enough to find x - x.
    if (a == b) return make_number("0");
    if (is_zero(a)) return make_negate(b);
    if (is_zero(b)) return a;
    return make_binary_operator(Term::TERM_MINUS, a, b, result_type(a, b), 0);
}

// Linear products only: one argument must be a number; the node is x * c.
Term* Formula::make_times(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return make_number(mpq_class(value(a) * value(b)));
    if (!a->is_number() && !b->is_number())
        post_error(AGENT_FORMULA, "Nonlinear multiplication not supported");
    // Exactly one argument is a number at this point, and c takes it from whichever side it is on.
    // Thus 3 * x and x * 3 both give c = 3 and build the same node.
    Term* c = b->is_number() ? b : a;
    Term* x = b->is_number() ? a : b;
    if (is_zero(c)) return make_number("0");
    return make_binary_operator(Term::TERM_TIMES, c, x, result_type(a, b), 0);
}

// Division by a non-zero number only: a * (1/b), of real type.
Term* Formula::make_divide(Term* a, Term* b) {
    check_numeric(a, b);
    if (!b->is_number()) post_error(AGENT_FORMULA, "Nonlinear division not supported");
    // This must come before both divisions below, since GMP treats a zero divisor as a fatal
    // arithmetic error.
    if (is_zero(b)) post_error(AGENT_FORMULA, "division by zero");
    if (a->is_number()) return make_number(mpq_class(value(a) / value(b)));
    // The reciprocal is exact: x / 4 becomes x * 1/4. For x / (1/2) the factor is 2, an integer,
    // so the node's real type is passed explicitly instead of being taken from result_type.
    Term* r = make_number(mpq_class(1 / value(b)));
    return make_binary_operator(Term::TERM_TIMES, r, a, SimpleDataType::TYPE_REAL, 0);
}

Term* Formula::make_exp(Term* a, Term* b) {
    check_numeric(a, b);
    // No folding takes place here, so two numbers also give a TERM_EXP node.
    return make_binary_operator(Term::TERM_EXP, a, b, result_type(a, b), 0);
}

Term* Formula::make_lt(Term* a, Term* b) {
    check_numeric(a, b);
    // Numbers are compared as exact rationals, so 1/3 < 1/2 folds to true without rounding.
    // Identical terms are then decided without knowing their value: false for the strict
    // comparisons, true for the others.
    if (a->is_number() && b->is_number()) return value(a) < value(b) ? make_true() : make_false();
    if (a == b) return make_false();
    return make_binary_operator(Term::TERM_LT, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

Term* Formula::make_leq(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return value(a) <= value(b) ? make_true() : make_false();
    if (a == b) return make_true();
    return make_binary_operator(Term::TERM_LEQ, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// Keeps its own kind instead of becoming a swapped make_lt, so x > y and y < x are different
// terms. Code that matches on comparison kinds must handle both.
Term* Formula::make_gt(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return value(a) > value(b) ? make_true() : make_false();
    if (a == b) return make_false();
    return make_binary_operator(Term::TERM_GT, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// The same argument twice gives true here, as in make_leq, and a mixed pair such as x >= 0 stays a
// node with its sides as given.
Term* Formula::make_geq(Term* a, Term* b) {
    check_numeric(a, b);
    if (a->is_number() && b->is_number()) return value(a) >= value(b) ? make_true() : make_false();
    if (a == b) return make_true();
    return make_binary_operator(Term::TERM_GEQ, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

}  // namespace qorv
