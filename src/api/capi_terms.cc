// C API: declarations and term construction. Each constructor forwards to
// the simplifying constructor of the environment's Formula after its sort
// checks, passes new equalities and comparisons through the environment's
// atom-canonization hook, and raises the preprocessing flags the assertion
// road reads. An operand that is the null term gives the null term.
#include <gmpxx.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "api/api_guard.h"
#include "api/sort_checks.h"
#include "core/number_text.h"
#include "preprocess/purifier.h"

using qorv::DataType;
using qorv::Formula;
using qorv::SimpleDataType;
using qorv::Symbol;
using qorv::Term;
using qorv::api::api_call;
using qorv::api::Env;
using qorv::api::env_of;
using qorv::api::PreprocessFlags;
using qorv::api::symbol_in;
using qorv::api::term_in;

namespace {

// Looks at the top node alone: f(x) passes, f(x) + 1 does not. Callers that care about an
// application inside a sum have to test the children themselves.
bool is_uif(const Term* t) { return t->get_kind() == Term::TERM_UIF; }

// Arithmetic next to a function application needs purification.
void purify_operands(Env* env, const Term* a, const Term* b) {
    // b is null for a one-operand operator, so it is tested before use; a is dereferenced at once
    // and must not be null. The mark depends on the operands as passed in, whatever the
    // constructor makes of them afterwards.
    if (is_uif(a) || (b != nullptr && is_uif(b))) env->mark(&PreprocessFlags::purification);
}

// An arithmetic or bit-vector operator (not a number, a variable or an
// application).
bool is_interpreted_compound(const Term* t) {
    // For example 2 * y counts as compound while 7 and y do not. The last test rules out numbers
    // and variables by kind; an application is not listed there, so leaving it out rests on
    // is_word_operator and is_arithmetic both being false for it.
    const auto k = t->get_kind();
    if (qorv::Purifier::is_word_operator(t)) return true;
    return t->is_arithmetic() && k != Term::TERM_NUMBER && k != Term::TERM_UNSIGNED && k != Term::TERM_VARIABLE;
}

// A compound arithmetic or bit-vector argument of a function application
// needs purification (numbers and variables do not).
void purify_argument(Env* env, const Term* arg) {
    // So f(x + 1) raises the flag, while f(x) and f(3) leave it as it was.
    if (is_interpreted_compound(arg)) env->mark(&PreprocessFlags::purification);
}

// An argument of an application: a compound arithmetic one needs
// purification, a Boolean one other than a constant (of a predicate) the
// expansion of Boolean arguments.
void note_argument(Env* env, const Term* arg) {
    // The two tests are independent. For a predicate p, p(a and b) raises the Boolean flag, and
    // p(true) does not, because a constant argument needs no expansion.
    purify_argument(env, arg);
    if (arg->get_output_type().is_boolean() && !arg->is_boolean_constant())
        env->mark(&PreprocessFlags::boolean_arguments);
}

// An equality between an application and arithmetic over other terms, or
// whose side is arithmetic over an application (the atom hook may have
// moved an application into a sum: f(x) = -2 * y is 2 * y + f(x) = 0),
// needs purification.
void purify_equality(Env* env, const Term* eq) {
    // The term may come straight from the atom hook, which can hand back another kind of term;
    // reading two sides is valid for an equality alone.
    if (eq->get_kind() != Term::TERM_EQUAL) return;
    // Both sides take the role of `side`, with 1 - i naming the opposite one (0 gives 1, 1 gives
    // 0), so f(x) = y + 1 and y + 1 = f(x) are flagged alike. The inner loop goes one level down:
    // in 2 * y + f(x) = 0 it finds f(x) as a child of the sum. An application deeper down, as in 2
    // * f(x) + y, was flagged when qorv_make_times built the product.
    for (unsigned i = 0; i < 2; i++) {
        const Term* side = eq->get_child(i);
        const Term* other = eq->get_child(1 - i);
        if (is_uif(side)) purify_argument(env, other);
        if (is_interpreted_compound(side))
            for (unsigned j = 0; j < side->get_arity(); j++)
                if (is_uif(side->get_child(j))) env->mark(&PreprocessFlags::purification);
    }
}

// Spreads the operand array back into separate parameters, so that a builder can be written with
// one named Term* for each operand. The index sequence must have the length of the array.
template <class Build, size_t N, size_t... I>
Term* build_from(Build& build, Env* env, const std::array<Term*, N>& args, std::index_sequence<I...>) {
    // With three operands I... is 0, 1, 2 and the call becomes build(env, *env->formula, args[0],
    // args[1], args[2]), in the caller's order.
    return build(env, *env->formula, args[I]...);
}

// Forwards (env, Formula, operand terms...) to `build` unless an operand is
// not a term of the environment's Formula (the null term included).
template <class Build, class... Ts>
qorv_term construct(const char* fn, qorv_env e, Build build, Ts... operands) {
    // The operands are all translated and tested before the builder runs, so a foreign or null
    // operand creates no term and raises no flag, and a builder may dereference its operands
    // without testing them.
    return api_call(fn, [&] {
        Env* env = env_of(e);
        const std::array<Term*, sizeof...(Ts)> args{term_in(env, operands)...};
        for (Term* a : args)
            if (a == nullptr) return qorv_null_term;
        // A builder refuses operands of the wrong sort or width by returning nullptr, which
        // becomes the null term here. Builders therefore need no handle types of their own.
        Term* r = build_from(build, env, args, std::index_sequence_for<Ts...>{});
        return r == nullptr ? qorv_null_term : env->handle(r);
    });
}

using Bin = Term* (Formula::*)(Term*, Term*);

// A bit-vector operator or comparison: an application among its operands
// needs purification.
template <class Build, class... Ts>
qorv_term word_operator(const char* fn, qorv_env e, Build build, Ts... operands) {
    // Wraps the builder with the purification test and leaves the rest to construct. Capturing
    // build by reference works because construct calls the lambda before it returns. The fold
    // tests the operands one at a time and ahead of build's own width checks, so the flag can be
    // raised even when build then refuses the operands.
    return construct(fn, e,
                     [&build](Env* env, Formula& f, auto... x) -> Term* {
                         (purify_operands(env, x, nullptr), ...);
                         return build(env, f, x...);
                     },
                     operands...);
}

// Two bit-vector operands of one width.
qorv_term word_binary(const char* fn, qorv_env e, qorv_term a, qorv_term b, Bin make) {
    // `make` is a pointer to a Formula member, which lets one function serve the whole family of
    // two-operand constructors below.
    return word_operator(fn, e,
                         [make](Env*, Formula& f, Term* x, Term* y) -> Term* {
                             // The widths are compared before `make` is reached: an 8-bit operand
                             // with a 16-bit one gives nullptr, and so the null term, without
                             // touching the Formula.
                             return qorv::api::same_width_words(x, y) ? (f.*make)(x, y) : nullptr;
                         },
                         a, b);
}

// An arithmetic comparison: purification, then always the atom hook.
qorv_term comparison(const char* fn, qorv_env e, qorv_term a, qorv_term b, Bin make) {
    // Whatever `make` returns, a simplified result included, is handed to the hook, whereas
    // qorv_make_equal first tests for an atom. A change to canonize_atom must keep accepting such
    // results.
    return construct(fn, e,
                     [make](Env* env, Formula& f, Term* x, Term* y) {
                         // Has to look at x and y before the comparison is built: simplification
                         // and the hook may rearrange the sides, and an application would then no
                         // longer be a direct operand.
                         purify_operands(env, x, y);
                         return env->canonize_atom((f.*make)(x, y));
                     },
                     a, b);
}

// Differs from comparison in leaving out the atom hook: a sum or product is a term inside an atom,
// and the hook sees it once a relation is built over it.
qorv_term arithmetic(const char* fn, qorv_env e, qorv_term a, qorv_term b, Bin make) {
    return construct(fn, e,
                     [make](Env* env, Formula& f, Term* x, Term* y) {
                         purify_operands(env, x, y);
                         return (f.*make)(x, y);
                     },
                     a, b);
}

// Raises no flag and calls no hook: a connective puts no application next to arithmetic, and its
// operands were flagged when they were built.
qorv_term boolean(const char* fn, qorv_env e, qorv_term a, qorv_term b, Bin make) {
    return construct(fn, e, [make](Env*, Formula& f, Term* x, Term* y) { return (f.*make)(x, y); }, a,
                     b);
}

// The declared type of a symbol from API codes: the arguments, then the
// result; false for a code that names no sort.
bool declared_type(int result, int n, const qorv_type* args, DataType* out) {
    // Appends to *out, so the caller passes an empty type. Two arguments and a result give three
    // entries, with the result last; qorv_make_uif relies on this when it takes the arity as
    // size() - 1. After a false return *out may be partly filled and must be dropped. With n = 0
    // args is not read and may be null.
    SimpleDataType s;
    for (int i = 0; i < n; i++) {
        if (!qorv::api::sort_of_code(args[i], &s)) return false;
        out->types.push_back(s);
    }
    if (!qorv::api::sort_of_code(result, &s)) return false;
    out->types.push_back(s);
    return true;
}

// Declaring is repeatable: the same name with an equal type gives a handle to the existing symbol,
// while the same name with another type is an error. The lookup must come before add_symbol for
// this to hold. name is dereferenced here, so callers test it for null first.
qorv_decl declare(qorv_env e, const char* name, const DataType& type) {
    Env* env = env_of(e);
    qorv::SymbolTable& table = env->formula->get_symbol_table();
    if (*name == '\0') return qorv_error_decl;
    if (Symbol* s = table.find_symbol(name)) return *s->get_type() == type ? env->handle(s) : qorv_error_decl;
    return env->handle(table.add_symbol(name, type, nullptr));
}

// The number of a numeral or bit-vector literal; null for malformed text.
Term* number(Formula& f, const char* text) {
    const std::string s(text);
    // One of these letters anywhere commits the text to the bit-vector reading, with no fallback
    // to a numeral: "12" is read as a number, but "12d" either passes word_literal_ok or gives
    // null.
    if (s.find_first_of("bodh") != std::string::npos)
        return qorv::api::word_literal_ok(s) ? f.make_word_constant(s) : nullptr;
    if (!qorv::api::numeral_shape_ok(s)) return nullptr;
    // Text of an accepted shape can still be rejected by the conversion. Catching that here turns
    // it into the null result of other malformed text; any other exception goes on to api_call.
    try {
        return f.make_number(qorv::number_from_string(s));
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

// ---- declarations -----------------------------------------------------------------------------

qorv_decl qorv_declare_variable(qorv_env e, const char* name, qorv_type type) {
    return api_call(__func__, [&] {
        DataType t;
        // With no arguments the type list holds the result alone, so its size is 1, which is what
        // qorv_make_variable tests for.
        if (name == nullptr || !declared_type(type, 0, nullptr, &t)) return qorv_error_decl;
        return declare(e, name, t);
    });
}

qorv_decl qorv_declare_uif(qorv_env e, const char* name, qorv_type result, int n, qorv_type* args) {
    return api_call(__func__, [&] {
        DataType t;
        if (n > 0 && args == nullptr) return qorv_error_decl;
        // A negative n counts as 0. The type then has size 1, the same as for a variable, and
        // qorv_make_uif treats the symbol as one.
        if (name == nullptr || !declared_type(result, n > 0 ? n : 0, args, &t)) return qorv_error_decl;
        return declare(e, name, t);
    });
}

// ---- constants, variables, numbers, applications -------------------------------------------------

qorv_term qorv_make_true(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        return env->handle(env->formula->make_true());
    });
}

qorv_term qorv_make_false(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        return env->handle(env->formula->make_false());
    });
}

