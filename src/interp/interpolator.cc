// Interpolator: the walk over the refutation and the rules of each node kind.
#include "interp/interpolator.h"

#include <unordered_set>
#include <vector>

#include "core/logger.h"
#include "core/symbol.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "proof/inference_rule.h"

namespace qorv::interp {

Interpolator::Interpolator(SolverItpInterface* solver_itf, AtomClassifier* classifier)
    : solver_itf(solver_itf), classifier(classifier) {}

Term* Interpolator::find_in_cache(proof::InferenceRule* n) const {
    auto it = cache.find(n);
    return it == cache.end() ? nullptr : it->second;
}

Term* Interpolator::store_in_cache(proof::InferenceRule* n, Term* t) {
    cache[n] = t;
    return t;
}

Term* Interpolator::lit_term(Formula* f, Lit l) {
    const Lit a = solver_itf->atom_literal(l);
    Term* atom = solver_itf->var_to_atom(var(a));
    return sign(a) ? f->make_not(atom) : atom;
}

template <typename Keep>
Term* Interpolator::clause_disjunction(Formula* f, const Clause* c, Keep keep) {
    Term* d = nullptr;
    for (int i = 0; i < c->size(); i++) {
        const Lit l = (*c)[i];
        if (!keep(l)) continue;
        Term* t = lit_term(f, l);
        d = d == nullptr ? t : f->make_or(d, t);
    }
    return d == nullptr ? f->make_false() : d;
}

Term* Interpolator::make_term(Formula* f, const Clause* c) {
    return clause_disjunction(f, c, [](Lit) { return true; });
}

Term* Interpolator::make_global(Formula* f, proof::ClauseHypRule* n) {
    return clause_disjunction(f, n->clause, [this](Lit l) { return classifier->lit_is_of_B(l); });
}

Term* Interpolator::make_local(Formula* f, const Clause* c) {
    return clause_disjunction(f, c, [this](Lit l) { return classifier->lit_is_A_local(l); });
}

template <typename Keep>
Term* Interpolator::filter_disjunction(Formula* f, Term* d, Keep keep) {
    Term* acc = nullptr;
    std::vector<Term*> stack{d};
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (t->get_kind() == Term::TERM_OR) {
            // The last argument is met first.
            for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
            continue;
        }
        if (!keep(t)) continue;
        acc = acc == nullptr ? t : f->make_or(acc, t);
    }
    return acc == nullptr ? f->make_false() : acc;
}

Term* Interpolator::make_global(Formula* f, Term* disjunction) {
    return filter_disjunction(f, disjunction, [this](Term* t) {
        Term* atom = t->get_kind() == Term::TERM_NOT ? t->get_child(0) : t;
        return classifier->atom_is_of_B(solver_itf->atom_to_var(atom));
    });
}

Term* Interpolator::remove_var(int v, Term* disjunction) {
    Formula* f = solver_itf->get_formula();
    Term* atom = solver_itf->var_to_atom(v);
    Term* neg = f->make_not(atom);
    return filter_disjunction(f, disjunction, [&](Term* t) { return t != atom && t != neg; });
}

void Interpolator::build_A_and_B() {
    Formula* f = solver_itf->get_formula();
    Term* sides[2] = {nullptr, nullptr};
    for (int g = 0; g < 2; g++)
        for (const Clause* c : classifier->group_clauses[static_cast<size_t>(g)]) {
            Term* t = make_term(f, c);
            sides[g] = sides[g] == nullptr ? t : f->make_and(sides[g], t);
        }
    a_formula = sides[0];
    b_formula = sides[1];
}

Term* Interpolator::input_clause_interpolant(Formula* f, proof::ClauseHypRule* n) {
    const Clause* c = n->clause;
    if (classifier->is_of_A(c)) return make_global(f, n);
    if (classifier->is_of_B(c)) return f->make_true();
    return valid_clause_interpolant(f, c, "clause of neither side");
}

