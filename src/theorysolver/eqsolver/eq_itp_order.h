// Two policies of the EUF interpolator: ItpRootSelector keeps class roots
// that are numbers or common terms (never the fake variable) while a
// conflict is replayed for splitting, and TermSizeLess orders terms by tree
// size (then by kind, symbol id and arguments) so that a conflict replays
// its small literals first.
#pragma once

#include <unordered_map>
#include <vector>

#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv {

class Formula;
class Term;

namespace interp {
class AtomClassifier;
}

namespace eqsolver {

class ItpRootSelector : public EqRootSelector {
public:
    ItpRootSelector(interp::AtomClassifier* classifier, Formula* formula)
        : classifier(classifier), formula(formula) {}
    void choose_root(EqNode*& a, EqNode*& b) override;

    interp::AtomClassifier* classifier;  // not owned
    Formula* formula;                    // not owned
    Term* fake_var = nullptr;

private:
    // Same side (both A-only or both B-only): prefer applications of
    // common symbols.
    void rule_y(EqNode*& a, EqNode*& b);
    // Different sides or mixed: prefer applications, then class size.
    void rule_x(EqNode*& a, EqNode*& b);
};

class TermSizeLess {
public:
    TermSizeLess() : sizes(193) {}
    // Nodes of the term's unfolded tree.
    unsigned term_size(Term* t);
    bool operator()(Term* a, Term* b);

    std::vector<Term*> stack;
    std::unordered_map<Term*, unsigned> sizes;

private:
    static bool tie_break(Term* a, Term* b);
};

}  // namespace eqsolver
}  // namespace qorv