qorv_term qorv_make_variable(qorv_env e, qorv_decl d) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Symbol* s = symbol_in(env, d);
        // Size 1 means a result without arguments; the symbol of a function that takes arguments
        // is refused here and belongs to qorv_make_uif.
        if (s == nullptr || s->get_type()->size() != 1) return qorv_null_term;
        return env->handle(env->formula->make_variable(s));
    });
}

qorv_term qorv_make_number(qorv_env e, const char* text) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* t = text == nullptr ? nullptr : number(*env->formula, text);
        return t == nullptr ? qorv_null_term : env->handle(t);
    });
}

qorv_term qorv_make_uif(qorv_env e, qorv_decl d, qorv_term* args) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Symbol* s = symbol_in(env, d);
        // An empty type list has to be refused before the subtraction below, which is unsigned and
        // would wrap around to a huge argument count.
        if (s == nullptr || s->get_type()->size() == 0) return qorv_null_term;
        const size_t n = s->get_type()->size() - 1;
        // A declaration without arguments is a variable: one term for it.
        if (n == 0) return env->handle(env->formula->make_variable(s));
        // The count comes from the declaration, not from the caller, so args must hold at least n
        // entries: a type of size 3 reads args[0] and args[1].
        if (args == nullptr) return qorv_null_term;
        std::vector<Term*> list(n);
        for (size_t i = 0; i < n; i++) {
            list[i] = term_in(env, args[i]);
            if (list[i] == nullptr) return qorv_null_term;
        }
        // Runs as a second pass, after the whole list has been translated, so that a bad last
        // argument leaves the flags untouched.
        for (Term* a : list) note_argument(env, a);
        return env->handle(env->formula->make_UIF(s, list));
    });
}

