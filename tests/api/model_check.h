// Checks a model through the C API alone: the formula (a term the test
// built) is evaluated by the test's own rules over the values that
// qorv_get_model_value gives its variables and applications and that the
// model iterator lists; never through the model store's own evaluation.
//
// For each variable: a value of its sort (a word literal of its width for
// a word, true or false for a Boolean, a number otherwise; an integer for
// an integer term). For each application f(t1, .., tn): the table entry
// f(v1, .., vn) at the arguments' values has a value, the iterator lists
// that entry with it, and the application itself answers the same value.
// For each atom and if-then-else: the value the API gives is the one the
// test computes. The iterator's pairs all agree with the values. With
// `values_first`, every subterm's value is read before the iterator lists
// the model (a read completes only the part of the model it needs), and
// each must be the one the whole model gives afterwards.
#pragma once

#include <gmpxx.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api_kit.h"

namespace qorv::test {

struct ApiValue {
    enum Kind { NONE, BOOL, NUM, WORD } kind = NONE;
    bool b = false;
    mpq_class q;  // NUM; WORD: the unsigned value
    unsigned width = 0;

    bool operator==(const ApiValue& o) const {
        return kind == o.kind && (kind == BOOL ? b == o.b : kind == NONE ? true : q == o.q && width == o.width);
    }
    std::string text() const {
        if (kind == BOOL) return b ? "true" : "false";
        if (kind == NUM) return q.get_str();
        if (kind == WORD) return "0d" + std::to_string(width) + "_" + q.get_str();
        return "<none>";
    }
};

class ApiModelCheck {
public:
    explicit ApiModelCheck(qorv_env e, bool values_first = false) : e(e), values_first(values_first) {
        if (!values_first) take_listing();
    }

    // The formula's value under the model; every hole and disagreement met
    // on the way is in problems().
    bool holds(qorv_term formula) {
        if (values_first) {
            read_each_value(T(formula));
            take_listing();
            values_first = false;
        }
        const ApiValue v = eval(T(formula));
        if (v.kind != ApiValue::BOOL) problem("the formula has no truth value", T(formula));
        for (const auto& [t, v2] : listed) {
            const qorv_term got = qorv_get_model_value(e, handle_of(e, const_cast<Term*>(t)));
            if (T(got) != v2) problem("the iterator's value differs from qorv_get_model_value", t);
        }
        for (const auto& [t, v2] : early) {
            const qorv_term got = qorv_get_model_value(e, handle_of(e, const_cast<Term*>(t)));
            if (T(got) != v2) problem("a value read before the iterator differs from the whole model's", t);
        }
        return v.kind == ApiValue::BOOL && v.b;
    }
    // The value of a term holds() met on its way (NONE when it met none).
    ApiValue value_of(qorv_term t) const {
        auto it = memo.find(T(t));
        return it == memo.end() ? ApiValue() : it->second;
    }
    // The iterator's pairs, one a line.
    std::string listing() const {
        std::string r;
        for (const auto& [t, v] : listed) r += "  " + t->to_str().substr(0, 200) + " = " + v->to_str() + "\n";
        return r;
    }
    const std::vector<std::string>& problems() const { return found; }
    std::string report() const {
        std::string r;
        for (const std::string& p : found) r += p + "\n";
        return r;
    }

private:
    static ApiValue of(qorv_term v) {
        ApiValue r;
        if (v.repr == nullptr) return r;
        if (qorv_term_is_true(v) || qorv_term_is_false(v)) {
            r.kind = ApiValue::BOOL;
            r.b = qorv_term_is_true(v);
            return r;
        }
        if (!qorv_term_is_number(v)) return r;
        const qorv_type s = qorv_term_get_type(v);
        r.kind = s >= QORV_BV ? ApiValue::WORD : ApiValue::NUM;
        r.width = s >= QORV_BV ? unsigned(s - QORV_BV) : 0;
        r.q = *T(v)->to_number();
        return r;
    }
    // The value term of v (to build table entries).
    qorv_term literal(const ApiValue& v) {
        if (v.kind == ApiValue::BOOL) return v.b ? qorv_make_true(e) : qorv_make_false(e);
        const std::string text = v.kind == ApiValue::WORD ? "0d" + std::to_string(v.width) + "_" + v.q.get_str()
                                                           : v.q.get_str();
        return qorv_make_number(e, text.c_str());
    }
    void problem(const std::string& what, const Term* t) {
        if (found.size() < 20) found.push_back(what + ": " + t->to_str().substr(0, 300));
    }
    // The API's value of t, of t's sort; a hole when it has none.
    ApiValue api_value(Term* t) {
        const ApiValue v = of(qorv_get_model_value(e, handle_of(e, t)));
        const SimpleDataType s = t->get_output_type();
        if (v.kind == ApiValue::NONE) {
            problem("no value", t);
        } else if (s.is_boolean() != (v.kind == ApiValue::BOOL) || s.is_word() != (v.kind == ApiValue::WORD) ||
                   (s.is_word() && v.width != s.get_width()) || (s.is_integer() && v.q.get_den() != 1)) {
            problem("a value of another sort (" + v.text() + ")", t);
        }
        return v;
    }

