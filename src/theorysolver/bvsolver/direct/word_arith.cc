// The clausifier's word arithmetic: multipliers, restoring dividers (unsigned
// and signed), barrel shifters and the population count, built from the
// gates and circuits of bit_circuits.
#include "theorysolver/bvsolver/direct/word_clausifier.h"

namespace qorv::bv {

namespace {

typedef word_clausifier::cache_t cache_t;
constexpr l_bool T = lb_True;
constexpr l_bool F = lb_False;
constexpr construct_t PLAIN = DirectSink::CONSTRUCT_PLAIN;
constexpr construct_t ADDER = DirectSink::CONSTRUCT_ADDER;
constexpr construct_t ARITH = DirectSink::CONSTRUCT_ARITH;

// Whether a barrel-shifter stage i moves bits by 2^i >= w (and so, when its
// amount bit is set, shifts everything out).
bool zeroing_stage(size_t i, size_t w) { return i >= 31 || ((size_t)1 << i) >= w; }

// The amount a constant's bits give, capped at w: w or more shifts all
// out, exactly as the variable-amount shifter does.
size_t constant_amount(const bit_vector& s, size_t w) {
    size_t k = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != T) continue;
        if (zeroing_stage(i, w)) return w;
        k += (size_t)1 << i;
    }
    return k < w ? k : w;
}

// x shifted up by k positions, F in the low k.
bit_vector shifted_up(const bit_vector& x, size_t k) {
    bit_vector out(x.size(), F);
    for (size_t i = k; i < x.size(); i++) out[i] = x[i - k];
    return out;
}

}  // namespace

void hook_mul(cache_t& cache, DirectSink& sink, Term* t) {
    const bit_vector& a = arg_bits(cache, t, 0);
    const bit_vector& b = arg_bits(cache, t, 1);
    require_same_width(a, b);
    const size_t w = a.size();
    if (t->get_child(0)->is_number()) {
        // Shift and add over the constant's set bits.
        bit_vector acc = !a.empty() && a[0] == T ? b : bit_vector(w, F);
        for (size_t i = 1; i < w; i++)
            if (a[i] == T) acc = encode_adder(sink, acc, shifted_up(b, i), ARITH);
        store_bits(cache, t, std::move(acc));
        return;
    }
    bit_vector acc(w);
    for (size_t i = 0; i < w; i++) acc[i] = make_and_gate(sink, a[i], b[0], (int)i, PLAIN);
    bit_vector partial(w);
    for (size_t l = 1; l < w; l++) {
        for (size_t i = 0; i < l; i++) partial[i] = F;
        for (size_t j = 0; l + j < w; j++) partial[l + j] = make_and_gate(sink, b[l], a[j], (int)(l + j), PLAIN);
        acc = encode_adder(sink, acc, partial, ADDER);
    }
    store_bits(cache, t, std::move(acc));
}

void encode_udivrem(DirectSink& sink, const bit_vector& a, const bit_vector& b, bit_vector& q, bit_vector& r) {
    require_operand(a, b);
    const size_t n = a.size();
    q.assign(n, lb_Undef);
    r.assign(n, F);
    bit_vector subtrahend(n);
    for (size_t i = n; i-- > 0;) {
        // The dropped top bit is false: after k dividend bits the partial
        // remainder is below 2^k.
        for (size_t j = n - 1; j > 0; j--) r[j] = r[j - 1];
        r[0] = a[i];
        const l_bool c = encode_ule(sink, b, r, ARITH)[0];
        q[i] = c;
        for (size_t j = 0; j < n; j++) subtrahend[j] = make_and_gate(sink, b[j], c, (int)j, ARITH);
        r = encode_adder(sink, r, encode_negation(sink, subtrahend, ARITH), ARITH);
    }
}

void encode_sdivrem(DirectSink& sink, const bit_vector& a, const bit_vector& b, bit_vector& q, bit_vector& r) {
    require_operand(a, b);
    const size_t n = a.size();
    if (n == 0) {
        q.clear();
        r.clear();
        return;
    }
    const l_bool sa = a[n - 1], sb = b[n - 1];
    const bit_vector na = encode_negation(sink, a, ADDER);
    const bit_vector nb = encode_negation(sink, b, ADDER);
    bit_vector ma(n), mb(n);
    for (size_t i = 0; i < n; i++) {
        ma[i] = make_ite_gate(sink, sa, na[i], a[i], (int)i, ARITH);
        mb[i] = make_ite_gate(sink, sb, nb[i], b[i], (int)i, ARITH);
    }
    encode_udivrem(sink, ma, mb, q, r);
    const bit_vector nr = encode_negation(sink, r, ARITH);
    for (size_t i = 0; i < n; i++) r[i] = make_ite_gate(sink, sa, nr[i], r[i], (int)i, ARITH);
    const bit_vector nq = encode_negation(sink, q, ARITH);
    const l_bool s = make_xor_gate(sink, sa, sb, (int)n - 1, ARITH);
    for (size_t i = 0; i < n; i++) q[i] = make_ite_gate(sink, s, nq[i], q[i], (int)i, ARITH);
}

