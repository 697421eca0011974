// DlSolver<T>: support for models read off the potentials: pushed
// disequalities made to hold, and the rational that may stand for δ.
#include <cassert>

#include "theorysolver/dlsolver/dl_solver.h"

namespace qorv {

template <class T>
void DlSolver<T>::settle_disequalities() {
    assert(settled_edges.empty());
    if (neq_positions.empty()) return;
    // No slack or deduced marks on the sides tried here.
    const int level = deduction_level;
    deduction_level = 0;
    Value diff{};
    for (int position : neq_positions) {
        Constraint* c = constraints[constraint_stack[position]];
        // x - y = pi(y) - pi(x) in the model.
        diff = *c->y->node->pi;
        diff -= *c->x->node->pi;
        if (dl_cmp(diff, c->bound) != 0) continue;
        Edge* side = nullptr;
        for (Edge* e : {c->edge, c->edge2}) {
            e->active = true;
            if (_compute_pi_prime(e)) {
                side = e;
                break;
            }
            e->active = false;
        }
        assert(side != nullptr && "a disequality that passed the complete check has a side");
        if (side != nullptr) settled_edges.push_back(side);
    }
    deduction_level = level;
}

template <class T>
void DlSolver<T>::release_settled_edges() {
    for (Edge* e : settled_edges) e->active = false;
    settled_edges.clear();
}

namespace {

mpq_class as_mpq(const QNumber& q) {
    mpq_class v(qnumber_to_str(q));
    v.canonicalize();
    return v;
}

// Lowers eps to r / -k when the value r + kδ, true for small δ, would turn
// false for δ above that (k < 0 < r). With `strict` the value must stay
// away from 0 (a disequality), so eps stays below the bound.
void bound_delta(QNumber& eps, const DNumber& v, bool strict) {
    const QNumber& r = v.get_x();
    const QNumber& k = v.get_k();
    if (k.is_zero() || r.is_zero() || r.sign() == k.sign()) return;
    QNumber limit = r / -k;
    if (limit.sign() < 0) limit = -limit;
    if (strict) limit = limit / QNumber(2);
    if (limit < eps) eps = limit;
}

}  // namespace

mpq_class dl_safe_delta(DlSolver<DNumber>& s, const mpq_class& upper) {
    QNumber eps = qnumber_from_number(upper);
    DNumber rc;
    for (auto* var : s.variables) {
        if (var == nullptr) continue;
        for (auto* f : var->node->out_edges) {
            if (!f->active) continue;
            // pi(source) + w - pi(target) >= 0 holds for δ; keep it for eps.
            dl_set_sum_diff(rc, *f->source->pi, f->weight, *f->target->pi);
            if (rc.get_k().sign() < 0) bound_delta(eps, rc, false);
        }
    }
    DNumber diff;
    for (int position : s.neq_positions) {
        auto* c = s.constraints[s.constraint_stack[position]];
        diff = *c->y->node->pi;
        diff -= *c->x->node->pi;
        diff -= c->bound;
        bound_delta(eps, diff, true);
    }
    return as_mpq(eps);
}

#define QORV_DL_INSTANTIATE(T)                               \
    template void DlSolver<T>::settle_disequalities();       \
    template void DlSolver<T>::release_settled_edges();
QORV_DL_FOR_EACH_NUMBER(QORV_DL_INSTANTIATE)
#undef QORV_DL_INSTANTIATE

}  // namespace qorv
