// SmtSolver proof hooks: theory leaves of theory clauses, the unit clauses of
// assumptions and top-level conflicts, printing with the theory solvers, and
// the theory interpolant of one theory leaf.
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"

namespace qorv {

void SmtSolver::store_theory_proof(Clause* c, proof::TheoryProofRule* rule, TheorySolver* ts) {
    if (rule == nullptr) {
        store_hyp_proof(c);
        return;
    }
    clause_ref(c);
    store_proof(c, new proof::ContraRule(c, rule, ts));
}

void SmtSolver::create_assumption_proof(Lit p) {
    Solver::create_assumption_proof(p);
    classify_same(var(p), reason[var(p)]);
}

void SmtSolver::build_toplevel_conflict_proof(Lit p) {
    Clause* c = make_proof_unit(p);
    classify_same(var(p), c);
    Solver::build_toplevel_conflict_proof(c);
}

void SmtSolver::print_proof(std::ostream& out) {
    for (TheorySolver* s : theory_solvers)
        if (s->supports_proof_logging()) s->begin_print_proof();
    Solver::print_proof(out);
    for (TheorySolver* s : theory_solvers)
        if (s->supports_proof_logging()) s->end_print_proof();
}

Term* SmtSolver::get_theory_interpolant(proof::ContraRule* r) {
    tmp_lits.clear();
    for (int i = 0; i < r->clause->size(); i++) tmp_lits.push_back(~(*r->clause)[i]);
    return r->solver->get_theory_interpolant(itp_classifier, r->theory_proof, tmp_lits);
}

// The interpolation classifier is attached by the interpolation set-up of
// the API; until then (and without interpolation) these have nothing to do.
void SmtSolver::classify_clause(Clause*) {}
void SmtSolver::classify_atoms(const vec<Lit>&) {}
void SmtSolver::classify_same(int, Clause*) {}

}  // namespace qorv
