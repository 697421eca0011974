// UtvpiSolver<T>: declaration on the doubled graph, push and pop in pairs,
// checks, ids mapped back, proofs wrapped.
#include "theorysolver/utvpisolver/utvpi_solver.h"

#include <cassert>

#include "theorysolver/utvpisolver/utvpi_proof_rules.h"

namespace qorv::utvpi {

template <class T>
void UtvpiSolver<T>::add_constraint(int id, bool int_problem, int x, int y, int kind, __mpq_struct* c) {
    assert(id > 0);
    clear_model();
    const int a = x < 0 ? -x : x;
    const int b = y < 0 ? -y : y;
    int u1, v1, u2, v2;
    if (a == 0 && b == 0) {
        // No variable: 0 kind -c, a self-loop that fails exactly when false.
        u1 = v1 = u2 = v2 = 0;
    } else if (b == 0) {
        // s*x kind -c is s*2x kind -2c: two parallel edges between the nodes of x.
        u1 = u2 = x > 0 ? 2 * a : 2 * a + 1;
        v1 = v2 = x > 0 ? 2 * a + 1 : 2 * a;
        mpq_class doubled(c);
        doubled *= 2;
        Base::add_constraint(2 * id, int_problem, u1, v1, kind, doubled.get_mpq_t());
        Base::add_constraint(2 * id + 1, int_problem, u2, v2, kind, doubled.get_mpq_t());
        return;
    } else if (x > 0 && y < 0) {
        u1 = 2 * a, v1 = 2 * b, u2 = 2 * b + 1, v2 = 2 * a + 1;
    } else if (x > 0) {
        u1 = 2 * a, v1 = 2 * b + 1, u2 = 2 * b, v2 = 2 * a + 1;
    } else if (y < 0) {
        u1 = 2 * a + 1, v1 = 2 * b, u2 = 2 * b + 1, v2 = 2 * a;
    } else {
        u1 = 2 * b, v1 = 2 * a, u2 = 2 * a + 1, v2 = 2 * b + 1;
    }
    Base::add_constraint(2 * id, int_problem, u1, v1, kind, c);
    Base::add_constraint(2 * id + 1, int_problem, u2, v2, kind, c);
}

template <class T>
bool UtvpiSolver<T>::has_constraint(int id) {
    return id > 0 && Base::has_constraint(2 * id);
}

template <class T>
void UtvpiSolver<T>::push_constraint(int id) {
    clear_model();
    Base::push_constraint(2 * id);
    Base::push_constraint(2 * id + 1);
    // The graph is its own mirror image: what the mirrored edges imply is
    // the mirror of what the first edges imply, the same UTVPI ids. Marked
    // as implied, they are taken into the potentials but start no
    // propagation of their own.
    auto* mirror = this->constraints[size_t(2 * id + 1)];
    if (mirror->kind == DL_NEQ) return;  // no edges in the graph
    mirror->edge->deduced = true;
    if (mirror->edge2 != nullptr) mirror->edge2->deduced = true;
}

template <class T>
bool UtvpiSolver<T>::constraint_is_pushed(int id) {
    return has_constraint(id) && Base::constraint_is_pushed(2 * id);
}

template <class T>
void UtvpiSolver<T>::pop_constraint() {
    assert(this->constraint_stack.size() >= 2);
    Base::pop_constraint();
    Base::pop_constraint();
}

template <class T>
bool UtvpiSolver<T>::is_satisfiable() {
    if (!Base::is_maybe_satisfiable()) return false;
    if (!this->int_problem) return true;
    return parity_check();
}

template <class T>
int UtvpiSolver<T>::get_conflict(std::vector<int>* out) {
    const int n = Base::get_conflict(out);
    for (int& id : *out) id /= 2;
    return n;
}

template <class T>
int UtvpiSolver<T>::get_next_implied() {
    return Base::get_next_implied() / 2;
}

template <class T>
int UtvpiSolver<T>::get_explanation(std::vector<int>* out) {
    explained_dl_id = this->deductions.back().implied;
    const int n = Base::get_explanation(out);
    for (int& id : *out) id /= 2;
    return n;
}

template <class T>
proof::InferenceRule* UtvpiSolver<T>::get_conflict_proof() {
    proof::InferenceRule*& stored = this->conflict_proof;
    if (dynamic_cast<DlCombRule*>(stored) != nullptr) stored = new UtvpiDlConflictRule(stored);
    return stored;
}

template <class T>
proof::InferenceRule* UtvpiSolver<T>::get_implication_proof(int id) {
    proof::InferenceRule* rule = nullptr;
    if (explained_dl_id / 2 == id) rule = Base::get_implication_proof(explained_dl_id);
    explained_dl_id = 0;
    if (rule == nullptr) rule = Base::get_implication_proof(2 * id);
    if (rule == nullptr) rule = Base::get_implication_proof(2 * id + 1);
    if (rule == nullptr) return nullptr;
    return new UtvpiDlImplicationRule(rule);
}

template <class T>
void UtvpiSolver<T>::clear_model() {
    model_values.clear();
    has_model_value.clear();
    used_nodes.clear();
}

template class UtvpiSolver<QNumber>;
template class UtvpiSolver<DNumber>;

}  // namespace qorv::utvpi
