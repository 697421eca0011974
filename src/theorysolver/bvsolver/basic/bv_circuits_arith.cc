// Circuits of the basic bit-blaster: subtraction, negation, multiplication,
// division and remainder, shifts.
#include <gmpxx.h>

#include "theorysolver/bvsolver/basic/bv_circuits.h"

namespace qorv::bv::basic {

namespace {

// The vector of `t`, made by `hook` first when it is not cached.
const Bits& bits_of(BitCache& cache, Formula* f, Term* t,
                    void (*hook)(BitCache&, Formula*, Term*)) {
    if (!cache.find_in_cache(t)) hook(cache, f, t);
    return cached_bits(cache, t);
}

// Unsigned quotient and remainder of a by b (equal lengths n): both operands
// get one false bit on top, so the divider is exact, and the results lose it.
void unsigned_division(Formula* f, const Bits& a, const Bits& b, Bits& quotient, Bits& remainder) {
    Bits A(a), B(b);
    A.push_back(f->make_false());
    B.push_back(f->make_false());
    Bits Q, R;
    blast_divider(f, A, B, Q, R);
    quotient.assign(Q.begin(), Q.end() - 1);
    remainder.assign(R.begin(), R.end() - 1);
}

// A constant shift amount limited to the width w (compared exactly, so an
// amount beyond 32 bits shifts everything out).
size_t constant_amount(Term* amount, unsigned w) {
    const mpz_class& k = amount->to_number()->get_num();
    return mpz_cmp_ui(k.get_mpz_t(), w) >= 0 ? w : k.get_ui();
}

// The distance 2^i of variable-shift stage i, or w when that is at least w
// (such a stage shifts everything out when its amount bit is set).
size_t stage_distance(unsigned i, unsigned w) {
    if (i >= 31) return w;
    const size_t h = size_t(1) << i;
    return h >= w ? w : h;
}

}  // namespace

// ---- subtraction and negation ----

// a + not b + 1, the carry-in folded into bit 0.
void blast_sub(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    auto* r = new Bits(a.size());
    Term* carry = nullptr;
    for (size_t i = 0; i < a.size(); ++i) {
        Term* nb = f->make_not(b[i]);
        Term* s = f->make_xor(a[i], nb);
        if (i == 0) {
            (*r)[0] = f->make_not(s);
            carry = f->make_or(a[i], nb);
        } else {
            (*r)[i] = f->make_xor(s, carry);
            carry = full_adder_carry(f, a[i], nb, s, carry);
        }
    }
    store_bits(cache, t, r);
}

// not x + 1 over the terms (not x) and the constant 1, which keep their
// vectors for later atoms.
void blast_neg(BitCache& cache, Formula* f, Term* t) {
    Term* x = t->get_child(0);
    const unsigned n = x->get_width();
    Term* one = f->make_word_constant(1u, n);
    Term* complement = f->make_word_not(x);
    const Bits& one_bits = bits_of(cache, f, one, blast_word_constant);
    const Bits& complement_bits = bits_of(cache, f, complement, blast_not);
    auto* r = new Bits(n);
    blast_adder(f, complement_bits, one_bits, *r);
    store_bits(cache, t, r);
}

// ---- multiplication ----

// Shift and add: row j is b[j] and a shifted up by j; a row of a false bit
// folds away, so a constant operand keeps only the rows of its set bits.
void blast_mul(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    const size_t w = t->get_width();
    Bits acc(w), row(w), sum(w);
    for (size_t i = 0; i < w; ++i) acc[i] = f->make_and(a[i], b[0]);
    for (size_t j = 1; j < w; ++j) {
        for (size_t i = 0; i < j; ++i) row[i] = f->make_false();
        for (size_t l = 0; j + l < w; ++l) row[j + l] = f->make_and(b[j], a[l]);
        blast_adder(f, acc, row, sum);
        acc.swap(sum);
    }
    store_bits(cache, t, new Bits(std::move(acc)));
}

// ---- division ----

void blast_divider(Formula* f, const Bits& A, const Bits& B, Bits& Q, Bits& R) {
    const size_t m = A.size();
    // The dividend shifted in from the top: window k is P[k] .. P[k + m - 1].
    Bits P(A);
    P.resize(2 * m - 1, f->make_false());
    // The last sum; its top bit, negated, is the control bit: true subtracts
    // the divisor in the next step, false adds it.
    Bits C(m, f->make_true()), N(m);
    Q.assign(m, nullptr);
    for (size_t k = m; k-- > 0;) {
        Term* q = C[m - 1];
        Term* carry = q;
        for (size_t i = 0; i < m; ++i) {
            Term* p = P[k + i];
            Term* y = f->make_xor(q, B[i]);
            Term* half_sum = f->make_xor(p, y);
            N[i] = f->make_xor(half_sum, carry);
            carry = full_adder_carry(f, p, y, half_sum, carry);
        }
        C.swap(N);
        C[m - 1] = f->make_not(C[m - 1]);
        Q[k] = C[m - 1];
        // The next window: this sum shifted up, dividend bit k - 1 below it.
        for (size_t j = 0; j + 1 < m; ++j) P[k + j] = C[j];
    }
    // The top bit of the last sum again; a negative remainder gets the
    // divisor added back.
    C[m - 1] = f->make_not(C[m - 1]);
    R = C;
    Term* negative = R[m - 1];
    Bits S(m);
    blast_adder(f, R, B, S);
    for (size_t i = 0; i < m; ++i) R[i] = f->make_ite(negative, S[i], R[i]);
}

void blast_udiv(BitCache& cache, Formula* f, Term* t) {
    Bits quotient, remainder;
    unsigned_division(f, cached_bits(cache, t->get_child(0)), cached_bits(cache, t->get_child(1)),
                      quotient, remainder);
    store_bits(cache, t, new Bits(std::move(quotient)));
    Term* rem = f->make_word_urem(t->get_child(0), t->get_child(1));
    store_bits(cache, rem, new Bits(std::move(remainder)));
}

void blast_urem(BitCache& cache, Formula* f, Term* t) {
    blast_udiv(cache, f, f->make_word_udiv(t->get_child(0), t->get_child(1)));
}

// Through the magnitudes: the quotient is negated when the signs differ,
// the remainder takes the sign of the dividend.
void blast_sdiv(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    const size_t n = a.size();
    Term* sa = a.back();
    Term* sb = b.back();
    const Bits na = blast_negation(f, a);
    const Bits nb = blast_negation(f, b);
    Bits abs_a(n), abs_b(n);
    for (size_t i = 0; i < n; ++i) abs_a[i] = f->make_ite(sa, na[i], a[i]);
    for (size_t i = 0; i < n; ++i) abs_b[i] = f->make_ite(sb, nb[i], b[i]);
    Bits qu, ru;
    unsigned_division(f, abs_a, abs_b, qu, ru);
    const Bits nru = blast_negation(f, ru);
    const Bits nqu = blast_negation(f, qu);
    Term* signs_differ = f->make_xor(sa, sb);
    auto* remainder = new Bits(n);
    auto* quotient = new Bits(n);
    for (size_t i = 0; i < n; ++i) (*remainder)[i] = f->make_ite(sa, nru[i], ru[i]);
    for (size_t i = 0; i < n; ++i) (*quotient)[i] = f->make_ite(signs_differ, nqu[i], qu[i]);
    store_bits(cache, t, quotient);
    store_bits(cache, f->make_word_srem(t->get_child(0), t->get_child(1)), remainder);
}

void blast_srem(BitCache& cache, Formula* f, Term* t) {
    blast_sdiv(cache, f, f->make_word_sdiv(t->get_child(0), t->get_child(1)));
}

// ---- shifts ----

void blast_lsl(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    Term* amount = t->get_child(1);
    const unsigned w = t->get_width();
    if (amount->is_number()) {
        const size_t k = constant_amount(amount, w);
        auto* r = new Bits(a.size(), f->make_false());
        for (size_t i = 0; i + k < w; ++i) (*r)[i + k] = a[i];
        store_bits(cache, t, r);
        return;
    }
    const Bits& s = cached_bits(cache, amount);
    auto* v = new Bits(a);
    Term* F = f->make_false();
    for (unsigned i = 0; i < w; ++i) {
        const size_t h = stage_distance(i, w);
        // Downwards, so v[j - h] still holds the previous stage's value.
        for (size_t j = w; j-- > 0;)
            (*v)[j] = f->make_ite(s[i], j >= h ? (*v)[j - h] : F, (*v)[j]);
    }
    store_bits(cache, t, v);
}

void blast_right_shift(BitCache& cache, Formula* f, Term* t, bool arithmetic) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    Term* amount = t->get_child(1);
    const unsigned w = t->get_width();
    Term* fill = arithmetic ? a.back() : f->make_false();
    if (amount->is_number()) {
        const size_t k = constant_amount(amount, w);
        auto* r = new Bits(a.size(), fill);
        for (size_t i = 0; i + k < w; ++i) (*r)[i] = a[i + k];
        store_bits(cache, t, r);
        return;
    }
    const Bits& s = cached_bits(cache, amount);
    auto* v = new Bits(a);
    for (unsigned i = 0; i < w; ++i) {
        const size_t h = stage_distance(i, w);
        // Upwards, so v[j + h] still holds the previous stage's value.
        for (size_t j = 0; j < w; ++j)
            (*v)[j] = f->make_ite(s[i], j + h < w ? (*v)[j + h] : fill, (*v)[j]);
    }
    store_bits(cache, t, v);
}

void blast_lsr(BitCache& cache, Formula* f, Term* t) { blast_right_shift(cache, f, t, false); }
void blast_asr(BitCache& cache, Formula* f, Term* t) { blast_right_shift(cache, f, t, true); }

}  // namespace qorv::bv::basic
