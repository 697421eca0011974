// Theory propagation of lasolver::Solver (deduction levels above 0): told,
// unasserted atoms that follow from the asserted bounds are queued with the
// ids they follow from and, with proof logging, a proof. Trivial
// implications compare a pushed atom with the atoms on its variable; range
// implications bound a basic variable by its row and the bounds of the
// row's variables. The queue is read back by the adapter and forgotten at
// every pop.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "theorysolver/lasolver/solver.h"
#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

namespace {

// A running sum of finite δ-values that turns unbounded at its first
// infinite term.
struct BoundSum {
    QNumber x, k;
    bool unbounded = false;

    void add(const QNumber& a, const DNumber& bound) {
        if (unbounded) return;
        if (bound.is_infinite()) {
            unbounded = true;
            return;
        }
        x += a * bound.get_x();
        k += a * bound.get_k();
    }
    DNumber value(const DNumber& infinity) const { return unbounded ? infinity : DNumber(x, k); }
};

void print_proof(proof::InferenceRule* rule) {
    std::cout << "PROOF:\n";
    rule->print(std::cout, 0);
    std::cout << std::endl;
}

}  // namespace

void Solver::queue_implied(int e, std::vector<int> explanation, proof::InferenceRule* premise) {
    implied_queue.emplace_back(e, std::move(explanation));
    implied_set.insert(e);
    ++stats.implied_atoms;
    if (!proof_logging) return;
    auto* rule = new LaCombImpRule(e, 0, premise);
    implication_proofs.emplace_back(e, rule);
    if (verbosity > 0) print_proof(rule);
}

// --- trivial implications -------------------------------------------------------

void Solver::try_trivial_implications(int id, const RangeConstraint& atom, bool from_upper) {
    const int kind = atom.kind();
    if (kind == RangeConstraint::DISEQ) return;  // implies nothing on its own
    const std::vector<int>* told = var_constraints.lookup(atom.var);
    if (!told) return;
    const DNumber b = atom.bound;  // a copy: atom lives in the hash map
    for (int e : *told) {
        if (e == id || e <= 0) continue;
        const RangeConstraint& cand = atom_of(e);
        if (!cand.unasserted() || implied_set.contains(e)) continue;
        const int k2 = cand.kind();
        if (proof_logging) {
            // A hypothesis proves one side of a bound: no equality or
            // disequality candidate, and each half of a pushed equality
            // justifies the candidates of its own side.
            if (k2 == RangeConstraint::EQUAL || k2 == RangeConstraint::DISEQ) continue;
            if (kind == RangeConstraint::EQUAL && k2 != (from_upper ? RangeConstraint::LOWER : RangeConstraint::UPPER))
                continue;
        }
        const int c = cmp_with_infinity(b, cand.bound);
        bool implied = false;
        switch (kind) {
            case RangeConstraint::LOWER:
                implied = (k2 == RangeConstraint::LOWER && c >= 0) || (k2 == RangeConstraint::DISEQ && c > 0);
                break;
            case RangeConstraint::UPPER:
                implied = (k2 == RangeConstraint::UPPER && c <= 0) || (k2 == RangeConstraint::DISEQ && c < 0);
                break;
            case RangeConstraint::EQUAL:
                implied = (k2 == RangeConstraint::LOWER && c >= 0) || (k2 == RangeConstraint::UPPER && c <= 0) ||
                          (k2 == RangeConstraint::EQUAL && c == 0) || (k2 == RangeConstraint::DISEQ && c != 0);
                break;
        }
        if (!implied) continue;
        if (verbosity > 0) std::printf("LA - try_trivial_implications: %d -> %d\n", id, e);
        queue_implied(e, std::vector<int>{id}, proof_logging ? get_or_create_hyp_proof(id, from_upper) : nullptr);
    }
}

// --- range implications -----------------------------------------------------------

