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
            ModelBasis& b = *model_basis;
            formula->set_root_term(conjunction_of(answer_formulas()));
            model_store.reset(new ModelStore(formula, *solver, model_term_map,
                                             b.ack_map ? *b.ack_map : ackermanizer.get_ack_map(),
                                             b.purification_terms ? *b.purification_terms : purification_terms));
        } else {
            formula->set_root_term(model_root());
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
    for (const std::vector<Term*>& level : level_formulas) model_basis->sizes.push_back(level.size());
    model_basis->unpopped = level_formulas.size();
    model_basis->popped.resize(level_formulas.size());
    solver->keep_model_inputs();
}

void Env::basis_level_popped() {
    // Levels go from the top: the first of the answer's to go is the one
    // below those pushed since.
    const size_t top = level_formulas.size() - 1;
    if (!model_basis || top >= model_basis->unpopped) return;
    std::vector<Term*>& level = level_formulas.back();
    level.resize(model_basis->sizes[top]);
    model_basis->popped[top] = std::move(level);
    model_basis->unpopped = top;
}

void Env::basis_keeps_ackermann() {
    if (model_basis && !model_basis->ack_map)
        model_basis->ack_map = std::make_unique<TermMap<Term*>>(ackermanizer.get_ack_map());
}

void Env::basis_keeps_purification() {
    if (model_basis && !model_basis->purification_terms)
        model_basis->purification_terms = std::make_unique<std::unordered_set<Term*, TermIdHash>>(purification_terms);
}

std::vector<Term*> Env::answer_formulas() const {
    const ModelBasis& b = *model_basis;
    std::vector<Term*> all;
    for (size_t i = 0; i < b.sizes.size(); i++) {
        const std::vector<Term*>& level = i < b.unpopped ? level_formulas[i] : b.popped[i];
        all.insert(all.end(), level.begin(), level.begin() + long(b.sizes[i]));
    }
    return all;
}

Term* Env::model_root() {
    Term* root = asserted_conjunction();
    if (enumerated_literals.empty()) return root;
    std::vector<Term*> all{root};
    all.insert(all.end(), enumerated_literals.begin(), enumerated_literals.end());
    return formula->make_and(all);
}

bool Env::model_holds() {
    ModelStore& store = model();
    Term* saved = formula->get_root_term();
    formula->set_root_term(model_root());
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
