// EqSolverInterface: atom selection, hand-over, backtrack points, conflicts,
// implied literals and their explanations, proofs, models and statistics.
// The dynamic Ackermann expansion is in eq_dyn_ack.cc.
#include "theorysolver/eqsolver/eq_solver_interface.h"

#include <algorithm>
#include <sstream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"
#include "core/os.h"
#include "engine/smt_solver.h"

namespace qorv {

namespace {

// Kinds the closure reasons about: equalities, comparisons, and Boolean-valued
// if-then-else terms and applications (predicates).
bool euf_kind(const Term* a) {
    const uint32_t k = a->get_kind();
    if (k == Term::TERM_EQUAL) return true;
    if (k >= Term::TERM_LT && k <= Term::TERM_GEQ) return true;
    if (k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_SLE) return true;
    if (k == Term::TERM_ITE || k == Term::TERM_UIF) return a->get_output_type().is_boolean();
    return false;
}

}  // namespace

EqSolverInterface::EqSolverInterface(SmtSolver& e) : owner(e), eqsolver(e.formula, 0) {}

EqSolverInterface::~EqSolverInterface() {
    drop_conflict_proof();
    for (Expl& e : explanations)
        if (e.proof != nullptr) e.proof->unref();
}

TheorySolver* EqSolverFactory::operator()(SmtSolver& engine) { return new EqSolverInterface(engine); }

// ---- atoms ----------------------------------------------------------------------

void EqSolverInterface::tell_atoms(const std::vector<Term*>& atoms) {
    for (Term* a : atoms) {
        const AtomRecord* props = owner.atom_table.find(a);
        if (props != nullptr && props->splittedeqvar()) {
            // The inequalities of a split equality belong to arithmetic.
            if (a->get_kind() != Term::TERM_EQUAL) {
                ignored[a] = true;
                continue;
            }
        } else if (!euf_kind(a)) {
            continue;
        }
        if (eqsolver.is_told(a)) continue;
        int polarity = 0;
        if (owner.polarity_map != nullptr) {
            const Polarity p = owner.polarity_of(a);
            polarity = p == NEG ? -1 : p == POS ? 1 : 0;
        }
        eqsolver.tell_atom(a, polarity);
        if (a->get_kind() == Term::TERM_EQUAL)
            eq_atoms.assign(eqsolver::term_pair_key(a->get_child(0), a->get_child(1)), a);
    }
}

void EqSolverInterface::tell_interface_equalities(const std::vector<Term*>& atoms) {
    // The inequalities that split an interface equality are arithmetic's.
    std::vector<Term*> eqs;
    for (Term* a : atoms)
        if (a->get_kind() == Term::TERM_EQUAL) eqs.push_back(a);
    tell_atoms(eqs);
}

// ---- backtrack points --------------------------------------------------------------

void EqSolverInterface::push_backtrack_point() {
    eqsolver.push_checkpoint();
    ++level;
}

void EqSolverInterface::goto_backtrack_point(int n) {
    while (level > n) pop_backtrack_point();
}

void EqSolverInterface::pop_backtrack_point() {
    // Fewer checkpoints than points: the trail was cut below this one
    // already, and what it held is gone.
    if (level == eqsolver.checkpoints) eqsolver.backtrack();
    --level;
    drop_conflict_proof();
    reported_true = reported_false = 0;
}

void EqSolverInterface::drop_conflict_proof() {
    if (conflict_proof != nullptr) conflict_proof->unref();
    conflict_proof = nullptr;
}

// ---- hand-over and checks ---------------------------------------------------------------

int EqSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    // Most active first: a conflict then tends to involve the literals the
    // search cares about most.
    sorted_lits.assign(lits.begin(), lits.end());
    const vec<double>& activity = owner.var_activity;
    std::sort(sorted_lits.begin(), sorted_lits.end(),
              [&activity](Lit x, Lit y) { return activity[var(x)] > activity[var(y)]; });
    Logger& log = the_logger();
    int count = 0;
    for (const Lit l : sorted_lits) {
        Term* a = owner.var_to_atom[var(l)];
        if (!eqsolver.is_told(a)) {
            if (log.verbosity >= 3 && ignored.find(a) != nullptr)
                log << loglevel(3) << "euf - ignoring term: " << a << EndLog;
            continue;
        }
        if (log.verbosity >= 2)
            log << loglevel(2) << "EUF - pushing: " << (sign(l) ? "!" : "") << a << EndLog;
        ++count;
        // After a conflict the closure takes nothing more until a pop.
        if (eqsolver.check()) eqsolver.push_constraint(a, !sign(l));
    }
    return count;
}

