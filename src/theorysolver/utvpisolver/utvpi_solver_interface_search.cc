// UtvpiSolverInterface: the search-time slots. Backtrack points are counts
// of constraints pushed since the point; checks, conflicts, implied literals
// with their explanations taken eagerly, proofs, and disequalities split
// into clauses over the two inequalities.
#include <algorithm>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"
#include "proof/inference_rule.h"
#include "theorysolver/dlsolver/graph_atoms.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv {

// ---- backtracking ----------------------------------------------------------------------

void UtvpiSolverInterface::push_backtrack_point() {
    backtrack_stack.push_back(pushed_count);
    unreadable_bt.push_back(unreadable_pushed);
    pushed_count = 0;
}

void UtvpiSolverInterface::pop_backtrack_point() {
    for (int i = 0; i < pushed_count; i++) solver->pop_constraint();
    // Deductions nobody read (a check that failed after its propagation left
    // them) may rest on what was popped: the next check must not report them.
    if (solver != nullptr) solver->get_deductions().clear();
    pushed_count = backtrack_stack.back();
    backtrack_stack.pop_back();
    unreadable_pushed = unreadable_bt.back();
    unreadable_bt.pop_back();
}

void UtvpiSolverInterface::goto_backtrack_point(int level) {
    while (backtrack_stack.size() > size_t(level)) pop_backtrack_point();
}

// ---- constraints and checks ----------------------------------------------------------------

// A linear-arithmetic solver of the engine decides what this one cannot read.
bool UtvpiSolverInterface::others_decide() const { return linear_solver_present(smt_solver); }

bool UtvpiSolverInterface::read_late(Term* atom, int id) {
    if (mapper.is_mapped(atom)) return false;
    the_logger() << loglevel(3) << "UTVPI - telling a term no one told: " << atom << EndLog;
    scratch_late.assign(1, atom);
    do_tell_atoms(scratch_late, false);
    return solver != nullptr && solver->has_constraint(id);
}

int UtvpiSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    Logger& log = the_logger();
    for (Lit l : lits) {
        Term* t = smt_solver.var_to_atom[var(l)];
        if (ignored_atoms.count(t) != 0 || !arithmetic_comparison(t)) {
            log << loglevel(3) << "UTVPI - ignoring term: " << t << EndLog;
            continue;
        }
        const int id = LinearTermMapper::lit_to_constraint(l);
        if ((solver == nullptr || !solver->has_constraint(id)) && !read_late(t, id)) {
            // Told just now, and another theory's (an application's equality).
            if (ignored_atoms.count(t) != 0) continue;
            if (!others_decide()) unreadable_pushed++;
            continue;
        }
        if (ne_ids[size_t(id)]) {
            // The graph holds no disequality: x != y becomes x < y or x > y
            // through the clauses of get_new_clauses.
            if (always_true.count(id) != 0) continue;
            if (t->get_kind() != Term::TERM_EQUAL) {
                if (!others_decide()) unreadable_pushed++;
                continue;
            }
            log << loglevel(3) << "UTVPI - splitting term: " << t << EndLog;
            if (split_equalities.count(t) == 0 && std::find(to_split.begin(), to_split.end(), t) == to_split.end())
                to_split.push_back(t);
            continue;
        }
        if (!smt_solver.options.split_eq && integer_problem && !sign(l) && t->get_kind() != Term::TERM_EQUAL) {
            // A true inequality of a split equality follows from the
            // equality or from the other (false, so pushed) inequality.
            if (split_equality_mark(smt_solver, t)) continue;
        }
        solver->push_constraint(id);
        pushed_count++;
    }
    return pushed_count;
}

bool UtvpiSolverInterface::check(bool approx) {
    the_logger() << loglevel(2) << "UTVPI, performing " << (approx ? "approximate" : "complete") << " check"
                 << EndLog;
    bool ok = true;
    if (solver != nullptr) ok = approx ? solver->is_maybe_satisfiable() : solver->is_satisfiable();
    conflict_pending = !ok;
    if (ok && !approx && unreadable_pushed > 0) {
        log_unreadable_literals("UTVPI");
        throw ExceptionIncomplete();
    }
    return ok;
}

