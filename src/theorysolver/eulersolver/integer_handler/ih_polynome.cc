/*
 * Does exact rational arithmetic on linear expressions, held as one monome list per variable kind
 * plus a constant. normalize makes the coefficients coprime integers for the reduction of an
 * equation, in which each get_subs_equality call solves for one variable and leaves a smaller
 * equation in `rest`. substitute_out applies such a result to another polynome, and the FME steps
 * combine two polynomes so that a variable cancels. `rest` points to the polynome itself until the
 * first division with a remainder, and to an owned polynome afterwards.
 */
#include "theorysolver/eulersolver/integer_handler/ih_polynome.h"

#include <sstream>

namespace {

bool integral(const mpq_class& c) { return mpz_cmp_ui(c.get_den_mpz_t(), 1) == 0; }

// Compares |a| and |b|.
int cmp_abs(const mpq_class& a, const mpq_class& b) {
    if (integral(a) && integral(b)) return mpz_cmpabs(a.get_num_mpz_t(), b.get_num_mpz_t());
    const mpq_class aa = abs(a), bb = abs(b);
    return cmp(aa, bb);
}

}  // namespace

IhPolynome::Kind IhPolynome::kind_of(IhVarType t) {
    switch (t) {
        case IH_VAR_STANDARD: return KIND_STANDARD;
        case IH_VAR_AUXILIARY: return KIND_AUXILIARY;
        case IH_VAR_SLACK: return KIND_SLACK;
        case IH_VAR_TRACKING: return KIND_TRACKING;
    }
    return KIND_STANDARD;
}

IhPolynome::IhPolynome() : rest(this), subst(nullptr), euler_done(false), it_kind(KINDS), it_node(0), it_end(true) {}

IhPolynome::~IhPolynome() { release_rest(); }

void IhPolynome::release_rest() {
    // `rest` equal to `this` means there is no separate remainder; deleting it would delete this
    // object.
    if (rest != this) delete rest;
    rest = this;
}

// ---- iteration --------------------------------------------------------------

void IhPolynome::it_init() {
    it_kind = 0;
    it_node = monomes[0].first();
    while (it_node == IhMonomeList::NIL && ++it_kind < KINDS) it_node = monomes[it_kind].first();
    it_end = it_kind >= KINDS;
}

void IhPolynome::it_next() {
    if (it_end) return;
    // Follows the link of the current node and skips empty kinds. The monome under the cursor must
    // not be removed before this step, because erase reuses that link for the free chain.
    it_node = monomes[it_kind].next(it_node);
    while (it_node == IhMonomeList::NIL && ++it_kind < KINDS) it_node = monomes[it_kind].first();
    it_end = it_kind >= KINDS;
}

IhMonome* IhPolynome::it_this() { return it_end ? nullptr : &monomes[it_kind].at(it_node); }

// ---- monomes ------------------------------------------------------------------

void IhPolynome::add_monome(const mpq_class& coeff, IhVariable* var) {
    IhMonomeList& list = monomes[kind_of(var->type)];
    if (IhMonome* m = list.find(var->id)) {
        m->coeff += coeff;
        // A cancelled monome is removed, not kept with coefficient 0, because the comparisons rely
        // on the number of monomes.
        if (sgn(m->coeff) == 0) list.erase(var->id);
        return;
    }
    list.append(coeff, var);
}

void IhPolynome::remove_monome(IhVariable& v) { monomes[kind_of(v.type)].erase(v.id); }

void IhPolynome::add_polynome(const IhPolynome* p) {
    p->for_each([this](const IhMonome& m) { add_monome(m.coeff, m.var); });
    constant += p->constant;
}

// p must be another polynome: a term that cancels is erased, which would break a walk over the
// same list.
void IhPolynome::add_multiple(const mpq_class& q, const IhPolynome* p) {
    mpq_class term;
    p->for_each([&](const IhMonome& m) {
        term = q * m.coeff;
        add_monome(term, m.var);
    });
    term = q * p->constant;
    constant += term;
}

