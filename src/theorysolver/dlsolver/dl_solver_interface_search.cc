// DlSolverInterface: the search-time slots. Backtrack points are counts of
// constraints pushed on the graph solver since the point; checks, conflicts,
// implied literals with eager, lazy and shrunk explanations and proofs, and
// the splitting of integer disequalities into clauses.
#include <algorithm>

#include "core/debug_dump.h"
#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"
#include "printer/writer.h"
#include "proof/inference_rule.h"
#include "theorysolver/dlsolver/dl_proof_rules.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"
#include "theorysolver/dlsolver/graph_atoms.h"

namespace qorv {

// ---- backtracking ----------------------------------------------------------------------

void DlSolverInterface::push_on_graph(int id) {
    dl_solver->push_constraint(id);
    pushed_ids.push_back(id);
}

void DlSolverInterface::pop_from_graph() {
    dl_solver->pop_constraint();
    pushed_ids.pop_back();
}

void DlSolverInterface::push_backtrack_point() {
    bt_stack.push_back(pushed_since_bt);
    unreadable_bt.push_back(unreadable_pushed);
    pushed_since_bt = 0;
}

void DlSolverInterface::pop_backtrack_point() {
    for (int i = 0; i < pushed_since_bt; i++) pop_from_graph();
    pushed_since_bt = bt_stack.back();
    bt_stack.pop_back();
    unreadable_pushed = unreadable_bt.back();
    unreadable_bt.pop_back();
}

void DlSolverInterface::goto_backtrack_point(int level) {
    while (bt_stack.size() > size_t(level)) pop_backtrack_point();
}

// ---- constraints and checks ----------------------------------------------------------------

bool DlSolverInterface::others_decide(Term* atom) {
    if (linear_solver_present(smt_solver)) return true;
    const auto& names = smt_solver.tsolver_names;
    if (std::find(names.begin(), names.end(), "utvpi") == names.end()) return false;
    // Two variables at most, unit coefficients (cancelled ones aside).
    const LinearTerm& form = mapper.linear_term(mapper.map_term(atom, false));
    int n = 0;
    for (const auto& m : form.coeffs) {
        if (sgn(m.second) == 0) continue;
        if (abs(m.second) != 1 || ++n > 2) return false;
    }
    return true;
}

bool DlSolverInterface::read_late(Term* atom, int id) {
    if (mapper.is_mapped(atom)) return false;
    the_logger() << loglevel(3) << "dl - telling a term no one told: " << atom << EndLog;
    scratch_late.assign(1, atom);
    do_tell_atoms(scratch_late, false);
    return dl_solver != nullptr && dl_solver->has_constraint(id);
}

int DlSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    Logger& log = the_logger();
    if (dl_solver == nullptr && !fully_incremental) init_and_tell(diff_terms, int_problem);
    const bool split_eq = smt_solver.options.split_eq;
    for (Lit l : lits) {
        Term* t = smt_solver.var_to_atom[var(l)];
        if (ignored_atoms.find(t) != nullptr || !arithmetic_comparison(t)) {
            log << loglevel(3) << "dl - ignoring term: " << t << EndLog;
            continue;
        }
        const int id = LinearTermMapper::lit_to_constraint(l);
        if ((dl_solver == nullptr || !dl_solver->has_constraint(id)) && !read_late(t, id)) {
            // Told just now, and another theory's (an application's equality).
            if (ignored_atoms.find(t) != nullptr) continue;
            // Not a difference this solver holds: dropped. Unless always
            // true or decided by another solver, a complete check can no
            // longer answer consistent.
            if (status_of(id) != ID_TRUE && !others_decide(t)) unreadable_pushed++;
            continue;
        }
        const IdStatus status = status_of(id);
        if (solver_int && ne_ids[size_t(id)]) {
            // The graph leaves integer disequalities alone: split into
            // x < y or x > y by get_new_clauses.
            if (status == ID_TRUE) continue;
            log << loglevel(3) << "dl - splitting term: " << t << EndLog;
            if (t->get_kind() == Term::TERM_EQUAL && split_neqs.find(t) == nullptr &&
                std::find(neqs_to_split.begin(), neqs_to_split.end(), t) == neqs_to_split.end())
                neqs_to_split.push_back(t);
            continue;
        }
        if (!split_eq && solver_int && !sign(l) && t->get_kind() != Term::TERM_EQUAL) {
            // A true inequality of a split equality follows from the
            // equality or from the other (false, so pushed) inequality.
            if (split_equality_mark(smt_solver, t)) continue;
        }
        push_on_graph(id);
        pushed_since_bt++;
    }
    return pushed_since_bt;
}

