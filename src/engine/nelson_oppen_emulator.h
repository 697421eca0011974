// NelsonOppenEmulator: delayed theory combination under proof logging. When
// the engine has a total assignment that every theory accepts, the emulator
// replays the engine's trail as facts in a private auxiliary engine that
// shares the theory solvers and branches on the interface equalities. A
// refutation there becomes one conflict clause of the engine, proved by a
// proof::ResDTCRule over the theory leaves of the refutation.
//
// The auxiliary engine works inside one extra backtrack point of the theory
// solvers above the engine's level, so the solvers are back where they were
// when a check returns. It numbers atoms as the engine does: atoms it makes
// are made in the engine too (as interface variables of both, decided only
// here); atoms the engine made since join before every check.
//
// The permanent theory lemmas the auxiliary engine learns (a solver's split
// of an equality, which the solver never gives again) outlive it: a new
// auxiliary engine starts with them.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/smt_options.h"
#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {

class SmtSolver;
class TheorySolver;

namespace proof {
class InferenceRule;
class ContraRule;
class BaseResRule;
class TheoryProofRule;
}  // namespace proof

class NelsonOppenEmulator {
public:
    NelsonOppenEmulator() = default;
    ~NelsonOppenEmulator();
    NelsonOppenEmulator(const NelsonOppenEmulator&) = delete;
    NelsonOppenEmulator& operator=(const NelsonOppenEmulator&) = delete;

    // Builds the auxiliary engine for `engine` (dropping an earlier one).
    void set_solver(SmtSolver* engine);
    // Forgets the engine and deletes the auxiliary engine.
    void reset();
    // Adds a valid clause over interface equalities (the definition of a
    // split equality) as a theory lemma of this and of every later
    // auxiliary engine. The engine itself never holds such a clause: its
    // values of interface equalities would reach the shared solvers as
    // facts that no conflict clause mentions.
    void add_definition(const vec<Lit>& lits);
    // Records, as a theory lemma of the auxiliary engine, why theory solver
    // `index` implied the interface-equality literal `lit`.
    void tell_ie_deduction(Lit lit, int index);
    // Checks the engine's assignment: true when the theories cannot agree,
    // with the conflict clause in lits and its proof in rule (one reference
    // for the caller); false leaves both untouched.
    bool get_conflict(vec<Lit>& lits, proof::InferenceRule*& rule);
    // Adds the auxiliary engine's per-solver counters to the engine's.
    void update_stats();

    SmtSolver* aux_solver() const { return aux; }
    int num_checks() const { return checks; }

private:
    void install_definition(const std::vector<Lit>& lits);
    void build_conflict(vec<Lit>& lits, proof::InferenceRule*& rule);
    // The literal of the engine that a leaf literal l (over an atom's first
    // variable) stands for in a clause: l itself, under dual rail the
    // negated rail of not l.
    Lit engine_literal(Lit l) const;
    // An interface literal (m, the engine's) that the engine set above
    // level 0: a fact of the check that stays in its conflict.
    bool engine_fact(Lit m) const;
    void extract_contra_rules(proof::InferenceRule* root);
    void reset_aux_solver();
    // The main trail as facts of the auxiliary engine; false when they
    // already contradict its lemmas.
    bool add_facts();
    // The search of one check (with restarts).
    lbool run_search();

    SmtOptions options;
    SmtSolver* main = nullptr;
    SmtSolver* aux = nullptr;
    // The theory leaves of the last refutation with their pivots (-1 for a
    // first antecedent).
    std::vector<std::pair<int, proof::InferenceRule*>> contra_rules;
    std::vector<proof::BaseResRule*> pending;
    std::unordered_set<const proof::InferenceRule*> visited;  // by extract_contra_rules
    std::vector<Lit> buffer;
    // Lemmas told so far (sorted literal codes), so a deduction reported
    // again after a backtrack is not stored twice.
    std::unordered_set<std::string> told;
    // Every definition added, kept across auxiliary engines.
    std::vector<std::vector<Lit>> definitions;
    // The permanent theory lemmas of the auxiliary engines deleted since the
    // last one was built, with their proofs (one reference each; null for
    // a lemma without one) and the solvers that gave them.
    struct KeptLemma {
        std::vector<Lit> lits;
        proof::TheoryProofRule* proof;
        TheorySolver* solver;
    };
    std::vector<KeptLemma> lemmas;
    void keep_lemmas();
    void install_lemmas();
    int checks = 0;
};

}  // namespace qorv
