// Env: solving and all-sat enumeration.
#include <algorithm>
#include <unordered_map>

#include "api/env.h"
#include "core/logger.h"
#include "engine/allsat_hook.h"
#include "engine/theory_footprint.h"

namespace qorv::api {

namespace {

// Hands each model of an enumeration to the caller's callback, without the
// selector variable that guards the enumeration's blocking clauses. The
// callback may read the model (model values, iterators): with
// `reads_models` the environment's model is dropped before each call, so
// what the callback reads is built from the model it is given.
class AllSatModelCallback : public AllSatModelFoundHook {
public:
    AllSatModelCallback(Env& env, Term* selector, qorv_all_sat_model_callback callback, void* user_data,
                        bool reads_models, bool checks_models, std::unordered_map<Term*, Term*> names)
        : env(env),
          selector(selector),
          callback(callback),
          user_data(user_data),
          reads_models(reads_models),
          checks_models(checks_models),
          names(std::move(names)) {}

    // The selector is an important atom assumed true, so it stands
    // unnegated in every model; it moves to the front and the caller gets
    // the rest (the former first atom takes the selector's place).
    void operator()(const std::vector<Term*>& model) override {
        if (reads_models) {
            env.model_store.reset();
            env.model_withheld = false;
            std::vector<Term*>& cube = env.enumerated_literals;
            cube.clear();
            for (Term* lit : model)
                if (lit != selector) cube.push_back(named(lit));
        }
        if (checks_models) {
            // No theory has checked the cube as a whole: its model must make
            // the formula and the cube true, or the enumeration is undecided
            // (before the cube is reported).
            if (!env.model_holds()) {
                Env::log_combination_rule();
                throw TheorySolver::ExceptionIncomplete();
            }
        }
        if (callback != nullptr) {
            handles.resize(model.size());
            for (size_t i = 0; i < model.size(); i++) handles[i] = env.handle(named(model[i]));
            size_t first = 0;
            if (selector != nullptr) {
                auto it = std::find(model.begin(), model.end(), selector);
                if (it != model.end()) {
                    std::swap(handles[0], handles[static_cast<size_t>(it - model.begin())]);
                    first = 1;
                }
            }
            callback(handles.data() + first, static_cast<int>(handles.size() - first), user_data);
        }
        count++;
    }

    int models() const { return count; }

private:
    // A literal over a defined symbol as one over its atom.
    Term* named(Term* lit) const {
        if (names.empty()) return lit;
        const bool negated = lit->get_kind() == Term::TERM_NOT;
        auto it = names.find(negated ? lit->get_child(0) : lit);
        if (it == names.end()) return lit;
        return negated ? env.formula->make_not(it->second) : it->second;
    }