bool DlSolverInterface::decides_integrally(Lit l) const {
    Term* t = smt_solver.var_to_atom[size_t(var(l))];
    if (!solver_int || dl_solver == nullptr || ignored_atoms.find(t) != nullptr) return false;
    const int id = LinearTermMapper::lit_to_constraint(l);
    const IdStatus status = status_of(id);
    if (status == ID_TRUE) return true;
    if (status != ID_INTEGER || !dl_solver->has_constraint(id)) return false;
    // A disequality form is read only as an equality's two strict halves.
    return !(size_t(id) < ne_ids.size() && ne_ids[size_t(id)] && t->get_kind() != Term::TERM_EQUAL);
}

bool DlSolverInterface::check(bool approx) {
    the_logger() << loglevel(2) << "DL, performing " << (approx ? "approximate" : "complete") << " check"
                 << EndLog;
    bool ok = true;
    if (dl_solver != nullptr) ok = approx ? dl_solver->is_maybe_satisfiable() : dl_solver->is_satisfiable();
    conflict_pending = !ok;
    if (ok && !approx && unreadable_pushed > 0) {
        log_unreadable_literals("difference-logic");
        throw ExceptionIncomplete();
    }
    return ok;
}

void DlSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    if (dl_solver == nullptr) return;
    const int n = dl_solver->get_conflict(&conflict_ids);
    out->reserve(out->size() + size_t(n));
    for (int id : conflict_ids) out->push_back(LinearTermMapper::constraint_to_lit(id));
}

// ---- implications and explanations ----------------------------------------------------------

// A lazy deduction has no proof: with proof logging every deduction is eager.
void DlSolverInterface::restore_deduction() {
    dl_solver->initialize_deduction(deduction_level, lazy_expl_threshold == 1 && !dl_solver->get_proof_logging());
}

void DlSolverInterface::set_lazy_explanation_threshold(int threshold) {
    lazy_expl_threshold = threshold;
    if (dl_solver != nullptr) restore_deduction();
}

DlExpl* DlSolverInterface::find_expl(int id) {
    return size_t(id) < expls.size() && expls[size_t(id)].implied ? &expls[size_t(id)] : nullptr;
}

void DlSolverInterface::release_proof(DlExpl& e) {
    if (e.proof != nullptr) e.proof->unref();
    e.proof = nullptr;
    e.proof_uses = 0;
}

void DlSolverInterface::append_literals(const std::vector<int>& ids, int skip, std::vector<Lit>* out) const {
    for (int id : ids)
        if (id != skip) out->push_back(LinearTermMapper::constraint_to_lit(id));
}