void IhPolynome::multiply_this(const mpq_class& q) {
    for_each([&q](IhMonome& m) { m.coeff *= q; });
    constant *= q;
}

IhPolynome* IhPolynome::multiply(const mpq_class& q) const {
    IhPolynome* p = new IhPolynome();
    p->add_multiple(q, this);
    return p;
}

void IhPolynome::negate_this() {
    for_each([](IhMonome& m) { mpq_neg(m.coeff.get_mpq_t(), m.coeff.get_mpq_t()); });
    mpq_neg(constant.get_mpq_t(), constant.get_mpq_t());
}

IhPolynome* IhPolynome::dup() const {
    IhPolynome* p = new IhPolynome();
    for (int k = 0; k < KINDS; k++) p->monomes[k].copy_from(monomes[k]);
    p->constant = constant;
    return p;
}

// ---- integer steps ----------------------------------------------------------------

bool IhPolynome::normalize() {
    mpz_class l(1);
    // Only standard variables and the constant decide the scale. x/2 + y/3 + 1 is multiplied by 6
    // and becomes 3x + 2y + 6.
    monomes[KIND_STANDARD].for_each([&l](const IhMonome& m) { mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), m.coeff.get_den_mpz_t()); });
    if (sgn(constant) != 0) mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), constant.get_den_mpz_t());
    if (l != 1) {
        const mpq_class scale(l);
        multiply_this(scale);
    }
    mpz_class g(0);
    bool unit = false;
    auto take = [&g, &unit](const IhMonome& m) {
        if (unit || sgn(m.coeff) == 0) return;
        if (g == 0)
            g = m.coeff.get_num();
        else
            mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), m.coeff.get_num_mpz_t());
        // Once the gcd is 1 no further coefficient can change it, so the remaining ones are
        // skipped.
        unit = mpz_cmpabs_ui(g.get_mpz_t(), 1) == 0;
    };
    for_each_integer(take);
    // g may have started from a negative numerator. Dividing by it would flip all signs and so
    // reverse an inequality.
    g = abs(g);
    // False says only that nothing was divided; the scaling above may still have changed the
    // polynome.
    if (g == 0 || g == 1) return false;
    const mpq_class divisor(g);
    for_each([&divisor](IhMonome& m) { m.coeff /= divisor; });
    // The constant does not take part in the gcd and may become a fraction: 2x + 4y + 3 turns into
    // x + 2y + 3/2.
    constant /= divisor;
    return true;
}

bool IhPolynome::approx_constant(bool down) {
    if (integral(constant)) return false;
    mpz_class f;
    mpz_fdiv_q(f.get_mpz_t(), constant.get_num_mpz_t(), constant.get_den_mpz_t());
    // The floor plus one is the ceiling here, as integral constants have already returned: -5/2
    // becomes -3 down and -2 up.
    if (!down) f += 1;
    constant = f;
    return true;
}

void IhPolynome::_integer_division(const mpq_class& a, const mpq_class& b, mpq_class& q, mpq_class& r) {
    mpz_class qn, rn;
    // Reads numerators only, so a and b must be integral and b not 0. The remainder takes the sign
    // of a: -7 by 3 gives q = -2 and r = -1.
    mpz_tdiv_qr(qn.get_mpz_t(), rn.get_mpz_t(), a.get_num_mpz_t(), b.get_num_mpz_t());
    q = qn;
    r = rn;
}

IhMonome* IhPolynome::_get_mon_with_lowest_coeff() {
    IhMonome* best = nullptr;
    for (int k : {KIND_STANDARD, KIND_AUXILIARY}) {
        monomes[k].for_each([&best](IhMonome& m) {
            // The strict comparison keeps the first of equal coefficients, with standard variables
            // before auxiliary ones, so the pivot depends on insertion order.
            if (best == nullptr || cmp_abs(m.coeff, best->coeff) < 0) best = &m;
        });
    }
    return best;
}

