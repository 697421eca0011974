// UtvpiSolverInterface: theory interpolants, with the graph solver on which
// the interpolator re-derives implications.
#include "engine/smt_solver.h"
#include "theorysolver/utvpisolver/utvpi_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv {

namespace {

// An empty solver like `model` (number type, strictness, integer flag) with
// proof logging and no deduction; null when model is not a UtvpiSolver<T>.
template <class T>
DlGenericSolver* empty_like(DlGenericSolver* model) {
    auto* m = dynamic_cast<utvpi::UtvpiSolver<T>*>(model);
    if (m == nullptr) return nullptr;
    auto* s = new utvpi::UtvpiSolver<T>(0, true);
    s->epsilon = m->epsilon;
    s->initialize_deduction(0, false);
    return s;
}

}  // namespace

Term* UtvpiSolverInterface::get_theory_interpolant(interp::AtomClassifier* classifier,
                                                   proof::InferenceRule* proof, std::vector<Lit>& conflict) {
    if (classifier == nullptr || solver == nullptr) return nullptr;
    auto* integral = dynamic_cast<utvpi::UtvpiSolver<QNumber>*>(solver);
    if (itp_solver == nullptr) {
        itp_solver = integral != nullptr ? empty_like<QNumber>(solver) : empty_like<DNumber>(solver);
        if (itp_solver == nullptr) return nullptr;
    }
    // The integer flag of the declarations is the theory solver's own.
    const bool int_flag = integral != nullptr ? integral->int_problem
                                              : static_cast<utvpi::UtvpiSolver<DNumber>*>(solver)->int_problem;
    for (; itp_declared < utvpi_terms.size(); itp_declared++) {
        const UtvpiTerm& u = utvpi_terms[itp_declared];
        if (itp_solver->has_constraint(u.id)) continue;
        mpq_class c = -*u.constant;
        itp_solver->add_constraint(u.id, int_flag, u.x, u.y, get_utvpi_pred(u.id), c.get_mpq_t());
    }
    if (!interpolator)
        interpolator.reset(
            new utvpi::Interpolator(itp_solver, &smt_solver, &mapper, classifier, integral != nullptr));
    return interpolator->get_interpolant(proof, conflict);
}

}  // namespace qorv
