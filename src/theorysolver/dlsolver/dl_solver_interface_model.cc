// DlSolverInterface: model values. A variable's value is the potential of
// the zero variable minus its own, δ replaced by a rational small enough for
// every active edge and every pushed disequality, divided by the scale of a
// real problem solved over machine integers. build_model stores the values:
// the engine backtracks right after it, and a graph emptied by the
// backtrack starts its potentials again from zero.
#include "core/formula.h"
#include "engine/smt_solver.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"

namespace qorv {

namespace {

// Calls f with the graph solver as its own type.
template <class F>
void with_graph(DlGenericSolver* g, F f) {
    if (auto* s = dynamic_cast<DlSolver<long>*>(g))
        f(*s);
    else if (auto* s = dynamic_cast<DlSolver<mpz_class>*>(g))
        f(*s);
    else if (auto* s = dynamic_cast<DlSolver<QNumber>*>(g))
        f(*s);
    else if (auto* s = dynamic_cast<DlSolver<DNumber>*>(g))
        f(*s);
}

}  // namespace

void DlSolverInterface::build_model() {
    model_values.clear();
    has_model_value.clear();
    if (dl_solver == nullptr) return;
    if (fully_incremental) {
        delete safe_epsilon;
        safe_epsilon = new mpq_class(int_problem ? mpq_class(1) : get_safe_epsilon());
        scale_factor = 1;
    }
    with_graph(dl_solver, [](auto& s) { s.settle_disequalities(); });
    if (auto* s = dynamic_cast<DlSolver<DNumber>*>(dl_solver)) {
        const mpq_class upper = safe_epsilon != nullptr ? *safe_epsilon : get_safe_epsilon();
        s->set_true_epsilon(dl_safe_delta(*s, upper));
    }
    const int end = mapper.next_var_id;
    model_values.resize(size_t(end));
    has_model_value.assign(size_t(end), false);
    std::string text;
    for (int v = 1; v < end; v++) {
        if (v == zero_var || mapper.term(v) == nullptr) continue;
        dl_solver->get_value(v, text);
        if (text.empty()) continue;
        mpq_class& value = model_values[size_t(v)];
        value.set_str(text, 10);
        value.canonicalize();
        value /= scale_factor;
        has_model_value[size_t(v)] = true;
    }
    with_graph(dl_solver, [](auto& s) { s.release_settled_edges(); });
}

Term* DlSolverInterface::get_model_value(Term* t) {
    const int v = mapper.variable(t, true);
    if (v <= 0 || size_t(v) >= has_model_value.size() || !has_model_value[size_t(v)]) return nullptr;
    return smt_solver.formula->make_number(model_values[size_t(v)]);
}

}  // namespace qorv
