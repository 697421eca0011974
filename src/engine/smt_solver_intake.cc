// SmtSolver clause intake: clauses of literal terms become SAT clauses
// (problem clauses or theory lemmas), with the dual-rail encodings, the
// ghost filter, and the formula's CNF.
#include "core/formula.h"
#include "core/logger.h"
#include "engine/clause_order.h"
#include "engine/smt_solver.h"
#include "engine/sort.h"

namespace qorv {

namespace {

// Learnt and theory flags (activity 0.0) when `theory`; a clause without the
// theory flag keeps its bits when asked for none.
void set_clause_theory_flag(Clause* c, bool theory) {
    if (theory != c->theory()) {
        c->size_and_flags = (c->size_and_flags & ~0xFu) | CLAUSE_LEARNT | (theory ? CLAUSE_THEORY : 0);
        if (theory) c->set_activity(0.0f);
    }
    if (theory)
        the_logger() << loglevel(4) << "Setting Theory flag for clause: " << c << EndLog;
}

// Counts the NOT nodes over an atom.
Term* strip_not(Term* t, int* nots) {
    *nots = 0;
    while (t->get_kind() == Term::TERM_NOT) {
        t = t->get_child(0);
        ++*nots;
    }
    return t;
}

// 1 for a literal that is the constant true, 0 for false, -1 for any other.
int constant_value(Term* t) {
    int nots = 0;
    Term* atom = strip_not(t, &nots);
    if (!atom->is_boolean_constant()) return -1;
    return (atom->get_kind() == Term::TERM_TRUE) != ((nots & 1) != 0) ? 1 : 0;
}

// The clause without its constant literals (false ones drop out), or null
// when one of them is true and the clause holds. The clause itself when it
// has no constants, else `rest` filled.
const std::vector<Term*>* without_constants(const std::vector<Term*>& clause, std::vector<Term*>& rest) {
    bool constants = false;
    for (Term* t : clause) {
        const int value = constant_value(t);
        if (value == 1) return nullptr;
        constants = constants || value == 0;
    }
    if (!constants) return &clause;
    rest.clear();
    for (Term* t : clause)
        if (constant_value(t) < 0) rest.push_back(t);
    return &rest;
}

// Sorts the literals and drops repeats; false (the literals left in part
// compacted) when a literal and its negation both occur.
bool sort_without_repeats(vec<Lit>& lits) {
    sort(lits);
    int j = 0;
    for (int i = 0; i < lits.size(); i++) {
        if (j > 0 && lits[i] == ~lits[j - 1]) return false;
        if (j == 0 || lits[i] != lits[j - 1]) lits[j++] = lits[i];
    }
    lits.shrink(lits.size() - j);
    return true;
}

// The watches of a clause added above level 0: unassigned literals first
// (by variable), then true ones from the lowest level, then false ones from
// the latest assignment.
struct intake_order_lt {
    const vec<lbool>& assignment;
    const vec<int>& level;
    const vec<int>& trail_pos;
    int rank(Lit x) const {
        const lbool v = assignment[var(x)] ^ sign(x);
        return v == l_Undef ? 0 : v == l_True ? 1 : 2;
    }
    bool operator()(Lit x, Lit y) const {
        const int rx = rank(x), ry = rank(y);
        if (rx != ry) return rx < ry;
        if (rx == 0) return var(x) < var(y);
        if (rx == 1) return level[var(x)] < level[var(y)];
        return trail_pos[var(x)] > trail_pos[var(y)];
    }
};

}  // namespace

Lit SmtSolver::literal_of(Term* t, bool* new_atom, bool* negative, int* atom_var) {
    int nots = 0;
    Term* atom = strip_not(t, &nots);
    *new_atom = add_atom(atom, atom_var);
    *negative = (nots & 1) != 0;
    return Lit(*atom_var, *negative);
}

Clause* SmtSolver::store_clause(vec<Lit>& lits, bool lemma) {
    if (decisionLevel() == 0) {
        Clause* out = nullptr;
        addClause(lits, out, !lemma);
        return out;
    }
    // Above level 0: no repeats, no tautologies; watches first.
    if (!sort_without_repeats(lits)) return nullptr;
    if (lits.size() == 0) {
        // The empty clause: unsatisfiable whatever the assumptions.
        cancelUntil(0);
        consistent = false;
        return nullptr;
    }
    sort(lits, intake_order_lt{assignment, var_level, trail_pos});
    Clause* c = Clause_new(next_clause_id++, lits, false, false);
    if (proof_mode != 0) store_hyp_proof(c);
    if (c->size() == 1) {
        unwatched_clauses.push(c);
    } else {
        clauses.push(c);
        attachClause(*c);
    }
    settle_clause_in_search(c);
    return c;
}

void SmtSolver::settle_clause_in_search(Clause* c) {
    const Lit l0 = (*c)[0];
    if (c->size() == 1) {
        // A unit holds for good: it becomes a level-0 fact.
        cancelUntil(0);
        if (value(l0) == l_True) return;
        if (value(l0) == l_False) {
            if (proof_mode != 0) Solver::build_toplevel_conflict_proof(c);
            consistent = false;
            return;
        }
        uncheckedEnqueue(l0, c);
        return;
    }
    const Lit l1 = (*c)[1];
    // In intake order a false literal 1 means that every later one is false.
    if (value(l0) == l_True || value(l1) != l_False) return;
    if (value(l0) == l_Undef) {
        uncheckedEnqueue(l0, c);
        return;
    }
    // All false: undo enough for the clause to be unit or open.
    const int h = level(var(l0)), g = level(var(l1));
    if (h == 0) {
        if (proof_mode != 0) Solver::build_toplevel_conflict_proof(c);
        cancelUntil(0);
        consistent = false;
        return;
    }
    if (h == g) {
        cancelUntil(h - 1);
    } else {
        cancelUntil(g);
        uncheckedEnqueue(l0, c);
    }
}

void SmtSolver::move_to_theory_clauses(Clause* c) {
    vec<Clause*>* from = nullptr;
    if (clauses.size() > 0 && clauses.last() == c)
        from = &clauses;
    else if (unwatched_clauses.size() > 0 && unwatched_clauses.last() == c)
        from = &unwatched_clauses;
    if (from == nullptr) return;
    from->pop();
    // The core counted its literals as problem literals.
    if (c->size() >= 2 && from == &clauses) {
        num_problem_literals -= c->size();
        num_learnt_literals += c->size();
    }
    theory_clauses.push(c);
}

SmtSolver::ClauseForm SmtSolver::normalise_clause(const std::vector<Term*>& clause, vec<Lit>& lits, bool lemma,
                                                  bool input) {
    lits.clear();
    std::vector<Term*> rest;
    const std::vector<Term*>* kept = without_constants(clause, rest);
    if (kept == nullptr) return ClauseForm::satisfied;
    for (Term* t : *kept) {
        bool fresh, negative;
        int v;
        lits.push(literal_of(t, &fresh, &negative, &v));
        if (fresh && lemma && !input) is_decision[v] = 0;
    }
    return sort_without_repeats(lits) ? ClauseForm::literals : ClauseForm::tautology;
}

void SmtSolver::add_clause(const std::vector<Term*>& clause, bool lemma, bool input) {
    if (options.dual_rail != 0) {
        std::vector<Term*> rest;
        const std::vector<Term*>* kept = without_constants(clause, rest);
        if (kept != nullptr) add_dual_rail_clause(*kept, lemma, input);
        return;
    }
    vec<Lit> lits;
    const ClauseForm form = normalise_clause(clause, lits, lemma, input);
    if (form == ClauseForm::satisfied) return;
    if (form == ClauseForm::tautology) {
        if (consistent) classify_atoms(lits);
        return;
    }
    the_logger() << loglevel(2) << "Adding clause: " << lits << EndLog;
    const bool was_consistent = consistent;
    Clause* c = store_clause(lits, lemma);
    if (c != nullptr) {
        if (lemma) {
            set_clause_theory_flag(c, true);
            move_to_theory_clauses(c);
            // The clauses of equality splitting are all that ties the two
            // inequalities to their equality, which the arithmetic solvers
            // read through them: without them every literal of an
            // inequality would be a ghost, kept from the solvers and from
            // the decisions.
            if (options.ghost_filter && input && holds_split_equality(*c)) ghost_filter.tell_clause(c);
        } else if (options.ghost_filter && input) {
            ghost_filter.tell_clause(c);
        }
        classify_clause(c);
    } else if (was_consistent && consistent && lits.size() > 0) {
        classify_atoms(lits);
    }
}

bool SmtSolver::holds_split_equality(const Clause& c) const {
    for (int i = 0; i < c.size(); i++) {
        const AtomRecord* r = atom_table.find(var_to_atom[(size_t)var(c[i])]);
        if (r != nullptr && r->splittedeqvar()) return true;
    }
    return false;
}

void SmtSolver::add_dual_rail_clause(const std::vector<Term*>& clause, bool lemma, bool input) {
    // rail(l) is the positive literal of the atom's first variable for a
    // positive l, of its second variable for a negative l.
    struct RailLit {
        int v;
        bool negative;
        Lit rail() const { return Lit(v + (negative ? 1 : 0)); }
        Lit not_rail_of_not() const { return Lit(v + (negative ? 0 : 1), true); }
    };
    std::vector<RailLit> rl;
    bool circuit = false;
    for (size_t i = 0; i < clause.size(); i++) {
        bool fresh, negative;
        int v;
        literal_of(clause[i], &fresh, &negative, &v);
        if (fresh && !input) is_decision[v] = is_decision[v + 1] = 0;
        if (i == 0 && options.dual_rail == 2) circuit = is_cnf_var(v);
        rl.push_back(RailLit{v, negative});
    }
    vec<Lit> lits;
    for (int round = 0; round < (circuit ? 2 : 1); round++) {
        lits.clear();
        for (size_t i = 0; i < rl.size(); i++) {
            const bool plain = !circuit || (round == 0 ? i > 0 : i == 0);
            lits.push(plain ? rl[i].rail() : rl[i].not_rail_of_not());
        }
        const bool was_consistent = consistent;
        Clause* c = store_clause(lits, lemma);
        if (c == nullptr) {
            // The interpolation groups hold its atoms as without rails.
            if (was_consistent && consistent && lits.size() > 0) classify_atoms(lits);
            continue;
        }
        set_clause_theory_flag(c, lemma);
        if (lemma) move_to_theory_clauses(c);
        classify_clause(c);
    }
}

void SmtSolver::add_formula_clauses() {
    num_input_clauses = 0;
    const int orig = formula->num_orig_clauses();
    bool lemma = false;
    int64_t literals = 0;
    std::vector<Formula::Clause>& list = formula->get_clauses();
    std::vector<bool>& marks = formula->get_clause_flags();
    for (size_t i = 0; i < list.size(); i++) {
        if ((int)i == orig) {
            // The heap is rebuilt in variable order before the lemmas.
            while (!decision_heap.empty()) decision_heap.removeMin();
            for (int v = 0; v < nVars(); v++)
                if (is_decision[v]) decision_heap.insert(v);
            lemma = true;
        }
        if (list[i].empty()) continue;
        num_input_clauses++;
        literals += (int64_t)list[i].size();
        const bool input = i >= marks.size() || marks[i];
        add_clause(list[i], lemma, input);
        if (!lemma) note_input_atoms(list[i]);
    }
    avg_clause_len = num_input_clauses > 0 ? (double)literals / num_input_clauses : -1.0;
    std::vector<Formula::Clause>().swap(list);
    std::vector<bool>().swap(marks);
}

}  // namespace qorv