// ---- connectives, relations, arithmetic, if-then-else -----------------------------------------------

qorv_term qorv_make_and(qorv_env e, qorv_term a, qorv_term b) { return boolean(__func__, e, a, b, &Formula::make_and); }
qorv_term qorv_make_or(qorv_env e, qorv_term a, qorv_term b) { return boolean(__func__, e, a, b, &Formula::make_or); }
qorv_term qorv_make_iff(qorv_env e, qorv_term a, qorv_term b) { return boolean(__func__, e, a, b, &Formula::make_iff); }
qorv_term qorv_make_implies(qorv_env e, qorv_term a, qorv_term b) {
    return boolean(__func__, e, a, b, &Formula::make_implies);
}
qorv_term qorv_make_xor(qorv_env e, qorv_term a, qorv_term b) { return boolean(__func__, e, a, b, &Formula::make_xor); }

qorv_term qorv_make_not(qorv_env e, qorv_term a) {
    return construct(__func__, e, [](Env*, Formula& f, Term* x) { return f.make_not(x); }, a);
}

qorv_term qorv_make_equal(qorv_env e, qorv_term a, qorv_term b) {
    return construct(__func__, e,
                     [](Env* env, Formula& f, Term* x, Term* y) -> Term* {
                         // Unfit sorts are refused before make_equal sees them, and the caller
                         // gets the null term.
                         if (!qorv::api::equality_sorts_fit(x, y)) return nullptr;
                         Term* r = f.make_equal(x, y);
                         // A result that is not an atom has nothing for the hook to canonize and
                         // goes back as it is.
                         if (!r->is_atom()) return r;
                         // Checked on both sides of the hook because either form can hide the
                         // need. In f(x) = y neither side is compound, so this first call finds
                         // nothing; if the hook rewrites it as a sum over f(x), the second call
                         // finds the application there. Conversely, the first call sees f(x) = y +
                         // 1 before the hook can rearrange it.
                         purify_equality(env, r);
                         r = env->canonize_atom(r);
                         purify_equality(env, r);
                         return r;
                     },
                     a, b);
}