namespace {
// Division hooks: keep the quotient or the remainder of the divider.
void divider_hook(cache_t& cache, DirectSink& sink, Term* t, bool is_signed, bool quotient) {
    const bit_vector& a = arg_bits(cache, t, 0);
    const bit_vector& b = arg_bits(cache, t, 1);
    require_same_width(a, b);
    bit_vector q, r;
    if (is_signed)
        encode_sdivrem(sink, a, b, q, r);
    else
        encode_udivrem(sink, a, b, q, r);
    store_bits(cache, t, std::move(quotient ? q : r));
}
}  // namespace

void hook_udiv(cache_t& cache, DirectSink& sink, Term* t) { divider_hook(cache, sink, t, false, true); }
void hook_urem(cache_t& cache, DirectSink& sink, Term* t) { divider_hook(cache, sink, t, false, false); }
void hook_sdiv(cache_t& cache, DirectSink& sink, Term* t) { divider_hook(cache, sink, t, true, true); }
void hook_srem(cache_t& cache, DirectSink& sink, Term* t) { divider_hook(cache, sink, t, true, false); }

void hook_lsl(cache_t& cache, DirectSink& sink, Term* t) {
    const bit_vector& a = arg_bits(cache, t, 0);
    const bit_vector& s = arg_bits(cache, t, 1);
    require_same_width(a, s);
    const size_t w = a.size();
    if (t->get_child(1)->is_number()) {
        store_bits(cache, t, shifted_up(a, constant_amount(s, w)));
        return;
    }
    bit_vector v = a;
    for (size_t i = 0; i < w; i++) {
        const bool zeroing = zeroing_stage(i, w);
        const size_t h = zeroing ? w : (size_t)1 << i;
        // Downwards, so each stage reads the previous stage's values in place.
        for (size_t j = w; j-- > 0;)
            v[j] = make_ite_gate(sink, s[i], j < h ? F : v[j - h], v[j], (int)j, ARITH);
    }
    store_bits(cache, t, std::move(v));
}

namespace {
void right_shift_hook(cache_t& cache, DirectSink& sink, Term* t, bool arithmetic) {
    const bit_vector& a = arg_bits(cache, t, 0);
    const bit_vector& s = arg_bits(cache, t, 1);
    require_same_width(a, s);
    const size_t w = a.size();
    const l_bool fill = arithmetic && w > 0 ? a[w - 1] : F;
    if (t->get_child(1)->is_number()) {
        const size_t k = constant_amount(s, w);
        bit_vector v(w, fill);
        for (size_t i = 0; i + k < w; i++) v[i] = a[i + k];
        store_bits(cache, t, std::move(v));
        return;
    }
    bit_vector v = a;
    for (size_t i = 0; i < w; i++) {
        const size_t h = zeroing_stage(i, w) ? w : (size_t)1 << i;
        // Upwards, so each stage reads the previous stage's values in place.
        for (size_t j = 0; j < w; j++)
            v[j] = make_ite_gate(sink, s[i], j + h < w ? v[j + h] : fill, v[j], (int)j, ARITH);
    }
    store_bits(cache, t, std::move(v));
}
}  // namespace

void hook_lsr(cache_t& cache, DirectSink& sink, Term* t) { right_shift_hook(cache, sink, t, false); }
void hook_asr(cache_t& cache, DirectSink& sink, Term* t) { right_shift_hook(cache, sink, t, true); }

void hook_popcount(cache_t& cache, DirectSink& sink, Term* t) {
    bit_vector r = arg_bits(cache, t, 0);
    const size_t w = r.size();
    bit_vector mask(w), high(w), low(w);
    // Each pass adds neighbouring blocks of c bits.
    for (size_t c = 1; c < w; c *= 2) {
        for (size_t i = 0; i < w; i++) {
            mask[i] = (i / c) % 2 == 0 ? T : F;
            high[i] = i + c < w ? r[i + c] : F;
        }
        for (size_t j = 0; j < w; j++) {
            low[j] = make_and_gate(sink, r[j], mask[j], -1, PLAIN);
            high[j] = make_and_gate(sink, high[j], mask[j], -1, PLAIN);
        }
        r = encode_adder(sink, high, low, ADDER);
    }
    store_bits(cache, t, std::move(r));
}

}  // namespace qorv::bv
