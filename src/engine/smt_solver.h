// SmtSolver: the DPLL(T) engine. A CDCL core (Solver) extended with an atom
// table that maps terms to SAT variables, the theory solvers that decide the
// atoms' theories, and the bookkeeping between the two: which trail literals
// each theory solver has received (TSGiveHelper), statistics per solver, and
// the small queries the theory solvers, the ghost filter and the linear-term
// mapper ask about atoms and variables.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/polarity.h"
#include "core/smt_options.h"
#include "core/term.h"
#include "core/term_map.h"
#include "core/term_properties.h"
#include "engine/ghost_filter.h"
#include "engine/solver.h"
#include "engine/theory_solver.h"

namespace qorv {

class Formula;

// Term -> polarity of the environment (shared with the polarity analysis).
using PolarityMap = TermMap<Polarity>;

// Counters of one theory solver, printed by the statistics report.
struct TheorySolverStats {
    explicit TheorySolverStats(const std::string& n = "") : name(n) {}
    std::string name;
    int64_t conflicts = 0;
    int64_t implications = 0;
    int64_t complete_calls = 0;
    int64_t approx_calls = 0;
    int64_t conflict_lits = 0;
    int64_t explanation_lits = 0;
    int64_t max_conflict_size = 0;
    int64_t max_explanation_size = 0;
    int64_t explanations = 0;
};

class SmtSolver : public Solver {
public:
    // How much of the trail one theory solver has received: `given` is the
    // next trail position to hand over; `levels` holds the value `given` had
    // when each open decision level (and each set-up with new atoms) began.
    // Backtracking over k levels pops k entries and restores `given` to the
    // last one popped, so undone literals are handed over again.
    struct TSGiveHelper {
        TSGiveHelper() : levels(1, 0u), given(0) {}
        std::deque<unsigned> levels;
        unsigned given;
    };

    // Keeps a reference to `options` (the engine writes `aep` back) and
    // copies its theory-solver list. No variables, atoms or theory solvers.
    SmtSolver(SmtOptions& options, Formula* formula);
    ~SmtSolver() override;

    // ---- atoms ------------------------------------------------------------

    // The SAT variable of `atom` (not a negation) in *var, made when new;
    // true only when the atom was new. With dual rail a new atom takes two
    // consecutive variables that may not both be true.
    bool add_atom(Term* atom, int* var);
    // The variable of a registered atom; an unknown atom is a fatal internal
    // error.
    int atom_to_var(const Term* atom) const;
    // The variable of `atom`, or -1 when it is not registered.
    int find_atom_var(const Term* atom) const;
    // The "cnfvar" mark of the atom of `var`.
    bool is_cnf_var(int var) const;
    // The environment's polarity of `atom`; an absent atom is entered with
    // UNKNOWN; UNKNOWN without a polarity map.
    Polarity polarity_of(Term* atom) const;

    // ---- trail and variable queries -----------------------------------------

    // The trail position of var's assignment (-1 when unassigned).
    int pos_in_trail(int var) const { return trail_pos[var]; }
    // var was assigned below trail position pos (unassigned counts as before).
    bool before_in_trail(int var, int pos) const { return trail_pos[var] < pos; }
    bool use_dtc() const { return options.dtc; }
    // var is an interface-equality variable (false before any exist).
    bool is_interface_var(int var) const;

    // ---- state ----------------------------------------------------------------

    SmtOptions& options;
    Formula* formula;
    std::vector<Term*> var_to_atom;  // by SAT variable; both rails under dual rail
    TermMap<AtomProperties> atom_table;
    PolarityMap* polarity_map;  // the environment's; may be null

    std::vector<TheorySolver*> theory_solvers;  // owned, in tsolver_names order
    std::vector<TheorySolverStats> tsolver_stats;
    std::vector<TSGiveHelper> give_helpers;
    std::vector<std::string> tsolver_names;
    std::vector<std::vector<Lit>> tsolver_constraints;

    GhostFilter ghost_filter;
    std::vector<int>* interface_vars;  // sorted; null until built

private:
    // The clause (not v, not w) between the two rails of a new atom.
    void add_rail_clause(int v, int w);
};

}  // namespace qorv
