// Dynamic Ackermann expansion of the EUF theory solver. After a conflict of
// the closure, each pair of applications whose congruence the conflict's
// explanation used is counted; when a pair's count reaches the option
// dyn_ack_threshold, its Ackermann lemma goes to the engine:
//   (not x1 = y1, ..., not xk = yk, f(x) = f(y))            for a function,
//   (..., not p(x), p(y)) and (..., not p(y), p(x))          for a predicate,
// with one clause (not r1, ..., not rm, xi = yi) per argument equality the
// expansion had to make, so the new atoms take the value the closure already
// gives them.
#include "core/formula.h"
#include "engine/smt_solver.h"
#include "theorysolver/eqsolver/eq_solver_interface.h"

namespace qorv {

bool EqSolverInterface::add_dyn_ack_clauses(std::vector<std::vector<Term*>>* clauses) {
    if (eqsolver.congruence_pairs.empty()) return false;
    Formula* f = owner.formula;
    const int32_t threshold = owner.options.dyn_ack_threshold;
    new_equalities.clear();
    bool made = false;
    std::vector<Term*> c;
    for (const auto& [a, b] : eqsolver.congruence_pairs) {
        int32_t& count = *ack_counts.insert(eqsolver::term_pair_key(a, b), 0).first;
        // Once per pair: when its count becomes the threshold.
        if (++count != threshold) continue;
        c.clear();
        bool abandoned = false;
        for (unsigned i = 0, n = a->get_arity(); i < n && !abandoned; i++) {
            Term* x = a->get_child(i);
            Term* y = b->get_child(i);
            if (x == y) continue;
            if (eqsolver.get_representative(x) != eqsolver.get_representative(y)) {
                abandoned = true;
                break;
            }
            Term* e = eq_atoms.get(eqsolver::term_pair_key(x, y), nullptr);
            if (e == nullptr) {
                e = f->make_equal(x, y);
                if (e->get_kind() != Term::TERM_EQUAL) {
                    abandoned = true;
                    break;
                }
                new_equalities.insert(e);
            }
            c.push_back(f->make_not(e));
            if (!eqsolver.is_told(e)) eqsolver.tell_atom(e, -2);
        }
        if (abandoned) continue;
        if (a->get_output_type().is_boolean()) {
            clauses->push_back(c);
            clauses->back().push_back(f->make_not(a));
            clauses->back().push_back(b);
            c.push_back(f->make_not(b));
            c.push_back(a);
            clauses->push_back(c);
            ack_clauses += 2;
        } else {
            Term* eq = f->make_equal(a, b);
            c.push_back(eq);
            clauses->push_back(c);
            ack_clauses += 1;
            if (eq->get_kind() == Term::TERM_EQUAL && !eqsolver.is_told(eq)) eqsolver.tell_atom(eq, -2);
        }
        made = true;
    }

    // The argument equalities the closure already holds: each is implied by
    // its explanation, in the state that found the conflict.
    std::vector<Term*>& reason = scratch_atoms;
    for (Term* e : new_equalities) {
        reason.clear();
        bool first_negated = false;
        eqsolver::EqProof* p = eqsolver.get_implied_reason(e, false, reason, first_negated);
        if (p != nullptr) p->unref();
        std::vector<Term*> clause;
        clause.reserve(reason.size() + 1);
        for (Term* r : reason) clause.push_back(f->make_not(r));
        clause.push_back(e);
        clauses->push_back(std::move(clause));
        ack_clauses += 1;
    }
    new_equalities.clear();
    return made;
}

}  // namespace qorv
