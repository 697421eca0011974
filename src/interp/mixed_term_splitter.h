// MixedTermSplitter: under delayed theory combination, records how an
// interface equality between an A-pure and a B-pure term is split through a
// fresh fake variable standing for a common term, and replaces the fake
// variables by their common terms in a finished interpolant. Owned by the
// atom classifier; made and reset by the proof interpolator.
#pragma once

#include <ostream>
#include <unordered_map>

namespace qorv {

class Formula;
class Term;

namespace interp {

class AtomClassifier;

class MixedTermSplitter {
public:
    struct splitted_info {
        Term* a_part;
        Term* b_part;
        Term* fake_var;
        Term* common;
    };

    MixedTermSplitter(Formula* formula, AtomClassifier* classifier);

    // Forgets the splits; fake variables and their substitutions stay.
    void reset() { splits.clear(); }
    // Makes a fake variable for `common` and records the split of `term`
    // (an equality); false when its first operand is mixed (nothing recorded).
    bool split_term(Term* term, Term* common);
    // Records `atom` (a comparison of the two terms of the split equality
    // eq) as read through eq's split.
    void share_split(Term* atom, Term* eq) { splits[atom] = splits.at(eq); }
    // Whether `term` has a split record; the parts go to the non-null outs.
    bool is_splitted(Term* term, Term** a_part, Term** b_part, Term** fake_var, Term** common) const;
    bool is_fake_var(Term* t) const { return fakes.count(t) != 0; }
    // The term with its fake variables replaced (no cache).
    Term* get_subst(Term* t);
    // The same over the term's DAG, iteratively and with a cache.
    Term* substitute(Term* root);
    std::ostream& print_fakes(std::ostream& out) const;

    Formula* formula;
    AtomClassifier* classifier;
    int fake_counter;
    std::unordered_map<Term*, splitted_info> splits;
    std::unordered_map<Term*, Term*> fakes;
};

}  // namespace interp
}  // namespace qorv