qorv_term qorv_make_lt(qorv_env e, qorv_term a, qorv_term b) { return comparison(__func__, e, a, b, &Formula::make_lt); }
qorv_term qorv_make_leq(qorv_env e, qorv_term a, qorv_term b) { return comparison(__func__, e, a, b, &Formula::make_leq); }
qorv_term qorv_make_gt(qorv_env e, qorv_term a, qorv_term b) { return comparison(__func__, e, a, b, &Formula::make_gt); }
qorv_term qorv_make_geq(qorv_env e, qorv_term a, qorv_term b) { return comparison(__func__, e, a, b, &Formula::make_geq); }

qorv_term qorv_make_plus(qorv_env e, qorv_term a, qorv_term b) { return arithmetic(__func__, e, a, b, &Formula::make_plus); }
qorv_term qorv_make_minus(qorv_env e, qorv_term a, qorv_term b) {
    return arithmetic(__func__, e, a, b, &Formula::make_minus);
}
qorv_term qorv_make_times(qorv_env e, qorv_term a, qorv_term b) {
    return arithmetic(__func__, e, a, b, &Formula::make_times);
}
qorv_term qorv_make_divide(qorv_env e, qorv_term a, qorv_term b) {
    return arithmetic(__func__, e, a, b, &Formula::make_divide);
}

qorv_term qorv_make_negate(qorv_env e, qorv_term a) {
    return construct(__func__, e,
                     [](Env* env, Formula& f, Term* x) {
                         // -f(x) puts an application under arithmetic and is flagged here; in
                         // -(f(x) + 1) the flag was raised when the sum was built.
                         purify_operands(env, x, nullptr);
                         return f.make_negate(x);
                     },
                     a);
}

qorv_term qorv_make_ite(qorv_env e, qorv_term c, qorv_term t, qorv_term f) {
    return construct(__func__, e,
                     [](Env* env, Formula& fm, Term* x, Term* y, Term* z) {
                         Term* r = fm.make_ite(x, y, z);
                         // Tests the result instead of assuming an if-then-else: the flag stays
                         // down when the constructor has simplified it away or the term is not a
                         // term-level one.
                         if (r->is_term_ite()) env->mark(&PreprocessFlags::ite_removal);
                         return r;
                     },
                     c, t, f);
}

