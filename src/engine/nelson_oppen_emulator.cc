#include "engine/nelson_oppen_emulator.h"

#include <algorithm>

#include "core/logger.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"

namespace qorv {

namespace {

// A theory lemma whose solver gave no proof of its own.
bool is_theory_hyp(proof::InferenceRule* r) {
    auto* h = dynamic_cast<proof::ClauseHypRule*>(r);
    return h != nullptr && h->clause->theory();
}

const Clause* leaf_clause(proof::InferenceRule* r) {
    if (auto* c = dynamic_cast<proof::ContraRule*>(r)) return c->clause;
    return static_cast<proof::ClauseHypRule*>(r)->clause;
}

}  // namespace

NelsonOppenEmulator::~NelsonOppenEmulator() {
    reset();
    for (KeptLemma& l : lemmas)
        if (l.proof != nullptr) l.proof->unref();
}

void NelsonOppenEmulator::reset() {
    main = nullptr;
    told.clear();
    if (aux == nullptr) return;
    keep_lemmas();
    aux->itp_classifier = nullptr;
    if (aux->unsat_proof != nullptr) aux->unsat_proof->unref();
    aux->unsat_proof = nullptr;
    // The solvers belong to the engine.
    aux->theory_solvers.clear();
    delete aux;
    aux = nullptr;
}

void NelsonOppenEmulator::set_solver(SmtSolver* engine) {
    reset();
    main = engine;
    options = engine->options;
    options.use_proof_logging = 1;
    // The auxiliary search reports nothing to an all-sat hook.
    options.allsat = false;
    // It runs over the atoms' own literals (their first variables) whatever
    // the engine's encoding: the facts are read through the rails and the
    // conflict is written back in them. So it decides an interface equality
    // as an atom (under dual rail a decided rail alone would leave the
    // equality open, and no theory would hear of it), and every lemma and
    // theory leaf holds the atom literals the interpolation of its chains
    // reads.
    options.dual_rail = 0;
    aux = new SmtSolver(options, engine->formula);
    aux->use_no_emulator = false;
    aux->is_aux_solver = true;
    aux->atom_owner = engine;
    aux->polarity_map = engine->polarity_map;
    aux->tsolver_names = engine->tsolver_names;
    aux->theory_solvers = engine->theory_solvers;
    aux->value_order_of.clear();
    aux->tsolver_stats = engine->tsolver_stats;
    aux->give_helpers.assign(engine->theory_solvers.size(), SmtSolver::TSGiveHelper());
    aux->tsolver_constraints.assign(engine->theory_solvers.size(), std::vector<Lit>());
    aux->interface_vars = new std::vector<int>(engine->interface_vars != nullptr
                                                   ? *engine->interface_vars
                                                   : std::vector<int>());
    aux->itp_classifier = engine->itp_classifier;
    aux->var_decay_factor = engine->var_decay_factor;
    aux->clause_decay_factor = engine->clause_decay_factor;
    aux->var_bump = engine->var_bump;
    aux->clause_bump = engine->clause_bump;
    aux->sync_vars_with_owner();
    for (const std::vector<Lit>& d : definitions) install_definition(d);
    install_lemmas();
}

void NelsonOppenEmulator::keep_lemmas() {
    // Definitions and recorded deductions are learnt clauses (the former
    // come back from `definitions`, the latter when told again).
    for (Clause* c : aux->theory_clauses) {
        if (c->learnt()) continue;
        KeptLemma l{std::vector<Lit>(c->lits(), c->lits() + c->size()), nullptr, nullptr};
        auto* r = dynamic_cast<proof::ContraRule*>(aux->get_proof_of(c));
        if (r != nullptr && r->theory_proof != nullptr) {
            l.proof = r->theory_proof;
            l.proof->ref();
            l.solver = r->solver;
        }
        lemmas.push_back(std::move(l));
    }
}

void NelsonOppenEmulator::install_lemmas() {
    for (KeptLemma& l : lemmas) {
        // A lemma proved by a solver the engine replaced since goes: that
        // solver gives its lemmas afresh.
        const std::vector<TheorySolver*>& solvers = aux->theory_solvers;
        if (l.solver != nullptr && std::find(solvers.begin(), solvers.end(), l.solver) == solvers.end()) {
            l.proof->unref();
            continue;
        }
        Clause* c = Clause_new(aux->next_clause_id++, l.lits.data(), (int)l.lits.size(), false, true);
        // Adopts the reference held here.
        aux->store_theory_proof(c, l.proof, l.solver);
        aux->theory_clauses.push(c);
        aux->attachClause(*c);
    }
    lemmas.clear();
}

void NelsonOppenEmulator::add_definition(const vec<Lit>& lits) {
    definitions.emplace_back(lits.data(), lits.data() + lits.size());
    if (aux != nullptr) {
        aux->sync_vars_with_owner();
        install_definition(definitions.back());
    }
}

void NelsonOppenEmulator::install_definition(const std::vector<Lit>& lits) {
    Clause* c = Clause_new(aux->next_clause_id++, lits.data(), (int)lits.size(), true, true);
    aux->store_hyp_proof(c);
    aux->theory_clauses.push(c);
    aux->attachClause(*c);
}

void NelsonOppenEmulator::tell_ie_deduction(Lit lit, int index) {
    if (aux == nullptr || index < 0 || (size_t)index >= aux->theory_solvers.size()) return;
    aux->sync_vars_with_owner();
    Logger& log = the_logger();
    if (log.verbosity >= 3)
        log << loglevel(3) << "NelsonOppenEmulator::tell_ie_deduction: " << (sign(lit) ? "!" : "")
            << aux->var_to_atom[var(lit)] << EndLog;
    TheorySolver* s = aux->theory_solvers[(size_t)index];
    buffer.clear();
    if (!s->get_explanation(lit, &buffer, false)) {
        buffer.clear();
        s->get_explanation(lit, &buffer, true);
    }
    vec<Lit> lits;
    for (Lit e : buffer) lits.push(~e);
    lits.push(lit);
    std::vector<int> key;
    for (Lit l : lits) key.push_back(toInt(l));
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    std::string text(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(int));
    proof::TheoryProofRule* p = s->supports_proof_logging() ? s->get_implication_proof(lit) : nullptr;
    if (!told.insert(text).second || key.size() < 2 || key.size() != (size_t)lits.size()) {
        // Known already, or not a clause the watches can hold.
        if (p != nullptr) p->unref();
        return;
    }
    Clause* c = Clause_new(aux->next_clause_id++, lits, true, true);
    aux->store_theory_proof(c, p, s);
    aux->theory_clauses.push(c);
    aux->attachClause(*c);
}

void NelsonOppenEmulator::reset_aux_solver() {
    SmtSolver& a = *aux;
    if (a.unsat_proof != nullptr) a.unsat_proof->unref();
    a.unsat_proof = nullptr;
    a.drop_pending_implications();
    a.forget_lazy_implications_from(0);
    for (int i = 0; i < a.trail.size(); i++) {
        const int v = var(a.trail[i]);
        a.assignment[v] = l_Undef;
        a.var_level[v] = -1;
        a.reason[v] = nullptr;
        a.trail_pos[v] = -1;
    }
    a.trail.clear();
    a.level_start.clear();
    a.prop_head = 0;
    a.consistent = true;
    a.simp_assigns = -1;
    a.simp_props = 0;
    a.model.clear();
    a.conflict.clear();
    a.assumptions.clear();

    // Facts of the previous check and what was learnt from them go; the
    // theory lemmas stay, renumbered from 0 with their proofs.
    for (Clause* c : a.unwatched_clauses) {
        a.delete_proof(c);
        clause_unref(c);
    }
    a.unwatched_clauses.clear();
    a.begin_clause_removal();
    for (Clause* c : a.learnt_clauses) a.removeClause(*c);
    a.end_clause_removal();
    a.learnt_clauses.clear();
    for (Clause* c : a.removed_theory_clauses) {
        a.delete_proof(c);
        clause_unref(c);
    }
    a.removed_theory_clauses.clear();
    std::vector<proof::InferenceRule*> kept;
    kept.reserve((size_t)a.theory_clauses.size());
    for (Clause* c : a.theory_clauses) {
        const size_t id = (size_t)c->id;
        kept.push_back(id < a.clause_proofs.size() ? a.clause_proofs[id] : nullptr);
        if (id < a.clause_proofs.size()) a.clause_proofs[id] = nullptr;
    }
    for (proof::InferenceRule* r : a.clause_proofs)
        if (r != nullptr) r->unref();
    a.clause_proofs.assign(kept.begin(), kept.end());
    for (int i = 0; i < a.theory_clauses.size(); i++) a.theory_clauses[i]->id = i;
    a.next_clause_id = a.theory_clauses.size();

    for (SmtSolver::TSGiveHelper& h : a.give_helpers) h = SmtSolver::TSGiveHelper();
    for (std::vector<Lit>& b : a.tsolver_constraints) b.clear();
    if (a.interface_vars != nullptr)
        for (int v : *a.interface_vars) a.is_decision[v] = 0;
    a.ie_split_level = -1;
    for (int v = 0; v < a.nVars(); v++)
        if (a.is_decision[v] && !a.decision_heap.inHeap(v)) a.decision_heap.insert(v);
    for (TheorySolverStats& s : a.tsolver_stats) s = TheorySolverStats(s.name);
}

bool NelsonOppenEmulator::add_facts() {
    SmtSolver& a = *aux;
    const bool dual = main->options.dual_rail != 0;
    vec<Lit> unit;
    for (int i = 0; i < main->trail.size(); i++) {
        Lit l = main->trail[i];
        if (dual) {
            // A false rail says nothing of its atom; a true one is its value.
            if (sign(l)) continue;
            l = main->atom_literal(l);
        }
        // Interface literals the engine did not set are the auxiliary
        // search's own. One the engine set above level 0 (by a branch of the
        // integer solver over a half, or an implication of a solver) is held
        // by the shared solvers already: it is a fact here too and stays in
        // the conflict clause with the reason it rests on; dropped, the
        // solvers' conflicts over it would never close the check.
        if (a.value(l) == l_True) {
            // Implied by earlier facts through a lemma: made a fact of its
            // own, so the refutation rests on the engine's assignment.
            Clause* c = Clause_new(a.next_clause_id++, &l, 1, false, false);
            a.unwatched_clauses.push(c);
            a.store_hyp_proof(c);
            a.reason[var(l)] = c;
            continue;
        }
        unit.clear();
        unit.push(l);
        Clause* out = nullptr;
        if (!a.addClause(unit, out, true)) return false;
    }
    return true;
}

lbool NelsonOppenEmulator::run_search() {
    SmtSolver& a = *aux;
    double conflicts = a.restart_first_conflicts;
    double learnts = a.nClauses() / 3;
    lbool status = l_Undef;
    while (status == l_Undef) {
        status = a.search((int)conflicts, (int)learnts);
        conflicts *= a.restart_growth;
        learnts *= a.learnt_size_growth;
    }
    return status;
}

bool NelsonOppenEmulator::get_conflict(vec<Lit>& lits, proof::InferenceRule*& rule) {
    // No auxiliary engine: no theory atom was ever set up.
    if (aux == nullptr || main == nullptr) return false;
    checks++;
    aux->sync_vars_with_owner();
    reset_aux_solver();
    const int base = main->decisionLevel();
    for (TheorySolver* s : aux->theory_solvers) s->push_backtrack_point();
    aux->solver_level_offset = base + 1;
    auto restore = [&]() {
        aux->cancelUntil(0);
        for (size_t i = aux->theory_solvers.size(); i-- > 0;)
            aux->theory_solvers[i]->goto_backtrack_point(base);
    };
    lbool status = l_False;
    try {
        if (add_facts()) {
            aux->propagate();
            status = run_search();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (status == l_True) return false;
    build_conflict(lits, rule);
    return rule != nullptr;
}

bool NelsonOppenEmulator::engine_fact(Lit m) const {
    return !definitions.empty() && main->value(m) != l_Undef && main->level(var(m)) > 0;
}

Lit NelsonOppenEmulator::engine_literal(Lit l) const {
    return main->options.dual_rail != 0 ? SmtSolver::not_rail(~l) : l;
}

void NelsonOppenEmulator::build_conflict(vec<Lit>& lits, proof::InferenceRule*& rule) {
    proof::InferenceRule* root = aux->unsat_proof;
    aux->unsat_proof = nullptr;
    lits.clear();
    rule = nullptr;
    if (root == nullptr) return;
    extract_contra_rules(root);
    proof::ResDTCRule* dtc = nullptr;
    for (const auto& entry : contra_rules) {
        proof::InferenceRule* leaf = entry.second;
        const Clause* clause = leaf_clause(leaf);
        leaf->ref();
        if (dtc == nullptr)
            dtc = new proof::ResDTCRule(leaf);
        else
            dtc->add_to_chain(entry.first, leaf);
        for (int i = 0; i < clause->size(); i++) {
            const Lit l = (*clause)[i];
            const Lit m = engine_literal(l);
            // A literal the engine holds true was resolved away inside the
            // auxiliary search (it propagated the atom before the engine's
            // fact on it came in): kept, it leaves a clause the assignment
            // satisfies, and the same check would run again for ever.
            if (main->value(m) == l_True) continue;
            if (!aux->is_interface_var(var(l)) || engine_fact(m)) lits.push(m);
        }
    }
    if (dtc != nullptr) {
        dtc->clause.assign(lits.data(), lits.data() + lits.size());
        dtc->fixed = true;
    }
    // Interpolation reads the refutation itself: the chain of its leaves
    // is no resolution proof.
    if (dtc != nullptr && main->itp_classifier != nullptr)
        dtc->refutation = root;
    else
        root->unref();
    rule = dtc;
}

void NelsonOppenEmulator::extract_contra_rules(proof::InferenceRule* root) {
    contra_rules.clear();
    pending.clear();
    visited.clear();
    // A refutation shares subproofs: each node is taken once, or the walk
    // grows with the number of paths through the proof.
    auto examine = [this](int pivot, proof::InferenceRule* r) {
        if (r == nullptr || !visited.insert(r).second) return;
        if (dynamic_cast<proof::ContraRule*>(r) != nullptr || is_theory_hyp(r))
            contra_rules.emplace_back(pivot, r);
        else if (auto* chain = dynamic_cast<proof::BaseResRule*>(r))
            pending.push_back(chain);
    };
    examine(-1, root);
    while (!pending.empty()) {
        proof::BaseResRule* c = pending.back();
        pending.pop_back();
        examine(-1, c->first);
        for (const auto& step : c->chain) examine(step.first, step.second);
    }
}

void NelsonOppenEmulator::update_stats() {
    if (main == nullptr || aux == nullptr) return;
    const size_t n = std::min(main->tsolver_stats.size(), aux->tsolver_stats.size());
    for (size_t i = 0; i < n; i++) {
        TheorySolverStats& m = main->tsolver_stats[i];
        const TheorySolverStats& a = aux->tsolver_stats[i];
        m.conflicts += a.conflicts;
        m.implications += a.implications;
        m.complete_calls += a.complete_calls;
        m.approx_calls += a.approx_calls;
        m.conflict_lits += a.conflict_lits;
        m.explanation_lits += a.explanation_lits;
        m.explanations += a.explanations;
        m.max_conflict_size = std::max(m.max_conflict_size, a.max_conflict_size);
        m.max_explanation_size = std::max(m.max_explanation_size, a.max_explanation_size);
    }
}

}  // namespace qorv
