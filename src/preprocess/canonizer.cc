/*
 * Brings arithmetic relations into a common shape, a sum of terms against a number, so that
 * differently written atoms can meet in one term. canonize walks the Boolean structure and hands
 * each atom to canonize_term, which settles the simple variable and number cases itself and passes
 * the others to canonize_linear. There the two sides are gathered into coefficients by add_sides,
 * merged, scaled and rounded, and relate builds the result. `leq_normal_form` chooses between a
 * form whose inequalities are built with "less or equal" alone and one that also uses "less than".
 */
#include "preprocess/canonizer.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/logger.h"

namespace qorv {

namespace {

using Kind = Term::nodetype_t;

bool is_relation(Kind k) {
    return k == Term::TERM_EQUAL || k == Term::TERM_NOT_EQUAL || k == Term::TERM_LT ||
           k == Term::TERM_LEQ || k == Term::TERM_GT || k == Term::TERM_GEQ;
}

bool is_numeric(const Term* t) {
    const SimpleDataType s = t->get_output_type();
    return s.is_integer() || s.is_real();
}

bool is_var(const Term* t) { return t->get_kind() == Term::TERM_VARIABLE; }
bool is_int(const Term* t) { return t->get_output_type().is_integer(); }

// Rounds toward minus infinity, so -7/2 gives -4; ceil_of gives -3.
mpq_class floor_of(const mpq_class& q) {
    mpz_class r;
    mpz_fdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    return mpq_class(r);
}

mpq_class ceil_of(const mpq_class& q) {
    mpz_class r;
    mpz_cdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    return mpq_class(r);
}

// One summand of the linear form: base term and coefficient.
struct Monomial {
    Term* base;
    mpq_class coef;
};

// The linear form of lhs - rhs: sum(coef * base) REL k. `ok` is false when
// a sum holds a term-level ITE or a summand of a non-numeric sort.
struct LinearForm {
    std::vector<Monomial> monos;  // by ascending base id, no duplicates
    // Numbers from both sides end up here with their sign turned: x + 3 against 5 gives -3 + 5 =
    // 2.
    mpq_class k;
    // Speaks of the base terms only; the coefficients may still be fractions.
    bool all_int = true;
    bool ok = true;
};

// The operands of a linear node (sum, difference, negation, product with a
// number) and the factor of its coefficient each takes; false for a summand.
bool linear_children(Term* s, Term* out[2], mpq_class out_factor[2]) {
    switch (s->get_kind()) {
        case Term::TERM_PLUS:
        case Term::TERM_MINUS:
            out[0] = s->get_child(0);
            out[1] = s->get_child(1);
            out_factor[0] = 1;
            out_factor[1] = s->get_kind() == Term::TERM_PLUS ? 1 : -1;
            return true;
        case Term::TERM_NEGATE:
            out[0] = s->get_child(0);
            out[1] = nullptr;
            out_factor[0] = -1;
            return true;
        case Term::TERM_TIMES: {
            Term* c0 = s->get_child(0);
            Term* c1 = s->get_child(1);
            // With two numbers the right one is the factor and the left one the operand, so 2 * 3
            // still reaches the constant as 6.
            Term* num = c1->is_number() ? c1 : (c0->is_number() ? c0 : nullptr);
            if (!num) return false;  // no numeric factor: an opaque summand
            out[0] = num == c1 ? c0 : c1;
            // out_factor[1] stays unset for a single operand; callers test out[1] for null before
            // they use it.
            out[1] = nullptr;
            out_factor[0] = *num->to_number();
            return true;
        }
        default:
            return false;
    }
}

// Adds lhs - rhs to `lf`, summands to `raw`. The sides are walked as a DAG:
// each node once, in an order where a node comes before its operands, so it
// hands on its whole coefficient (shared sums stay linear in size).
void add_sides(LinearForm& lf, Term* lhs, Term* rhs, std::vector<Monomial>& raw) {
    std::unordered_map<Term*, size_t> slot;  // node to its index in `order`
    std::vector<Term*> order;                // post-order
    std::vector<std::pair<Term*, bool>> stack;
    Term* kids[2];
    mpq_class factor[2];
    // Both sides share one order, so a term found on both gets a single coefficient and can cancel
    // out.
    for (Term* side : {lhs, rhs}) {
        stack.push_back({side, false});
        while (!stack.empty()) {
            auto [s, expanded] = stack.back();
            stack.pop_back();
            // The second meeting comes after the operands are done, which puts a node behind its
            // operands in `order`.
            if (expanded) {
                slot.emplace(s, order.size());
                order.push_back(s);
                continue;
            }
            // A shared node may be pushed more than once before it is finished; later copies end
            // here.
            if (slot.count(s) != 0) continue;
            stack.push_back({s, true});
            if (!linear_children(s, kids, factor)) continue;
            for (Term* k : kids)
                if (k != nullptr && slot.count(k) == 0) stack.push_back({k, false});
        }
    }
    std::vector<mpq_class> coef(order.size());
    // Added rather than set, because both sides may be the same node, whose coefficient is then 1
    // - 1 = 0.
    coef[slot.at(lhs)] += 1;
    coef[slot.at(rhs)] -= 1;
    // Backwards, users come before their operands, so coef[i] is complete when it is read. The
    // operands have smaller indexes, so adding to them leaves c unchanged.
    for (size_t i = order.size(); i-- > 0;) {
        Term* s = order[i];
        const mpq_class& c = coef[i];
        if (s->get_kind() == Term::TERM_NUMBER) {
            lf.k -= *s->to_number() * c;
            continue;
        }
        if (linear_children(s, kids, factor)) {
            for (int j = 0; j < 2; j++)
                if (kids[j] != nullptr) coef[slot.at(kids[j])] += c * factor[j];
            continue;
        }
        // A base term: variable, application, or a summand without a linear
        // rule (array read, exponentiation, division), kept whole.
        if (s->is_term_ite() || !is_numeric(s)) {
            // `raw` and `lf` are left half filled; canonize_linear looks at `ok` first and gives
            // the atom back unchanged.
            lf.ok = false;
            return;
        }
        if (!is_int(s)) lf.all_int = false;
        raw.push_back({s, c});
    }
}

// Sorts the raw summands by base id and adds up equal bases.
void merge_monomials(std::vector<Monomial>& raw, std::vector<Monomial>& out) {
    // The order by id makes x + y and y + x produce the same sequence of summands.
    std::stable_sort(raw.begin(), raw.end(), [](const Monomial& a, const Monomial& b) {
        return a.base->get_id() < b.base->get_id();
    });
    out.clear();
    for (Monomial& m : raw) {
        if (!out.empty() && out.back().base == m.base)
            out.back().coef += m.coef;
        else
            out.push_back(std::move(m));
    }
    raw.clear();
}

// Whether 0 REL k holds.
bool compares_zero(Kind rel, const mpq_class& k) {
    switch (rel) {
        case Term::TERM_EQUAL: return sgn(k) == 0;
        case Term::TERM_NOT_EQUAL: return sgn(k) != 0;
        case Term::TERM_LT: return sgn(k) > 0;
        case Term::TERM_LEQ: return sgn(k) >= 0;
        case Term::TERM_GT: return sgn(k) < 0;
        default: return sgn(k) <= 0;
    }
}

// The normal form of sum REL k; a disequality stays the atom t.
Term* relate(Formula& f, bool on, Kind rel, Term* sum, Term* k, Term* t) {
    // With `on`, sum < 3 becomes not(3 <= sum) and sum > 3 becomes not(sum <= 3). Without it, sum
    // < 3 is kept and sum >= 3 becomes not(sum < 3).
    switch (rel) {
        case Term::TERM_EQUAL: return f.make_equal(sum, k);
        case Term::TERM_LT: return on ? f.make_not(f.make_leq(k, sum)) : f.make_lt(sum, k);
        case Term::TERM_LEQ: return f.make_leq(sum, k);
        case Term::TERM_GT: return f.make_not(f.make_leq(sum, k));
        case Term::TERM_GEQ: return on ? f.make_leq(k, sum) : f.make_not(f.make_lt(sum, k));
        default: return t;
    }
}

}  // namespace

// The relation after swapping sides or multiplying by a negative number, not the logical negation:
// < becomes > and not >=. Equality and disequality stay as they are.
Term::nodetype_t Canonizer::invert_term_type(Term::nodetype_t k) {
    switch (k) {
        case Term::TERM_LT: return Term::TERM_GT;
        case Term::TERM_GT: return Term::TERM_LT;
        case Term::TERM_LEQ: return Term::TERM_GEQ;
        case Term::TERM_GEQ: return Term::TERM_LEQ;
        default: return k;
    }
}

Term* Canonizer::make_new_var(Term* t) {
    const SimpleDataType::type_t cls = static_cast<SimpleDataType::type_t>(t->get_output_type().get_class());
    Symbol* s = formula->get_symbol_table().add_new_symbol("$slack_var_" + std::to_string(t->get_id()),
                                                          DataType(cls, 0), nullptr);
    return formula->make_variable(s);
}

// Handles each shared node once through the cache. Boolean operators wait for their children,
// while atoms are rewritten whole, without a visit to their operands.
Formula* Canonizer::canonize() {
    Logger& log = the_logger();
    log << loglevel(1) << "Canonizing..." << FlushLogInstance;
    Term* root = formula->get_root_term();
    std::vector<Term*> stack;
    std::vector<Term*> args;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        Term* u = stack.back();
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        const Kind k = u->get_kind();
        if (u->is_boolean_operator()) {
            if (push_uncached_children(u, stack)) continue;
            stack.pop_back();
            cached_children(u, args);
            // Atoms may have turned into true or false, so the operator is simplified over its new
            // operands and not just copied.
            store_in_cache(u, formula->simplify_term_with_arguments(u, args));
        } else if (u->is_boolean_constant() || k == Term::TERM_VARIABLE || k == Term::TERM_UIF) {
            stack.pop_back();
            store_in_cache(u, u);
        } else {
            stack.pop_back();
            Term* r = canonize_term(u);
            if (r != u) log << loglevel(4) << "CANONIZER: " << u << " rewritten as: " << r << EndLog;
            store_in_cache(u, r);
        }
    }
    formula->set_root_term(root ? find_in_cache(root) : nullptr);
    log << loglevel(1) << "done" << EndLog;
    return formula;
}

