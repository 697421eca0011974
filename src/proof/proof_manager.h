// ProofManager: base of the per-theory proof managers; computes the size of a
// proof (distinct nodes reached through resolution chains).
#pragma once

#include <unordered_map>

namespace qorv::proof {

class InferenceRule;

class ProofManager {
public:
    ProofManager();
    virtual ~ProofManager();
    ProofManager(const ProofManager&) = delete;
    ProofManager& operator=(const ProofManager&) = delete;

    virtual int get_proof_size(InferenceRule* root);
    // Empties the cache, keeping its capacity.
    virtual void reset();

    std::unordered_map<InferenceRule*, unsigned int> cache;
};

}  // namespace qorv::proof
