// Evaluates a Boolean or arithmetic term of an environment under the model
// of its last satisfiable answer, from what the C API gives alone: the
// values of variables (qorv_get_model_value), applications looked up at
// their arguments' values (as a function table), and the operators'
// meaning computed here. Covers the Boolean connectives, if-then-else,
// equality, comparisons and linear arithmetic over uninterpreted functions.
#pragma once

#include <gmpxx.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api_kit.h"

namespace qorv::test {

class ModelEval {
public:
    // A Boolean (num unset) or a number.
    struct Value {
        bool truth = false;
        std::optional<mpq_class> num;
        bool operator==(const Value& o) const { return num ? o.num && *num == *o.num : !o.num && truth == o.truth; }
    };

    explicit ModelEval(qorv_env e) : e(e) {}

    // Whether the Boolean term holds under the model; a term the evaluator
    // cannot value (no value through the API, an operator it does not know)
    // fails with the reason.
    ::testing::AssertionResult holds(qorv_term t) {
        why.clear();
        std::optional<Value> v = value(t);
        if (!v) return ::testing::AssertionFailure() << why;
        if (v->num || !v->truth) return ::testing::AssertionFailure() << "the model falsifies " << repr(t);
        return ::testing::AssertionSuccess();
    }

    // The value of t; empty (with `why` set) when there is none.
    std::optional<Value> value(qorv_term t) {
        auto known = memo.find(t.repr);
        if (known != memo.end()) return known->second;
        std::optional<Value> v = compute(t);
        memo.emplace(t.repr, v);
        return v;
    }

    std::string why;

private:
    static Value boolean(bool b) { return Value{b, std::nullopt}; }
    static Value number(const mpq_class& q) { return Value{false, q}; }

    std::optional<Value> fail(const std::string& reason, qorv_term t) {
        if (why.empty()) why = reason + " " + repr(t);
        return std::nullopt;
    }

    // A value term of the API (true, false or a number) as a Value.
    std::optional<Value> from_api(qorv_term v, qorv_term of) {
        if (v.repr == nullptr) return fail("no value for", of);
        if (qorv_term_is_true(v)) return boolean(true);
        if (qorv_term_is_false(v)) return boolean(false);
        if (!qorv_term_is_number(v)) return fail("a value that is no constant (" + repr(v) + ") for", of);
        std::string text = repr(v);
        std::string digits;
        for (char c : text)
            if (c != '(' && c != ')' && c != ' ') digits += c;
        mpq_class q(digits);
        q.canonicalize();
        return number(q);
    }

    // The API term of a value: an argument of a function-table lookup.
    qorv_term to_api(const Value& v) {
        if (!v.num) return v.truth ? qorv_make_true(e) : qorv_make_false(e);
        return qorv_make_number(e, v.num->get_str().c_str());
    }

    std::optional<Value> compute(qorv_term t) {
        if (qorv_term_is_true(t) || qorv_term_is_false(t) || qorv_term_is_number(t)) return from_api(t, t);
        if (qorv_term_is_variable(t) || qorv_term_is_boolean_var(t))
            return from_api(qorv_get_model_value(e, t), t);
        std::vector<Value> a;
        for (int i = 0; i < qorv_term_arity(t); i++) {
            std::optional<Value> v = value(qorv_term_get_arg(t, i));
            if (!v) return std::nullopt;
            a.push_back(*v);
        }
        if (qorv_term_is_uif(t)) {
            std::vector<qorv_term> args;
            for (const Value& v : a) args.push_back(to_api(v));
            return from_api(qorv_get_model_value(e, qorv_make_uif(e, qorv_term_get_decl(t), args.data())), t);
        }
        if (qorv_term_is_term_ite(t) || qorv_term_is_bool_ite(t)) return a[0].truth ? a[1] : a[2];
        if (qorv_term_is_equal(t)) return boolean(a[0] == a[1]);
        if (qorv_term_is_not(t)) return boolean(!a[0].truth);
        if (qorv_term_is_and(t) || qorv_term_is_or(t)) {
            const bool all = qorv_term_is_and(t);
            for (const Value& v : a)
                if (v.truth != all) return boolean(!all);
            return boolean(all);
        }
        if (qorv_term_is_iff(t)) return boolean(a[0].truth == a[1].truth);
        if (qorv_term_is_xor(t)) return boolean(a[0].truth != a[1].truth);
        if (qorv_term_is_implies(t)) return boolean(!a[0].truth || a[1].truth);
        for (const Value& v : a)
            if (!v.num) return fail("a Boolean operand of", t);
        if (qorv_term_is_lt(t)) return boolean(*a[0].num < *a[1].num);
        if (qorv_term_is_leq(t)) return boolean(*a[0].num <= *a[1].num);
        if (qorv_term_is_gt(t)) return boolean(*a[0].num > *a[1].num);
        if (qorv_term_is_geq(t)) return boolean(*a[0].num >= *a[1].num);
        if (qorv_term_is_negate(t)) return number(-*a[0].num);
        if (qorv_term_is_minus(t)) return number(*a[0].num - *a[1].num);
        if (qorv_term_is_plus(t) || qorv_term_is_times(t)) {
            mpq_class r = *a[0].num;
            const bool sum = qorv_term_is_plus(t);
            for (size_t i = 1; i < a.size(); i++) {
                if (sum)
                    r += *a[i].num;
                else
                    r *= *a[i].num;
            }
            return number(r);
        }
        return fail("an operator the evaluator does not know:", t);
    }

    qorv_env e;
    std::map<void*, std::optional<Value>> memo;
};

}  // namespace qorv::test