void Solver::build_range_implication_reason(const Equation& row, int reason_kind, std::vector<int>* explanation,
                                            proof::TheoryProofRule** proof) {
    const int x = row.get_basic_var();
    const bool with_proof = proof_logging && proof && reason_kind != RangeConstraint::EQUAL;
    explanation->clear();
    premise_scratch.clear();
    for (const Equation::VarCoeff& en : row.get_entries()) {
        if (en.var == x) continue;
        const VariableBounds& vb = bounds[en.var];
        const bool positive = en.coeff.sign() >= 0;
        // The side of v that bounds the row's side: L takes lower bounds of
        // positive entries and upper bounds of negative ones, U the reverse.
        auto use = [&](bool upper_of_v) {
            const DNumber& bound = upper_of_v ? vb.upper() : vb.lower();
            if (bound.is_infinite()) return;
            const int id = upper_of_v ? vb.get_upper_constraint_index() : vb.get_lower_constraint_index();
            explanation->push_back(id);
            if (with_proof)
                premise_scratch.emplace_back(new QNumber(positive ? en.coeff : -en.coeff),
                                             get_or_create_hyp_proof(id, !upper_of_v));
        };
        if (reason_kind != RangeConstraint::UPPER) use(!positive);
        if (reason_kind != RangeConstraint::LOWER) use(positive);
    }
    std::sort(explanation->begin(), explanation->end());
    explanation->erase(std::unique(explanation->begin(), explanation->end()), explanation->end());
    if (!with_proof) return;
    // Left fold in row order; a single premise with coefficient 1 is the
    // hypothesis itself.
    proof::TheoryProofRule* sum = nullptr;
    if (premise_scratch.size() == 1) {
        auto [c, p] = premise_scratch[0];
        if (*c == 1) {
            delete c;
            sum = static_cast<proof::TheoryProofRule*>(p);
        } else {
            sum = new LaCombRule(c, p, new QNumber(0), p->ref(), 0, 0, 0);
        }
    } else if (premise_scratch.size() > 1) {
        sum = new LaCombRule(premise_scratch[0].first, premise_scratch[0].second, premise_scratch[1].first,
                             premise_scratch[1].second, 0, 0, 0);
        for (size_t i = 2; i < premise_scratch.size(); i++)
            sum = new LaCombRule(nullptr, sum, premise_scratch[i].first, premise_scratch[i].second, 0, 0, 0);
    }
    premise_scratch.clear();
    *proof = sum;
}

