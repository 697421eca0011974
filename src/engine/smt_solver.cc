// SmtSolver: construction, destruction, the atom table and the variable
// queries.
#include "engine/smt_solver.h"

#include <algorithm>
#include <sstream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"

namespace qorv {

SmtSolver::SmtSolver(SmtOptions& opts, Formula* f)
    : options(opts),
      formula(f),
      polarity_map(nullptr),
      ghost_filter(this),
      interface_vars(nullptr) {
    random_decision_freq = options.random_decisions ? random_decision_freq : 0.0;
    expensive_ccmin = options.expensive_ccmin;
    learnt_size_factor = 0.6;
    learnt_size_growth = 1.15;
    restart_growth = 1.5;
    proof_mode = options.use_proof_logging;
    if (options.keep_satisfied_clauses) simplify_problem_clauses = false;
    tsolver_names = options.tsolver;
}

SmtSolver::~SmtSolver() {
    for (TheorySolver* ts : theory_solvers) delete ts;
    delete interface_vars;
}

bool SmtSolver::add_atom(Term* atom, int* var) {
    Logger& log = the_logger();
    log << loglevel(3) << "Adding atom: " << atom << ", id: " << atom->get_id() << EndLog;
    if (const AtomProperties* known = atom_table.find(atom)) {
        *var = known->var();
        log << loglevel(3) << "   already known: " << *var << EndLog;
        return false;
    }
    bool cnf_mark = false, split_mark = false;
    if (TermProperties* props = formula->get_term_properties(atom)) {
        cnf_mark = props->has_flag("cnfvar");
        split_mark = props->has_flag("splittedeqvar");
    }
    const bool user_pol = polarity_of(atom) != NEG;
    const int v = newVar(true, true);
    user_polarity[v] = (char)user_pol;
    const bool dual = options.dual_rail != 0;
    if ((size_t)v >= var_to_atom.size()) var_to_atom.resize((size_t)v + (dual ? 2 : 1), nullptr);
    var_to_atom[v] = atom;
    if (dual) {
        const int w = newVar(true, true);
        user_polarity[w] = (char)user_pol;
        if ((size_t)w >= var_to_atom.size()) var_to_atom.resize((size_t)w + 1, nullptr);
        add_rail_clause(v, w);
        var_to_atom[w] = atom;
    }
    atom_table.assign(atom, AtomProperties(v, cnf_mark, split_mark));
    *var = v;
    return true;
}

void SmtSolver::add_rail_clause(int v, int w) {
    vec<Lit> lits;
    lits.push(Lit(v, true));
    lits.push(Lit(w, true));
    if (decisionLevel() == 0) {
        Clause* ignored = nullptr;
        addClause(lits, ignored, true);
        return;
    }
    Clause* c = Clause_new(next_clause_id++, lits, false, false);
    clauses.push(c);
    attachClause(*c);
}

int SmtSolver::find_atom_var(const Term* atom) const {
    const AtomProperties* p = atom_table.find(atom);
    return p == nullptr ? -1 : p->var();
}

int SmtSolver::atom_to_var(const Term* atom) const {
    const AtomProperties* p = atom_table.find(atom);
    if (p == nullptr) {
        std::ostringstream text;
        text << "internal error: atom without a SAT variable: " << atom;
        post_error(AGENT_INTERNAL, text.str());
    }
    return p->var();
}

bool SmtSolver::is_cnf_var(int var) const {
    const AtomProperties* p = atom_table.find(var_to_atom[var]);
    return p != nullptr && p->cnfvar();
}

Polarity SmtSolver::polarity_of(Term* atom) const {
    if (polarity_map == nullptr) return UNKNOWN;
    return (*polarity_map)[atom];
}

bool SmtSolver::is_interface_var(int var) const {
    if (interface_vars == nullptr) return false;
    auto it = std::lower_bound(interface_vars->begin(), interface_vars->end(), var);
    return it != interface_vars->end() && *it == var;
}

}  // namespace qorv
