// Interpolator: the walk over the refutation and the rules of each node kind.
#include "interp/interpolator.h"

#include <unordered_map>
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

namespace {

// Whether t names the term x.
bool names(Term* t, Term* x) {
    std::vector<Term*> stack{t};
    std::unordered_set<uint32_t> seen;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        if (u == x) return true;
        if (!seen.insert(u->get_id()).second) continue;
        for (unsigned i = 0, n = u->get_arity(); i < n; i++) stack.push_back(u->get_child(i));
    }
    return false;
}

// t with the terms of `by` replaced (once, over its DAG).
Term* replaced(Formula* f, Term* root, const std::unordered_map<Term*, Term*>& by) {
    std::unordered_map<Term*, Term*> done;
    std::vector<Term*> stack{root}, args;
    while (!stack.empty()) {
        Term* t = stack.back();
        if (done.count(t) != 0) {
            stack.pop_back();
            continue;
        }
        auto it = by.find(t);
        if (it != by.end()) {
            done[t] = it->second;
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (unsigned i = 0; i < t->get_arity(); i++)
            if (done.count(t->get_child(i)) == 0) {
                stack.push_back(t->get_child(i));
                pushed = true;
            }
        if (pushed) continue;
        stack.pop_back();
        if (t->get_arity() == 0) {
            done[t] = t;
            continue;
        }
        args.clear();
        bool same = true;
        for (unsigned i = 0; i < t->get_arity(); i++) {
            args.push_back(done[t->get_child(i)]);
            same = same && args.back() == t->get_child(i);
        }
        done[t] = same ? t : f->simplify_term_with_arguments(t, args);
    }
    return done[root];
}

}  // namespace

template <typename Keep>
Term* Interpolator::defined_part(Formula* f, const Clause* c, bool of_B, Keep keep) {
    std::vector<Term*> part, rest;
    for (int i = 0; i < c->size(); i++) (keep((*c)[i]) ? part : rest).push_back(lit_term(f, (*c)[i]));
    const AtomClassifier::SymbolSet& other = of_B ? classifier->a_symbols : classifier->b_symbols;
    std::unordered_map<Term*, Term*> by;
    for (Term* l : part) {
        if (l->get_kind() != Term::TERM_NOT || l->get_child(0)->get_kind() != Term::TERM_EQUAL) continue;
        Term* eq = l->get_child(0);
        for (unsigned side = 0; side < 2; side++) {
            Term* x = eq->get_child(side);
            Term* t = eq->get_child(1 - side);
            if (x->get_kind() != Term::TERM_VARIABLE || other.count(x->get_symbol()) != 0 || by.count(x) != 0 ||
                names(t, x))
                continue;
            bool elsewhere = false;
            for (Term* r : rest) elsewhere = elsewhere || names(r, x);
            if (elsewhere) continue;
            by[x] = t;
            break;
        }
    }
    if (by.empty()) return nullptr;
    Term* d = nullptr;
    for (Term* l : part) d = d == nullptr ? l : f->make_or(d, l);
    // Definitions in terms of each other: one round each at most.
    for (size_t round = 0; round < by.size(); round++) {
        Term* next = replaced(f, d, by);
        if (next == d) break;
        d = next;
    }
    return d;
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
    // Either rule over shared symbols once each side's part is read through
    // its own definitions of variables (x = t, x of that side alone): under
    // them the part is the same, and x can take t's value in any model of
    // the rest.
    Term* b_defined = defined_part(f, c, true, [this](Lit l) { return classifier->lit_is_of_B(l); });
    if (b_defined != nullptr && shared(b_defined)) return b_defined;
    Term* a_defined = defined_part(f, c, false, [this](Lit l) { return classifier->lit_is_A_local(l); });
    if (a_defined != nullptr && shared(a_defined)) return f->make_not(a_defined);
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
