// UtvpiSolver<T>: models. On request only, the solver closes the active
// edges among the nodes of pushed constraints (shortest paths; over the
// integers a unary bound 2x <= w with w odd is first lowered to w - 1 and
// the closure taken again), then fixes the variables in index order: each
// takes its largest lower bound given the variables before it, else its
// least upper bound, else 0.
#include <iostream>

#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv::utvpi {

namespace {

bool odd_numerator(const QNumber& q) {
    return q.is_big() ? mpz_odd_p(q.big_num()) != 0 : (q.small_num() & 1) != 0;
}
// A unary entry that an integer model must lower by one.
bool tightenable(const QNumber& w) { return odd_numerator(w); }
bool tightenable(const DNumber& w) { return w.get_k().is_zero() && odd_numerator(w.get_x()); }

void subtract_one(QNumber& w) { w -= QNumber(1); }
void subtract_one(DNumber& w) { w = w - DNumber(QNumber(1), 0); }

QNumber half(const QNumber& w) { return w / QNumber(2); }
DNumber half(const DNumber& w) { return w * qnumber_from_number(mpq_class(1, 2)); }

mpq_class as_mpq(const QNumber& q) {
    mpq_class v(qnumber_to_str(q));
    v.canonicalize();
    return v;
}

// Lowers eps so that diff = val(u) - val(v) - w, at most 0 for small δ,
// stays at most 0 with δ = eps. Only a DNumber has a δ part.
void lower_delta(mpq_class&, const QNumber&) {}
void lower_delta(mpq_class& eps, const DNumber& diff) {
    if (diff.get_k().sign() <= 0 || diff.get_x().sign() >= 0) return;
    mpq_class limit = -as_mpq(diff.get_x()) / as_mpq(diff.get_k());
    if (limit < eps) eps = limit;
}

}  // namespace

template <class T>
void UtvpiSolver<T>::close_matrix() {
    const size_t n = used_nodes.size();
    Value c{};
    for (size_t m = 0; m < n; m++)
        for (size_t s = 0; s < n; s++) {
            if (!closure_set[at(s, m)]) continue;
            for (size_t t = 0; t < n; t++) {
                if (!closure_set[at(m, t)]) continue;
                c = closure[at(s, m)];
                c += closure[at(m, t)];
                if (!closure_set[at(s, t)] || dl_cmp(c, closure[at(s, t)]) < 0) {
                    closure[at(s, t)] = c;
                    closure_set[at(s, t)] = 1;
                }
            }
        }
}

template <class T>
bool UtvpiSolver<T>::tighten_unary() {
    bool changed = false;
    for (int u : used_nodes) {
        if (u % 2 != 0 || size_t(u + 1) >= used_position.size() || used_position[size_t(u + 1)] < 0) continue;
        const size_t pu = size_t(used_position[size_t(u)]);
        const size_t pv = size_t(used_position[size_t(u + 1)]);
        for (size_t i : {at(pu, pv), at(pv, pu)}) {
            if (closure_set[i] && tightenable(closure[i])) {
                subtract_one(closure[i]);
                changed = true;
            }
        }
    }
    return changed;
}

template <class T>
void UtvpiSolver<T>::do_build_trans_tight_closure_matrix(std::vector<bool>& used) {
    utvpi_stats.closures++;
    for (int d : this->constraint_stack) {
        const auto* c = this->constraints[size_t(d)];
        if (c == nullptr) continue;
        used[size_t(c->x->index)] = true;
        used[size_t(c->y->index)] = true;
    }
    used_nodes.clear();
    used_position.assign(used.size(), -1);
    for (size_t u = 0; u < used.size(); u++) {
        if (!used[u]) continue;
        used_position[u] = int(used_nodes.size());
        used_nodes.push_back(int(u));
    }
    const size_t n = used_nodes.size();
    closure.assign(n * n, Value{});
    closure_set.assign(n * n, 0);
    for (size_t p = 0; p < n; p++) {
        closure_set[at(p, p)] = 1;
        for (const Edge* e : this->variables[size_t(used_nodes[p])]->node->out_edges) {
            if (!e->active) continue;
            const size_t q = size_t(used_position[size_t(e->target->index)]);
            if (!closure_set[at(p, q)] || dl_cmp(e->weight, closure[at(p, q)]) < 0) {
                closure[at(p, q)] = e->weight;
                closure_set[at(p, q)] = 1;
            }
        }
    }
    close_matrix();
    if (!this->int_problem) return;
    if (tighten_unary()) close_matrix();
}