bool EqSolverInterface::check(bool) {
    drop_conflict_proof();
    return eqsolver.check();
}

void EqSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    std::vector<Term*>& atoms = scratch_atoms;
    atoms.clear();
    bool first_negated = false;
    drop_conflict_proof();
    conflict_proof = eqsolver.get_conflict(atoms, first_negated);
    out->clear();
    for (size_t i = 0; i < atoms.size(); i++)
        out->push_back(Lit(owner.atom_to_var(atoms[i]), i == 0 && first_negated));

    Logger& log = the_logger();
    if (log.verbosity > 2) {
        log << loglevel(3) << "EUF CONFLICT: ";
        for (const Lit l : *out) log << (sign(l) ? "!" : "") << owner.var_to_atom[var(l)] << " ";
        log << EndLog;
    }
    if (proof_logging) {
        drop_conflict_proof();
        if (first_negated && !atoms.empty()) atoms[0] = owner.formula->make_not(atoms[0]);
        conflict_proof = new eqsolver::EqConflictProof(&eqsolver, atoms);
    }
}

// ---- implied literals and explanations ---------------------------------------------------

Lit EqSolverInterface::trail_literal(Lit l) const {
    if (owner.options.dual_rail == 0) return l;
    // Under dual rail an atom is true on its first rail and false on its
    // second: the implied literal makes the other rail false.
    return Lit(var(l) + (sign(l) ? 0 : 1), true);
}

bool EqSolverInterface::assigned(Lit l) const { return owner.value(var(trail_literal(l))) != l_Undef; }

EqSolverInterface::Expl& EqSolverInterface::expl_record(Lit lit) {
    const size_t code = size_t(toInt(lit));
    if (code >= expl_index.size()) expl_index.resize(std::max(code + 1, 2 * expl_index.size()), -1);
    if (expl_index[code] < 0) {
        expl_index[code] = int32_t(explanations.size());
        explanations.emplace_back();
    }
    return explanations[expl_index[code]];
}

void EqSolverInterface::get_implied_literals(std::vector<Lit>* out) {
    out->clear();
    const std::vector<eqsolver::EqSolver::Implied>& t = eqsolver.implied_true;
    const std::vector<eqsolver::EqSolver::Implied>& f = eqsolver.implied_false;
    // The lists restart when the closure backtracks; entries handed over
    // before are on the engine's trail (or were dropped with a backtrack).
    size_t i = std::min(reported_true, t.size());
    size_t j = std::min(reported_false, f.size());
    while (i < t.size() || j < f.size()) {
        // By trail length; on a tie the implied-false entry comes first.
        const bool take_false = j < f.size() && (i >= t.size() || f[j].second <= t[i].second);
        const eqsolver::EqSolver::Implied& entry = take_false ? f[j++] : t[i++];
        const Lit l(owner.atom_to_var(entry.first), take_false);
        if (assigned(l)) continue;
        out->push_back(l);
        expl_record(l).trail_length = entry.second;
    }
    reported_true = i;
    reported_false = j;
}

void EqSolverInterface::cannot_explain(Lit lit, bool fatal) {
    the_logger() << loglevel(2) << "ERROR, can't explain " << lit << EndLog;
#ifndef NDEBUG
    fatal = true;
#endif
    if (fatal) {
        std::ostringstream text;
        text << "internal error: the EUF solver was asked to explain " << lit
             << ", which it did not imply";
        post_error(AGENT_INTERNAL, text.str());
    }
}

void EqSolverInterface::compute_explanation(Lit lit, Expl& e) {
    Term* atom = owner.var_to_atom[var(lit)];
    std::vector<Term*>& reason = scratch_atoms;
    reason.clear();
    bool first_negated = false;
    const double start = get_cpu_time_sec();
    eqsolver::EqProof* p = eqsolver.get_implied_reason(atom, sign(lit), reason, first_negated);
    e.lits.clear();
    for (size_t k = 0; k < reason.size(); k++)
        e.lits.push_back(Lit(owner.atom_to_var(reason[k]), k == 0 && first_negated));
    expl_time += get_cpu_time_sec() - start;
    e.computed = true;
    if (p != nullptr) p->unref();
    if (e.proof != nullptr) e.proof->unref();
    e.proof = nullptr;
    if (proof_logging) {
        Formula* f = owner.formula;
        std::vector<Term*>& lits = scratch_terms;
        lits.clear();
        for (const Lit r : e.lits) {
            Term* a = owner.var_to_atom[var(r)];
            lits.push_back(sign(r) ? f->make_not(a) : a);
        }
        Term* implied = sign(lit) ? f->make_not(atom) : atom;
        e.proof = new eqsolver::EqConflictProof(&eqsolver, implied, lits);
    }
}