    void take_listing() {
        qorv_model_iterator it = qorv_create_model_iterator(e);
        qorv_term t, v;
        while (qorv_model_iterator_next(it, &t, &v) == 0) listed[T(t)] = T(v);
        qorv_destroy_model_iterator(it);
    }
    // The API's value of every subterm of root, leaves first, into `early`.
    void read_each_value(Term* root) {
        std::vector<std::pair<Term*, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [t, expanded] = stack.back();
            stack.pop_back();
            if (early.count(t)) continue;
            if (expanded) {
                early[t] = T(qorv_get_model_value(e, handle_of(e, t)));
                continue;
            }
            stack.emplace_back(t, true);
            for (unsigned i = 0; i < t->get_arity(); i++) stack.emplace_back(t->get_child(i), false);
        }
    }

    ApiValue eval(Term* root);
    ApiValue fold(Term* t, const std::vector<ApiValue>& a);

    qorv_env e;
    bool values_first;
    std::map<const Term*, Term*> early;   // values read before the iterator
    std::map<const Term*, Term*> listed;  // the iterator's pairs
    std::map<const Term*, ApiValue> memo;
    std::vector<std::string> found;
};

inline ApiValue ApiModelCheck::eval(Term* root) {
    std::vector<Term*> stack{root};
    std::vector<ApiValue> a;
    while (!stack.empty()) {
        Term* t = stack.back();
        if (memo.count(t)) {
            stack.pop_back();
            continue;
        }
        bool pending = false;
        for (unsigned i = 0; i < t->get_arity(); i++)
            if (!memo.count(t->get_child(i))) {
                stack.push_back(t->get_child(i));
                pending = true;
            }
        if (pending) continue;
        stack.pop_back();
        a.clear();
        for (unsigned i = 0; i < t->get_arity(); i++) a.push_back(memo[t->get_child(i)]);
        ApiValue v = fold(t, a);
        // Atoms and if-then-else terms: the API's value is the test's.
        if (v.kind != ApiValue::NONE && (t->is_atom() || t->get_kind() == Term::TERM_ITE) &&
            t->get_kind() != Term::TERM_UIF && t->get_kind() != Term::TERM_VARIABLE && !t->is_boolean_constant()) {
            const ApiValue got = of(qorv_get_model_value(e, handle_of(e, t)));
            if (!(got == v)) problem("the API values the term " + got.text() + ", the test " + v.text(), t);
        }
        memo[t] = v;
    }
    return memo[root];
}

