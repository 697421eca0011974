// Circuits of the basic bit-blaster: leaves, bitwise operators, extensions,
// selections, concatenations, comparisons and the adder.
#include "theorysolver/bvsolver/basic/bv_circuits.h"

#include <gmpxx.h>

#include <string>

#include "core/symbol_table.h"

namespace qorv::bv::basic {

namespace {

// One type object, made on first use and kept until the program ends, serves all bit variables.
const DataType& bit_type() {
    static const DataType* t = new DataType(SimpleDataType::TYPE_BOOLEAN, 0);
    return *t;
}

enum class Bitwise { AND, OR, XOR };

// Element-wise gate over the two arguments, made from the top bit down.
void blast_bitwise(BitCache& cache, Formula* f, Term* t, Bitwise op) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    auto* r = new Bits(a.size());
    // Testing i before the decrement lets the unsigned index run down to 0 and skips an empty
    // vector. The length comes from a, so b needs at least as many bits.
    for (size_t i = a.size(); i-- > 0;) {
        switch (op) {
            case Bitwise::AND: (*r)[i] = f->make_and(a[i], b[i]); break;
            case Bitwise::OR: (*r)[i] = f->make_or(a[i], b[i]); break;
            case Bitwise::XOR: (*r)[i] = f->make_xor(a[i], b[i]); break;
        }
    }
    store_bits(cache, t, r);
}

// a, then `fill` until the vector has the term's width.
void blast_extension(BitCache& cache, Term* t, Term* fill) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    auto* r = new Bits(a);
    // Bits are stored lowest first, so growing the vector at its end extends the number at the
    // top: 101 is held as 1, 0, 1, and two sign bits appended make 11101.
    r->resize(t->get_width(), fill);
    store_bits(cache, t, r);
}

// The signed comparison from the unsigned one `u` of the same operands:
// equal sign bits compare unsigned, else a is below b when a is negative.
void blast_signed_compare(BitCache& cache, Formula* f, Term* t, Term* unsigned_term,
                          void (*unsigned_hook)(BitCache&, Formula*, Term*)) {
    // The unsigned result is cached under its own term, so an unsigned atom over the same operands
    // and this one share a single circuit.
    if (!cache.find_in_cache(unsigned_term)) unsigned_hook(cache, f, unsigned_term);
    Term* u = cached_bits(cache, unsigned_term)[0];
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    Term* same_sign = f->make_iff(a.back(), b.back());
    // Example with 4 bits, -1 below 1: unsigned, 1111 < 0001 is false, but the signs differ, so
    // the sign bit of a, true, is the answer.
    store_bits(cache, t, new Bits{f->make_ite(same_sign, u, a.back())});
}

}  // namespace

const Bits& cached_bits(BitCache& cache, Term* t) { return *cache.find_in_cache(t); }

void store_bits(BitCache& cache, Term* t, Bits* bits) {
    Bits* old = cache.find_in_cache(t);
    // Storing the same vector again must not free it. Otherwise the old vector dies here, and with
    // it any reference cached_bits gave out for t.
    if (old != bits) delete old;
    cache.store_in_cache(t, bits);
}

// ---- shared circuits ----

Term* full_adder_carry(Formula* f, Term* x, Term* y, Term* half_sum, Term* carry) {
    // A constant input folds the and/or form down to at most one gate.
    if (x->is_boolean_constant() || y->is_boolean_constant() || carry->is_boolean_constant())
        return f->make_or(f->make_and(x, y), f->make_and(half_sum, carry));
    return f->make_ite(half_sum, carry, x);
}

// A null carry marks bit 0, which needs just a half adder. r must be a separate vector from x and
// y, because x[i] and y[i] are read again for the carry after r[i] is written. Example with 2
// bits, 3 + 1: bit 0 gives 0 carry 1, bit 1 gives 0, and the last carry is dropped, leaving 0.
void blast_adder(Formula* f, const Bits& x, const Bits& y, Bits& r) {
    Term* carry = nullptr;
    for (size_t i = 0; i < r.size(); ++i) {
        Term* s = f->make_xor(x[i], y[i]);
        if (carry == nullptr) {
            r[i] = s;
            carry = f->make_and(x[i], y[i]);
        } else {
            r[i] = f->make_xor(s, carry);
            carry = full_adder_carry(f, x[i], y[i], s, carry);
        }
    }
}

// The result wraps at the width of v, so the most negative value maps to itself: 100 has
// complement 011, and adding 1 gives 100 again.
Bits blast_negation(Formula* f, const Bits& v) {
    Bits complement(v.size());
    for (size_t i = v.size(); i-- > 0;) complement[i] = f->make_not(v[i]);
    Bits one(v.size(), f->make_false());
    if (!one.empty()) one[0] = f->make_true();
    Bits r(v.size());
    blast_adder(f, complement, one, r);
    return r;
}

// Bit 0 is read unconditionally, so both vectors need at least one bit.
Term* blast_ult_circuit(Formula* f, const Bits& x, const Bits& y) {
    // Where the bits differ, y's bit decides; where they agree, the bits
    // below do.
    Term* acc = f->make_and(f->make_not(x[0]), y[0]);
    // Going upwards puts the highest bit in the outermost choice, so it has the last word.
    // Example, 01 below 10: bit 0 gives false, then bit 1 differs and y's bit makes it true. Equal
    // numbers keep the false from bit 0.
    for (size_t i = 1; i < x.size(); ++i) acc = f->make_ite(f->make_xor(x[i], y[i]), y[i], acc);
    return acc;
}