// ---- bit-vectors ------------------------------------------------------------------------------------

#define QORV_BV_BINARY(api, make)                                \
    qorv_term api(qorv_env e, qorv_term a, qorv_term b) {         \
        return word_binary(__func__, e, a, b, &Formula::make);    \
    }
// __func__ sits inside the generated body, so api_call receives the name of the individual
// function. Operators and comparisons share this path, and the comparisons are built without
// canonize_atom, unlike the arithmetic ones above.
QORV_BV_BINARY(qorv_make_bv_plus, make_word_add)
QORV_BV_BINARY(qorv_make_bv_minus, make_word_sub)
QORV_BV_BINARY(qorv_make_bv_times, make_word_mul)
QORV_BV_BINARY(qorv_make_bv_udiv, make_word_udiv)
QORV_BV_BINARY(qorv_make_bv_urem, make_word_urem)
QORV_BV_BINARY(qorv_make_bv_sdiv, make_word_sdiv)
QORV_BV_BINARY(qorv_make_bv_srem, make_word_srem)
QORV_BV_BINARY(qorv_make_bv_and, make_word_and)
QORV_BV_BINARY(qorv_make_bv_or, make_word_or)
QORV_BV_BINARY(qorv_make_bv_xor, make_word_xor)
QORV_BV_BINARY(qorv_make_bv_lsl, make_word_lsl)
QORV_BV_BINARY(qorv_make_bv_lsr, make_word_lsr)
QORV_BV_BINARY(qorv_make_bv_asr, make_word_asr)
QORV_BV_BINARY(qorv_make_bv_ult, make_word_ult)
QORV_BV_BINARY(qorv_make_bv_uleq, make_word_ule)
QORV_BV_BINARY(qorv_make_bv_ugt, make_word_ugt)
QORV_BV_BINARY(qorv_make_bv_ugeq, make_word_uge)
QORV_BV_BINARY(qorv_make_bv_slt, make_word_slt)
QORV_BV_BINARY(qorv_make_bv_sleq, make_word_sle)
QORV_BV_BINARY(qorv_make_bv_sgt, make_word_sgt)
QORV_BV_BINARY(qorv_make_bv_sgeq, make_word_sge)
#undef QORV_BV_BINARY

// The signed modulo is expanded over the sign bits: a width of at least 1.
qorv_term qorv_make_bv_smod(qorv_env e, qorv_term a, qorv_term b) {
    return word_operator(__func__, e,
                         [](Env*, Formula& f, Term* x, Term* y) -> Term* {
                             // Once the widths are known to be equal, testing x covers y as well;
                             // at width 0 there would be no sign bit to expand over.
                             const bool ok = qorv::api::same_width_words(x, y) && x->get_width() > 0;
                             return ok ? f.make_word_smod(x, y) : nullptr;
                         },
                         a, b);
}

qorv_term qorv_make_bv_concat(qorv_env e, qorv_term a, qorv_term b) {
    return word_operator(__func__, e,
                         [](Env*, Formula& f, Term* x, Term* y) -> Term* {
                             // The operands may differ in width, since the result has the sum of
                             // both: 8 and 16 bits give 24. It is the sum that is limited, so
                             // 40000 and 30000 bits are refused although each width is allowed by
                             // itself.
                             const bool ok = x->is_word() && y->is_word() &&
                                             x->get_width() + y->get_width() <= SimpleDataType::MAX_WIDTH;
                             return ok ? f.make_word_concat(x, y) : nullptr;
                         },
                         a, b);
}

qorv_term qorv_make_bv_not(qorv_env e, qorv_term a) {
    return word_operator(__func__, e,
                         [](Env*, Formula& f, Term* x) { return x->is_word() ? f.make_word_not(x) : nullptr; }, a);
}

qorv_term qorv_make_bv_neg(qorv_env e, qorv_term a) {
    return word_operator(__func__, e,
                         [](Env*, Formula& f, Term* x) { return x->is_word() ? f.make_word_neg(x) : nullptr; }, a);
}

