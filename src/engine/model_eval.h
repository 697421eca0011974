// ModelEvaluator: the value of a term under a model. The model is a map
// from variables and ground applications (f(1, 2), p(0d8_3)) to value terms
// (true, false, a number, a word constant); every other term takes the
// value its operator gives over its arguments' values, computed here over
// exact numbers and words of their width (the term constructors fold few
// of them). The model store answers values and checks its model with it.
#pragma once

#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv {

class Formula;

class ModelEvaluator {
public:
    // `values` is the model; it is read at every call (and written only by
    // complete()).
    ModelEvaluator(Formula* formula, TermMap<Term*>& values) : formula(formula), values(values) {}

    // t is true, false or a number (also a word constant).
    static bool is_value(const Term* t);

    // The value of t, or null when a variable or an application under t
    // that decides it has none (or the operator has no value there, such
    // as a division by zero). Iterative; values of subterms are kept until
    // forget().
    Term* value(Term* t);
    // Like value(), but a variable or an application that has no value
    // gets one (false, 0, or the word 0 of its width) recorded in the model:
    // they are free, and the formula's value does not depend on them. Call
    // forget() before value() is used again.
    Term* complete(Term* t);
    // Drops the kept values (after the model changed).
    void forget() { memo.clear(); }

    // t's operator over the values `args` of its arguments (nulls allowed
    // where they do not decide); null when it has no value. Leaves and
    // applications are looked up in `values`.
    Term* fold(Term* t, const std::vector<Term*>& args);

    // The value a free term of the sort takes.
    Term* default_value(const SimpleDataType& sort);

private:
    Term* walk(Term* t, bool fill);
    Term* word_value(Term* t, const std::vector<Term*>& args);

    Formula* formula;
    TermMap<Term*>& values;
    bool filling = false;
    // Subterm to its value; null values are kept as the marker below.
    TermMap<Term*> memo;
    std::vector<Term*> stack;
    std::vector<Term*> args;
};

}  // namespace qorv