// One atom by itself, without touching the cache or the root; a term that does not have two
// operands comes back unchanged.
Term* Canonizer::canonize_atom(Term* t) { return t->get_arity() == 2 ? canonize_term(t) : t; }

Term* Canonizer::canonize_term(Term* t) {
    const Kind k = t->get_kind();
    if (!is_relation(k)) return t;
    Term* lhs = t->get_child(0);
    Term* rhs = t->get_child(1);
    Formula& f = *formula;
    const bool on = leq_normal_form;

    // Uninterpreted operands of a non-arithmetic relation, and words.
    if ((lhs->get_kind() == Term::TERM_UIF || rhs->get_kind() == Term::TERM_UIF) &&
        !t->is_arithmetic() && !lhs->is_arithmetic() && !rhs->is_arithmetic())
        return t;
    // Bit-vector arithmetic wraps around, so summands cannot be moved across a relation as below.
    if (lhs->is_word() && rhs->is_word()) return t;
    // Equalities over uninterpreted sorts, Booleans or arrays have no
    // arithmetic normal form.
    if (!is_numeric(lhs) || !is_numeric(rhs)) return t;

    // Two plain variables need no linear form for the inequalities that are only turned around or
    // negated.
    if (is_var(lhs) && is_var(rhs)) {
        Term* x = lhs;
        Term* y = rhs;
        if (!on) {
            if (k == Term::TERM_GEQ) return f.make_not(f.make_lt(x, y));
            if (k == Term::TERM_GT) return f.make_not(f.make_leq(x, y));
            return t;
        }
        if (k == Term::TERM_GEQ) return f.make_leq(y, x);
        if (k == Term::TERM_GT) return f.make_not(f.make_leq(x, y));
        if (k == Term::TERM_LT) return f.make_not(f.make_leq(y, x));
        // Equality, disequality and <= remain. The linear path folds x = x to true and puts the
        // two sides of an equality in a fixed order.
        return canonize_linear(t, lhs, rhs);
    }

    const bool var_num = is_var(lhs) && rhs->is_number();
    const bool num_var = lhs->is_number() && is_var(rhs);
    if (var_num || num_var) {
        Term* x = var_num ? lhs : rhs;
        Term* c = var_num ? rhs : lhs;
        if (on && is_int(x)) {
            const mpq_class& v = *c->to_number();
            // The denominator is positive, so the relation keeps its direction: x < 3/2 becomes
            // 2*x < 3 and then not(3 <= 2*x).
            if (v.get_den() != 1) {
                // Both sides times the denominator (positive).
                x = f.make_times(f.make_number(mpq_class(v.get_den())), x);
                c = f.make_number(mpq_class(v.get_num()));
            }
        }
        if (var_num) {
            if (!on) {
                if (k == Term::TERM_GEQ) return f.make_not(f.make_lt(x, c));
                if (k == Term::TERM_GT) return f.make_not(f.make_leq(x, c));
                return t;
            }
            if (k == Term::TERM_GEQ) return f.make_leq(c, x);
            if (k == Term::TERM_GT) return f.make_not(f.make_leq(x, c));
            if (k == Term::TERM_LT) return f.make_not(f.make_leq(c, x));
            // Here <= gets its rounding: x <= 3/2 arrives as 2*x <= 3 and leaves as x <= 1 for an
            // integer x.
            return canonize_linear(t, x, c);
        }
        // From here on the relation reads c REL x. Without `on`, 3 < x stays, while 3 > x is
        // turned to x < 3 and 3 = x to x = 3.
        if (!on) {
            if (k == Term::TERM_LT || k == Term::TERM_LEQ) return t;
            return f.make_binary_operator(invert_term_type(k), x, c, SimpleDataType::TYPE_BOOLEAN, 0);
        }
        // The number is on the left, so c < x is the negation of x <= c.
        if (k == Term::TERM_LT) return f.make_not(f.make_leq(x, c));
        if (k == Term::TERM_GT) return f.make_not(f.make_leq(c, x));
        if (k == Term::TERM_GEQ) return f.make_leq(x, c);
        return canonize_linear(t, c, x);
    }
    return canonize_linear(t, lhs, rhs);
}

