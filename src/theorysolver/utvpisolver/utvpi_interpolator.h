// utvpi::Interpolator: theory interpolants of the UTVPI solver, by the
// cycle machinery of the difference-logic interpolator read through the
// doubled graph (node 2k is +x_k, node 2k + 1 is -x_k, edge ids 2i and
// 2i + 1 belong to constraint i). Wrapped conflicts and implications are
// difference-logic cycles. An integer parity conflict (a zero-length cycle
// through +x_k and -x_k whose first path weighs an odd w) is interpolated
// through a summary of one of its two paths, 2x_k <= w - 1 or
// -2x_k <= -w - 1 (integer rounding), entered as the pseudo edge -1, so the
// parity argument is never lost inside a run of A edges.
#pragma once

#include "theorysolver/dlsolver/dl_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"

namespace qorv::utvpi {

class Interpolator : public dl::Interpolator {
public:
    Interpolator(DlGenericSolver* solver, SmtSolver* smt_solver, LinearTermMapper* mapper,
                 interp::AtomClassifier* classifier, bool int_problem);
    ~Interpolator() override;

    // The interpolant of a lemma with a UTVPI proof; null when it cannot be
    // built soundly (another rule class, a zero-length cycle without an
    // edge into its minus node, a re-derivation without a wrapped conflict).
    Term* get_interpolant(proof::InferenceRule* rule, std::vector<Lit>& lits);
    // The negative cycle behind a wrapped implication, re-derived on
    // `solver` (UTVPI constraint ids); one reference, null without one.
    proof::InferenceRule* get_proof_of_implication(DlCombImpRule* rule);

    Lit to_lit(int id) override;
    int to_constraint(Lit l) override;
    Term* to_var(int node) override;
    dl::Equation get_as_rhs(int id, int from, int to) override;
    bool is_local(int id) override;

    // The equation of the pseudo edge -1 during a parity interpolation.
    dl::Equation* cycle_summary = nullptr;

    // Which way each parity conflict went (work counters).
    struct BranchCounts {
        long lemmas = 0;        // every interpolated lemma
        long plain = 0;         // read as a plain cycle
        long path1_local = 0;   // first path all A: its summary
        long path2_summary = 0; // second path's summary, no premise
        long with_premise = 0;  // second path's summary under its B sums
        long from_minus = 0;    // read from the minus node first
    } branches;

private:
    Term* parity_interpolant(UtvpiZeroLengthCycleRule* z, std::vector<Lit>& lits);
    // Steps for a conflict whose first path (from `plus` to `minus`) starts
    // with an edge not of B.
    Term* summary_interpolant(const std::vector<DlProofConstraint>& path1,
                              const std::vector<DlProofConstraint>& path2, int plus, int minus);
    static std::vector<DlProofConstraint> without_loops(std::vector<DlProofConstraint> path);
    Lit lit_of_edge(const DlProofConstraint& c) { return to_lit(c.id / 2); }
    // Sum of the edge bounds of a path.
    mpq_class path_bound(const std::vector<DlProofConstraint>& path);
};

}  // namespace qorv::utvpi