bool Solver::try_range_implications(int x) {
    const std::vector<int>* told = var_constraints.lookup(x);
    if (!told) return true;
    // Most rows have no candidate left: skip the sums then.
    bool any_candidate = false;
    for (int e : *told) {
        if (e > 0 && atom_of(e).unasserted() && !implied_set.contains(e)) {
            any_candidate = true;
            break;
        }
    }
    if (!any_candidate) return true;

    const Equation& row = tableau.row(x);
    BoundSum low, high;
    bool has_entries = false;
    for (const Equation::VarCoeff& en : row.get_entries()) {
        if (en.var == x) continue;
        has_entries = true;
        const VariableBounds& vb = bounds[en.var];
        if (en.coeff.sign() < 0) {
            high.add(en.coeff, vb.lower());
            low.add(en.coeff, vb.upper());
        } else {
            high.add(en.coeff, vb.upper());
            low.add(en.coeff, vb.lower());
        }
        if (low.unbounded && high.unbounded) return true;
    }
    if (!has_entries) {
        std::printf("ERROR: Equation is: %s\n", row.to_str(true).c_str());
        // The row reads x = 0, but there is no bound to build a proof from.
        if (proof_logging) return true;
    }
    const DNumber L = low.value(DNumber::minus_inf);
    const DNumber U = high.value(DNumber::plus_inf);
    if (verbosity > 0)
        std::printf("LA - try_range_implications, bounds on %d: lower: %s, upper: %s\n", x, L.to_str().c_str(),
                    U.to_str().c_str());

    const VariableBounds& xb = bounds[x];
    std::vector<int> explanation;
    for (size_t i = 0; i < told->size(); i++) {
        const int e = (*told)[i];
        if (e <= 0) continue;
        const RangeConstraint& atom = atom_of(e);
        if (!atom.unasserted() || implied_set.contains(e)) continue;
        const DNumber& b = atom.bound;
        int reason = 0;
        bool conflict = false;
        int conflict_id = 0;
        switch (atom.kind()) {
            case RangeConstraint::LOWER:
                if (!low.unbounded && L >= b) {
                    reason = RangeConstraint::LOWER;
                    conflict = b > xb.upper();
                }
                break;
            case RangeConstraint::UPPER:
                if (!high.unbounded && U <= b) {
                    reason = RangeConstraint::UPPER;
                    conflict = b < xb.lower();
                }
                break;
            case RangeConstraint::EQUAL:
                if (!proof_logging && !low.unbounded && !high.unbounded && L == U && L == b) {
                    reason = RangeConstraint::EQUAL;
                    conflict = b < xb.lower() || b > xb.upper();
                }
                break;
            case RangeConstraint::DISEQ:
                // Only when x's own bound on that side is not tighter.
                if (proof_logging) break;
                if (!low.unbounded && L > b && L <= xb.lower())
                    reason = RangeConstraint::LOWER;
                else if (!high.unbounded && U < b && U >= xb.upper())
                    reason = RangeConstraint::UPPER;
                break;
        }
        if (reason == 0) continue;
        proof::TheoryProofRule* reason_proof = nullptr;
        build_range_implication_reason(row, reason, &explanation, &reason_proof);
        if (conflict) {
            const bool against_lower =
                reason == RangeConstraint::UPPER || (reason == RangeConstraint::EQUAL && b < xb.lower());
            conflict_id = against_lower ? xb.get_lower_constraint_index() : xb.get_upper_constraint_index();
            conflict_set = explanation;
            conflict_set.push_back(conflict_id);
            if (verbosity > 0)
                std::printf(
                    "LA - try_range_implications found a conflict: %d is implied by equation %s, but is "
                    "inconsistent with this state\n",
                    e, row.to_str(true).c_str());
            in_conflict = true;
            // The row's bound and x's opposite bound sum to a contradiction
            // (no stale proof of an earlier conflict may stand for this one).
            if (proof_logging)
                set_conflict_proof(reason_proof ? new LaCombRule(nullptr, reason_proof, nullptr,
                                                                 get_or_create_hyp_proof(conflict_id, against_lower),
                                                                 0, 0, 0)
                                                : nullptr);
            return false;
        }
        if (verbosity > 0) {
            std::printf("LA - try_range_implications, constraint %d is implied by: ", e);
            for (int id : explanation) std::printf("%d ", id);
            std::printf("\nEquation used: %s\n", row.to_str(true).c_str());
            std::printf("cur_l: %s, cur_u: %s, x_lower: %s, x_upper: %s\n", xb.lower().to_str().c_str(),
                        xb.upper().to_str().c_str(), L.to_str().c_str(), U.to_str().c_str());
        }
        queue_implied(e, explanation, reason_proof);
    }
    return true;
}

// --- reading the queue --------------------------------------------------------------

int Solver::get_next_implied() {
    if (implied_read_pos >= implied_queue.size()) return 0;
    const int id = implied_queue[implied_read_pos++].first;
    if (verbosity > 0) std::printf("LA - get_next_implied: %d\n", id);
    return id;
}

void Solver::get_explanation(std::vector<int>* out, int id) {
    const size_t n = implied_read_pos;
    const size_t size = implied_queue.size();
    size_t found = size;
    if (id < 0) {
        if (n > 0) found = n - 1;
    } else {
        // The entries from the last one handed out on, then those before it:
        // the adapter asks for recent ones.
        const size_t start = n > 0 ? n - 1 : 0;
        for (size_t i = start; i < size && found == size; i++)
            if (implied_queue[i].first == id) found = i;
        for (size_t i = 0; i < start && found == size; i++)
            if (implied_queue[i].first == id) found = i;
    }
    if (found == size) return;
    const auto& entry = implied_queue[found];
    *out = entry.second;
    if (verbosity > 0) {
        std::printf("LA - get_explanation: ");
        for (int r : entry.second) std::printf("%d ", r);
        std::printf("-> %d\n", entry.first);
    }
}

proof::InferenceRule* Solver::get_implication_proof(int id) {
    if (id < 0) {
        const size_t n = implied_read_pos;
        return n > 0 && n - 1 < implication_proofs.size() ? implication_proofs[n - 1].second : nullptr;
    }
    for (const auto& p : implication_proofs)
        if (p.first == id) return p.second;
    return nullptr;
}

}  // namespace qorv::lasolver
