// FreshValues: the values the model store's completion hands to classes of
// its congruence closure that have none, by sort (one kind for the numbers
// of every sort but words, one per word width: a 1-bit word has 0 and 1
// whatever the integers use).
//
// A fresh value is in use by no class and named by no atom of the Boolean
// model (a fresh value equal to the 2 of f(x) != 2 or p(2) would break
// them). A word width may have none of those left; a class then takes the
// least word that keeps the closure consistent, preferring one that no class
// it is asserted to differ from has, and then one that no class of the words
// EUF reasons about has (those number at most the width's values unless EUF
// crowds the width, and then the answer rests on a check of the model).
#pragma once

#include <gmpxx.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/term.h"

namespace qorv {

class Formula;

namespace eqsolver {
class EqSolver;
}

class FreshValues {
public:
    // `bool_model`: the literals of the search the closure completes.
    FreshValues(Formula* formula, const std::vector<Term*>& bool_model);

    // A class's value.
    void take(const Term* value);
    // A fresh value of t's sort; null for a word of a width with none left.
    Term* next(const Term* t);
    // The word for class r (its representative in es) of a width with no
    // fresh value left, asserted in es by `assert_value` (false when the
    // equality folded); null (nothing asserted) when none keeps es
    // consistent.
    Term* full_width_word(eqsolver::EqSolver& es, Term* r, const std::function<bool(Term*)>& assert_value);

private:
    struct Kind {
        std::set<mpq_class> classes, named;
        mpq_class last = -1;  // the last value given
    };
    Kind& of(const Term* t) { return t->is_word() ? words[t->get_width()] : numbers; }
    // The numbers the closure gives the words EUF reasons about of r's
    // width (kept) and the other sides of r's disequalities (apart).
    void note_classes(eqsolver::EqSolver& es, Term* r, std::set<mpq_class>& kept, std::set<mpq_class>& apart) const;

    Formula* formula;
    Kind numbers;
    std::map<unsigned, Kind> words;
    // The word variables, numbers and applications that are sides of
    // equalities or arguments of applications in the Boolean model's atoms,
    // and its disequalities between words.
    std::vector<Term*> euf_words, apart_pairs;
};

}  // namespace qorv
