// SmtSolver proof hooks: theory leaves of theory clauses, the unit clauses of
// assumptions and top-level conflicts, printing with the theory solvers, and
// the theory interpolant of one theory leaf.
#include "engine/smt_solver.h"
#include "core/logger.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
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

Term* SmtSolver::get_partial_theory_interpolant(proof::ContraRule* r,
                                               const std::unordered_map<Term*, Term*>& known,
                                               std::unordered_map<Term*, Term*>* out) {
    const Clause& c = *r->clause;
    int last = -1;
    for (int i = 0; i < c.size(); i++)
        if (!sign(c[i]) && is_interface_var(var(c[i]))) last = i;
    if (last < 0) {
        if (out != nullptr) the_logger() << loglevel(1) << "ERROR!:\n" << r->clause << EndLog;
        return get_theory_interpolant(r);
    }
    if (out == nullptr) return get_theory_interpolant(r);
    Term* e = var_to_atom[static_cast<size_t>(var(c[last]))];
    const int status = itp_classifier->get_term_status(e);
    if (status != 2) {
        if (known.count(e) == 0) (*out)[e] = get_theory_interpolant(r);
        return nullptr;
    }
    // A mixed equality: the solver supplies the common term and the two
    // halves, each with its own proof and conflict.
    Term* halves[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> conflicts[2];
    Term* common = r->solver->split_mixed_terms(itp_classifier, e, r->theory_proof, halves, proofs, conflicts);
    if (common == nullptr || itp_classifier->splitter == nullptr ||
        !itp_classifier->splitter->split_term(e, common)) {
        the_logger() << loglevel(1) << "interpolation failed: cannot split " << e << EndLog;
        for (proof::InferenceRule* p : proofs)
            if (p != nullptr) p->unref();
        return nullptr;
    }
    for (int k = 0; k < 2; k++) {
        if (halves[k] != nullptr && known.count(halves[k]) == 0)
            (*out)[halves[k]] = r->solver->get_theory_interpolant(itp_classifier, proofs[k], conflicts[k]);
        if (proofs[k] != nullptr) proofs[k]->unref();
    }
    return nullptr;
}

// Without a classifier (interpolation off) nothing is recorded.
void SmtSolver::classify_clause(Clause* c) {
    if (itp_classifier == nullptr) return;
    itp_classifier->add_clause(c, -1);
    for (int i = 0; i < c->size(); i++) itp_classifier->add_atom(var((*c)[i]), -1);
}

void SmtSolver::classify_atoms(const vec<Lit>& lits) {
    if (itp_classifier == nullptr) return;
    for (int i = 0; i < lits.size(); i++) itp_classifier->add_atom(var(lits[i]), -1);
}

void SmtSolver::classify_same(int v, Clause* c) {
    if (itp_classifier != nullptr && c != nullptr) itp_classifier->add_to_same(v, c);
}

}  // namespace qorv
