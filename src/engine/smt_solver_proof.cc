// SmtSolver proof hooks: theory leaves of theory clauses, the unit clauses of
// assumptions and top-level conflicts, printing with the theory solvers, the
// theory interpolant of one theory leaf, and the atoms of popped levels kept
// out of the search while interpolation is on.
#include "engine/smt_solver.h"
#include "core/logger.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "proof/inference_rule.h"

namespace qorv {

void SmtSolver::store_theory_proof(Clause* c, proof::TheoryProofRule* rule, TheorySolver* ts) {
    if (rule == nullptr) {
        store_hyp_proof(c);
        return;
    }
    clause_ref(c);
    store_proof(c, new proof::ContraRule(c, rule, ts));
}

void SmtSolver::create_assumption_proof(Lit p) {
    Solver::create_assumption_proof(p);
    classify_same(var(p), reason[var(p)]);
}

void SmtSolver::build_toplevel_conflict_proof(Lit p) {
    Clause* c = make_proof_unit(p);
    classify_same(var(p), c);
    Solver::build_toplevel_conflict_proof(c);
}

void SmtSolver::print_proof(std::ostream& out) {
    for (TheorySolver* s : theory_solvers)
        if (s->supports_proof_logging()) s->begin_print_proof();
    Solver::print_proof(out);
    for (TheorySolver* s : theory_solvers)
        if (s->supports_proof_logging()) s->end_print_proof();
}

Term* SmtSolver::get_theory_interpolant(proof::ContraRule* r) {
    tmp_lits.clear();
    // The theory solver reads atom literals (under dual rail, not rails).
    for (int i = 0; i < r->clause->size(); i++) tmp_lits.push_back(~atom_literal((*r->clause)[i]));
    return r->solver->get_theory_interpolant(itp_classifier, r->theory_proof, tmp_lits);
}

Term* SmtSolver::split_theory_leaf(proof::ContraRule* r, Term* eq, Term** itps) {
    Term* halves[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> conflicts[2];
    interp::MixedTermSplitter* splitter = itp_classifier->splitter;
    Term* common = r->solver->split_mixed_terms(itp_classifier, eq, r->theory_proof, halves, proofs, conflicts);
    bool ok = common != nullptr && splitter != nullptr;
    if (ok) {
        Term* known = nullptr;
        ok = splitter->is_splitted(eq, nullptr, nullptr, nullptr, &known) ? known == common
                                                                          : splitter->split_term(eq, common);
    }
    // The A half first: the one over the A-local side.
    const int a = ok && itp_classifier->term_is_B_pure(halves[0]) ? 1 : 0;
    for (int k = 0; k < 2; k++) {
        const int h = k ^ a;
        itps[k] = ok ? r->solver->get_theory_interpolant(itp_classifier, proofs[h], conflicts[h]) : nullptr;
        ok = ok && itps[k] != nullptr;
    }
    for (proof::InferenceRule* p : proofs)
        if (p != nullptr) p->unref();
    if (!ok) the_logger() << loglevel(1) << "interpolation failed: cannot split " << eq << EndLog;
    return ok ? common : nullptr;
}

// Without a classifier (interpolation off) nothing is recorded.
void SmtSolver::classify_clause(Clause* c) {
    if (itp_classifier == nullptr || !classifying) return;
    itp_classifier->add_clause(c, -1);
    for (int i = 0; i < c->size(); i++) classify_var(var((*c)[i]));
}

void SmtSolver::classify_atoms(const vec<Lit>& lits) {
    if (itp_classifier == nullptr || !classifying) return;
    for (int i = 0; i < lits.size(); i++) classify_var(var(lits[i]));
}

void SmtSolver::classify_var(int v) {
    if (options.dual_rail == 0 || var_to_atom[(size_t)v] == nullptr) {
        itp_classifier->add_atom(v, -1);
        return;
    }
    const int first = atom_table.find(var_to_atom[(size_t)v])->var();
    itp_classifier->add_atom(first, -1);
    itp_classifier->add_atom(first + 1, -1);
}

void SmtSolver::classify_same(int v, Clause* c) {
    if (itp_classifier != nullptr && c != nullptr) itp_classifier->add_to_same(v, c);
}

// An atom of popped levels only may mix symbols that A and B do not share;
// were it decided or handed to a theory solver, a theory lemma over it could
// enter the refutation and no side given to it would make the interpolant
// valid. Its clauses are satisfied for good by the levels' activation units,
// so the search does not need it.
void SmtSolver::retire_popped_atoms() {
    if (itp_classifier == nullptr || is_aux_solver) return;
    const interp::AtomClassifier& k = *itp_classifier;
    if (k.excluded_groups.empty() && retired_atoms.empty()) return;
    // 1: held by a popped group, 2: by a live one.
    std::vector<char> held(var_to_atom.size(), 0);
    for (size_t g = 0; g < k.group_atoms.size(); g++) {
        const char mark = k.is_excluded((int)g) ? 1 : 2;
        for (int v : k.group_atoms[g])
            if ((size_t)v < held.size()) held[(size_t)v] |= mark;
    }
    hold_atoms_of_live_lemmas(held);
    bool any = false, fresh = false;
    for (size_t v = 0; v < held.size(); v++) {
        Term* a = var_to_atom[v];
        const bool retired = held[v] == 1 && a != nullptr && !boolean_leaf(a) && !is_interface_var((int)v);
        const bool was = v < retired_atoms.size() && retired_atoms[v] != 0;
        // An equality of interface terms (one the input held, so no
        // interface variable) must still reach the theories, or their models
        // part on it: the next complete check registers it again, which
        // brings it back.
        if (retired && !was && options.dtc && dtc_manager.is_interface_equality(a)) input_halves_pending.push_back(a);
        held[v] = retired ? 1 : 0;
        any = any || retired;
        fresh = fresh || (retired && !was);
        // Back in a live group: a decision variable again.
        if (was && !retired && is_decision[(int)v] && value((int)v) == l_Undef && !decision_heap.inHeap((int)v))
            decision_heap.insert((int)v);
    }
    if (any)
        retired_atoms.swap(held);
    else
        retired_atoms.clear();
    if (fresh) remove_clauses_of_retired_atoms();
}

bool SmtSolver::unretire_atom(int v) {
    bool was = false;
    for (int w = v; w <= v + (options.dual_rail != 0 ? 1 : 0); w++) {
        if ((size_t)w >= retired_atoms.size() || retired_atoms[(size_t)w] == 0) continue;
        was = true;
        retired_atoms[(size_t)w] = 0;
        // A value set while it was retired never reached the theory solvers:
        // it is undone, to be set (and handed over) again.
        if (value(w) != l_Undef && level(w) > 0) cancelUntil(level(w) - 1);
        if (is_decision[w] && value(w) == l_Undef && !decision_heap.inHeap(w)) decision_heap.insert(w);
    }
    return was;
}

// A permanent theory lemma over a live atom (the split of an equality into
// its two halves) keeps its other atoms live: were a half retired, it would
// never reach the theory solver and the split would not bind the equality.
void SmtSolver::hold_atoms_of_live_lemmas(std::vector<char>& held) const {
    const bool dual = options.dual_rail != 0;
    auto base = [dual](Lit l) { return (size_t)(dual ? var(l) & ~1 : var(l)); };
    for (const Clause* c : theory_clauses) {
        if (c->learnt()) continue;
        bool live = false;
        for (int i = 0; i < c->size() && !live; i++) live = base((*c)[i]) < held.size() && (held[base((*c)[i])] & 2);
        if (!live) continue;
        for (int i = 0; i < c->size(); i++) {
            const size_t v = base((*c)[i]);
            for (size_t w = v; w <= v + (dual ? 1 : 0) && w < held.size(); w++) held[w] |= 2;
        }
    }
}

void SmtSolver::remove_clauses_of_retired_atoms() {
    auto mentions_retired = [this](const Clause& c) {
        for (int i = 0; i < c.size(); i++)
            if (is_retired(var(c[i]))) return true;
        return false;
    };
    // At level 0 only the reasons of assigned literals matter; a stale
    // reason pointer to a clause removed here is cleared.
    auto removable = [&](Clause& c) {
        if (!c.learnt() || (c.mark() & CLAUSE_MARK1) || !mentions_retired(c)) return false;
        const int v = var(c[0]);
        if (reason[v] != &c) return true;
        if (value(v) != l_Undef) return false;
        reason[v] = nullptr;
        return true;
    };
    begin_clause_removal();
    int j = 0;
    for (int i = 0; i < learnt_clauses.size(); i++) {
        Clause* c = learnt_clauses[i];
        if (removable(*c))
            removeClause(*c);
        else
            learnt_clauses[j++] = c;
    }
    learnt_clauses.shrink(learnt_clauses.size() - j);
    j = 0;
    for (int i = 0; i < theory_clauses.size(); i++) {
        Clause* c = theory_clauses[i];
        if (removable(*c)) {
            // Still listed among the theory lemmas.
            clause_ref(c);
            removed_theory_clauses.push(c);
            removeClause(*c);
        } else {
            theory_clauses[j++] = c;
        }
    }
    theory_clauses.shrink(theory_clauses.size() - j);
    end_clause_removal();
}

}  // namespace qorv
