// DlSolver<T>: construction and destruction, declaration of constraints and
// their edges, push and pop, model values.
#include "theorysolver/dlsolver/dl_solver.h"

#include <cassert>
#include <iostream>

namespace qorv {

template <class T>
void DlSolver<T>::trace_prefix() const {
    std::cout << "DS(#" << solver_number << "): ";
}

template <class T>
void DlSolver<T>::trace_constraint(const char* what, const Constraint* c) const {
    trace_prefix();
    std::cout << what;
    c->print(std::cout);
    std::cout << std::endl;
}

template <class T>
DlSolver<T>::DlSolver(int verbose_level, bool logging) : verbose(verbose_level), proof_logging(logging) {
    // One counter per instantiation, shared by its solvers: 1, 2, 3, ...
    static int name = 0;
    solver_number = ++name;
    if (verbose) {
        trace_prefix();
        std::cout << "Difference Solver Created" << std::endl;
    }
}

// Edges are reached through their constraint and nodes through their variable, so each owner is
// freed after what it points to. Null slots are ids or indexes that were never declared.
template <class T>
DlSolver<T>::~DlSolver() {
    for (size_t id = constraints.size(); id-- > 0;) {
        Constraint* c = constraints[id];
        if (c == nullptr) continue;
        if (c->edge != nullptr) edge_pool.free(c->edge);
        if (c->edge2 != nullptr) edge_pool.free(c->edge2);
        c->edge = c->edge2 = nullptr;
        constraint_pool.free(c);
    }
    for (size_t i = variables.size(); i-- > 0;) {
        Variable* v = variables[i];
        if (v == nullptr) continue;
        node_pool.free(v->node);
        variable_pool.free(v);
    }
    // The references are released whatever the flag says now: logging may
    // have been switched off after rules were built.
    if (conflict_proof != nullptr) conflict_proof->unref();
    release_implication_proofs();
    if (verbose) {
        trace_prefix();
        std::cout << "Difference Solver Destroyed" << std::endl;
    }
    delete true_epsilon;
}

// --- declaration ----------------------------------------------------------------------

template <class T>
void DlSolver<T>::add_constraint(int id, bool integer, int x, int y, int kind, __mpq_struct* k) {
    assert(id >= 0 && x >= 0 && y >= 0 && kind >= DL_LT && kind <= DL_GEQ);
    int_problem = integer;
    for (int index : {x, y}) {
        // Growth leaves 50 spare slots: index 60 in a shorter table gives size 110, with the new
        // slots null. When x and y are equal, the second pass finds the variable already made.
        if (size_t(index) >= variables.size()) variables.resize(size_t(index) + 50, nullptr);
        if (variables[index] == nullptr) {
            Node* node = node_pool.alloc();
            node->init(index);
            variables[index] = variable_pool.alloc(Variable{index, node});
        }
    }
    if (size_t(id) >= constraints.size()) constraints.resize(size_t(id) + 50, nullptr);
    assert(constraints[id] == nullptr && "a constraint id is declared once");
    Constraint* c = constraint_pool.alloc();
    c->id = id;
    c->x = variables[x];
    c->y = variables[y];
    c->kind = kind;
    dl_negated_constant(c->bound, k);
    // A null edge marks the constraint as not yet built; push_constraint tests exactly this before
    // it calls _compute_edge.
    c->edge = c->edge2 = nullptr;
    constraints[id] = c;
    if (size_t(id) >= pushed.size()) pushed.resize(size_t(id) + 50, false);
}

template <class T>
bool DlSolver<T>::has_constraint(int id) {
    return id >= 0 && size_t(id) < constraints.size() && constraints[id] != nullptr;
}

template <class T>
bool DlSolver<T>::constraint_is_pushed(int id) {
    return DlSolver::has_constraint(id) && size_t(id) < pushed.size() && pushed[id];
}

// Links the edge into the adjacency lists of both end nodes once. Push and pop leave these lists
// alone, so a walk over them also meets edges that are not in the graph and has to test the active
// flag, as _compute_pi_prime does.
template <class T>
typename DlSolver<T>::Edge* DlSolver<T>::new_edge(int id, Node* from, Node* to, const Value& weight) {
    Edge* e = edge_pool.alloc();
    e->init(id, from, to, weight);
    from->out_edges.push_back(e);
    to->in_edges.push_back(e);
    return e;
}

// An edge from source to target with weight w means source - target <= w, so lower bounds on x - y
// are turned round into upper bounds on y - x. Strict kinds tighten the weight by epsilon. With
// bound 3 and epsilon 1, x - y < 3 becomes x to y with weight 2, and x - y > 3 becomes y to x with
// weight -4.
template <class T>
void DlSolver<T>::_compute_edge(Constraint* c) {
    Node* x = c->x->node;
    Node* y = c->y->node;
    const Value& b = c->bound;
    Value w;
    switch (c->kind) {
    case DL_LEQ:
        c->edge = new_edge(c->id, x, y, b);
        break;
    case DL_LT:
        w = b;
        w -= epsilon;
        c->edge = new_edge(c->id, x, y, w);
        break;
    case DL_GEQ:
        w = -b;
        c->edge = new_edge(c->id, y, x, w);
        break;
    case DL_GT:
        w = -b;
        w -= epsilon;
        c->edge = new_edge(c->id, y, x, w);
        break;
    case DL_EQ:
        // Equality is the conjunction of both directions, so both edges enter the graph together;
        // bound 3 gives weights 3 and -3.
        c->edge = new_edge(c->id, x, y, b);
        w = -b;
        c->edge2 = new_edge(c->id, y, x, w);
        c->edge->is_eq = c->edge2->is_eq = true;
        c->edge->twin = c->edge2;
        c->edge2->twin = c->edge;
        break;
    case DL_NEQ:
        // The two strict sides are alternatives, not a conjunction: at most one can hold, so they
        // are never queued together as an equality's edges are.
        w = b;
        w -= epsilon;
        c->edge = new_edge(c->id, x, y, w);
        w = -b;
        w -= epsilon;
        c->edge2 = new_edge(c->id, y, x, w);
        c->edge->is_neq = c->edge2->is_neq = true;
        break;
    default:
        break;
    }
}

// --- push and pop -------------------------------------------------------------------------

template <class T>
void DlSolver<T>::push_constraint(int id) {
    assert(DlSolver::has_constraint(id));  // not the subclass's ids
    // Building waits for the first push because strict weights read epsilon, which the owner sets
    // after construction. A later change of epsilon does not alter edges already built. A
    // constraint declared after this point gets its edges at its own push, below.
    if (!edges_computed) {
        for (Constraint* c : constraints)
            if (c != nullptr && c->edge == nullptr) _compute_edge(c);
        edges_computed = true;
    }
    Constraint* c = constraints[id];
    if (verbose) trace_constraint("Pushing ", c);
    pushed[id] = true;
    constraint_stack.push_back(id);
    if (c->edge == nullptr) _compute_edge(c);

    if (c->kind == DL_NEQ) {
        if (int_problem) trace_constraint("PROBLEM: ", c);  // whatever `verbose` says
        // Positions index constraint_stack and are appended in increasing order, which the binary
        // search in _check_negated_equalities relies on.
        const int position = int(constraint_stack.size()) - 1;
        if (first_unchecked_neq < 0) first_unchecked_neq = position;
        neq_positions.push_back(position);
        return;
    }
    Edge* e = c->edge;
    for (Node* n : {e->source, e->target}) {
        if (n->use_count == 0) {
            if (keeps_graph_nodes) graph_nodes.push_back(n);
            n->pred = nullptr;
        }
        dl_set_zero(n->gamma);
        n->use_count++;
    }
    // Queuing does not activate the edge; is_maybe_satisfiable does that when it reaches the
    // entry, so a push alone detects no conflict.
    edge_queue.push_back(e);
    if (c->kind == DL_EQ) {
        edge_queue.push_back(c->edge2);
        // The second edge joins the same two nodes, so each gets a second use, matched by the two
        // retract_edge calls in pop_constraint.
        e->source->use_count++;
        e->target->use_count++;
    }
}

// Takes the newest queued edge e out of the graph.
template <class T>
void DlSolver<T>::retract_edge(Edge* e) {
    // An edge whose check failed is still active although it was not counted as checked, so the
    // flag must be cleared here in every case.
    e->active = e->visible = e->deduced = false;
    e->source->use_count--;
    e->target->use_count--;
    assert(!edge_queue.empty() && edge_queue.back() == e);
    edge_queue.pop_back();
    // Both counters must stay within the shortened queue. With 5 edges all checked and propagated,
    // removing one lowers both to 4; if propagation had only reached 3, that counter stays at 3.
    if (num_checked_edges > edge_queue.size()) {
        num_checked_edges--;
        if (next_propagation_edge > num_checked_edges) next_propagation_edge--;
    }
}

template <class T>
void DlSolver<T>::pop_constraint() {
    assert(!constraint_stack.empty());
    const int id = constraint_stack.back();
    Constraint* c = constraints[id];
    if (verbose) trace_constraint("Popping ", c);
    pushed[id] = false;
    constraint_stack.pop_back();
    // The popped constraint sat at the position equal to the new stack size, so this clears the
    // mark when it pointed there. A mark further down still names a pushed disequality and is
    // kept.
    if (first_unchecked_neq >= int(constraint_stack.size())) first_unchecked_neq = -1;
    if (c->kind == DL_NEQ) {
        neq_positions.pop_back();
        return;  // its edges never entered the graph
    }
    if (c->kind == DL_EQ) {
        // The second edge was queued last.
        retract_edge(c->edge2);
        retract_edge(c->edge);
        c->edge->eq_explanation.clear();
        c->edge2->eq_explanation.clear();
    } else {
        retract_edge(c->edge);
    }
    // Removing edges keeps the potentials feasible; only an empty graph
    // starts again from zero.
    if (constraint_stack.empty())
        for (Variable* v : variables)
            if (v != nullptr) dl_set_zero(*v->node->pi);
}

template <class T>
void DlSolver<T>::reset() {
    while (!constraint_stack.empty()) pop_constraint();
}

// --- model ----------------------------------------------------------------------------------

template <class T>
void DlSolver<T>::get_value(int var, std::string& text) {
    text.clear();
    if (var < 0 || size_t(var) >= variables.size() || variables[var] == nullptr) return;
    // Active edges keep pi(x) + w - pi(y) >= 0, so negated potentials satisfy x - y <= w. Adding
    // the zero variable's potential shifts the whole model so that this variable reads 0:
    // potentials -5 for var and 2 for the zero variable give 7. An unknown var leaves the text
    // empty.
    Value value = -*variables[var]->node->pi;
    if (zero_var_index >= 0 && size_t(zero_var_index) < variables.size() &&
        variables[zero_var_index] != nullptr)
        value += *variables[zero_var_index]->node->pi;
    text = dl_model_text(value, true_epsilon);
}

// Stores a private copy, replacing any earlier one; the destructor deletes the last.
template <class T>
void DlSolver<T>::set_true_epsilon(const mpq_class& eps) {
    delete true_epsilon;
    true_epsilon = new mpq_class(eps);
}

// The header declares these instantiations extern, so the member definitions above are emitted for
// the four number types here.
#define QORV_DL_INSTANTIATE(T) template class DlSolver<T>;
QORV_DL_FOR_EACH_NUMBER(QORV_DL_INSTANTIATE)
#undef QORV_DL_INSTANTIATE

}  // namespace qorv
