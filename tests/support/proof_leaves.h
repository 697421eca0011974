// Walks over a refutation iteratively, each node once: every node, or only
// the leaves (every rule that is no resolution step).
#pragma once

#include <set>
#include <vector>

#include "proof/inference_rule.h"

namespace qorv::test {

// Visits every node of a proof once, iteratively, parents before premises.
template <class Visit>
void for_each_proof_node(proof::InferenceRule* root, Visit&& visit) {
    std::vector<proof::InferenceRule*> stack{root};
    std::set<proof::InferenceRule*> seen;
    while (!stack.empty()) {
        proof::InferenceRule* r = stack.back();
        stack.pop_back();
        if (r == nullptr || !seen.insert(r).second) continue;
        visit(r);
        if (auto* res = dynamic_cast<proof::BaseResRule*>(r)) {
            stack.push_back(res->first);
            for (const auto& step : res->chain) stack.push_back(step.second);
        }
    }
}

template <class Visit>
void for_each_proof_leaf(proof::InferenceRule* root, Visit&& visit) {
    for_each_proof_node(root, [&](proof::InferenceRule* r) {
        if (dynamic_cast<proof::BaseResRule*>(r) == nullptr) visit(r);
    });
}

}  // namespace qorv::test
