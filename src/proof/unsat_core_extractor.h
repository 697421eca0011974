// UnsatCoreExtractor: the unsat core of a refutation, the conjunction of the
// input clauses at the hypothesis leaves of the engine's refutation proof,
// each written as the disjunction of its literals' atom terms, without the
// theory-flagged clauses and without the atoms the caller asks to ignore
// (activation variables). An empty core is the false term.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "engine/clause.h"

namespace qorv {

class Formula;
class SmtSolver;
class Term;

namespace proof {
class InferenceRule;
}

// Clause objects compared by pointer, hashed by id.
struct ClauseIdHash {
    size_t operator()(const Clause* c) const { return (size_t)(uint32_t)c->id * 0x9E3779B97F4A7C15ull; }
};

class UnsatCoreExtractor {
public:
    explicit UnsatCoreExtractor(SmtSolver* solver);
    virtual ~UnsatCoreExtractor();
    UnsatCoreExtractor(const UnsatCoreExtractor&) = delete;
    UnsatCoreExtractor& operator=(const UnsatCoreExtractor&) = delete;

    // Built on the first request and kept.
    virtual Term* get_unsat_core();
    virtual int get_unsat_core_size();

    SmtSolver* solver;  // not owned
    Term* core;
    int core_size;
    // Atom terms left out of the core's clauses; owned by the caller.
    const std::vector<Term*>* ignored_terms;
    std::unordered_set<const proof::InferenceRule*> visited;
    std::unordered_set<Clause*, ClauseIdHash> clauses;

protected:
    void build_unsat_core();
    // The disjunction of c's literals' atom terms, without the ignored ones
    // (null when none is left, or when the clause always holds).
    Term* clause_disjunction(const Clause& c, const std::unordered_set<const Term*>* ignored) const;
    mutable std::vector<Lit> atom_lits;  // scratch of clause_disjunction
};

}  // namespace qorv