inline ApiValue ApiModelCheck::fold(Term* t, const std::vector<ApiValue>& a) {
    ApiValue r;
    auto boolean = [&](bool b) {
        r.kind = ApiValue::BOOL;
        r.b = b;
        return r;
    };
    auto number = [&](const mpq_class& q) {
        r.kind = ApiValue::NUM;
        r.q = q;
        return r;
    };
    const unsigned w = t->get_width();
    auto word = [&](mpz_class z) {
        mpz_class m;
        mpz_ui_pow_ui(m.get_mpz_t(), 2, w);
        z %= m;
        if (z < 0) z += m;
        r.kind = ApiValue::WORD;
        r.width = w;
        r.q = z;
        return r;
    };
    auto z = [&](size_t i) { return mpz_class(a[i].q.get_num()); };
    auto sgn = [&](size_t i) {
        const unsigned wi = a[i].width;
        mpz_class v = z(i), m;
        mpz_ui_pow_ui(m.get_mpz_t(), 2, wi);
        return mpz_tstbit(v.get_mpz_t(), wi - 1) ? mpz_class(v - m) : v;
    };
    switch (t->get_kind()) {
    case Term::TERM_TRUE: return boolean(true);
    case Term::TERM_FALSE: return boolean(false);
    case Term::TERM_NUMBER:
        if (t->is_word()) {
            r.kind = ApiValue::WORD;
            r.width = w;
            r.q = *t->to_number();
            return r;
        }
        return number(*t->to_number());
    case Term::TERM_UNSIGNED: return number(t->get_unsigned_val());
    case Term::TERM_VARIABLE: return api_value(t);
    case Term::TERM_UIF: {
        if (a.empty()) return api_value(t);
        std::vector<qorv_term> lits;
        for (const ApiValue& v : a) {
            if (v.kind == ApiValue::NONE) return r;
            lits.push_back(literal(v));
        }
        qorv_decl d = qorv_term_get_decl(handle_of(e, t));
        Term* entry = T(qorv_make_uif(e, d, lits.data()));
        const ApiValue table = api_value(entry);
        const ApiValue own = api_value(t);
        if (!(table == own)) problem("the application's value differs from its table's " + table.text(), t);
        auto it = listed.find(entry);
        if (it == listed.end() || !(of(handle_of(e, it->second)) == table))
            problem("the iterator lacks the table entry " + entry->to_str(), t);
        return table;
    }
    default: break;
    }
    const Term::nodetype_t k = t->get_kind();
    // Connectives with values that decide without the others.
    if (k == Term::TERM_ITE) {
        if (a[0].kind != ApiValue::BOOL) return r;
        return a[0].b ? a[1] : a[2];
    }
    if (k == Term::TERM_AND || k == Term::TERM_OR) {
        bool all = true;
        for (const ApiValue& v : a) {
            if (v.kind == ApiValue::BOOL && v.b == (k == Term::TERM_OR)) return boolean(k == Term::TERM_OR);
            all = all && v.kind == ApiValue::BOOL;
        }
        return all ? boolean(k == Term::TERM_AND) : r;
    }
    for (const ApiValue& v : a)
        if (v.kind == ApiValue::NONE) return r;
    auto same = [](const ApiValue& x, const ApiValue& y) { return x.kind == ApiValue::BOOL ? x.b == y.b : x.q == y.q; };
    switch (k) {
    case Term::TERM_NOT: return boolean(!a[0].b);
    case Term::TERM_IFF: return boolean(a[0].b == a[1].b);
    case Term::TERM_XOR: return boolean(a[0].b != a[1].b);
    case Term::TERM_IMPLIES: return boolean(!a[0].b || a[1].b);
    case Term::TERM_NAND: return boolean(!(a[0].b && a[1].b));
    case Term::TERM_EQUAL: return boolean(same(a[0], a[1]));
    case Term::TERM_NOT_EQUAL:
        for (size_t i = 0; i < a.size(); i++)
            for (size_t j = i + 1; j < a.size(); j++)
                if (same(a[i], a[j])) return boolean(false);
        return boolean(true);
    case Term::TERM_LT: return boolean(a[0].q < a[1].q);
    case Term::TERM_LEQ: return boolean(a[0].q <= a[1].q);
    case Term::TERM_GT: return boolean(a[0].q > a[1].q);
    case Term::TERM_GEQ: return boolean(a[0].q >= a[1].q);
    case Term::TERM_PLUS: return number(a[0].q + a[1].q);
    case Term::TERM_MINUS: return number(a[0].q - a[1].q);
    case Term::TERM_TIMES: return number(a[0].q * a[1].q);
    case Term::TERM_NEGATE: return number(-a[0].q);
    case Term::TERM_DIVIDE: return a[1].q == 0 ? r : number(a[0].q / a[1].q);
    case Term::TERM_WORD_ULT: return boolean(a[0].q < a[1].q);
    case Term::TERM_WORD_ULE: return boolean(a[0].q <= a[1].q);
    case Term::TERM_WORD_SLT: return boolean(sgn(0) < sgn(1));
    case Term::TERM_WORD_SLE: return boolean(sgn(0) <= sgn(1));
    case Term::TERM_WORD_NEG: return word(-z(0));
    case Term::TERM_WORD_NOT: return word(-1 - z(0));
    case Term::TERM_WORD_ADD: return word(z(0) + z(1));
    case Term::TERM_WORD_SUB: return word(z(0) - z(1));
    case Term::TERM_WORD_MUL: return word(z(0) * z(1));
    case Term::TERM_WORD_AND: return word(z(0) & z(1));
    case Term::TERM_WORD_OR: return word(z(0) | z(1));
    case Term::TERM_WORD_XOR: return word(z(0) ^ z(1));
    case Term::TERM_WORD_UDIV: return word(z(1) == 0 ? mpz_class(-1) : mpz_class(z(0) / z(1)));
    case Term::TERM_WORD_UREM: return word(z(1) == 0 ? z(0) : mpz_class(z(0) % z(1)));
    case Term::TERM_WORD_SDIV:
    case Term::TERM_WORD_SREM:
    case Term::TERM_WORD_SMOD: {
        // SMT-LIB's definitions over magnitudes.
        const mpz_class s = sgn(0), d = sgn(1), as = abs(s), ad = abs(d);
        if (k == Term::TERM_WORD_SDIV) {
            const mpz_class q = ad == 0 ? mpz_class(-1) : mpz_class(as / ad);
            return word((s < 0) == (d < 0) ? q : mpz_class(-q));
        }
        const mpz_class u = ad == 0 ? as : mpz_class(as % ad);
        if (k == Term::TERM_WORD_SREM) return word(s < 0 ? mpz_class(-u) : u);
        if (u == 0 || (s >= 0 && d >= 0)) return word(u);
        if (s < 0 && d >= 0) return word(d - u);
        if (s >= 0) return word(u + d);
        return word(-u);
    }
    case Term::TERM_WORD_LSL:
    case Term::TERM_WORD_LSR:
    case Term::TERM_WORD_ASR: {
        const mpz_class by = z(1);
        const mpz_class x = k == Term::TERM_WORD_ASR ? sgn(0) : z(0);
        if (by >= w) return word(k == Term::TERM_WORD_ASR && x < 0 ? mpz_class(-1) : mpz_class(0));
        mpz_class p;
        mpz_ui_pow_ui(p.get_mpz_t(), 2, by.get_ui());
        if (k == Term::TERM_WORD_LSL) return word(x * p);
        mpz_class q;
        mpz_fdiv_q(q.get_mpz_t(), x.get_mpz_t(), p.get_mpz_t());
        return word(q);
    }
    case Term::TERM_WORD_ZEXT: return word(z(0));
    case Term::TERM_WORD_SEXT: return word(sgn(0));
    case Term::TERM_WORD_SELECT: {
        mpz_class p;
        mpz_ui_pow_ui(p.get_mpz_t(), 2, a[2].q.get_num().get_ui());
        return word(mpz_class(z(0) / p));
    }
    case Term::TERM_WORD_CONCAT: {
        mpz_class p;
        mpz_ui_pow_ui(p.get_mpz_t(), 2, a[1].width);
        return word(z(0) * p + z(1));
    }
    default: problem("no rule for the operator", t); return r;
    }
}

// The model's pairs as the iterator lists them, printed (term to value).
inline std::map<std::string, std::string> model_listing(qorv_env e) {
    std::map<std::string, std::string> pairs;
    qorv_model_iterator it = qorv_create_model_iterator(e);
    qorv_term t, v;
    while (qorv_model_iterator_next(it, &t, &v) == 0) pairs[T(t)->to_str()] = T(v)->to_str();
    qorv_destroy_model_iterator(it);
    return pairs;
}

// The pairs of one listing that the other lacks or values otherwise, one a
// line ("" when the two are the same).
inline std::string listing_difference(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::string d;
    for (const auto& [t, v] : before) {
        auto it = after.find(t);
        if (it == after.end() || it->second != v)
            d += "  " + t + " = " + v + " became " + (it == after.end() ? "<none>" : it->second) + "\n";
    }
    for (const auto& [t, v] : after)
        if (before.count(t) == 0) d += "  " + t + " = " + v + " is new\n";
    return d;
}

}  // namespace qorv::test