    Env& env;
    Term* selector;
    qorv_all_sat_model_callback callback;
    void* user_data;
    bool reads_models;
    bool checks_models;
    std::unordered_map<Term*, Term*> names;  // see Env::enumeration_symbol
    int count = 0;
    std::vector<qorv_term> handles;  // the model as handles, reused
};

// The answer of an enumeration that cannot check its cubes and reports
// none: 0 when `search` (the Boolean search alone) finds no model, else -1.
template <class Search>
int open_unless_unsatisfiable(Search search) {
    try {
        return search() ? -1 : 0;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return -1;
    }
}

// Installs a hook and the all-sat switch for one enumeration and marks the
// environment as searched (the API refuses calls that would change it);
// all of it is taken back however the enumeration ends, and so is a model
// that a callback read (it describes one model of the enumeration only).
class AllSatScope {
public:
    AllSatScope(Env& env, SmtSolver& engine, AllSatModelFoundHook* hook)
        : env(env), engine(engine) {
        env.options.allsat = true;
        engine.allsat_hook = hook;
        env.searching++;
        env.shared->enumerations++;
    }
    ~AllSatScope() {
        env.shared->enumerations--;
        env.searching--;
        env.options.allsat = false;
        engine.allsat_hook = nullptr;
        env.model_store.reset();
        env.enumerated_literals.clear();
    }

private:
    Env& env;
    SmtSolver& engine;
};

}  // namespace

Term* Env::level_conjunction() {
    Term* acc = formula->make_true();
    for (const std::vector<Term*>& level : level_formulas)
        if (!level.empty()) acc = formula->make_and(acc, formula->make_and(level));
    formula->set_root_term(acc);
    return acc;
}

std::vector<Term*> Env::level_assumption_terms() const {
    std::vector<Term*> assumptions;
    for (const std::map<int, Term*>& level : level_group_vars)
        for (const auto& entry : level) assumptions.push_back(entry.second);
    for (const Level& level : level_assumptions) {
        if (level.activation != nullptr) assumptions.push_back(level.activation);
        assumptions.insert(assumptions.end(), level.units.begin(), level.units.end());
    }
    return assumptions;
}

int Env::solve() {
    if (tracer) tracer->trace_check();
    model_store.reset();
    model_basis.reset();
    answer_sat = false;
    model_withheld = false;
    unsat_basis = UnsatBasis::NONE;
    Term* conjunction = level_conjunction();
    if (conjunction->get_kind() == Term::TERM_TRUE) {
        answer_sat = true;
        return QORV_SAT;
    }
    if (conjunction->get_kind() == Term::TERM_FALSE) {
        unsat_basis = UnsatBasis::CONSTANT;
        return QORV_UNSAT;
    }
    // What the levels hold beyond constants was refused: the engine never
    // saw it.
    if (refuses_formulas()) {
        the_logger() << loglevel(1) << "unknown: Ackermann expansion gives no interpolants; "
                     << "the formulas asserted with interpolation on were refused" << EndLog;
        return QORV_UNKNOWN;
    }
    if (allsat_selector != nullptr) solver->add_clause({formula->make_not(allsat_selector)}, false, true);
    try {
        if (solver->solve(level_assumption_terms())) {
            const int answer = checked_sat();
            answer_sat = answer == QORV_SAT;
            return answer;
        }
        unsat_basis = UnsatBasis::SEARCH;
        return QORV_UNSAT;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return QORV_UNKNOWN;
    }
}

const TheoryFootprint& Env::asserted_footprint() {
    std::vector<Term*> roots = asserted_formulas();
    if (roots != footprint_roots) {
        footprint_of_roots = TheoryFootprint(roots);
        footprint_roots = std::move(roots);
    }
    return footprint_of_roots;
}

bool Env::lacks_theory(const std::vector<Term*>& important) {
    TheoryVocabulary vocabulary;
    for (const TheoryVocabulary& v : level_vocabulary) vocabulary.merge(v);
    if (!important.empty()) vocabulary.merge(TheoryFootprint(important).vocabulary());
    const char* missing = vocabulary.missing_theory(solver->tsolver_names);
    if (missing == nullptr) return false;
    the_logger() << loglevel(1) << "unknown: the formula " << (important.empty() ? "uses" : "or the important atoms use")
                 << " operators that no theory of the environment interprets; add " << missing
                 << " with qorv_add_theory" << EndLog;
    return true;
}

void Env::log_combination_rule() {
    the_logger() << loglevel(1) << "unknown: terms shared between EUF and arithmetic or bit-vectors, and no "
                 << "theory combination; choose QORV_COMB_ACK or QORV_COMB_DTC with qorv_set_theory_combination"
                 << EndLog;
}

bool Env::rests_on_model(const std::vector<Term*>& important) {
    if (!options.print_model || options.ack || options.dtc || !TheoryFootprint::mixes_euf(solver->tsolver_names))
        return false;
    if (asserted_footprint().shared) return true;
    if (important.empty()) return false;
    // Atoms outside the formula may share its terms, or share among them.
    std::vector<Term*> roots = asserted_formulas();
    roots.insert(roots.end(), important.begin(), important.end());
    return TheoryFootprint(roots).shared;
}

int Env::checked_sat() {
    if (lacks_theory({})) {
        model_withheld = true;
        return QORV_UNKNOWN;
    }
    if (!rests_on_model()) return QORV_SAT;
    // The model that makes the formula false stays readable; so does one
    // whose repair failed (the theories' values contradict each other),
    // which the answer checks the same way.
    if (!model_holds()) {
        log_combination_rule();
        return QORV_UNKNOWN;
    }
    return QORV_SAT;
}

int Env::all_sat(const std::vector<Term*>* important, qorv_all_sat_model_callback cb,
                 void* user_data) {
    if (interpolation) return -1;
    model_store.reset();
    model_basis.reset();
    answer_sat = false;
    model_withheld = false;
    Term* conjunction = level_conjunction();
    if (conjunction->get_kind() == Term::TERM_TRUE) return -2;
    if (conjunction->get_kind() == Term::TERM_FALSE) return 0;
    if (allsat_selector != nullptr) solver->add_clause({formula->make_not(allsat_selector)}, false, true);

    if (important != nullptr) {
        allsat_atoms = *important;
        allsat_atoms_given = true;
    }
    // No theory would check the cubes: none is reported, and the answer is
    // open unless the formula has no Boolean model at all.
    if (lacks_theory(allsat_atoms_given ? allsat_atoms : std::vector<Term*>()))
        return open_unless_unsatisfiable([this] { return solver->solve(level_assumption_terms()); });
    // Every enumeration gets a fresh selector (under dual rail too), so a
    // later search never meets this one's blocking clauses.
    allsat_selector = fresh_bool_var("allsat_selector");
    std::unordered_map<Term*, Term*> names;  // defined symbol -> its atom
    if (allsat_atoms_given) {
        std::vector<Term*> symbols;
        for (Term* a : allsat_atoms) {
            Term* s = enumeration_symbol(a);
            if (s != a) names.emplace(s, a);
            symbols.push_back(s);
        }
        solver->add_enumeration_atoms(symbols);
        symbols.push_back(allsat_selector);
        solver->set_all_sat_important_symbols(symbols, allsat_selector);
    } else {
        // No list yet: every atom is important, the selector among them.
        solver->set_all_sat_important_symbols({}, allsat_selector);
    }

    const bool check = rests_on_model(allsat_atoms_given ? allsat_atoms : std::vector<Term*>());
    AllSatModelCallback hook(*this, allsat_selector, cb, user_data, true, check, std::move(names));
    AllSatScope scope(*this, *solver, &hook);
    std::vector<Term*> assumptions = level_assumption_terms();
    if (allsat_selector != nullptr) assumptions.push_back(allsat_selector);
    try {
        return solver->solve(assumptions) ? -1 : hook.models();
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return -1;
    }
}

int TccEnv::tcc_all_sat(const std::vector<Term*>* important, qorv_all_sat_model_callback cb,
                        void* user_data) {
    // No selector guards the blocking clauses: they stay for good, so once
    // they block every model, later enumerations find none and solves
    // answer unsatisfiable.
    // Every important atom takes a value in each cube: it must be known.
    if (important != nullptr) {
        std::vector<Term*> held;
        for (Term* a : *important) {
            Term* h = tcc_register(a);
            if (h == nullptr) return -1;
            held.push_back(h);
        }
        tcc_solver->set_all_sat_important_symbols(held);
    }
    // No theory would check the cubes: none is reported (and no blocking
    // clause stays), and the answer is open unless the clauses have no
    // Boolean model under the assumptions.
    if (decided(1) != 1) {
        return open_unless_unsatisfiable([this] {
            Term* conflict = nullptr;
            return tcc_solver->solve(&conflict);
        });
    }
    // The cubes speak of the caller's atoms, not of the variables defined
    // as some of them.
    std::unordered_map<Term*, Term*> names(defined_atoms.begin(), defined_atoms.end());
    AllSatModelCallback hook(*this, nullptr, cb, user_data, false, false, std::move(names));
    AllSatScope scope(*this, *tcc_solver, &hook);
    try {
        Term* conflict = nullptr;
        return tcc_solver->solve(&conflict) ? -1 : hook.models();
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return -1;
    }
}

}  // namespace qorv::api