// ---- leaves ----

void blast_word_constant(BitCache& cache, Formula* f, Term* t) {
    const unsigned w = t->get_width();
    const mpz_class& value = t->to_number()->get_num();
    auto* r = new Bits(w);
    // GMP reads bits past the end of a non-negative number as 0 and a negative number as two's
    // complement, so the whole width gets filled either way.
    for (unsigned i = 0; i < w; ++i)
        (*r)[i] = mpz_tstbit(value.get_mpz_t(), i) ? f->make_true() : f->make_false();
    store_bits(cache, t, r);
}

void blast_variable(BitCache& cache, Formula* f, Term* t) {
    const unsigned w = t->get_width();
    // The term id keeps the names of different terms apart: bit 3 of term 17 becomes $bb_17[3].
    const std::string base = "$bb_" + std::to_string(t->get_id()) + "[";
    auto* r = new Bits();
    r->reserve(w);
    for (unsigned i = 0; i < w; ++i) {
        Symbol* s = f->get_symbol_table().add_new_symbol(base + std::to_string(i) + "]",
                                                         bit_type(), nullptr);
        r->push_back(f->make_variable(s));
    }
    store_bits(cache, t, r);
}

// ---- bitwise operators ----

void blast_not(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    auto* r = new Bits(a.size());
    for (size_t i = a.size(); i-- > 0;) (*r)[i] = f->make_not(a[i]);
    store_bits(cache, t, r);
}

void blast_and(BitCache& cache, Formula* f, Term* t) { blast_bitwise(cache, f, t, Bitwise::AND); }
void blast_or(BitCache& cache, Formula* f, Term* t) { blast_bitwise(cache, f, t, Bitwise::OR); }
void blast_xor(BitCache& cache, Formula* f, Term* t) { blast_bitwise(cache, f, t, Bitwise::XOR); }

// ---- extensions, selections, concatenations ----

void blast_zext(BitCache& cache, Formula* f, Term* t) { blast_extension(cache, t, f->make_false()); }

// The fill is the argument's top bit, so the argument must have at least one bit. The copies are
// the same term, and no gate is made.
void blast_sext(BitCache& cache, Formula*, Term* t) {
    blast_extension(cache, t, cached_bits(cache, t->get_child(0)).back());
}

void blast_select(BitCache& cache, Formula*, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    // The bounds are read from the terms themselves, not from the cache. Both ends are included
    // and lo <= hi < a.size() must hold: hi 5 and lo 2 pick a[2] to a[5], four bits.
    const unsigned hi = t->get_child(1)->get_unsigned_val();
    const unsigned lo = t->get_child(2)->get_unsigned_val();
    store_bits(cache, t, new Bits(a.begin() + lo, a.begin() + hi + 1));
}

void blast_concat(BitCache& cache, Formula*, Term* t) {
    const Bits& high = cached_bits(cache, t->get_child(0));
    const Bits& low = cached_bits(cache, t->get_child(1));
    // The second argument holds the low bits, so it goes first in the vector: 10 joined with 011
    // is stored as 1, 1, 0, 0, 1, which is 10011.
    auto* r = new Bits(low);
    r->insert(r->end(), high.begin(), high.end());
    store_bits(cache, t, r);
}

// ---- comparisons ----

void blast_equal(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    const size_t n = a.size();
    // The top pair starts the conjunction, so n must be at least 1; for a width of 1 the loop
    // below does not run and this is the whole result.
    Term* e = f->make_iff(a[n - 1], b[n - 1]);
    for (size_t i = n - 1; i-- > 0;) e = f->make_and(e, f->make_iff(a[i], b[i]));
    store_bits(cache, t, new Bits{e});
}

void blast_ult(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    // A comparison is stored as a vector of one element, which blast_signed_compare relies on when
    // it reads element 0.
    store_bits(cache, t, new Bits{blast_ult_circuit(f, a, b)});
}

void blast_ule(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    // a <= b is the negation of b < a, hence the swapped operands. For equal numbers b < a is
    // false, so the result is true.
    store_bits(cache, t, new Bits{f->make_not(blast_ult_circuit(f, b, a))});
}

void blast_slt(BitCache& cache, Formula* f, Term* t) {
    // The hook passed below must match this term's kind, as it blasts the term when the cache
    // lacks it.
    Term* u = f->make_word_ult(t->get_child(0), t->get_child(1));
    blast_signed_compare(cache, f, t, u, blast_ult);
}

void blast_sle(BitCache& cache, Formula* f, Term* t) {
    // Equality is covered by the unsigned comparison, used when the signs agree. Operands of
    // different sign cannot be equal, so there the sign of a settles <= just as it does <.
    Term* u = f->make_word_ule(t->get_child(0), t->get_child(1));
    blast_signed_compare(cache, f, t, u, blast_ule);
}

// ---- addition ----

void blast_add(BitCache& cache, Formula* f, Term* t) {
    const Bits& a = cached_bits(cache, t->get_child(0));
    const Bits& b = cached_bits(cache, t->get_child(1));
    auto* r = new Bits(a.size());
    // The sum is taken modulo 2 to the width: with 4 bits, 9 + 8 = 17 loses its carry and gives 1.
    blast_adder(f, a, b, *r);
    store_bits(cache, t, r);
}

}  // namespace qorv::bv::basic