bool UtvpiSolverInterface::decides_integrally(Lit l) const {
    Term* t = smt_solver.var_to_atom[size_t(var(l))];
    if (!integer_problem || solver == nullptr || ignored_atoms.count(t) != 0) return false;
    const int id = LinearTermMapper::lit_to_constraint(l);
    if (!solver->has_constraint(id)) return false;
    // A disequality form is read only as an equality's two strict halves.
    return !(size_t(id) < ne_ids.size() && ne_ids[size_t(id)] && t->get_kind() != Term::TERM_EQUAL);
}

void UtvpiSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    if (solver == nullptr) return;
    const int n = solver->get_conflict(&scratch_ids);
    out->reserve(out->size() + size_t(n));
    for (int i = 0; i < n; i++) out->push_back(LinearTermMapper::constraint_to_lit(scratch_ids[size_t(i)]));
}

// ---- implications and explanations ----------------------------------------------------------

void UtvpiSolverInterface::release_proof(Expl& e) {
    if (e.proof != nullptr) e.proof->unref();
    e.proof = nullptr;
    e.times_given = 0;
}

void UtvpiSolverInterface::get_implied_literals(std::vector<Lit>* out) {
    if (solver == nullptr) return;
    const bool dual = smt_solver.options.dual_rail != 0;
    implied_now.clear();
    for (int a; (a = solver->get_next_implied()) != 0;) {
        const Lit l = LinearTermMapper::constraint_to_lit(a);
        // Under dual rail a true atom is the second rail being false.
        const Lit b = dual && !sign(l) ? Lit(var(l) + 1, true) : l;
        // Both halves of a constraint may be implied: one hand-out.
        if (smt_solver.value(b) != l_Undef || !implied_now.insert(a).second) {
            solver->get_explanation(&scratch_ids);
            continue;
        }
        out->push_back(l);
        Expl& e = explanations[a];
        solver->get_explanation(&e.ids);
        if (solver->get_proof_logging()) {
            release_proof(e);
            e.proof = solver->get_implication_proof(a);
        }
    }
}

bool UtvpiSolverInterface::get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) {
    Expl& e = explanations[LinearTermMapper::lit_to_constraint(lit)];
    const int threshold = smt_solver.options.impl_expl_threshold;
    if (!force && threshold != 0 && e.ids.size() >= size_t(threshold)) return false;
    for (int id : e.ids) out->push_back(LinearTermMapper::constraint_to_lit(id));
    return true;
}

// ---- new clauses ------------------------------------------------------------------------

bool UtvpiSolverInterface::get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                           std::vector<proof::InferenceRule*>* rules) {
    flags = NEWCL_TELL_ALL | NEWCL_DECISION_ATOMS | NEWCL_PERMANENT;
    // The engine drops the new clauses that come with a conflict: the split
    // waits for a call without one (the equalities stay listed).
    if (to_split.empty() || conflict_pending) return false;
    EqualitySplitter splitter(smt_solver.formula);
    bool split = false;
    for (Term* t : to_split) {
        if (!split_equalities.insert(t).second) continue;
        const size_t before = clauses->size();
        Term *le1 = nullptr, *le2 = nullptr;
        splitter.split_equality(t, le1, le2, clauses, false);
        for (const Term* a : {t, le1, le2}) smt_solver.pass_both_polarities(a);
        if (rules != nullptr)
            for (size_t i = before; i < clauses->size(); i++) rules->push_back(nullptr);
        split = true;
    }
    to_split.clear();
    return split;
}

// ---- proofs and statistics ------------------------------------------------------------------

proof::TheoryProofRule* UtvpiSolverInterface::get_conflict_proof() {
    if (solver == nullptr) return nullptr;
    proof::InferenceRule* r = solver->get_conflict_proof();
    if (r == nullptr) return nullptr;
    r->ref();
    return static_cast<utvpi::UtvpiInferenceRule*>(r);
}

proof::TheoryProofRule* UtvpiSolverInterface::get_implication_proof(const Lit& lit) {
    auto it = explanations.find(LinearTermMapper::lit_to_constraint(lit));
    if (it == explanations.end() || it->second.proof == nullptr) return nullptr;
    Expl& e = it->second;
    // The entry keeps its own reference: the engine may drop a handed-out
    // proof before it asks again.
    e.times_given++;
    e.proof->ref();
    return static_cast<utvpi::UtvpiInferenceRule*>(e.proof);
}

void UtvpiSolverInterface::print_extra_stats(std::ostream& out) {
    if (!smt_solver.options.split_eq) out << "Split disequalities: " << split_equalities.size() << "\n";
}

}  // namespace qorv
