// UtvpiSolverInterface: construction, the atoms it takes and their UTVPI
// forms, the graph solver made on the first form, the factory.
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

#include "core/logger.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/dlsolver/graph_atoms.h"
#include "theorysolver/utvpisolver/utvpi_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv {

UtvpiSolverInterface::UtvpiSolverInterface(SmtSolver& s) : smt_solver(s), mapper(s) {
    mapper.next_var_id++;  // reserved: counts in the value of δ only
}

UtvpiSolverInterface::~UtvpiSolverInterface() {
    // The interpolator was built on itp_solver, so it goes first; as a member it would otherwise
    // outlive the solver deleted in this body.
    interpolator.reset();
    delete itp_solver;
    delete solver;
    delete model_epsilon;
    for (auto& entry : explanations) release_proof(entry.second);
}

TheorySolver* UtvpiSolverFactory::operator()(SmtSolver& engine) { return new UtvpiSolverInterface(engine); }

void UtvpiSolverInterface::tell_atoms(const std::vector<Term*>& atoms) { do_tell_atoms(atoms, false); }

void UtvpiSolverInterface::tell_interface_equalities(const std::vector<Term*>& eqs) { do_tell_atoms(eqs, true); }

bool UtvpiSolverInterface::can_handle(const Term* t) const { return graph_solver_can_handle(t); }

int UtvpiSolverInterface::get_utvpi_pred(int id) { return dl_constraint_kind(mapper.linear_term(id).relation); }

void UtvpiSolverInterface::do_tell_atoms(const std::vector<Term*>& atoms, bool interface) {
    std::vector<int>& ids = scratch_ids;
    ids.clear();
    for (Term* t : atoms) {
        if (!graph_solver_reads(smt_solver, t, interface)) {
            ignored_atoms.insert(t);
            continue;
        }
        const int pos = mapper.map_term(t, false);
        // Each polarity is a constraint with its own id, since the negation of a bound is another
        // bound.
        const int neg = mapper.map_term(t, true);
        // A real variable makes the problem real; a fractional constant
        // does not.
        if (!integer_variables_only(mapper, pos)) integer_problem = false;
        ids.push_back(pos);
        ids.push_back(neg);
    }
    // Declaring waits until the whole batch is mapped: one real variable in the last atom clears
    // integer_problem, and the first accepted form fixes the solver's number type from that flag.
    for (int id : ids) {
        UtvpiTerm u;
        if (!as_utvpi(id, u)) continue;
        utvpi_terms.push_back(u);
        create_incremental_solver();
        // An id told before is already in the graph and must not be declared twice.
        if (solver->has_constraint(id)) continue;
        // add_constraint takes c and declares the bound -c, so a form constant 3 is passed as -3
        // and gives x + y kind 3.
        mpq_class c = -*u.constant;
        solver->add_constraint(id, integer_problem, u.x, u.y, get_utvpi_pred(id), c.get_mpq_t());
    }
    ids.clear();
    // δ depends on the constants and variables told, so the cached value is dropped and must be
    // computed again.
    delete model_epsilon;
    model_epsilon = nullptr;
}

// Collects at most two variables with coefficient +1 or -1: x3 - x5 gives x = 3, y = -5, while
// 2*x3 or a third variable is refused. The caller passes a fresh out, because a variable slot
// without a coefficient is not reset here and must already be 0.
bool UtvpiSolverInterface::as_utvpi(int id, UtvpiTerm& out) {
    LinearTerm& form = mapper.linear_term(id);
    out.constant = &form.constant;
    out.id = id;
    bool integral = true;
    int n = 0;
    for (const auto& m : form.coeffs) {
        const int sign = sgn(m.second);
        if (sign == 0) continue;  // a cancelled variable
        if (abs(m.second) != 1 || n == 2) return false;
        (n++ == 0 ? out.x : out.y) = sign * m.first;
        integral = integral && mapper.term(m.first)->get_output_type().is_integer();
    }
    // Without variables there is no type to ask, so the problem's own flag decides whether to
    // round.
    if (n == 0) integral = integer_problem;
    if (integral) round_integral(form, out);
    if (size_t(id) >= ne_ids.size()) ne_ids.resize(size_t(id) + 1, false);
    ne_ids[size_t(id)] = form.relation == LinearTerm::OP_NE;
    return true;
}

// Over the integers a bound means its rounding (LinearTerm::round_to_integers).
// An equality with a non-integral constant is false: it becomes 0 = k without
// variables; its negation is always true.
void UtvpiSolverInterface::round_integral(LinearTerm& form, UtvpiTerm& u) {
    if (form.round_to_integers()) return;
    // Only u loses its variables, the mapper's form keeps its coefficients, so callers must take
    // the shape from u. For x3 = 1/2 this leaves 0 = 1/2.
    u.x = u.y = 0;
    if (form.relation == LinearTerm::OP_NE) always_true.insert(u.id);
}

void UtvpiSolverInterface::create_incremental_solver() {
    if (solver != nullptr) return;
    Logger& log = the_logger();
    log << loglevel(2) << "CREATING INCREMENTAL UTVPI SOLVER " << EndLog;
    const int verbose = log.verbosity > 3 ? 1 : 0;
    // The strictness step follows the number type: x < 3 means x <= 2 over the integers and x <= 3
    // - δ over the rationals.
    if (integer_problem) {
        auto* s = new utvpi::UtvpiSolver<QNumber>(verbose, false);
        s->epsilon = QNumber(1);
        solver = s;
    } else {
        auto* s = new utvpi::UtvpiSolver<DNumber>(verbose, false);
        s->epsilon = DNumber(0, 1);
        solver = s;
    }
    // The interface's setters only store these two settings, so they reach the graph solver here,
    // as they stand when the first form is accepted.
    solver->set_proof_logging(proof_logging);
    solver->initialize_deduction(deduction_level, false);
}

}  // namespace qorv
