// ModelEvaluator: a post-order walk with kept values, and the operators
// over values. Words are integers in 0 .. 2^width - 1; division by zero is
// what the bit-vector solvers give it (x udiv 0 all ones, x urem 0 x, the
// signed forms from the unsigned ones on magnitudes).
#include "engine/model_eval.h"

#include <gmpxx.h>

#include "core/formula.h"

namespace qorv {

namespace {

// A null value stands for "unknown". Both truth tests answer false for it, so failing ev_true does
// not imply ev_false.
bool ev_true(const Term* t) { return t != nullptr && t->get_kind() == Term::TERM_TRUE; }
bool ev_false(const Term* t) { return t != nullptr && t->get_kind() == Term::TERM_FALSE; }
bool ev_known(const Term* t) { return t != nullptr; }

// Taking the numerator alone is exact only for integral values, which word constants are.
mpz_class ev_integer(const Term* t) { return t->to_number()->get_num(); }

mpz_class ev_power2(unsigned w) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 2, w);
    return p;
}

// The two's complement reading of the word v of width w.
mpz_class ev_signed(const mpz_class& v, unsigned w) {
    // At width 4 the word 13 has bit 3 set and reads as 13 - 16 = -3. The width test comes first
    // because w - 1 would wrap around at width 0.
    return w > 0 && mpz_tstbit(v.get_mpz_t(), w - 1) ? mpz_class(v - ev_power2(w)) : v;
}

mpz_class ev_udiv(const mpz_class& a, const mpz_class& b, unsigned w) {
    return b == 0 ? mpz_class(ev_power2(w) - 1) : mpz_class(a / b);
}
mpz_class ev_urem(const mpz_class& a, const mpz_class& b) { return b == 0 ? a : mpz_class(a % b); }

}  // namespace

bool ModelEvaluator::is_value(const Term* t) {
    // An unsigned leaf (the bounds of a bit selection) is its own value.
    return t->is_boolean_constant() || t->is_number() || t->get_kind() == Term::TERM_UNSIGNED;
}

Term* ModelEvaluator::default_value(const SimpleDataType& sort) {
    if (sort.is_boolean()) return formula->make_false();
    if (sort.is_word()) return formula->make_word_constant(mpq_class(0), sort.get_width());
    return formula->make_number(mpq_class(0));
}

Term* ModelEvaluator::value(Term* t) { return walk(t, false); }

Term* ModelEvaluator::complete(Term* t) { return walk(t, true); }

// Uses an explicit stack, so deep terms do not exhaust the call stack. A null from memo.find means
// "not evaluated yet", whereas a stored null means "evaluated, value unknown"; the two must not be
// confused, or unknown children would be pushed forever.
Term* ModelEvaluator::walk(Term* t, bool fill) {
    filling = fill;
    if (Term* const* m = memo.find(t)) return *m;
    stack.assign(1, t);
    while (!stack.empty()) {
        Term* s = stack.back();
        // A term shared by several parents can be on the stack more than once; later copies are
        // dropped here.
        if (memo.find(s) != nullptr) {
            stack.pop_back();
            continue;
        }
        const unsigned n = s->get_arity();
        bool pending = false;
        for (unsigned i = 0; i < n; i++) {
            Term* c = s->get_child(i);
            if (memo.find(c) == nullptr) {
                stack.push_back(c);
                pending = true;
            }
        }
        // The term stays below its children and is folded when it comes to the top again with all
        // of them in the memo.
        if (pending) continue;
        stack.pop_back();
        args.resize(n);
        for (unsigned i = 0; i < n; i++) args[i] = *memo.find(s->get_child(i));
        memo.assign(s, fold(s, args));
    }
    return *memo.find(t);
}

