// Env: interpolation groups, interpolants, unsat cores and theory lemmas.
#include <algorithm>

#include "api/env.h"
#include "core/logger.h"
#include "interp/interpolator.h"
#include "interp/solver_itp_interface.h"
#include "proof/inference_rule.h"
#include "proof/proof_manipulator.h"
#include "proof/unsat_core_extractor.h"

namespace qorv::api {

// Interpolation can only be turned on once, with a solver present and before anything is asserted:
// a second level or a formula at the base level gives -1. The slot tables are emptied and the slot
// of group 0 is selected before the solver receives the classifier.
int Env::init_interpolation() {
    if (interpolation || !solver) return -1;
    if (level_formulas.size() > 1 || !level_formulas[0].empty()) return -1;
    interpolation = true;
    options.use_proof_logging = 1;
    solver->set_proof_logging(1);
    classifier.reset(new interp::AtomClassifier());
    itp_group = 0;
    itp_slots.clear();
    slot_groups.clear();
    level_instances.clear();
    classifier->solver = solver.get();
    select_itp_slot();
    solver->itp_classifier = classifier.get();
    return 0;
}

int Env::create_itp_group() { return interpolation ? next_itp_group++ : -1; }

// Takes any id from 0 up, whether or not create_itp_group handed it out.
int Env::set_itp_group(int group) {
    if (!interpolation || group < 0) return -1;
    itp_group = group;
    select_itp_slot();
    return 0;
}

// A slot stands for one group within one level instance, numbered by first use. Group 0 at the
// base gets slot 0, group 2 there slot 1, group 0 under a pushed instance slot 2; back at the
// base, group 0 finds slot 0 again. The classifier sees slots, not group ids.
void Env::select_itp_slot() {
    const int instance = level_instances.empty() ? 0 : level_instances.back();
    auto [it, fresh] = itp_slots.emplace(std::make_pair(instance, itp_group), static_cast<int>(slot_groups.size()));
    if (fresh) slot_groups.push_back(itp_group);
    classifier->current_group = it->second;
}

Term* Env::get_interpolant(const std::vector<int>& a_ids) {
    if (!interpolation) return nullptr;
    // A is every slot of the named groups (popped ones are excluded); ids
    // never used hold no formula and change neither side.
    std::vector<int> a_groups;
    // With slot_groups {0, 2, 0} and a_ids {0}, a_groups becomes {0, 2}.
    for (size_t slot = 0; slot < slot_groups.size(); slot++)
        if (std::find(a_ids.begin(), a_ids.end(), slot_groups[slot]) != a_ids.end())
            a_groups.push_back(static_cast<int>(slot));
    proof::InferenceRule* root = solver->unsat_proof;
    // The proof pointer alone is not enough: solve() sets the basis to CONSTANT when the
    // conjunction folds to false without a search.
    if (unsat_basis == UnsatBasis::SEARCH && root != nullptr) {
        classifier->set_A_groups(a_groups.begin(), a_groups.end());
        interp::GenSolverItpInterface<SmtSolver> itf(solver.get(), false);
        interp::Interpolator interpolator(&itf, classifier.get());
        proof::InferenceRule* walked;
        Logger& log = the_logger();
        if (options.itp_proof_manip) {
            log << loglevel(1) << "Raising proof..." << FlushLogInstance;
            proof::ProofManipulator manip(classifier.get(), static_cast<proof::ResRule*>(root));
            walked = manip.raise_locals();
            log << loglevel(1) << "done" << EndLog;
        } else {
            // This reference balances the unref below, which both branches share.
            walked = root->ref();
        }
        Term* itp = nullptr;
        if (auto* r = dynamic_cast<proof::ResRule*>(walked)) itp = interpolator.get_interpolant(r);
        walked->unref();
        return itp;
    }
    // No current search proof: a recorded false formula decides.
    for (size_t level = 0; level < level_formulas.size(); level++)
        for (size_t i = 0; i < level_formulas[level].size(); i++) {
            if (level_formulas[level][i]->get_kind() != Term::TERM_FALSE) continue;
            const int g = level_groups[level][i];
            // The false formula is a contradiction by itself: inside A the interpolant is false,
            // outside A it is true.
            return std::find(a_ids.begin(), a_ids.end(), g) != a_ids.end() ? formula->make_false()
                                                                           : formula->make_true();
        }
    return nullptr;
}

Term* Env::get_unsat_core() {
    if (!solver || solver->unsat_proof == nullptr || solver->proof_mode == 0 ||
        unsat_basis != UnsatBasis::SEARCH)
        return nullptr;
    UnsatCoreExtractor extractor(solver.get());
    // Keeps the activation terms of groups out of the core.
    extractor.ignored_terms = &group_activations;
    return extractor.get_unsat_core();
}

int Env::get_theory_lemmas(std::vector<Term*>* out) const {
    return solver ? solver->get_theory_lemmas(out) : 0;
}

}  // namespace qorv::api
