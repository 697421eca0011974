// EqualitySplitter: turns an arithmetic equality x = y into the inequalities
// x <= y and y <= x plus the four clauses that tie the three atoms together,
// for solvers that reason about inequalities only. split_equality works on
// one equality (assert road, incremental theory checks, model repair,
// interface equalities, new-clause reporting of the arithmetic solvers);
// split_equalities rewrites a whole root formula.
#pragma once

#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"

namespace qorv {

class EqualitySplitter : public GenericTermCacher<Term, Term> {
public:
    explicit EqualitySplitter(Formula* f) : formula(f) {}

    // Splits eq (x = y; for an application its first two arguments): le1 =
    // x <= y, le2 = y <= x. With `mark` the equality and both inequalities
    // get SplittedEqProperties unless they carry properties already. With
    // `clauses` appends, in this order: (!eq, le1), (!eq, le2),
    // (!le1, !le2, eq), (le1, le2). No check on eq: callers hand in
    // equalities between integer or real terms. Always answers true.
    bool split_equality(Term* eq, Term*& le1, Term*& le2,
                        std::vector<std::vector<Term*>>* clauses, bool mark);

    // The properties of t when it has some; otherwise attaches and answers a
    // new SplittedEqProperties.
    TermProperties* set_splitted_property(Term* t);

    // Whole-formula pass: every equality between integer terms (or real
    // ones with split_reals) whose children are not applications is split;
    // the root becomes the conjunction of the four constraints per equality
    // (in the order the equalities were finished) and the rebuilt root.
    Formula* split_equalities();

    bool split_reals = true;
    // Equalities split by the last split_equalities run.
    int num_split = 0;

private:
    Formula* formula;
};

}  // namespace qorv