void DlSolverInterface::get_implied_literals(std::vector<Lit>* out) {
    if (dl_solver == nullptr) return;
    std::vector<DlDeduction>& deductions = dl_solver->get_deductions();
    const bool dual = smt_solver.options.dual_rail != 0;
    for (DlDeduction& d : deductions) {
        const Lit l = LinearTermMapper::constraint_to_lit(d.implied);
        // Under dual rail a true atom is the second rail being false.
        const Lit b = dual ? Lit(var(l) + (sign(l) ? 0 : 1), true) : l;
        if (smt_solver.value(b) != l_Undef) continue;
        out->push_back(l);
        if (size_t(d.implied) >= expls.size()) expls.resize(size_t(d.implied) + 1);
        DlExpl& e = expls[size_t(d.implied)];
        e.implied = true;
        release_proof(e);
        if (!d.explanation.empty()) {
            e.lazy_stack_size = -1;
            e.reasons.swap(d.explanation);
            const bool proofs = dl_solver->get_proof_logging();
            if (deduction_level > 2 && expl_solver == nullptr && !proofs)
                get_minimal_explanation(l, e.reasons);
            if (proofs) e.proof = dl_solver->get_implication_proof(d.implied);
        } else {
            e.lazy_stack_size = d.stack_size;
            e.reasons.clear();
        }
    }
    deductions.clear();
}

bool DlSolverInterface::get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) {
    DlExpl* e = find_expl(LinearTermMapper::lit_to_constraint(lit));
    if (e == nullptr) return TheorySolver::get_explanation(lit, out, force);
    if (e->lazy_stack_size >= 0) return get_lazy_explanation(lit, *e, out, force);
    if (!force && lazy_expl_threshold != 0 && e->reasons.size() >= size_t(lazy_expl_threshold)) return false;
    if (expl_solver != nullptr && deduction_level > 2 && !dl_solver->get_proof_logging())
        get_minimal_explanation(lit, e->reasons);
    append_literals(e->reasons, 0, out);
    return true;
}

bool DlSolverInterface::get_lazy_explanation(Lit l, DlExpl& e, std::vector<Lit>* out, bool force) {
    if (!force) return false;
    // Back to the constraints of the deduction; the rest is pushed again
    // afterwards, so the engine's view of what the solver holds is kept.
    std::vector<int>& popped = scratch_ids;
    popped.clear();
    while (pushed_ids.size() > size_t(e.lazy_stack_size)) {
        popped.push_back(pushed_ids.back());
        pop_from_graph();
    }
    const int c = LinearTermMapper::lit_to_constraint(~l);
    dl_solver->initialize_deduction(0, false);
    push_on_graph(c);
    if (!dl_solver->is_satisfiable()) {
        dl_solver->get_conflict(&e.reasons);
    } else {
        // Cannot happen for a sound deduction; all the constraints of the
        // deduction explain it.
        e.reasons.assign(pushed_ids.begin(), pushed_ids.end() - 1);
    }
    pop_from_graph();
    restore_deduction();
    for (size_t i = popped.size(); i-- > 0;) push_on_graph(popped[i]);
    popped.clear();
    out->clear();
    append_literals(e.reasons, c, out);
    return true;
}

void DlSolverInterface::get_minimal_explanation(Lit l, std::vector<int>& reasons) {
    Logger& log = the_logger();
    Term* t = smt_solver.var_to_atom[var(l)];
    if (t->get_kind() == Term::TERM_EQUAL && !sign(l) && solver_int) {
        // not-l is a disequality, which the graph leaves alone over integers.
        log << loglevel(3) << "NOT MINIMIZING BECAUSE DEDUCTION OF " << "AN INTEGER EQUALITY: " << t
            << EndLog;
        return;
    }
    const int c = LinearTermMapper::lit_to_constraint(~l);
    log << loglevel(3) << "MINIMIZE EXPL OF " << c << ": " << EndLog;
    std::vector<int>& conflict = conflict_ids;
    bool refuted;
    if (expl_solver != nullptr) {
        expl_solver->push_constraint(c);
        for (int id : reasons)
            if (!expl_solver->constraint_is_pushed(id)) expl_solver->push_constraint(id);
        refuted = !expl_solver->is_satisfiable();
        if (refuted)
            expl_solver->get_conflict(&conflict);
        else
            dump_wrong_conflict(c, reasons);
        expl_solver->reset();
    } else {
        dl_solver->initialize_deduction(0, false);
        push_on_graph(c);
        refuted = !dl_solver->is_satisfiable();
        if (refuted) dl_solver->get_conflict(&conflict);
        pop_from_graph();
        restore_deduction();
    }
    // Without a conflict the reasons stay as they are: they still imply l.
    if (refuted) {
        reasons.clear();
        for (int id : conflict)
            if (id != c) reasons.push_back(id);
    }
    if (log.verbosity >= 3) {
        log << loglevel(3) << "\nNOW: ";
        for (int id : reasons) log << id << " ";
        log << EndLog;
    }
}