// n is the width of the result: at least the operand's, at most 65535.
qorv_term qorv_make_bv_zext(qorv_env e, qorv_term t, unsigned n) {
    return word_operator(__func__, e,
                         [n](Env*, Formula& f, Term* x) -> Term* {
                             // n is the full width, not the number of bits added: an 8-bit operand
                             // with n = 16 gains 8 zero bits, n = 8 is accepted, and n = 4 is
                             // refused.
                             const bool ok = x->is_word() && n >= x->get_width() && n <= SimpleDataType::MAX_WIDTH;
                             return ok ? f.make_word_zext(x, n) : nullptr;
                         },
                         t);
}

qorv_term qorv_make_bv_sext(qorv_env e, qorv_term t, unsigned n) {
    return word_operator(__func__, e,
                         [n](Env*, Formula& f, Term* x) -> Term* {
                             // Same bounds as for the zero extension, but the new bits copy the
                             // sign bit: 8-bit 0xFF becomes 0xFFFF at n = 16, where
                             // qorv_make_bv_zext gives 0x00FF.
                             const bool ok = x->is_word() && n >= x->get_width() && n <= SimpleDataType::MAX_WIDTH;
                             return ok ? f.make_word_sext(x, n) : nullptr;
                         },
                         t);
}

qorv_term qorv_make_bv_select(qorv_env e, qorv_term t, unsigned msb, unsigned lsb) {
    return word_operator(__func__, e,
                         [msb, lsb](Env*, Formula& f, Term* x) -> Term* {
                             // Both bounds are inclusive, so msb = 7 and lsb = 4 select 4 bits,
                             // and msb = 8 is refused on an 8-bit operand. lsb needs no width test
                             // of its own because it cannot exceed msb.
                             const bool ok = x->is_word() && msb < x->get_width() && lsb <= msb;
                             return ok ? f.make_word_select(x, msb, lsb) : nullptr;
                         },
                         t);
}

// ---- copying and rebuilding -----------------------------------------------------------------------

qorv_term qorv_make_copy_from(qorv_env e, qorv_term t, qorv_env src) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Env* from = env_of(src);
        // The term is looked up in the source environment; the handle returned at the end belongs
        // to the target.
        Term* x = term_in(from, t);
        if (x == nullptr) return qorv_null_term;
        // The copy bypasses the constructors that raise flags, so the needs of the term have to
        // come along from the source, both its own flags and its shared ones. They cover the whole
        // source environment: copying a plain variable from one that has built a term if-then-else
        // also brings ite_removal.
        PreprocessFlags merged = env->flags;
        merged.merge(from->flags);
        merged.merge(from->shared->flags);
        // Term if-then-else removal brings canonization with it here, even when neither
        // environment had asked for that.
        if (merged.ite_removal) merged.canonization = true;
        env->flags = merged;
        env->shared->flags.merge(merged);
        return env->handle(env->formula->make_copy_from(from->formula, x));
    });
}

qorv_term qorv_replace_args(qorv_env e, qorv_term t, qorv_term* args) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* old = term_in(env, t);
        if (old == nullptr || args == nullptr) return qorv_null_term;
        // The arity of the old term decides how many entries of args are read, so the array must
        // be at least that long.
        const unsigned n = old->get_arity();
        std::vector<Term*> list(n);
        for (unsigned i = 0; i < n; i++) {
            list[i] = term_in(env, args[i]);
            if (list[i] == nullptr) return qorv_null_term;
        }
        // Comes before any flag is raised, so a refused replacement leaves the environment's flags
        // as they were.
        if (!qorv::api::arguments_fit(old, list)) return qorv_null_term;
        const auto k = old->get_kind();
        // The flags depend on the new arguments, which the old term's construction never saw:
        // replacing x by y + 1 in f(x) creates a need for purification. An application of arity 0
        // has no argument to note and falls through to the general rebuild.
        if (k == Term::TERM_UIF) {
            for (Term* a : list) note_argument(env, a);
            // Checked as qorv_make_uif checks (the rebuild alone checks nothing).
            if (n > 0) return env->handle(env->formula->make_UIF(old->get_symbol(), list));
        } else if (old->is_arithmetic() || qorv::Purifier::is_word_operator(old) ||
                   qorv::Purifier::is_word_relation(old)) {
            // The same test as purify_operands, spread over any number of arguments: replacing x
            // by f(z) in x + y puts an application directly under arithmetic.
            for (Term* a : list)
                if (is_uif(a)) env->mark(&PreprocessFlags::purification);
        }
        return env->handle(env->formula->simplify_term_with_arguments(old, list));
    });
}

}  // extern "C"
