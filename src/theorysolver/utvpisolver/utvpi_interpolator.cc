// utvpi::Interpolator: the hooks over the doubled graph, wrapped lemmas and
// parity conflicts.
#include "theorysolver/utvpisolver/utvpi_interpolator.h"

#include <unordered_map>

#include "core/formula.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"

namespace qorv::utvpi {

Interpolator::Interpolator(DlGenericSolver* solver, SmtSolver* smt_solver, LinearTermMapper* mapper,
                           interp::AtomClassifier* classifier, bool int_problem)
    : dl::Interpolator(solver, smt_solver, mapper, classifier, int_problem) {
    ids_per_constraint = 2;
}

Interpolator::~Interpolator() = default;

// ---- the hooks -------------------------------------------------------------------------------

Lit Interpolator::to_lit(int id) { return id == -1 ? lit_Undef : dl::Interpolator::to_lit(id); }

int Interpolator::to_constraint(Lit l) { return l == lit_Undef ? -1 : dl::Interpolator::to_constraint(l); }

Term* Interpolator::to_var(int node) {
    Term* t = dl::Interpolator::to_var(node / 2);
    if (t == nullptr || node % 2 == 0) return t;
    return smt_solver->formula->make_negate(t);
}

bool Interpolator::is_local(int id) { return id == -1 || dl::Interpolator::is_local(id / 2); }

// The edge's bound is the graph's: a one-variable constraint s*x <= k is the
// edge s*x - (-s*x) <= 2k.
dl::Equation Interpolator::get_as_rhs(int id, int from, int to) {
    if (id == -1) return *cycle_summary;
    const LinearTerm& t = mapper->linear_term(id / 2);
    const int sf = from % 2 != 0 ? -1 : 1;
    const int st = to % 2 != 0 ? -1 : 1;
    const bool strict = t.relation == LinearTerm::OP_LT || t.relation == LinearTerm::OP_GT;
    bool le = t.relation == LinearTerm::OP_LT || t.relation == LinearTerm::OP_LE;
    if (t.relation == LinearTerm::OP_EQ) le = sgn(t.get_coeff(from / 2)) * sf > 0;
    dl::Equation e;
    e.bound = bound_of(t.constant, le, strict);
    int vars = 0;
    for (const auto& m : t.coeffs)
        if (sgn(m.second) != 0) vars++;
    if (vars == 1) e.bound *= 2;
    auto place = [&](int node, int s) {
        const int c = sgn(t.get_coeff(node / 2));
        if (c == 0) return;
        const int m = le ? -c : c;
        (m * s > 0 ? e.neg : e.pos) = node;
    };
    place(from, sf);
    place(to, st);
    if (strict && !int_problem) e.strict = -1;
    return e;
}

// ---- lemmas ------------------------------------------------------------------------------------

proof::InferenceRule* Interpolator::get_proof_of_implication(DlCombImpRule* rule) {
    auto* wrapped = dynamic_cast<UtvpiDlConflictRule*>(rederive(rule));
    if (wrapped == nullptr || dynamic_cast<DlCombRule*>(wrapped->dl_rule) == nullptr) return nullptr;
    return wrapped->dl_rule->ref();
}

Term* Interpolator::get_interpolant(proof::InferenceRule* rule, std::vector<Lit>& lits) {
    cycle_summary = nullptr;
    branches.lemmas++;
    if (auto* conflict = dynamic_cast<UtvpiDlConflictRule*>(rule))
        return dl::Interpolator::get_interpolant(conflict->dl_rule, lits);
    if (auto* implication = dynamic_cast<UtvpiDlImplicationRule*>(rule)) {
        auto* imp = dynamic_cast<DlCombImpRule*>(implication->dl_rule);
        if (imp == nullptr) return fail("UTVPI implication without difference-logic rule");
        proof::InferenceRule* p = get_proof_of_implication(imp);
        if (p == nullptr) return fail("UTVPI implication without conflict");
        Term* r = dl::Interpolator::get_interpolant(p, lits);
        p->unref();
        return r;
    }
    if (auto* z = dynamic_cast<UtvpiZeroLengthCycleRule*>(rule)) {
        Term* r = parity_interpolant(z, lits);
        cycle_summary = nullptr;
        return r;
    }
    return fail("no UTVPI proof");
}

mpq_class Interpolator::path_bound(const std::vector<DlProofConstraint>& path) {
    mpq_class s;
    for (const DlProofConstraint& c : path) s += get_as_rhs(c.id, c.from, c.to).bound;
    return s;
}

Term* Interpolator::parity_interpolant(UtvpiZeroLengthCycleRule* z, std::vector<Lit>& lits) {
    const std::vector<DlProofConstraint>& entries = z->constraints;
    size_t split = 0;
    while (split < entries.size() && entries[split].to != z->minus_node) split++;
    if (split == entries.size()) return fail("UTVPI parity cycle without an edge into its minus node");
    if (holds_disequality(entries)) return fail("disequality in a UTVPI parity cycle");
    std::vector<DlProofConstraint> path1 =
        without_loops(std::vector<DlProofConstraint>(entries.begin(), entries.begin() + long(split) + 1));
    std::vector<DlProofConstraint> path2 =
        without_loops(std::vector<DlProofConstraint>(entries.begin() + long(split) + 1, entries.end()));
    if (path1.empty() || path2.empty()) return fail("UTVPI parity cycle without two paths");
    if (!classifier->lit_is_of_B(lit_of_edge(path1.front())))
        return summary_interpolant(path1, path2, z->plus_node, z->minus_node);
    // A local run through the minus node would sum away the parity: the
    // conflict is then read from the minus node.
    collect_a_lits(lits);
    if (is_local(path1.back().id) && is_local(path2.front().id)) {
        branches.from_minus++;
        return summary_interpolant(path2, path1, z->minus_node, z->plus_node);
    }
    branches.plain++;
    std::vector<DlProofConstraint> cycle = path1;
    cycle.insert(cycle.end(), path2.begin(), path2.end());
    return get_interpolant_from_cycle(cycle, false);
}

// The paths of the integer check may pass a node twice (an equality's two
// edges, out and back). Every edge is tight, so a closed part weighs 0 and
// is dropped: the path keeps its weight, and the plus and minus nodes are
// met at its ends only.
std::vector<DlProofConstraint> Interpolator::without_loops(std::vector<DlProofConstraint> path) {
    std::vector<DlProofConstraint> out;
    std::unordered_map<int, size_t> reached;  // node -> edges before it
    if (path.empty()) return out;
    reached[path.front().from] = 0;
    for (const DlProofConstraint& c : path) {
        auto it = reached.find(c.to);
        if (it == reached.end()) {
            out.push_back(c);
            reached[c.to] = out.size();
            continue;
        }
        while (out.size() > it->second) {
            reached.erase(out.back().to);
            out.pop_back();
        }
    }
    return out;
}

Term* Interpolator::summary_interpolant(const std::vector<DlProofConstraint>& path1,
                                        const std::vector<DlProofConstraint>& path2, int plus, int minus) {
    // An edge is of A when its literal is not of B (as everywhere in the
    // cycle): an atom the engine made from A's vocabulary belongs to no
    // group, yet only A implies it.
    bool path1_of_a = true;
    for (const DlProofConstraint& c : path1) path1_of_a = path1_of_a && !classifier->lit_is_of_B(lit_of_edge(c));
    dl::Equation summary;
    std::vector<DlProofConstraint> cycle;
    a_lits.clear();
    auto add_not_of_b = [&](const std::vector<DlProofConstraint>& path) {
        for (const DlProofConstraint& c : path) {
            const Lit l = lit_of_edge(c);
            if (!classifier->lit_is_of_B(l)) a_lits.insert(l);
        }
    };
    if (path1_of_a) {
        // 2x <= w - 1 from the first path, against the second.
        branches.path1_local++;
        summary.neg = minus;
        summary.pos = plus;
        summary.bound = path_bound(path1) - 1;
        cycle_summary = &summary;
        add_not_of_b(path2);
        cycle = path2;
        cycle.push_back(DlProofConstraint{-1, plus, minus});
        return get_interpolant_from_cycle(cycle);
    }
    // -2x <= -w - 1 from the second path, which A implies given the sums of
    // the second path's edges that are not of A.
    std::vector<dl::Equation> premise;
    bool mixed = false;
    for (const DlProofConstraint& c : path2) {
        if (!classifier->lit_is_of_B(lit_of_edge(c))) continue;
        mixed = true;
        const dl::Equation e = get_as_rhs(c.id, c.from, c.to);
        if (premise.empty() || !get_comb(premise.back(), e, premise.back())) premise.push_back(e);
    }
    summary.neg = plus;
    summary.pos = minus;
    summary.bound = path_bound(path2) - 1;
    cycle_summary = &summary;
    add_not_of_b(path1);
    cycle.push_back(DlProofConstraint{-1, minus, plus});
    cycle.insert(cycle.end(), path1.begin(), path1.end());
    Term* r = get_interpolant_from_cycle(cycle);
    if (!mixed || r == nullptr) {
        branches.path2_summary++;
        return r;
    }
    branches.with_premise++;
    Term* gamma = get_from_gamma(premise);
    return smt_solver->formula->make_implies(gamma, r);
}

}  // namespace qorv::utvpi
