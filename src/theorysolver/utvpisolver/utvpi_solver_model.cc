// UtvpiSolver<T>: models, read off the potentials on request. The base keeps
// potentials pi with pi(v) - pi(u) <= w on every active edge u -> v, so
// val(n) = -pi(n) satisfies the doubled graph with +x and -x as unrelated
// nodes. Every constraint is two mirrored edges (a unary bound two parallel
// ones), so x_k = (val(2k) - val(2k + 1)) / 2 satisfies them all with the
// two nodes agreeing. Over the integers that value may be half-integral:
// each such x_k moves by 1/2 up or down. An edge u -> v with slack 1/2 or
// more survives any choice; a tight one between two half-integral nodes
// forbids u up with v down, an implication "u up -> v up" whose mirror is
// "-v up -> -u up". The choice is the 2-SAT assignment of these
// implications (strongly connected components, linear); it exists because
// a component holding both nodes of a variable would be a zero-length
// cycle fixing 2x to an odd number, which the parity check refuted.
#include <cassert>

#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv::utvpi {

namespace {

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
typename UtvpiSolver<T>::Value UtvpiSolver<T>::node_value(int node) const {
    const Value& v = model_values[size_t(node / 2)];
    return node % 2 == 0 ? v : -v;
}

template <class T>
void UtvpiSolver<T>::build_model() {
    utvpi_stats.models++;
    const size_t num_nodes = this->variables.size();
    model_values.assign(num_nodes / 2 + 1, Value{});
    has_model_value.assign(model_values.size(), 0);
    used_nodes.clear();
    auto use = [&](int node) {
        if (has_model_value[size_t(node / 2)]) return;
        has_model_value[size_t(node / 2)] = 1;
        for (int n : {node & ~1, node | 1})
            if (size_t(n) < num_nodes && this->variables[size_t(n)] != nullptr) used_nodes.push_back(n);
    };
    for (int d : this->constraint_stack) {
        const auto* c = this->constraints[size_t(d)];
        if (c == nullptr) continue;
        use(c->x->index);
        use(c->y->index);
    }
    for (int n : used_nodes) {
        // x_k accumulates val(2k) - val(2k + 1) = pi(2k + 1) - pi(2k).
        Value& x = model_values[size_t(n / 2)];
        if (n % 2 == 0)
            x -= *this->variables[size_t(n)]->node->pi;
        else
            x += *this->variables[size_t(n)]->node->pi;
    }
    for (int n : used_nodes) {
        // Halved once per variable; a lone node (the constant constraints'
        // node 0) stands for its value alone.
        const int k = n / 2;
        const bool both = n % 2 == 0 && size_t(n + 1) < num_nodes && this->variables[size_t(n + 1)] != nullptr;
        if (both) model_values[size_t(k)] = half(model_values[size_t(k)]);
    }
    if constexpr (std::is_same<T, QNumber>::value)
        if (this->int_problem) round_half_values();
}

template <class T>
void UtvpiSolver<T>::round_half_values() {
    // Nodes of half-integral variables, and the tight edges among them.
    const size_t num_nodes = this->variables.size();
    round_nodes.clear();
    for (int n : used_nodes)
        if (!model_values[size_t(n / 2)].is_int()) round_nodes.push_back(n);
    if (round_nodes.empty()) return;
    scc_index.assign(num_nodes, -1);
    scc_low.assign(num_nodes, 0);
    scc_component.assign(num_nodes, -1);
    for (int n : round_nodes) scc_index[size_t(n)] = -2;  // a node of the graph, not visited
    Value diff{};
    auto tight = [&](const Edge* e) {
        if (!e->active || scc_index[size_t(e->target->index)] == -1) return false;
        diff = node_value(e->source->index);
        diff -= node_value(e->target->index);
        return dl_cmp(diff, e->weight) == 0;
    };
    // Iterative Tarjan: components are numbered sinks first.
    int counter = 0, components = 0;
    scc_stack.clear();
    for (int root : round_nodes) {
        if (scc_index[size_t(root)] != -2) continue;
        scc_frames.clear();
        scc_frames.emplace_back(root, 0);
        scc_index[size_t(root)] = scc_low[size_t(root)] = counter++;
        scc_stack.push_back(root);
        while (!scc_frames.empty()) {
            auto& [u, next] = scc_frames.back();
            const auto& out = this->variables[size_t(u)]->node->out_edges;
            if (next < out.size()) {
                const Edge* e = out[next++];
                if (!tight(e)) continue;
                const int v = e->target->index;
                if (scc_index[size_t(v)] == -2) {
                    scc_index[size_t(v)] = scc_low[size_t(v)] = counter++;
                    scc_stack.push_back(v);
                    scc_frames.emplace_back(v, 0);
                } else if (scc_component[size_t(v)] < 0 && scc_index[size_t(v)] < scc_low[size_t(u)]) {
                    scc_low[size_t(u)] = scc_index[size_t(v)];
                }
                continue;
            }
            const int done = u;
            scc_frames.pop_back();
            if (!scc_frames.empty()) {
                const int parent = scc_frames.back().first;
                if (scc_low[size_t(done)] < scc_low[size_t(parent)]) scc_low[size_t(parent)] = scc_low[size_t(done)];
            }
            if (scc_low[size_t(done)] != scc_index[size_t(done)]) continue;
            for (int w = -1; w != done;) {
                w = scc_stack.back();
                scc_stack.pop_back();
                scc_component[size_t(w)] = components;
            }
            components++;
        }
    }
    // x_k rounds up when +x_k comes after -x_k in the implication order.
    const QNumber one_half(1, 2);
    for (int n : round_nodes) {
        if (n % 2 != 0) continue;
        assert(scc_component[size_t(n)] != scc_component[size_t(n + 1)] && "parity check passed");
        Value& x = model_values[size_t(n / 2)];
        if (scc_component[size_t(n)] < scc_component[size_t(n + 1)])
            x += one_half;
        else
            x -= one_half;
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
    Value d{};
    for (int u : used_nodes) {
        for (const Edge* e : this->variables[size_t(u)]->node->out_edges) {
            if (!e->active || !has_model_value[size_t(e->target->index / 2)]) continue;
            // val(u) - val(v) <= w must hold with δ replaced by eps.
            d = node_value(u);
            d -= node_value(e->target->index);
            d -= e->weight;
            lower_delta(eps, d);
        }
    }
    return eps;
}

#define QORV_UTVPI_INSTANTIATE(T)                                                       \
    template typename UtvpiSolver<T>::Value UtvpiSolver<T>::node_value(int) const;      \
    template void UtvpiSolver<T>::build_model();                                        \
    template void UtvpiSolver<T>::get_value(int, std::string&);                         \
    template mpq_class UtvpiSolver<T>::model_safe_delta(const mpq_class&) const;
QORV_UTVPI_INSTANTIATE(QNumber)
QORV_UTVPI_INSTANTIATE(DNumber)
#undef QORV_UTVPI_INSTANTIATE
template void UtvpiSolver<QNumber>::round_half_values();

}  // namespace qorv::utvpi
