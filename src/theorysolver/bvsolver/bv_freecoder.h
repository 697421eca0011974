// bv_freecoder: finds the unconstrained parts of a conjunction of
// bit-vector atoms. A variable used exactly once (one parent, at one
// argument position) is free: whatever the other variables are, it can be
// set to give its parent any value the operator allows. Freedom climbs to a
// parent of a kind in the one-argument table as soon as an argument at a
// masked position is free (the operator is a bijection in that argument, or
// the relation can be made true and false), and to a parent of a kind in
// the all-arguments table when every argument is free. It climbs only
// through terms used exactly once, so the variables of a free term are
// shared with nothing else; an added atom never passes freedom up, its
// literal constrains it. An added atom that is free and an argument of
// no recorded term is filterable: its literal can be satisfied whatever the
// rest of the conjunction is. Unsigned and signed non-strict comparisons
// are the exception: they can always be made true but not always false, so
// they never pass freedom up, and a caller may drop one only when it is
// asserted positively (may_drop).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv {

class Formula;

class bv_freecoder {
public:
    struct term_decorator {
        // The distinct terms that have this term as an argument.
        std::vector<term_decorator*> parents;
        Term* term = nullptr;
        // Argument positions at which recorded terms use this term.
        unsigned uses = 0;
        // The position of the one use, when uses == 1.
        unsigned position = 0;
        // Added as an atom: its own literal constrains it.
        bool root = false;
        bool is_free = false;
    };

    bv_freecoder(Formula* formula, int verbosity);
    ~bv_freecoder();
    bv_freecoder(const bv_freecoder&) = delete;
    bv_freecoder& operator=(const bv_freecoder&) = delete;

    // Records the atom's term graph (each distinct term once) and counts it.
    void add(Term* atom);
    // Seeds the free set with the variables used once and propagates.
    void process();
    // Whether t, an added atom, is free and an argument of no recorded term.
    bool filterable(Term* t) const;
    // Whether a filterable atom may be dropped from a literal of this
    // polarity.
    static bool may_drop(const Term* atom, bool negated);
    // Marks d's term free and climbs to its parent where the tables allow.
    void propagate_candidate(term_decorator* d);

    // Writes each decorator with its parents on standard output.
    void print_state() const;

    size_t num_decorators() const { return decorators.size(); }
    unsigned num_filterable() const { return filterable_count; }

private:
    term_decorator* decorator(const Term* t) const;
    // Whether the parent p becomes free now that its argument d is.
    bool frees_parent(const term_decorator* d, const term_decorator* p) const;

    int verbosity;
    std::map<Term::nodetype_t, unsigned> one_argument;
    std::map<Term::nodetype_t, unsigned> all_arguments;
    TermMap<term_decorator*> decorators;
    std::vector<term_decorator*> order;  // in recording order
    std::vector<term_decorator*> work;
    unsigned filterable_count = 0;
    unsigned atoms_added = 0;
};

}  // namespace qorv