// Returns a variable with the polynome to put in its place, or two nulls when the reduction is
// over. *new_aux is written only when the pivot is not a unit. The destructor does not delete the
// returned polynome.
std::pair<IhVariable*, IhPolynome*> IhPolynome::get_subs_equality(unsigned& aux_counter, IhVariable** new_aux) {
    if (euler_done) return {nullptr, nullptr};
    IhMonome* m = rest->_get_mon_with_lowest_coeff();
    if (m == nullptr) {
        // Nothing left to eliminate (only reachable without a normalised
        // equation): the reduction is over.
        euler_done = true;
        return {nullptr, nullptr};
    }
    IhVariable* v = m->var;
    // Must be read before _divide, which may delete the polynome that m lives in.
    if (is_unit(m->coeff)) euler_done = true;
    _divide(m, aux_counter, new_aux);
    return {v, subst};
}

// With c = m's coefficient, every other monome a y of `rest` gives -q y to P
// and r y to the remainder R (a = q c + r, truncating); tracking monomes go
// to P exactly (-t / c). A unit c leaves no remainder; otherwise the fresh
// auxiliary a' stands for the quotient's error: v := P - a', and R reads
// sum r y + r0 - c a' = 0, with coefficients smaller than c.
void IhPolynome::_divide(IhMonome* m, unsigned& aux_counter, IhVariable** new_aux) {
    IhVariable* v = m->var;
    // A copy, because m belongs to `rest`, which may be released before the end.
    const mpq_class c = m->coeff;
    const bool unit = is_unit(c);
    IhPolynome* p = new IhPolynome();
    IhPolynome* r = unit ? nullptr : new IhPolynome();
    mpq_class q, rem;
    rest->for_each([&](const IhMonome& mon) {
        if (mon.var == v) return;
        if (mon.var->type == IH_VAR_TRACKING) {
            q = -mon.coeff / c;
            p->add_monome(q, mon.var);
            return;
        }
        _integer_division(mon.coeff, c, q, rem);
        q = -q;
        p->add_monome(q, mon.var);
        if (!unit && sgn(rem) != 0) r->add_monome(rem, mon.var);
    });
    // For 3x + 7y + 5 and pivot x, 7 = 2 * 3 + 1 and 5 = 1 * 3 + 2. So x := -2y - 1 - a', and the
    // remainder reads y + 2 - 3a' = 0.
    _integer_division(rest->constant, c, q, rem);
    p->constant = -q;
    if (unit) {
        subst = p;
        return;
    }
    IhVariable* aux = new IhVariable(++aux_counter, IH_VAR_AUXILIARY);
    *new_aux = aux;
    p->add_monome(mpq_class(-1), aux);
    // If everything divides evenly, as in 2x + 4y, the remainder gets no auxiliary, and the next
    // get_subs_equality call finds no pivot and ends the reduction.
    if (r->integer_count() > 0 || sgn(rem) != 0) {
        r->constant = rem;
        r->add_monome(mpq_class(-c), aux);
    }
    subst = p;
    release_rest();
    rest = r;
}

bool IhPolynome::substitute_out(IhVariable* v, const IhPolynome* p) {
    IhMonome* m = find(v);
    if (m == nullptr) return false;
    const mpq_class c = m->coeff;
    // Adding the opposite coefficient erases v, and m with it, hence the copy in c. With x := 3y -
    // 1, 2x + y becomes 7y - 2. p must not contain v if v is to disappear.
    add_monome(mpq_class(-c), v);
    add_multiple(c, p);
    return true;
}

