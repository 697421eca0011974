#include "preprocess/polarity.h"

#include <ostream>

#include "core/formula.h"

namespace qorv {

void PolarityChecker::check_polarity(PolarityMap* map) {
    work_stack.clear();
    Term* root = formula->get_root_term();
    if (!root) return;  // no formula: nothing to mark
    work_stack.emplace_back(root, POS);
    while (!work_stack.empty()) {
        const std::pair<Term*, Polarity> top = work_stack.back();
        work_stack.pop_back();
        do_check_polarity(top.first, top.second, map);
    }
}

// Each entry changes at most twice, and a pair that changes nothing is
// dropped, so every node is expanded at most twice whatever the pop order.
void PolarityChecker::do_check_polarity(Term* t, Polarity p, PolarityMap* map) {
    Polarity& entry = (*map)[t];
    if (entry == BOTH || entry == p) return;
    if (entry != UNKNOWN) p = BOTH;
    entry = p;
    if (!t->is_boolean_operator()) return;

    const Polarity n = negated(p);
    switch (t->get_kind()) {
        case Term::TERM_AND:
        case Term::TERM_OR:
            for (unsigned i = 0; i < t->get_arity(); ++i) work_stack.emplace_back(t->get_child(i), p);
            break;
        case Term::TERM_NOT:
            work_stack.emplace_back(t->get_child(0), n);
            break;
        case Term::TERM_NAND:
            work_stack.emplace_back(t->get_child(0), n);
            work_stack.emplace_back(t->get_child(1), n);
            break;
        case Term::TERM_IMPLIES:
            work_stack.emplace_back(t->get_child(0), n);
            work_stack.emplace_back(t->get_child(1), p);
            break;
        case Term::TERM_IFF:
        case Term::TERM_XOR:
            work_stack.emplace_back(t->get_child(0), BOTH);
            work_stack.emplace_back(t->get_child(1), BOTH);
            break;
        default:
            // An if-then-else: only a Boolean one has Boolean structure below.
            if (t->is_bool_ite()) {
                work_stack.emplace_back(t->get_child(0), BOTH);
                work_stack.emplace_back(t->get_child(1), p);
                work_stack.emplace_back(t->get_child(2), p);
            }
            break;
    }
}

}  // namespace qorv
