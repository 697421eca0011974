// word_clausifier: the bit-blaster of the bit-vector solver "bv". It gives
// every term it meets a bit vector of l_bool literals (element 0 the least
// significant bit; one element for a Boolean term) and writes the clauses
// that define them into a DirectSink. A hook per node kind builds a term's
// bits from its arguments' bits; the walk is iterative, and one cache for
// all atoms means a shared sub-term is encoded once for the clausifier's
// life. A clausifier always writes into the same sink.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"
#include "theorysolver/bvsolver/direct/bit_circuits.h"

namespace qorv {

class Formula;

namespace bv {

// A term the clausifier cannot encode: a kind without a hook, a selection
// outside its operand, operands of unequal width. The term gets no bits.
class UnsupportedTerm : public std::runtime_error {
public:
    UnsupportedTerm(const Term* t, const std::string& what) : std::runtime_error(what), term(t) {}
    const Term* term;
};

}  // namespace bv

class word_clausifier {
public:
    typedef TermMap<bv::bit_vector*> cache_t;
    // Builds the term's bits from its arguments' cached bits and stores them.
    typedef void (*hook_t)(cache_t& cache, DirectSink& sink, Term* t);

    explicit word_clausifier(Formula* f);
    ~word_clausifier();
    word_clausifier(const word_clausifier&) = delete;
    word_clausifier& operator=(const word_clausifier&) = delete;

    // Encodes t and its sub-terms not yet cached into `sink`; answers element
    // 0 of t's bits (the literal of a Boolean atom). Throws
    // bv::UnsupportedTerm for what cannot be encoded.
    l_bool operator()(Term* t, DirectSink* sink);
    // The cached bits of t, or null.
    const bv::bit_vector* lookup(const Term* t) const;
    bool is_cached(const Term* t) const { return lookup(t) != nullptr; }

    void register_hook(Term::nodetype_t kind, hook_t hook);
    // From now on an application of an uninterpreted function is a term of
    // its own with free bits (a fresh literal for a predicate), like a
    // variable; before, it cannot be encoded. Its arguments are never
    // encoded for it.
    void take_applications_as_terms();
    // t (an application) is a term of its own with free bits from now on,
    // whatever the hooks say.
    void take_as_term(Term* t, DirectSink* sink);
    // Runs t's hook. A kind without one logs "Unsupported term: " and the
    // term at level 2 and throws; so does a failed element access.
    void call_hook(DirectSink* sink, Term* t);

private:
    cache_t cache;
    std::vector<hook_t> hooks;
    std::vector<Term*> stack;
};

namespace bv {

// Shared by the hooks of both source files.
// The cached bits of argument i of t; std::out_of_range when it has none.
const bit_vector& arg_bits(word_clausifier::cache_t& cache, const Term* t, unsigned i);
// Stores the finished bits of t.
void store_bits(word_clausifier::cache_t& cache, const Term* t, bit_vector&& bits);
// Throws std::out_of_range unless the two vectors have the same length.
void require_same_width(const bit_vector& a, const bit_vector& b);

// Hooks of the word arithmetic (word_arith.cc).
void hook_mul(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_udiv(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_urem(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_sdiv(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_srem(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_lsl(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_lsr(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_asr(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);
void hook_popcount(word_clausifier::cache_t& cache, DirectSink& sink, Term* t);

// Unsigned restoring division: q and r (as long as a) receive the quotient
// and remainder. A zero divisor gives quotient all ones and remainder a.
void encode_udivrem(DirectSink& sink, const bit_vector& a, const bit_vector& b, bit_vector& q, bit_vector& r);
// Signed division truncating towards zero (remainder with the dividend's
// sign) through the magnitudes. A zero divisor gives quotient all ones for a
// non-negative and 1 for a negative dividend, and remainder a.
void encode_sdivrem(DirectSink& sink, const bit_vector& a, const bit_vector& b, bit_vector& q, bit_vector& r);

}  // namespace bv
}  // namespace qorv
