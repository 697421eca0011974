// BVElim: the bit-blaster of the basic bit-vector solver ("bvb"). It maps
// every bit-vector term it meets to its bit vector (one Boolean term of the
// Formula per bit, element 0 the least significant) and every Boolean term
// to a vector of one element, caching the result per term for its whole
// life. Applied to an atom it answers one Boolean term over fresh bit
// variables ("$bb_<id>[i]") equivalent to the atom. The bits are built with
// the Formula's simplifying, hash-consing constructors, so constants fold
// on the fly (an atom can come out as true or false) and equal bit formulas
// are one shared term.
//
// A node kind selects a hook (bv_circuits.h) that builds the term's bit
// vector from the cached vectors of its arguments. Kinds without a circuit
// (disequality nodes, smod, popcount, arrays, term if-then-else, function
// applications) have no hook: check with has_circuits before blasting.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formula.h"
#include "core/term.h"
#include "core/term_cacher.h"

namespace qorv {

class BVElim : public GenericTermCacher<Term, std::vector<Term*>> {
public:
    using Bits = std::vector<Term*>;
    using Cache = GenericTermCacher<Term, Bits>;
    // Builds the bit vector of a term whose arguments are cached and stores
    // it (and possibly entries of terms it makes itself) in the cache.
    using Hook = void (*)(Cache& cache, Formula* formula, Term* t);

    // Registers the circuits; the table then covers kinds 0 to 54.
    explicit BVElim(Formula* formula);
    // Deletes every cached bit vector.
    ~BVElim() override;

    // Stores `hook` for `kind`, lengthening the table as needed.
    void register_hook(Term::nodetype_t kind, Hook hook);
    // Runs the hook of t's kind (the arguments must be cached). A kind past
    // the table throws std::out_of_range; a kind without a hook is a fatal
    // internal error (callers check has_circuits first).
    void call_hook(Term* t);

    // Bit-blasts t and every sub-term not cached yet, arguments first; index
    // arguments of selections (integer terms) are never blasted. Iterative.
    void bit_blast(Term* t);
    // The Boolean term of t: a bit-vector atom answers its blast, another
    // atom (an atom of another theory, a Boolean variable, a constant)
    // itself, a connective its rebuild over the Boolean terms of its
    // arguments. Iterative.
    Term* operator()(Term* t);
    // The single element of t's cached vector. A vector of another length
    // writes "CNF conversion: Not a boolean" at log level 0 and answers null.
    Term* find_boolean_in_cache(Term* t);

    // True when every uncached word sub-term of the Boolean term t has a
    // circuit and well-formed operands (equal widths where the circuit reads
    // them element by element, selection bounds inside the word), so that
    // operator() builds its blast. Iterative; caches nothing.
    bool has_circuits(Term* t);
    // f(term, bits) for every bit-blasted term.
    template <class F>
    void for_each_blasted(F&& f) const {
        cache.for_each([&f](const Term* t, const Bits* bits) { f(t, *bits); });
    }

    // Number of hook runs so far (each builds one term's vector).
    uint64_t hook_runs() const { return num_hook_runs; }

private:
    // Whether one word node can be blasted, its arguments aside.
    bool node_has_circuit(Term* u) const;

    Formula* formula;
    std::vector<Hook> hooks;
    uint64_t num_hook_runs = 0;

    // Scratch of the walks, reused across calls.
    std::vector<Term*> stack;       // of bit_blast
    std::vector<Term*> outer_walk;  // of operator() and has_circuits
    std::vector<Term*> args;
    // Nodes visited by the current has_circuits walk carry its stamp.
    TermMap<uint32_t> seen;
    uint32_t seen_stamp = 0;
};

}  // namespace qorv
