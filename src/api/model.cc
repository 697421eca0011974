// Env: the model of the last satisfiable answer.
#include "api/env.h"

namespace qorv::api {

namespace {

// While it lives, the engine's and the environment's inputs of a model are
// as they were at the answer of `basis` (the engine's record and the
// polarities taken back); afterwards as they are.
class AnswerState {
public:
    AnswerState(Env& env, Env::ModelBasis& basis) : env(env), basis(basis) {
        env.solver->rewind_model_inputs();
        for (size_t i = basis.polarities.size(); i-- > 0;)
            env.atom_polarities.assign(basis.polarities[i].atom, basis.polarities[i].before);
    }
    ~AnswerState() {
        for (const Env::ModelBasis::PolarityChange& c : basis.polarities) env.atom_polarities.assign(c.atom, c.after);
        env.solver->replay_model_inputs();
    }
    AnswerState(const AnswerState&) = delete;
    AnswerState& operator=(const AnswerState&) = delete;

private:
    Env& env;
    Env::ModelBasis& basis;
};

}  // namespace

ModelStore& Env::model() {
    if (!model_store) {
        // Inside an enumeration (a read from its callback) the theory
        // solvers have not built their models: a satisfiable search builds
        // them at this point, an enumeration goes on searching instead.
        if (searching > 0 && !solver->models_built_by_emulator)
            for (TheorySolver* s : solver->theory_solvers) s->build_model();
        // The store walks the conjunction of everything asserted.
        Term* saved = formula->get_root_term();
        if (model_basis) {
            AnswerState answer(*this, *model_basis);
            formula->set_root_term(conjunction_of(model_basis->formulas));
            model_store.reset(new ModelStore(formula, *solver, model_term_map, model_basis->ack_map,
                                             model_basis->purification_terms));
        } else {
            formula->set_root_term(asserted_conjunction());
            model_store.reset(new ModelStore(formula, *solver, model_term_map, ackermanizer.get_ack_map(),
                                             purification_terms));
        }
        formula->set_root_term(saved);
        // The store has what it needs of the answer.
        model_basis.reset();
        solver->drop_model_inputs();
    }
    return *model_store;
}

void Env::keep_model_basis() {
    if (!answer_sat || model_store || model_basis || !solver) return;
    model_basis = std::make_unique<ModelBasis>();
    model_basis->formulas = asserted_formulas();
    model_basis->ack_map = ackermanizer.get_ack_map();
    model_basis->purification_terms = purification_terms;
    solver->keep_model_inputs();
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