// Computes one node from its children's values, where null is unknown. The Boolean connectives
// come first because one known child can decide them; the operators after the first switch need
// every child known.
Term* ModelEvaluator::fold(Term* t, const std::vector<Term*>& a) {
    Formula& f = *formula;
    const Term::nodetype_t k = t->get_kind();
    auto truth = [&](bool b) { return b ? f.make_true() : f.make_false(); };
    switch (k) {
    case Term::TERM_TRUE:
    case Term::TERM_FALSE:
    case Term::TERM_NUMBER:
    case Term::TERM_UNSIGNED: return t;
    case Term::TERM_VARIABLE:
    case Term::TERM_UIF: {
        Term* key = t;
        if (k == Term::TERM_UIF && !a.empty()) {
            for (Term* v : a)
                if (!ev_known(v)) return nullptr;
            std::vector<Term*> vals(a);
            // An application is looked up by its argument values, not its argument terms. If x and
            // y are both 3, f(x) and f(y) both use the key f(3) and so get the same value.
            key = f.copy_term_with_arguments(t, vals);
        }
        if (Term* const* v = values.find(key)) return *v;
        if (!filling) return nullptr;
        Term* d = default_value(t->get_output_type());
        // The default is recorded under the key, so another application with equal argument values
        // finds it instead of choosing again.
        values.assign(key, d);
        return d;
    }
    case Term::TERM_NOT: return ev_known(a[0]) ? truth(ev_false(a[0])) : nullptr;
    case Term::TERM_AND:
    case Term::TERM_NAND: {
        bool all = true;
        for (Term* v : a) {
            // One false child settles the result even beside unknown ones: the conjunction is
            // false and its NAND true. Without a false child, a single unknown leaves the result
            // unknown.
            if (ev_false(v)) return truth(k == Term::TERM_NAND);
            all = all && ev_known(v);
        }
        return all ? truth(k == Term::TERM_AND) : nullptr;
    }
    case Term::TERM_OR: {
        bool all = true;
        for (Term* v : a) {
            if (ev_true(v)) return f.make_true();
            all = all && ev_known(v);
        }
        return all ? f.make_false() : nullptr;
    }
    case Term::TERM_IMPLIES:
        if (ev_false(a[0]) || ev_true(a[1])) return f.make_true();
        return ev_known(a[0]) && ev_known(a[1]) ? f.make_false() : nullptr;
    case Term::TERM_IFF:
    case Term::TERM_XOR:
        if (!ev_known(a[0]) || !ev_known(a[1])) return nullptr;
        // Identity suffices here because both values are Boolean constants. Equal values give true
        // for IFF and false for XOR.
        return truth((a[0] == a[1]) == (k == Term::TERM_IFF));
    case Term::TERM_ITE:
        if (ev_true(a[0])) return a[1];
        if (ev_false(a[0])) return a[2];
        // With an unknown condition the result is still known if both branches have the same
        // value.
        return a[1] != nullptr && a[1] == a[2] ? a[1] : nullptr;
    default: break;
    }
    for (Term* v : a)
        if (!ev_known(v)) return nullptr;
    switch (k) {
    case Term::TERM_EQUAL:
    case Term::TERM_NOT_EQUAL: {
        // Numbers compare by value (an integer and a real of one value are
        // equal), constants by identity; distinct: pairwise different.
        auto same = [](Term* x, Term* y) {
            return x->is_number() && y->is_number() ? *x->to_number() == *y->to_number() : x == y;
        };
        if (k == Term::TERM_EQUAL) return truth(same(a[0], a[1]));
        // All pairs are needed, not just neighbours: 1, 2, 1 is not distinct although adjacent
        // values differ.
        for (size_t i = 0; i < a.size(); i++)
            for (size_t j = i + 1; j < a.size(); j++)
                if (same(a[i], a[j])) return f.make_false();
        return f.make_true();
    }
    case Term::TERM_LT: return truth(*a[0]->to_number() < *a[1]->to_number());
    case Term::TERM_LEQ: return truth(*a[0]->to_number() <= *a[1]->to_number());
    case Term::TERM_GT: return truth(*a[0]->to_number() > *a[1]->to_number());
    case Term::TERM_GEQ: return truth(*a[0]->to_number() >= *a[1]->to_number());
    case Term::TERM_PLUS: return f.make_number(*a[0]->to_number() + *a[1]->to_number());
    case Term::TERM_MINUS: return f.make_number(*a[0]->to_number() - *a[1]->to_number());
    case Term::TERM_TIMES: return f.make_number(*a[0]->to_number() * *a[1]->to_number());
    case Term::TERM_NEGATE: return f.make_number(-*a[0]->to_number());
    case Term::TERM_DIVIDE:
        // Division by zero gets no value here, unlike the word divisions; this also keeps GMP from
        // dividing by zero.
        if (*a[1]->to_number() == 0) return nullptr;
        return f.make_number(*a[0]->to_number() / *a[1]->to_number());
    default: break;
    }
    // Relies on the word operators being contiguous in the enum between these two kinds.
    if (k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_POPCOUNT) return word_value(t, a);
    return nullptr;
}