void IhPolynome::FME_step(IhVariable* v, const IhPolynome* p) {
    const mpq_class& c1 = get_coefficient(v);
    const mpq_class& c2 = p->find(v)->coeff;
    mpz_class l;
    mpz_lcm(l.get_mpz_t(), c1.get_num_mpz_t(), c2.get_num_mpz_t());
    // Both factors are positive, so each inequality keeps its direction, and v cancels if its
    // signs are opposite. 2x + y - 4 and -3x + 5 are scaled by 3 and 2 and add up to 3y - 2. v
    // must occur in both.
    const mpq_class m1 = abs(mpq_class(l) / c1);
    const mpq_class m2 = abs(mpq_class(l) / c2);
    multiply_this(m1);
    add_multiple(m2, p);
}

void IhPolynome::FME_range_step(IhVariable* v, const IhPolynome* p) {
    // v cancels when its coefficient in p is 1 or -1: 3x + y with p = -x + 4 gives k = 3 and y +
    // 12. Unlike the factors in FME_step, k may be negative.
    const mpq_class k = sgn(p->find(v)->coeff) > 0 ? mpq_class(-get_coefficient(v)) : get_coefficient(v);
    add_multiple(k, p);
}

// Integral products (the usual case: integer coefficients on integer
// variables) are summed as integers, without the gcds of rational
// arithmetic; zero values cost nothing.
mpq_class& IhPolynome::evaluate() {
    mpz_class whole(0);
    value = constant;
    for_each([this, &whole](IhMonome& m) {
        const mpq_class& x = m.var->value;
        if (sgn(x) == 0) {
            // Stored even for zero, so that no product of an earlier evaluation stays in the
            // monome.
            m.product = 0;
        } else if (integral(m.coeff) && integral(x)) {
            mpz_mul(mpq_numref(m.product.get_mpq_t()), m.coeff.get_num_mpz_t(), x.get_num_mpz_t());
            // mpz_mul wrote the numerator only; the denominator must be set to 1 to make the
            // product a valid rational.
            mpz_set_ui(mpq_denref(m.product.get_mpq_t()), 1);
            whole += m.product.get_num();
        } else {
            m.product = m.coeff * x;
            value += m.product;
        }
    });
    if (whole != 0) value += whole;
    return value;
}

// ---- comparisons and text ----------------------------------------------------------------

bool IhPolynome::is_quasi_equal(const IhPolynome* p) const {
    if (integer_count() != p->integer_count()) return false;
    bool equal = true;
    // With equal counts, finding each integer monome of p here is enough to show that the parts
    // agree. Constants and the other kinds are not compared.
    p->for_each_integer([&](const IhMonome& m) {
        if (!equal) return;
        const IhMonome* here = find(m.var);
        equal = here != nullptr && here->coeff == m.coeff;
    });
    return equal;
}

bool IhPolynome::is_equal(const IhPolynome* p) const { return constant == p->constant && is_quasi_equal(p); }

bool IhPolynome::one_variable_different(const IhPolynome* p) const {
    if (integer_count() != p->integer_count()) return false;
    int absent = 0;
    bool ok = true;
    p->for_each_integer([&](const IhMonome& m) {
        if (!ok) return;
        const IhMonome* here = find(m.var);
        if (here == nullptr) {
            // Exactly one variable of p may be absent here, and the shared ones need opposite
            // coefficients: 2x + y and -2x + z qualify.
            ok = ++absent < 2;
        } else if (here->coeff != -m.coeff) {
            ok = false;
        }
    });
    return ok && absent == 1;
}

std::ostream& IhPolynome::print(std::ostream& out) const {
    bool written = false;
    for (int k = 0; k < KINDS; k++) {
        // Tracking monomes are left out of the text. A zero constant is printed only when no
        // monome was.
        if (k == KIND_TRACKING) continue;
        monomes[k].for_each([&](const IhMonome& m) {
            if (written) out << " + ";
            m.print(out);
            written = true;
        });
    }
    if (!written)
        out << constant;
    else if (sgn(constant) != 0)
        out << " + " << constant;
    return out;
}

std::string IhPolynome::to_str() const {
    std::ostringstream out;
    print(out);
    return out.str();
}
