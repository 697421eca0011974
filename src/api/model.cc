// Env: the model of the last satisfiable answer.
#include "api/env.h"

namespace qorv::api {

ModelStore& Env::model() {
    if (!model_store) {
        // Inside an enumeration (a read from its callback) the theory
        // solvers have not built their models: a satisfiable search builds
        // them at this point, an enumeration goes on searching instead.
        if (searching > 0 && !solver->models_built_by_emulator)
            for (TheorySolver* s : solver->theory_solvers) s->build_model();
        // The store walks the conjunction of everything asserted.
        Term* saved = formula->get_root_term();
        formula->set_root_term(asserted_conjunction());
        model_store.reset(new ModelStore(formula, *solver, model_term_map, ackermanizer.get_ack_map(),
                                         purification_terms));
        formula->set_root_term(saved);
    }
    return *model_store;
}

bool Env::model_holds() {
    ModelStore& store = model();
    Term* saved = formula->get_root_term();
    formula->set_root_term(asserted_conjunction());
    const bool holds = store.has_model() && store.check_model();
    formula->set_root_term(saved);
    return holds;
}

Term* Env::model_value(Term* t) {
    if (model_withheld) return nullptr;
    Term* v = model().get_model_value(t);
    if (v != nullptr && v->is_arithmetic() && !v->is_number()) return nullptr;
    return v;
}

std::vector<std::pair<Term*, Term*>> Env::model_pairs() {
    std::vector<std::pair<Term*, Term*>> pairs;
    if (model_withheld) return pairs;
    model().whole_model().for_each(
        [&](const Term* t, Term* v) { pairs.emplace_back(const_cast<Term*>(t), v); });
    return pairs;
}

}  // namespace qorv::api