Term* ModelEvaluator::word_value(Term* t, const std::vector<Term*>& a) {
    Formula& f = *formula;
    const Term::nodetype_t k = t->get_kind();
    auto truth = [&](bool b) { return b ? f.make_true() : f.make_false(); };
    // A selection's result can be narrower than its operand, so its operand width is taken; the
    // comparisons use ow, as their own result is Boolean.
    const unsigned w = k == Term::TERM_WORD_SELECT ? a[0]->get_width() : t->get_width();
    const unsigned ow = a[0]->get_width();  // of the operands
    if (ow == 0 || !a[0]->is_word()) return nullptr;
    const mpz_class x = ev_integer(a[0]);
    // Unary operators leave y at 0 and do not read it.
    const mpz_class y = a.size() > 1 && a[1]->is_number() ? ev_integer(a[1]) : mpz_class(0);
    // Callers pass results outside the word range, such as 15 + 1 = 16 at width 4 or a negative
    // number, and rely on make_word_constant to reduce them to the width of t.
    auto word = [&](const mpz_class& v) { return f.make_word_constant(mpq_class(v), t->get_width()); };
    switch (k) {
    case Term::TERM_WORD_ULT: return truth(x < y);
    case Term::TERM_WORD_ULE: return truth(x <= y);
    case Term::TERM_WORD_SLT: return truth(ev_signed(x, ow) < ev_signed(y, ow));
    case Term::TERM_WORD_SLE: return truth(ev_signed(x, ow) <= ev_signed(y, ow));
    case Term::TERM_WORD_NEG: return word(-x);
    // In two's complement the complement is -1 - x: for 5 at width 4 it is -6, which is the word
    // 10.
    case Term::TERM_WORD_NOT: return word(-1 - x);
    case Term::TERM_WORD_ADD: return word(x + y);
    case Term::TERM_WORD_SUB: return word(x - y);
    case Term::TERM_WORD_MUL: return word(x * y);
    case Term::TERM_WORD_UDIV: return word(ev_udiv(x, y, w));
    case Term::TERM_WORD_UREM: return word(ev_urem(x, y));
    case Term::TERM_WORD_SDIV:
    case Term::TERM_WORD_SREM:
    case Term::TERM_WORD_SMOD: {
        const mpz_class sx = ev_signed(x, w), sy = ev_signed(y, w);
        const mpz_class ax = abs(sx), ay = abs(sy);
        if (k == Term::TERM_WORD_SDIV) {
            const mpz_class q = ev_udiv(ax, ay, w);
            // The quotient of the magnitudes is negated when the signs differ, which truncates
            // towards zero: -7 by 2 gives -3. A zero divisor counts as non-negative, so a negative
            // x yields -(2^w - 1), the word 1.
            return word((sx < 0) == (sy < 0) ? q : mpz_class(-q));
        }
        const mpz_class r = ev_urem(ax, ay);
        // The remainder takes the dividend's sign: -7 by 2 gives -1.
        if (k == Term::TERM_WORD_SREM) return word(sx < 0 ? mpz_class(-r) : r);
        // The modulus takes the divisor's sign. With magnitude remainder 1, -7 by 3 gives 3 - 1 =
        // 2, and 7 by -3 gives 1 + 13 = 14 at width 4, which reads as -2. A zero remainder must
        // leave here, or y itself would be returned.
        if (r == 0 || (sx >= 0 && sy >= 0)) return word(r);
        if (sx < 0 && sy >= 0) return word(y - r);
        if (sx >= 0) return word(r + y);
        return word(-r);
    }
    case Term::TERM_WORD_LSL:
    case Term::TERM_WORD_LSR:
    case Term::TERM_WORD_ASR: {
        const bool negative = k == Term::TERM_WORD_ASR && ev_signed(x, w) < 0;
        // Oversized shifts are settled before get_ui, which would cut a large amount down to its
        // low bits. A negative arithmetic shift ends in all ones, written as -1.
        if (y >= w) return word(negative ? mpz_class(-1) : mpz_class(0));
        mpz_class r;
        const unsigned long b = y.get_ui();
        // The right shift rounds down, which copies the sign bit for a negative value: -3 shifted
        // by 1 gives -2, or 1101 to 1110.
        if (k == Term::TERM_WORD_LSL)
            mpz_mul_2exp(r.get_mpz_t(), x.get_mpz_t(), b);
        else
            mpz_fdiv_q_2exp(r.get_mpz_t(), (k == Term::TERM_WORD_ASR ? ev_signed(x, w) : x).get_mpz_t(), b);
        return word(r);
    }
    case Term::TERM_WORD_OR: return word(x | y);
    case Term::TERM_WORD_AND: return word(x & y);
    case Term::TERM_WORD_XOR: return word(x ^ y);
    case Term::TERM_WORD_ZEXT: return word(x);
    // The sign is read at the operand's width: 13 at width 4 is -3, which becomes 253 at width 8.
    case Term::TERM_WORD_SEXT: return word(ev_signed(x, ow));
    case Term::TERM_WORD_SELECT: {
        mpz_class r;
        // The shift drops the bits below the bound in a[2], and the result width cuts off those
        // above. Bits 5 to 2 of 180 give 45 after the shift and 13 at width 4.
        mpz_fdiv_q_2exp(r.get_mpz_t(), x.get_mpz_t(), a[2]->get_unsigned_val());
        return word(r);
    }
    case Term::TERM_WORD_CONCAT: {
        if (!a[1]->is_word()) return nullptr;
        mpz_class r;
        // The first operand forms the high part: 3 followed by a 4-bit 5 gives 48 + 5 = 53.
        mpz_mul_2exp(r.get_mpz_t(), x.get_mpz_t(), a[1]->get_width());
        return word(r + y);
    }
    // x is the unsigned reading, which matters because mpz_popcount gives no useful count for
    // negative numbers.
    case Term::TERM_WORD_POPCOUNT: return word(mpz_class(mpz_popcount(x.get_mpz_t())));
    default: return nullptr;
    }
}

}  // namespace qorv
