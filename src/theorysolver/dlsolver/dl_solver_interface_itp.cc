// DlSolverInterface: theory interpolants, with the graph solver on which
// the interpolator re-derives implications.
#include "engine/smt_solver.h"
#include "theorysolver/dlsolver/dl_interpolator.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"

namespace qorv {

namespace {

// Builds, on demand, a second graph solver with the same number type, epsilon and zero variable as
// the main one but none of its constraints, and hands it to the interpolator. The solver and
// interpolator persist across requests, and each request first declares the atoms added since the
// previous one.
template <class T>
DlGenericSolver* empty_like(DlGenericSolver* model) {
    auto* m = dynamic_cast<DlSolver<T>*>(model);
    if (m == nullptr) return nullptr;
    auto* s = new DlSolver<T>(0, true);
    s->epsilon = m->epsilon;
    if (m->true_epsilon != nullptr) s->set_true_epsilon(*m->true_epsilon);
    s->set_zero_var_index(m->zero_var_index);
    // Same setting the search uses while it re-checks a single implication: level 0, explanations
    // not lazy.
    s->initialize_deduction(0, false);
    return s;
}

}  // namespace

DlGenericSolver* DlSolverInterface::make_rederivation_solver() const {
    if (dl_solver == nullptr) return nullptr;
    DlGenericSolver* s = nullptr;
#define QORV_DL_TRY(T) \
    if (s == nullptr) s = empty_like<T>(dl_solver);
    // The cast in empty_like succeeds only for the live solver's number type; null remains if none
    // matches.
    QORV_DL_FOR_EACH_NUMBER(QORV_DL_TRY)
#undef QORV_DL_TRY
    return s;
}

Term* DlSolverInterface::get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                                std::vector<Lit>& conflict) {
    if (classifier == nullptr || dl_solver == nullptr) return nullptr;
    if (itp_solver == nullptr) {
        itp_solver = make_rederivation_solver();
        if (itp_solver == nullptr) return nullptr;
    }
    // Atoms told since the last request join the re-derivation solver.
    for (; itp_declared < diff_terms.size(); itp_declared++) {
        const DiffTerm& d = diff_terms[itp_declared];
        // The cursor also moves past terms skipped here, so they are not tried again.
        if (fits_solver(d) && !itp_solver->has_constraint(d.id)) declare_on(itp_solver, d);
    }
    if (!interpolator)
        interpolator.reset(new dl::Interpolator(itp_solver, &smt_solver, &mapper, classifier, solver_int));
    return interpolator->get_interpolant(proof, conflict);
}

}  // namespace qorv