// A shrinking run that found no conflict: while the log asks for debug
// dumps, the conjunction of not-l and its reasons goes to a fresh file
// "wrong_dl_conflict-XXXXXX.qorv" in the temporary directory for
// inspection. The formula manager's root is put back afterwards.
void DlSolverInterface::dump_wrong_conflict(int c, const std::vector<int>& reasons) {
    if (!debug_dumps_on()) return;
    const std::string path = create_debug_dump("wrong_dl_conflict-", ".qorv");
    if (path.empty()) return;
    Formula& f = *smt_solver.formula;
    auto literal = [&](int id) {
        const Lit l = LinearTermMapper::constraint_to_lit(id);
        Term* a = smt_solver.var_to_atom[var(l)];
        return sign(l) ? f.make_not(a) : a;
    };
    Term* conj = literal(c);
    for (int id : reasons) conj = f.make_and(conj, literal(id));
    Term* root = f.get_root_term();
    f.set_root_term(conj);
    const bool written = Writer::print_quorvex(f, path);
    f.set_root_term(root);
    the_logger() << loglevel(DEBUG_DUMP_LEVEL) << (written ? "DL: (DEBUG) wrote " : "DL: (DEBUG) could not write ")
                 << path << EndLog;
}

// ---- new clauses ------------------------------------------------------------------------

bool DlSolverInterface::get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                        std::vector<proof::InferenceRule*>* rules) {
    // The engine drops the new clauses that come with some conflicts: the
    // split waits for a call without one (the atoms stay listed).
    if (neqs_to_split.empty() || conflict_pending) return false;
    flags = NEWCL_TELL_ALL | NEWCL_DECISION_ATOMS | NEWCL_PERMANENT;
    EqualitySplitter splitter(smt_solver.formula);
    bool split = false;
    for (Term* t : neqs_to_split) {
        if (split_neqs.find(t) != nullptr) continue;
        split_neqs[t] = true;
        const size_t before = clauses->size();
        Term *le1 = nullptr, *le2 = nullptr;
        splitter.split_equality(t, le1, le2, clauses, true);
        smt_solver.note_split_equality(t, le1, le2);
        for (const Term* a : {t, le1, le2}) smt_solver.pass_both_polarities(a);
        if (rules != nullptr)
            for (size_t i = before; i < clauses->size(); i++) rules->push_back(nullptr);
        split = true;
    }
    neqs_to_split.clear();
    return split;
}

// ---- proofs and statistics ------------------------------------------------------------------

proof::TheoryProofRule* DlSolverInterface::get_conflict_proof() {
    if (dl_solver == nullptr) return nullptr;
    proof::InferenceRule* r = dl_solver->get_conflict_proof();
    if (r == nullptr) return nullptr;
    r->ref();
    return static_cast<DlInferenceRule*>(r);
}

proof::TheoryProofRule* DlSolverInterface::get_implication_proof(const Lit& lit) {
    DlExpl* e = find_expl(LinearTermMapper::lit_to_constraint(lit));
    if (e == nullptr || e->proof == nullptr) return nullptr;
    e->proof_uses++;
    e->proof->ref();
    return static_cast<DlInferenceRule*>(e->proof);
}

void DlSolverInterface::print_extra_stats(std::ostream& out) {
    if (!smt_solver.options.split_eq) out << "Split disequalities: " << split_neqs.size() << "\n";
}

}  // namespace qorv
