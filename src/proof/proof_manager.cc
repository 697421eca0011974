#include "proof/proof_manager.h"

#include <vector>

#include "proof/inference_rule.h"

namespace qorv::proof {

ProofManager::ProofManager() : cache(100) {}

ProofManager::~ProofManager() = default;

void ProofManager::reset() { cache.clear(); }

// A node with a single reference has a single parent, so it is reached
// once and needs no mark: only shared nodes (and null) enter the cache, which
// keeps the walk over a proof of millions of one-step nodes small.
int ProofManager::get_proof_size(InferenceRule* root) {
    cache.clear();
    std::vector<InferenceRule*> stack{root};
    int count = 0;
    while (!stack.empty()) {
        InferenceRule* n = stack.back();
        stack.pop_back();
        if (n == nullptr || n->refcount != 1) {
            unsigned int& mark = cache[n];
            if (mark != 0) continue;
            mark = 1;
        }
        if (auto* r = dynamic_cast<ResRule*>(n)) {
            stack.push_back(r->first);
            for (const auto& step : r->chain) stack.push_back(step.second);
        }
        count++;
    }
    return count;
}

}  // namespace qorv::proof
