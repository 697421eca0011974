#include "proof/unsat_core_extractor.h"

#include <algorithm>

#include "core/formula.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"

namespace qorv {

UnsatCoreExtractor::UnsatCoreExtractor(SmtSolver* s)
    : solver(s), core(nullptr), core_size(0), ignored_terms(nullptr), visited(100), clauses(100) {}

UnsatCoreExtractor::~UnsatCoreExtractor() = default;

Term* UnsatCoreExtractor::get_unsat_core() {
    if (core == nullptr) build_unsat_core();
    return core;
}

int UnsatCoreExtractor::get_unsat_core_size() {
    if (core == nullptr) build_unsat_core();
    return core_size;
}

Term* UnsatCoreExtractor::clause_disjunction(const Clause& c,
                                             const std::unordered_set<const Term*>* ignored) const {
    Formula* f = solver->formula;
    Term* disjunction = nullptr;
    // Under dual rail a clause between the two rails of an atom reads as
    // a literal and its negation: it holds whatever the input.
    atom_lits.clear();
    for (int i = 0; i < c.size(); i++) atom_lits.push_back(solver->atom_literal(c[i]));
    std::sort(atom_lits.begin(), atom_lits.end());
    for (size_t i = 1; i < atom_lits.size(); i++)
        if (atom_lits[i] == ~atom_lits[i - 1]) return nullptr;
    for (int i = 0; i < c.size(); i++) {
        const Lit l = solver->atom_literal(c[i]);
        Term* atom = solver->var_to_atom[var(l)];
        if (ignored != nullptr && ignored->count(atom) != 0) continue;
        Term* t = sign(l) ? f->make_not(atom) : atom;
        disjunction = disjunction == nullptr ? t : f->make_or(disjunction, t);
    }
    return disjunction;
}

// The proof is walked with an explicit stack; a node with a single reference
// has a single parent and is reached once, so only shared nodes are marked.
void UnsatCoreExtractor::build_unsat_core() {
    Formula* f = solver->formula;
    std::unordered_set<const Term*> ignored;
    if (ignored_terms != nullptr) ignored.insert(ignored_terms->begin(), ignored_terms->end());

    clauses.clear();
    std::vector<proof::InferenceRule*> stack{solver->unsat_proof};
    while (!stack.empty()) {
        proof::InferenceRule* n = stack.back();
        stack.pop_back();
        if (n == nullptr) continue;
        if (n->refcount != 1 && !visited.insert(n).second) continue;
        if (auto* res = dynamic_cast<proof::ResRule*>(n)) {
            stack.push_back(res->first);
            for (const auto& step : res->chain) stack.push_back(step.second);
        } else if (auto* hyp = dynamic_cast<proof::ClauseHypRule*>(n)) {
            clauses.insert(hyp->clause);
        }
    }
    visited.clear();

    core = nullptr;
    core_size = 0;
    for (Clause* c : clauses) {
        if (c->theory()) continue;
        Term* d = clause_disjunction(*c, ignored_terms != nullptr ? &ignored : nullptr);
        if (d == nullptr) continue;
        core = core == nullptr ? d : f->make_and(core, d);
        core_size++;
    }
    if (core == nullptr) core = f->make_false();
}

}  // namespace qorv
