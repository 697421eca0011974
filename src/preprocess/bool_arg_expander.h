// BoolArgExpander: takes the Boolean arguments out of function
// applications. An application h(.., b, ..) whose argument b is a Boolean
// term other than a constant becomes the if-then-else
// ITE(b, h(.., true, ..), h(.., false, ..)): a Boolean one for a predicate,
// a term if-then-else for a function of another sort (left to if-then-else
// removal). The function's table is then read only at the two truth values,
// which the theory solvers tell apart, so it agrees with the truth the
// search gives b (q(x, b) & !q(x, c) with b and c both false is refuted,
// and so is h(x, b) != h(x, c) with b and c both false). An application
// with k such arguments gives 2^k applications.
#pragma once

#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"

namespace qorv {

class BoolArgExpander : public GenericTermCacher<Term, Term> {
public:
    explicit BoolArgExpander(Formula* f) : formula(f) {}

    // Rewrites the formula's root (a root without such arguments stays the
    // same term); true when the new root holds a term if-then-else made here.
    bool expand();
    // The rewritten form of t.
    Term* expand_term(Term* t);

private:
    // The application `app` over the (rewritten) arguments `args`, expanded
    // at its first open Boolean argument from position `from` on.
    Term* expand_application(Term* app, std::vector<Term*>& args, size_t from);

    Formula* formula;
    bool made_term_ite = false;
};

}  // namespace qorv