Term* Interpolator::valid_clause_interpolant(Formula* f, const Clause* c, const char* what) {
    // It goes with B only when resolution reads every one of its atoms as
    // B's; an atom of A groups alone with a B-pure vocabulary (x <= y of A,
    // x and y common) keeps it on A's side. C being valid, the negation of
    // its A part implies its B part: either is a partial interpolant when
    // its symbols are shared (C|B, or not C|A).
    bool all_b = true;
    for (int i = 0; i < c->size() && all_b; i++) all_b = classifier->lit_is_of_B((*c)[i]);
    if (all_b) return f->make_true();
    auto shared = [this](Term* t) { return classifier->term_is_A_pure(t) && classifier->term_is_B_pure(t); };
    Term* b_part = clause_disjunction(f, c, [this](Lit l) { return classifier->lit_is_of_B(l); });
    if (shared(b_part)) return b_part;
    Term* a_part = clause_disjunction(f, c, [this](Lit l) { return classifier->lit_is_A_local(l); });
    if (shared(a_part)) return f->make_not(a_part);
    // A theory lemma its solver gave no proof of, proved now.
    if (proof::ContraRule* r = solver_itf->prove_lemma(c))
        if (Term* t = solver_itf->get_theory_interpolant(r)) return t;
    // A lemma of integer reasoning: its solver's explanation may hold
    // literals of one side it did not need. When B's literals alone are
    // valid it goes with B; when the A-local ones alone are, with A.
    std::vector<Lit> b_lits, a_lits;
    for (int i = 0; i < c->size(); i++) (classifier->lit_is_of_B((*c)[i]) ? b_lits : a_lits).push_back((*c)[i]);
    if (solver_itf->valid_over_integers(b_lits)) return f->make_true();
    if (solver_itf->valid_over_integers(a_lits)) return f->make_false();
    the_logger() << loglevel(1) << "interpolation failed: mixed " << what << ": " << c << EndLog;
    return nullptr;
}

const Symbol* Interpolator::one_sided_symbol(Term* t) const {
    std::vector<Term*> stack{t};
    std::unordered_set<uint32_t> seen;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        if (!seen.insert(u->get_id()).second) continue;
        const Term::nodetype_t k = u->get_kind();
        if ((k == Term::TERM_VARIABLE || k == Term::TERM_UIF) && !classifier->symbol_is_common(u->get_symbol()))
            return u->get_symbol();
        for (unsigned i = 0, n = u->get_arity(); i < n; i++) stack.push_back(u->get_child(i));
    }
    return nullptr;
}

Term* Interpolator::get_interpolant(proof::ResRule* root) {
    Formula* f = solver_itf->get_formula();
    if (solver_itf->use_dtc()) {
        if (classifier->splitter != nullptr)
            classifier->splitter->reset();
        else
            classifier->splitter = new MixedTermSplitter(f, classifier);
    }
    bool failed = false;
    std::vector<proof::InferenceRule*> stack{root};
    while (!stack.empty() && !failed) {
        proof::InferenceRule* n = stack.back();
        if (cache.count(n) != 0) {
            stack.pop_back();
            continue;
        }
        Term* itp = nullptr;
        if (auto* h = dynamic_cast<proof::ClauseHypRule*>(n)) {
            itp = input_clause_interpolant(f, h);
        } else if (auto* d = dynamic_cast<proof::ResDTCRule*>(n)) {
            itp = dtc_chain_interpolant(f, d);
        } else if (auto* r = dynamic_cast<proof::ResRule*>(n)) {
            const size_t before = stack.size();
            if (cache.count(r->first) == 0) stack.push_back(r->first);
            for (const auto& step : r->chain)
                if (cache.count(step.second) == 0) stack.push_back(step.second);
            if (stack.size() != before) continue;
            itp = cache[r->first];
            for (const auto& step : r->chain) {
                Term* ii = cache[step.second];
                itp = classifier->atom_is_A_local(step.first) ? f->make_or(itp, ii) : f->make_and(itp, ii);
            }
        } else if (auto* c = dynamic_cast<proof::ContraRule*>(n)) {
            itp = solver_itf->get_theory_interpolant(c);
            if (itp == nullptr) the_logger() << loglevel(1) << "interpolation failed: no theory interpolant" << EndLog;
        } else {
            the_logger() << loglevel(1) << "interpolation failed: unknown proof node" << EndLog;
        }
        stack.pop_back();
        if (itp == nullptr) failed = true;
        else store_in_cache(n, itp);
    }
    Term* result = failed ? nullptr : cache[root];
    if (result != nullptr && solver_itf->use_dtc()) {
        Logger& log = the_logger();
        if (log.verbosity > 1) {
            log << loglevel(2) << "PERFORMING SUBSTITUTION OF FAKE VARIABLES:\n";
            classifier->splitter->print_fakes(log.stream());
            log << EndLog;
        }
        result = classifier->splitter->substitute(result);
        // The split halves of a mixed interface equality are mixed
        // inequalities that no theory interpolator can place: an interpolant
        // over them may keep a symbol of one side (a purification variable).
        // That is no interpolant.
        if (const Symbol* s = one_sided_symbol(result)) {
            the_logger() << loglevel(1) << "interpolation failed: the interpolant names " << s->get_name()
                         << ", a symbol of one side only" << EndLog;
            result = nullptr;
        }
    }
    cache.clear();
    return result;
}

}  // namespace qorv::interp