bool EqSolverInterface::get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) {
    Expl* e = find_expl(lit);
    if (e == nullptr) {
        cannot_explain(lit, force);
        return false;
    }
    // Computed when the engine takes the implication: the closure then holds
    // only literals that precede it on the trail. A forced request later
    // reuses that explanation (recomputing it would need the closure's trail
    // cut back, which loses literals of levels that stay open).
    if (!force) compute_explanation(lit, *e);
    if (!e->computed || e->lits.empty()) {
        // Nothing sound to give: an empty reason would make the literal a fact.
        if (force) cannot_explain(lit, true);
        return false;
    }
    const int t = lazy_threshold;
    if (force || t == 0 || (t != 1 && e->lits.size() < size_t(t))) {
        out->insert(out->end(), e->lits.begin(), e->lits.end());
        return true;
    }
    return false;
}

// ---- proofs ------------------------------------------------------------------------------

proof::TheoryProofRule* EqSolverInterface::get_conflict_proof() {
    proof::TheoryProofRule* p = conflict_proof;
    conflict_proof = nullptr;  // the caller takes the reference over
    return p;
}

proof::TheoryProofRule* EqSolverInterface::get_implication_proof(const Lit& lit) {
    Expl* e = find_expl(lit);
    if (e == nullptr) {
        cannot_explain(lit, false);
        return nullptr;
    }
    e->handed_out++;
    if (e->proof == nullptr) return nullptr;
    // The record keeps its own reference; each caller gets a new one.
    return static_cast<proof::TheoryProofRule*>(e->proof->ref());
}

Term* EqSolverInterface::get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                               std::vector<Lit>& conflict) {
    if (classifier == nullptr || proof == nullptr) return nullptr;
    if (!interpolator) interpolator.reset(new eqsolver::Interpolator(&eqsolver, &owner, classifier));
    return interpolator->get_interpolant(proof, conflict);
}

Term* EqSolverInterface::split_mixed_terms(interp::AtomClassifier* classifier, Term* atom, proof::InferenceRule* proof,
                                          Term** terms, proof::InferenceRule** proofs, std::vector<Lit>* conflicts) {
    auto* lazy = dynamic_cast<eqsolver::EqConflictProof*>(proof);
    if (classifier == nullptr || lazy == nullptr) return nullptr;
    if (!interpolator) interpolator.reset(new eqsolver::Interpolator(&eqsolver, &owner, classifier));
    return interpolator->split_mixed_terms(atom, lazy, terms, proofs, conflicts);
}

// ---- new clauses --------------------------------------------------------------------------

bool EqSolverInterface::get_new_clauses(std::vector<std::vector<Term*>>* clauses,
                                        NewClausesFlags& flags, std::vector<proof::InferenceRule*>*) {
    if (proof_logging || eqsolver.check()) return false;
    const SmtOptions& o = owner.options;
    if (!o.dyn_ack) return false;
    if (o.dyn_ack_limit != 0 && uint32_t(ack_clauses) >= uint32_t(o.dyn_ack_limit)) return false;
    flags = NewClausesFlags(0);
    return add_dyn_ack_clauses(clauses);
}

// ---- model and statistics ------------------------------------------------------------------

void EqSolverInterface::build_model() {
    model.clear();
    std::vector<Term*> reps;
    eqsolver.get_all_representatives(&reps);
    Logger& log = the_logger();
    const bool logged = log.verbosity >= 2;
    if (logged) log << loglevel(2) << "EUF - BUILD MODEL - CONGRUENCE CLASSES:" << EndLog;
    for (Term* r : reps) {
        if (logged) log << loglevel(2) << "---" << r << "---\n";
        eqsolver.get_congruence_class(r, members);
        for (Term* m : members) {
            if (logged) log << m << " ";
            model.assign(m, r);
        }
        if (logged) log << "\n-------------------------" << EndLog;
    }
}

Term* EqSolverInterface::get_model_value(Term* t) {
    Term* const* r = model.find(t);
    return r != nullptr ? *r : nullptr;
}

void EqSolverInterface::print_extra_stats(std::ostream& out) {
    out << "Extra implications: " << extra_implications << out.widen('\n');
    out.flush();
    out << "Dynamic Ackermann clauses: " << ack_clauses << out.widen('\n');
    out.flush();
    out << "Time for implication explanations: " << expl_time << out.widen('\n');
    out.flush();
}

}  // namespace qorv
