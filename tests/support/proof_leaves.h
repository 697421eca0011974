// Visits every leaf of a refutation once, iteratively: resolution steps are
// walked through, every other rule is handed to the visitor.
#pragma once

#include <set>
#include <vector>

#include "proof/inference_rule.h"

namespace qorv::test {

template <class Visit>
void for_each_proof_leaf(proof::InferenceRule* root, Visit&& visit) {
    std::vector<proof::InferenceRule*> stack{root};
    std::set<proof::InferenceRule*> seen;
    while (!stack.empty()) {
        proof::InferenceRule* r = stack.back();
        stack.pop_back();
        if (r == nullptr || !seen.insert(r).second) continue;
        if (auto* res = dynamic_cast<proof::BaseResRule*>(r)) {
            stack.push_back(res->first);
            for (const auto& step : res->chain) stack.push_back(step.second);
        } else {
            visit(r);
        }
    }
}

}  // namespace qorv::test
