// ProofManipulator: rewrites a refutation proof before interpolation by
// raising A-local resolution steps towards the leaves. Where a step on an
// A-local atom p resolves a clause derived, by a step on an atom q that is not
// A-local, from a sub-proof used nowhere else, the two steps are swapped; the
// swap repeats along the first antecedents as far as it goes. The result is
// built from new one-step resolution nodes over the unchanged leaves; the
// input proof is not changed. Written for proofs with at most one step per
// resolution node (proof-logging mode 2); a longer chain is refused.
#pragma once

#include <functional>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "engine/sat_types.h"

namespace qorv::interp {
class AtomClassifier;
}

namespace qorv::proof {

class BaseResRule;
class InferenceRule;
class ResRule;

// A clause of the manipulator's working copy: literals in ascending code,
// each once.
class LitSet {
public:
    // Set union.
    void insert(const LitSet& other);
    void insert(Lit l);
    // Removes both literals of variable v.
    void remove_var(int v);
    bool contains(Lit l) const;
    void clear() { lits.clear(); }
    const std::vector<Lit>& literals() const { return lits; }

private:
    std::vector<Lit> lits;
};

std::ostream& operator<<(std::ostream& out, const LitSet& s);

class ProofManipulator {
public:
    // is_a_local: whether a SAT variable's atom belongs to no B group (the
    // interpolation classifier's answer).
    using LocalityTest = std::function<bool(int var)>;

    ProofManipulator(LocalityTest is_a_local, ResRule* root);
    // The locality test of the interpolation classifier (A groups named).
    ProofManipulator(interp::AtomClassifier* classifier, ResRule* root);
    ~ProofManipulator();
    ProofManipulator(const ProofManipulator&) = delete;
    ProofManipulator& operator=(const ProofManipulator&) = delete;

    // The replacement of the root, with one reference for the caller.
    InferenceRule* raise_locals();

    int no_because_usage_count = 0;
    int no_because_resleft = 0;
    int no_because_duplication = 0;
    int yes = 0;

private:
    void topological_sort();
    void find_shared_proofs();
    void raise_locals_in_rule(InferenceRule* n);
    InferenceRule* do_raise(ResRule* r);
    LitSet* store_clause(ResRule* r, InferenceRule* reuse = nullptr);
    LitSet* get_clause(InferenceRule* n);
    // Adds the clause of r's chain (its antecedents' clauses, pivots
    // resolved away) to out.
    void add_resolvent(BaseResRule* r, LitSet& out);
    bool find_lit(Lit l, InferenceRule* n) { return get_clause(n)->contains(l); }
    Lit get_pivot_lit(int var, InferenceRule* n);
    void set_raised(InferenceRule* from, InferenceRule* to);
    InferenceRule* get_raised(InferenceRule* n);
    int usage_of(InferenceRule* n) const;
    ResRule* new_res(InferenceRule* first);
    LitSet* new_litset();

    LocalityTest is_a_local;
    ResRule* root;
    std::vector<ResRule*> order;
    std::unordered_map<InferenceRule*, int> usage;
    std::unordered_map<InferenceRule*, InferenceRule*> raised;
    std::unordered_map<InferenceRule*, LitSet*> clauses;
    std::vector<InferenceRule*> stack;
    std::vector<ResRule*> created;
    std::vector<LitSet*> litsets;
};

}  // namespace qorv::proof