template <class T>
void UtvpiSolver<T>::build_model() {
    std::vector<bool> used(this->variables.size(), false);
    do_build_trans_tight_closure_matrix(used);
    model_values.assign(this->variables.size() / 2 + 1, Value{});
    has_model_value.assign(model_values.size(), 0);
    // val(j): x_{j/2} for even j, its negation for odd j.
    auto val = [&](int j) {
        const Value& v = model_values[size_t(j / 2)];
        return j % 2 == 0 ? v : -v;
    };
    Value candidate{};
    for (int i : used_nodes) {
        if (i % 2 != 0) continue;
        const int k = i / 2;
        bool has_upper = false, has_lower = false;
        Value upper{}, lower{};
        const int pos_plus = used_position[size_t(i)];
        const int pos_minus = size_t(i + 1) < used_position.size() ? used_position[size_t(i + 1)] : -1;
        for (int j : used_nodes) {
            const size_t pj = size_t(used_position[size_t(j)]);
            const bool earlier = j / 2 < k && has_model_value[size_t(j / 2)];
            if (pos_plus >= 0 && closure_set[at(size_t(pos_plus), pj)]) {
                const Value& w = closure[at(size_t(pos_plus), pj)];
                bool use = true;
                if (earlier) {
                    candidate = w;
                    candidate += val(j);
                } else if (j == i + 1) {
                    candidate = half(w);
                } else {
                    use = false;
                }
                if (use && (!has_upper || dl_cmp(candidate, upper) < 0)) upper = candidate, has_upper = true;
            }
            if (pos_minus >= 0 && closure_set[at(size_t(pos_minus), pj)]) {
                const Value& w = closure[at(size_t(pos_minus), pj)];
                bool use = true;
                if (earlier) {
                    candidate = -w;
                    candidate -= val(j);
                } else if (j == i) {
                    candidate = -half(w);
                } else {
                    use = false;
                }
                if (use && (!has_lower || dl_cmp(candidate, lower) > 0)) lower = candidate, has_lower = true;
            }
        }
        model_values[size_t(k)] = has_lower ? lower : has_upper ? upper : Value{};
        has_model_value[size_t(k)] = 1;
    }
}

template <class T>
void UtvpiSolver<T>::get_value(int var, std::string& text) {
    if (var < 0 || size_t(var) >= has_model_value.size() || !has_model_value[size_t(var)]) return;
    text = dl_model_text(model_values[size_t(var)], this->true_epsilon);
}

template <class T>
mpq_class UtvpiSolver<T>::model_safe_delta(const mpq_class& upper) const {
    mpq_class eps = upper;
    auto val = [&](int j) {
        const Value& v = model_values[size_t(j / 2)];
        return j % 2 == 0 ? v : -v;
    };
    for (int u : used_nodes) {
        if (!has_model_value[size_t(u / 2)]) continue;
        for (const Edge* e : this->variables[size_t(u)]->node->out_edges) {
            if (!e->active || !has_model_value[size_t(e->target->index / 2)]) continue;
            // val(u) - val(v) <= w must hold with δ replaced by eps.
            Value d = val(u);
            d -= val(e->target->index);
            d -= e->weight;
            lower_delta(eps, d);
        }
    }
    return eps;
}

#define QORV_UTVPI_INSTANTIATE(T)                                                         \
    template void UtvpiSolver<T>::close_matrix();                                         \
    template bool UtvpiSolver<T>::tighten_unary();                                        \
    template void UtvpiSolver<T>::do_build_trans_tight_closure_matrix(std::vector<bool>&); \
    template void UtvpiSolver<T>::build_model();                                          \
    template void UtvpiSolver<T>::get_value(int, std::string&);                           \
    template mpq_class UtvpiSolver<T>::model_safe_delta(const mpq_class&) const;
QORV_UTVPI_INSTANTIATE(QNumber)
QORV_UTVPI_INSTANTIATE(DNumber)
#undef QORV_UTVPI_INSTANTIATE

}  // namespace qorv::utvpi
