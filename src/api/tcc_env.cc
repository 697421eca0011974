// TccEnv: the incremental theory-check environment and its assertion road.
#include "api/env.h"
#include "core/logger.h"
#include "engine/theory_footprint.h"
#include "preprocess/cnfizer.h"
#include "preprocess/ite_remover.h"
#include "preprocess/static_learner.h"

namespace qorv::api {

TccEnv::TccEnv(Env* creator, bool flag) : Env(creator, NoEngine{}) {
    model_wanted = false;
    tcc_solver.reset(new TccSolver(options, formula, flag));
    flags.set_all();
}

TccEnv::~TccEnv() { tcc_solver.reset(); }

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

bool TccEnv::tcc_register(Term* atom) {
    const bool known = atom->is_boolean_constant() || tcc_solver->find_atom_var(atom) >= 0;
    if (!tcc_solver->add_constraint(atom)) return false;
    if (!known) vocabulary.merge(TheoryFootprint({atom}).vocabulary());
    return true;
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
    formula->set_root_term(t);
    level_formulas.back().push_back(t);
    if (!t->is_boolean_constant()) vocabulary.merge(TheoryFootprint({t}).vocabulary());
    the_logger() << loglevel(5) << "ASSERTING FORMULA: " << t << EndLog;
    setup_options();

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
