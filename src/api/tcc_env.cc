// TccEnv: the incremental theory-check environment, its configuration and
// its assertion road.
#include <cstring>

#include "api/api_guard.h"
#include "api/env.h"
#include "core/logger.h"
#include "engine/theory_footprint.h"
#include "preprocess/cnfizer.h"
#include "preprocess/ite_remover.h"
#include "preprocess/static_learner.h"

namespace qorv::api {

namespace {

// The DAG of t holds an if-then-else over terms.
bool holds_term_ite(Term* t) {
    std::vector<Term*> todo{t};
    std::unordered_set<Term*> seen{t};
    while (!todo.empty()) {
        Term* u = todo.back();
        todo.pop_back();
        if (u->is_term_ite()) return true;
        for (unsigned i = 0, n = u->get_arity(); i < n; i++)
            if (seen.insert(u->get_child(i)).second) todo.push_back(u->get_child(i));
    }
    return false;
}

}  // namespace

TccEnv::TccEnv(Env* creator, bool flag) : Env(creator, NoEngine{}) {
    model_wanted = false;
    tcc_solver.reset(new TccSolver(options, formula, flag));
    // Implied atoms are the caller's: none of the variables and atoms the
    // road makes (if-then-else definitions, clause names) nor lemma atoms.
    tcc_solver->implied_marked_only = true;
    flags.set_all();
}

TccEnv::~TccEnv() { tcc_solver.reset(); }

int TccEnv::set_option(const char* name, const char* value) {
    // Also after a reset: the solver keeps what it took under the options
    // of its first set-up.
    if (setup_done || solver_set_up) return -1;
    // The options whose value the road fixes, with the one value it takes
    // (null: none).
    struct Fixed {
        const char* name;
        const char* taken;
        const char* why;
    };
    static const Fixed fixed[] = {
        {"sl", nullptr, "a theory-check environment runs static learning at level 2"},
        {"toplevelprop", nullptr, "a theory-check environment runs no top-level propagation"},
        {"dual_rail", "off", "a theory-check environment keeps one variable per atom"},
        {"pure_literal_filter", "false", "a theory-check environment has no polarities to filter by"},
    };
    for (const Fixed& f : fixed) {
        if (std::strcmp(name, f.name) != 0) continue;
        if (f.taken != nullptr && std::strcmp(value, f.taken) == 0) break;
        report_refused("qorv_set_option", f.why);
        return -1;
    }
    if (!tcc_solver->use_backjumping && std::strcmp(name, "mixed_cs") == 0 && std::strcmp(value, "false") != 0) {
        report_refused("qorv_set_option", "a theory-check environment made with flag 0 learns no mixed conflicts");
        return -1;
    }
    return Env::set_option(name, value);
}

void TccEnv::set_up() {
    if (setup_done) return;
    setup_options();
    solver_set_up = true;
    // What the road fixes, whatever a preset says.
    options.dual_rail = 0;
    options.pure_literal_filter = false;
}

int TccEnv::tcc_add_theory(int code) {
    const char* name = theory_solver_name(code);
    if (name == nullptr) return -1;
    for (int c : theories)
        if (c == code) return -1;
    theories.push_back(code);
    // The TccSolver's own list only: the option record's stays as it is.
    tcc_solver->tsolver_names.emplace_back(name);
    if (code == QORV_LIA || code == QORV_IDL) options.split_eq = true;
    return 0;
}

Term* TccEnv::solver_atom(Term* atom, bool make) {
    if (atom->is_boolean_constant()) return atom;
    if (auto it = atom_variables.find(atom); it != atom_variables.end()) return it->second;
    if (!holds_term_ite(atom)) return atom;
    if (!make) return nullptr;
    // Its definition goes through the road, which removes the term
    // if-then-else; the theory solvers never see the atom itself.
    Term* v = fresh_bool_var("tcc_ite");
    atom_variables.emplace(atom, v);
    defined_atoms.emplace(v, atom);
    if (take_tcc_road(formula->make_iff(v, atom)) != 0) return nullptr;
    return v;
}

Term* TccEnv::caller_literal(Term* lit) {
    const bool negated = lit->get_kind() == Term::TERM_NOT;
    auto it = defined_atoms.find(negated ? lit->get_child(0) : lit);
    if (it == defined_atoms.end()) return lit;
    return negated ? formula->make_not(it->second) : it->second;
}

Term* TccEnv::tcc_register(Term* atom) {
    const bool known = atom->is_boolean_constant() || atom_variables.count(atom) != 0 ||
                       tcc_solver->find_atom_var(atom) >= 0;
    Term* held = solver_atom(atom, true);
    if (held == nullptr || !tcc_solver->add_constraint(held)) return nullptr;
    // Also an atom a theory lemma made before: it is the caller's now.
    tcc_solver->mark_reported(held);
    if (!known) {
        vocabulary.merge(TheoryFootprint({atom}).vocabulary());
        // The conditions of its if-then-else terms are the caller's too.
        if (held != atom) mark_caller_atoms(atom);
    }
    return held;
}

void TccEnv::mark_caller_atoms(Term* t) {
    std::vector<Term*> todo{t};
    std::unordered_set<Term*> seen{t};
    while (!todo.empty()) {
        Term* u = todo.back();
        todo.pop_back();
        if (!u->is_atom()) {
        } else if (Term* held = solver_atom(u, false)) {
            tcc_solver->mark_reported(held);
        }
        for (unsigned i = 0, n = u->get_arity(); i < n; i++)
            if (seen.insert(u->get_child(i)).second) todo.push_back(u->get_child(i));
    }
}

int TccEnv::decided(int answer) const {
    if (answer != 1) return answer;
    if (vocabulary.boolean_arguments) {
        // No pass expands them here: EUF would take q(x, b) and q(x, c)
        // for unrelated whatever b and c are.
        the_logger() << loglevel(1) << "unknown: an application takes a Boolean argument that is not a constant, "
                     << "which the theory-check environment does not interpret" << EndLog;
        return -1;
    }
    const char* missing = vocabulary.missing_theory(tcc_solver->tsolver_names);
    if (missing == nullptr) return answer;
    the_logger() << loglevel(1) << "unknown: the atoms use operators that no theory of the environment "
                 << "interprets; add " << missing << " with qorv_tcc_add_theory" << EndLog;
    return -1;
}

int TccEnv::tcc_assert_formula(Term* t) {
    level_formulas.back().push_back(t);
    if (!t->is_boolean_constant()) vocabulary.merge(TheoryFootprint({t}).vocabulary());
    the_logger() << loglevel(5) << "ASSERTING FORMULA: " << t << EndLog;
    set_up();
    // An atom over a term if-then-else is the variable that stands for it,
    // as in assumptions: clauses and assumptions meet on one variable.
    Term* held = hold_term_ite_atoms(t);
    const int result = held == nullptr ? 1 : take_tcc_road(held);
    mark_caller_atoms(t);
    return result;
}

Term* TccEnv::hold_term_ite_atoms(Term* t) {
    if (!holds_term_ite(t)) return t;
    std::unordered_map<Term*, Term*> done;
    std::vector<std::pair<Term*, bool>> todo{{t, false}};
    std::vector<Term*> args;
    while (!todo.empty()) {
        Term* u = todo.back().first;
        if (done.count(u) != 0) {
            todo.pop_back();
            continue;
        }
        if (u->is_atom() || !u->get_output_type().is_boolean()) {
            todo.pop_back();
            Term* h = u->is_atom() && holds_term_ite(u) ? solver_atom(u, true) : u;
            if (h == nullptr) return nullptr;
            done.emplace(u, h);
            continue;
        }
        if (!todo.back().second) {
            todo.back().second = true;
            for (unsigned i = 0, n = u->get_arity(); i < n; i++)
                if (done.count(u->get_child(i)) == 0) todo.emplace_back(u->get_child(i), false);
            continue;
        }
        todo.pop_back();
        args.clear();
        bool changed = false;
        for (unsigned i = 0, n = u->get_arity(); i < n; i++) {
            args.push_back(done.at(u->get_child(i)));
            changed = changed || args.back() != u->get_child(i);
        }
        done.emplace(u, changed ? formula->copy_term_with_arguments(u, args) : u);
    }
    return done.at(t);
}

int TccEnv::take_tcc_road(Term* t) {
    formula->set_root_term(t);
    IteRemover(formula).remove_term_ite();
    CNFizer(formula).cnfize();
    StaticLearner(formula, true, false, false).add_lemmas();

    std::vector<Formula::Clause>& clauses = formula->get_clauses();
    int result = 0;
    for (Formula::Clause& c : clauses) {
        if (!tcc_solver->add_clause(c)) {
            result = 1;
            break;
        }
    }
    // The clauses after a refused one are dropped too: the next assertion
    // must not meet them.
    clauses.clear();
    formula->get_clause_flags().clear();
    return result;
}

}  // namespace qorv::api
