/*
 * Backs an arithmetic equality x = y with the atoms x <= y and y <= x and with clauses that force
 * the three to agree. The whole-formula pass is an iterative post-order walk: a Boolean operator
 * waits on the stack until its children have cached results, then is rebuilt from them. A split
 * equality is cached as itself, so it stays in the formula while its constraints collect on the
 * side. At the end the constraints and the root's cached result are joined into the new root.
 */
#include "preprocess/equality_splitter.h"

#include "core/logger.h"

namespace qorv {

bool EqualitySplitter::split_equality(Term* eq, Term*& le1, Term*& le2,
                                      std::vector<std::vector<Term*>>* clauses, bool mark) {
    Term* x = eq->get_child(0);
    Term* y = eq->get_child(1);
    le1 = formula->make_leq(x, y);
    le2 = formula->make_leq(y, x);
    if (mark) {
        set_splitted_property(eq);
        set_splitted_property(le1);
        set_splitted_property(le2);
    }
    if (clauses) {
        Term* neq = formula->make_not(eq);
        clauses->push_back({neq, le1});
        clauses->push_back({neq, le2});
        clauses->push_back({formula->make_not(le1), formula->make_not(le2), eq});
        // Two numbers are ordered one way or the other; without this clause both inequalities
        // could be false together. With x = 3 and y = 5, le1 holds and le2 fails, so the second
        // clause makes eq false.
        clauses->push_back({le1, le2});
    }
    return true;
}

TermProperties* EqualitySplitter::set_splitted_property(Term* t) {
    if (TermProperties* p = formula->get_term_properties(t)) return p;
    return formula->set_term_properties(t, new SplittedEqProperties());
}

Formula* EqualitySplitter::split_equalities() {
    Logger& log = the_logger();
    num_split = 0;
    log << loglevel(1) << "Splitting equalities..." << FlushLogInstance;

    Term* root = formula->get_root_term();
    std::vector<Term*> constraints;
    std::vector<Term*> stack;
    std::vector<Term*> args;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        Term* u = stack.back();
        // A term with several parents can be stacked more than once; dropping the repeats gives an
        // equality its constraints once.
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        const Term::nodetype_t k = u->get_kind();
        if (k == Term::TERM_EQUAL) {
            Term* x = u->get_child(0);
            Term* y = u->get_child(1);
            const SimpleDataType tx = x->get_output_type();
            const bool numeric = tx.is_integer() || (split_reals && tx.is_real());
            if (numeric && x->get_kind() != Term::TERM_UIF && y->get_kind() != Term::TERM_UIF) {
                stack.pop_back();
                log << loglevel(2) << "SPLITTING: " << u << EndLog;
                Term* le1 = formula->make_leq(x, y);
                Term* le2 = formula->make_leq(y, x);
                store_in_cache(u, u);
                set_splitted_property(u);
                set_splitted_property(le1);
                set_splitted_property(le2);
                Term* neq = formula->make_not(u);
                constraints.push_back(formula->make_or(neq, le1));
                constraints.push_back(formula->make_or(neq, le2));
                Term* nle1 = formula->make_not(le1);
                Term* nle2 = formula->make_not(le2);
                constraints.push_back(formula->make_or(formula->make_or(nle1, nle2), u));
                constraints.push_back(formula->make_or(le1, le2));
                ++num_split;
                continue;
            }
        }
        if (u->is_boolean_operator()) {
            if (push_uncached_children(u, stack)) continue;
            stack.pop_back();
            cached_children(u, args);
            store_in_cache(u, formula->copy_term_with_arguments(u, args));
            continue;
        }
        // Whatever is not a Boolean operator stands for itself and is not entered, so an equality
        // beneath it stays as it is.
        stack.pop_back();
        store_in_cache(u, u);
    }

    if (root) {
        constraints.push_back(find_in_cache(root));
        formula->set_root_term(formula->make_and(constraints));
    }
    log << loglevel(1) << "done (" << num_split << " equalities splitted)" << EndLog;
    return formula;
}

}  // namespace qorv