// The general path: the linear form of lhs - rhs, then the normal form.
Term* Canonizer::canonize_linear(Term* t, Term* lhs, Term* rhs) {
    Formula& f = *formula;
    const bool on = leq_normal_form;
    Kind rel = t->get_kind();

    LinearForm lf;
    std::vector<Monomial> raw;
    add_sides(lf, lhs, rhs, raw);
    if (!lf.ok) return t;
    merge_monomials(raw, lf.monos);
    std::vector<Monomial>& monos = lf.monos;
    // Cancelled summands must go before the first coefficient is examined and the summands are
    // counted: x + y <= x + 3 leaves y <= 3.
    monos.erase(std::remove_if(monos.begin(), monos.end(),
                               [](const Monomial& m) { return sgn(m.coef) == 0; }),
                monos.end());
    mpq_class& K = lf.k;

    // Integer scaling: clear every denominator.
    if (on && lf.all_int) {
        // Takes the least common multiple of all denominators, the constant's included: x/2 + y/3
        // <= 1 is multiplied by 6 and becomes 3*x + 2*y <= 6.
        mpz_class l = K.get_den();
        for (const Monomial& m : monos) mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), m.coef.get_den_mpz_t());
        if (l != 1) {
            const mpq_class L(l);
            K *= L;
            for (Monomial& m : monos) m.coef *= L;
        }
    }

    // Sign of the first monomial, then the monomial terms.
    bool negated = false;
    // Makes the leading coefficient positive, so a sum and its negative share one term. Until the
    // end the atom reads -(sum) REL K; K and `rel` are not yet adjusted.
    if (on && !monos.empty() && sgn(monos.front().coef) < 0) {
        negated = true;
        for (Monomial& m : monos) m.coef = -m.coef;
    }
    std::vector<Term*> terms;
    terms.reserve(monos.size());
    for (const Monomial& m : monos) {
        if (on && m.coef == 1)
            terms.push_back(m.base);
        else if (on && m.coef == -1)
            terms.push_back(f.make_negate(m.base));
        else
            terms.push_back(f.make_times(f.make_number(m.coef), m.base));
    }

    // No summand is left, so the atom is decided by 0 REL K: x <= x + 2 gives 0 <= 2, true.
    if (monos.empty()) return compares_zero(rel, K) ? f.make_true() : f.make_false();

    Term* sum = nullptr;
    if (monos.size() == 1) {
        const Monomial& m = monos.front();
        // Dividing by the coefficient leaves the bare base against a number. A negative one, left
        // in place when `on` is false, turns the relation: -2*x <= 6 becomes x >= -3.
        K /= m.coef;
        if (sgn(m.coef) < 0) rel = invert_term_type(rel);
        // An integer application equal to a fraction: f(x) = 1/2 would be
        // an atom of EUF alone, which no solver holds to the integers.
        if (rel == Term::TERM_EQUAL && m.base->get_kind() == Term::TERM_UIF && is_int(m.base) && K.get_den() != 1)
            return f.make_false();
        // An integer cannot lie between the bound and its rounding. This also holds while
        // `negated` is set: 5 <= 2*x is held as -(x) <= -5/2, rounds to -3 and ends as x >= 3.
        // Strict bounds are not rounded.
        if (on && is_int(m.base)) {
            if (rel == Term::TERM_LEQ) K = floor_of(K);
            if (rel == Term::TERM_GEQ) K = ceil_of(K);
        }
        sum = m.base;
    } else if (monos.size() == 2) {
        const Monomial& m1 = monos[0];
        const Monomial& m2 = monos[1];
        // Opposite coefficients of equal size make a difference: a*u - a*v, where u is the base
        // with the positive coefficient and a > 0.
        if (abs(m1.coef) == abs(m2.coef) && sgn(m1.coef) != sgn(m2.coef)) {
            const bool first = sgn(m1.coef) > 0;
            Term* u = first ? m1.base : m2.base;
            Term* v = first ? m2.base : m1.base;
            const mpq_class a = first ? m1.coef : m2.coef;
            // With a zero constant the two bases are compared directly, so 2*x - 2*y <= 0 becomes
            // x <= y.
            if (sgn(K) == 0) {
                const SimpleDataType::type_t B = SimpleDataType::TYPE_BOOLEAN;
                if (on) {
                    // This path returns before the final sign correction, so the turned relation
                    // is worked out here.
                    const Kind r = negated ? invert_term_type(rel) : rel;
                    if (r == Term::TERM_GT) return f.make_not(f.make_leq(u, v));
                    if (r == Term::TERM_GEQ) return f.make_leq(v, u);
                    if (r == Term::TERM_LT) return f.make_not(f.make_leq(v, u));
                    return f.make_binary_operator(r, u, v, B, 0);
                }
                // `negated` needs no thought here, as it is set only with `on`. u > v is written v
                // < u.
                if (rel == Term::TERM_GT || rel == Term::TERM_GEQ)
                    return f.make_binary_operator(invert_term_type(rel), v, u, B, 0);
                return f.make_binary_operator(rel, u, v, B, 0);
            }
            // a is positive, so the relation keeps its direction: 4*x - 4*y <= 6 becomes x - y <=
            // 3/2, and <= 1 for integers.
            K /= a;
            sum = f.make_minus(u, v);
            if (on && is_int(u) && is_int(v)) {
                if (rel == Term::TERM_LEQ) K = floor_of(K);
                if (rel == Term::TERM_GEQ) K = ceil_of(K);
            }
        }
    }
    // Still null for three or more summands, or for two that do not form a difference; these keep
    // their coefficients and are added from left to right in id order.
    if (!sum) {
        sum = terms[0];
        for (size_t i = 1; i < terms.size(); ++i) sum = f.make_plus(sum, terms[i]);
    }
    // Settles the sign change made above, after the rounding: -x - y <= 3 was held as -(x + y) <=
    // 3 and becomes x + y >= -3.
    if (negated) {
        K = -K;
        rel = invert_term_type(rel);
    }

    // For a disequality relate answers t itself, so the sum and constant built here are not used.
    return relate(f, on, rel, sum, f.make_number(K), t);
}

}  // namespace qorv
