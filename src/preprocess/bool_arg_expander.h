// BoolArgExpander: takes the Boolean arguments out of predicate
// applications. An application q(.., b, ..) of a Boolean-valued function
// whose argument b is a Boolean term other than a constant becomes the
// Boolean if-then-else ITE(b, q(.., true, ..), q(.., false, ..)). The
// predicate's table is then read only at the two truth values, which the
// theory solvers tell apart, so it agrees with the truth the search gives b
// (q(x, b) & !q(x, c) with b and c both false is refuted). An application
// with k such arguments gives 2^k applications. Functions of other sorts
// keep their Boolean arguments.
#pragma once

#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"

namespace qorv {

class BoolArgExpander : public GenericTermCacher<Term, Term> {
public:
    explicit BoolArgExpander(Formula* f) : formula(f) {}

    // Rewrites the formula's root (a root without such arguments stays the
    // same term).
    void expand();
    // The rewritten form of t.
    Term* expand_term(Term* t);

private:
    // The application `app` over the (rewritten) arguments `args`, expanded
    // at its first open Boolean argument from position `from` on.
    Term* expand_application(Term* app, std::vector<Term*>& args, size_t from);

    Formula* formula;
};

}  // namespace qorv
