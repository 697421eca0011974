// EqSolver: asserting atoms, merging classes with congruence propagation,
// disequalities, and the undo trail.
#include <gmpxx.h>

#include <utility>

#include "core/formula.h"
#include "core/memory_pool.h"
#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

auto& cell_pool() { return pool_allocator<DiseqCell>::pool(); }

DiseqCell* new_cell(EqNode* other, Term* atom) {
    return new (cell_pool().allocate()) DiseqCell{other, atom, nullptr};
}

// Puts a cell right after the head of a root's list (or makes it the head).
void insert_cell(EqNode* root, DiseqCell* c) {
    if (root->diseqs == nullptr) {
        root->diseqs = c;
        c->next = c;
    } else {
        c->next = root->diseqs->next;
        root->diseqs->next = c;
    }
}

// Takes a cell out of a root's list. Undo runs in reverse order, so the cell
// normally follows the head or is alone; other places are searched.
void remove_cell(EqNode* root, DiseqCell* c) {
    DiseqCell* head = root->diseqs;
    if (c->next == c) {
        root->diseqs = nullptr;
        return;
    }
    DiseqCell* prev = head;
    while (prev->next != c) prev = prev->next;
    prev->next = c->next;
    if (head == c) root->diseqs = c->next;
}

const mpq_class& value_of(const EqNode* n) { return *n->term->to_number(); }

// The sign bit of a word constant: bit w - 1 of its numerator.
bool sign_bit(const EqNode* n, unsigned width) {
    return mpz_tstbit(value_of(n).get_num_mpz_t(), width - 1) != 0;
}

}  // namespace

// ---- asserting ---------------------------------------------------------------------

bool EqSolver::push_constraint(Term* atom, bool positive) {
    if (!is_told(atom)) internal_error("atom pushed before it was told: " + atom->to_str());
    // Nodes of an atom told under a checkpoint that was undone since are
    // made again here (with their index entries), not taken as missing.
    tell_atom(atom, 0);
    if (is_predicate_atom(atom)) {
        EqNode* self = find_node(atom);
        EqNode* truth = get_true_node();
        if (implies_neq(atom, positive))
            assert_neq(node_of_term(atom->get_child(0), false, false),
                       node_of_term(atom->get_child(1), false, false), atom);
        return positive ? assert_eq(self, truth, atom) : assert_neq(self, truth, atom);
    }
    EqNode* x = find_node(atom->get_child(0));
    EqNode* y = find_node(atom->get_child(1));
    return positive ? assert_eq(x, y, atom) : assert_neq(x, y, atom);
}

bool EqSolver::assert_eq(EqNode* x, EqNode* y, Term* atom) {
    if (atom != nullptr) {
        if (!consistent) return false;
        const uint64_t key = term_pair_key(x->term, y->term);
        if (!asserted.insert(key, atom).second) return true;
        trail.push_back(UndoCell{UNDO_ASSERTED, x, y, nullptr});
        if (produce_proofs) {
            auto slot = hyp_proofs.insert(key, nullptr);
            if (slot.second) *slot.first = new EqHypProof(atom, formula);
        }
    }
    pending.emplace_back(x, y);
    merge_pending();
    return consistent;
}

void EqSolver::merge_pending() {
    while (!pending.empty()) {
        const auto [b, c] = pending.back();
        pending.pop_back();
        if (b->root != c->root) merge_classes(b, c);
    }
}

// Looks for a disequality between the classes of B and C, walking both
// lists in lock step and stopping at the end of the shorter one (each
// disequality has a cell in both lists).
bool EqSolver::diseq_clash(EqNode* b, EqNode* c, EqNode* B, EqNode* C) {
    DiseqCell* pb = B->diseqs;
    DiseqCell* pc = C->diseqs;
    do {
        Term* atom = nullptr;
        if (pb->other->root == C)
            atom = pb->atom;
        else if (pc->other->root == B)
            atom = pc->atom;
        if (atom != nullptr) {
            conflict_first = b;
            conflict_second = c;
            conflict_atom = atom;
            conflict_numeric = false;
            conflict_root_first = conflict_root_second = nullptr;
            conflict_number_first = conflict_number_second = nullptr;
            consistent = false;
            return true;
        }
        pb = pb->next;
        pc = pc->next;
    } while (pb != B->diseqs && pc != C->diseqs);
    return false;
}

// Links b and c in the proof forest; when both already have links, the tree
// of the smaller class is re-rooted at its node first.
void EqSolver::add_link(EqNode* b, EqNode* c, EqNode* B, EqNode* C) {
    if (b->expl == nullptr) {
        b->expl = c;
    } else if (c->expl == nullptr) {
        c->expl = b;
    } else {
        EqNode* from = B->class_size < C->class_size ? b : c;
        EqNode* to = from == b ? c : b;
        EqNode* prev = nullptr;
        for (EqNode* cur = from; cur != nullptr;) {
            EqNode* up = cur->expl;
            cur->expl = prev;
            prev = cur;
            cur = up;
        }
        from->expl = to;
    }
    trail.push_back(UndoCell{UNDO_LINK, b, c, nullptr});
}

// Records a conflict between the numbers of x's and y's classes, with the
// atom that compared them (none for a merge).
void EqSolver::number_clash(EqNode* x, EqNode* y, Term* atom, EqNode* num_x, EqNode* num_y) {
    conflict_first = x;
    conflict_second = y;
    conflict_atom = atom;
    conflict_numeric = true;
    conflict_root_first = num_x;
    conflict_root_second = num_y;
    conflict_number_first = num_x->term;
    conflict_number_second = num_y->term;
    consistent = false;
}

void EqSolver::merge_classes(EqNode* b, EqNode* c) {
    EqNode* B = b->root;
    EqNode* C = c->root;
    if (B->number != nullptr && C->number != nullptr && value_of(B->number) != value_of(C->number)) {
        number_clash(b, c, nullptr, B->number, C->number);
    } else if (B->diseqs != nullptr && C->diseqs != nullptr) {
        diseq_clash(b, c, B, C);
    }
    if (b->kind() == EqNode::TERM && c->kind() == EqNode::TERM) {
        add_link(b, c, B, C);
        if (consistent) try_deductions(b, c, true);
    }

    // A stays, Z is absorbed.
    EqNode* A = B;
    EqNode* Z = C;
    if (root_selector != nullptr) {
        root_selector->choose_root(A, Z);
    } else {
        if (A->class_size < Z->class_size) std::swap(A, Z);
        // A class with a number keeps a number as its root.
        if (Z->term != nullptr && Z->term->is_number() && !(A->term != nullptr && A->term->is_number()))
            std::swap(A, Z);
    }

    if (Z->diseqs != nullptr) {
        if (A->diseqs == nullptr)
            A->diseqs = Z->diseqs;
        else
            std::swap(A->diseqs->next, Z->diseqs->next);
    }

    // Only the uses of the class with fewer uses change signature: the
    // surviving root takes the class id of the class with more uses.
    EqNode* R = A->use_count < Z->use_count ? A : Z;
    rehash_uses(R, true);

    EqNode* m = Z;
    do {
        m->root = A;
        m = m->next;
    } while (m != Z);
    std::swap(A->next, Z->next);
    A->class_size += Z->class_size;
    if (A->use_count < Z->use_count) std::swap(A->class_id, Z->class_id);
    const bool took_number = A->number == nullptr && Z->number != nullptr;
    if (took_number) A->number = Z->number;

    rehash_uses(R, false);

    if (Z->uses != nullptr) {
        if (A->uses == nullptr)
            A->uses = Z->uses;
        else
            std::swap(use_link(A, A->uses), use_link(A, Z->uses));
    }
    A->use_count += Z->use_count;
    trail.push_back(UndoCell{took_number ? UNDO_MERGE_NUMBER : UNDO_MERGE, A, Z, R});
}

// erase: takes the signature entries of R's own-owner uses out of the table.
// Otherwise: enters each own-owner use under its (new) signature; a use that
// meets another owner there becomes congruent to it and is queued.
void EqSolver::rehash_uses(EqNode* R, bool erase) {
    EqNode* head = R->uses;
    if (head == nullptr) return;
    EqNode* u = head;
    do {
        if (u->sig_owner == u) {
            const uint64_t sig = signature(u);
            if (erase) {
                EqNode** slot = signatures.find(sig);
                if (slot != nullptr && *slot == u) signatures.erase(sig);
            } else {
                auto slot = signatures.insert(sig, u);
                if (!slot.second && *slot.first != u) {
                    EqNode* owner = *slot.first;
                    u->sig_owner = owner;
                    pending.emplace_back(u, owner);
                }
            }
        }
        u = use_link(R, u);
    } while (u != head);
}

bool EqSolver::relation_holds(Term* atom, EqNode* num_x, EqNode* num_y) const {
    const mpq_class& m = value_of(num_x);
    const mpq_class& n = value_of(num_y);
    const unsigned width = num_x->term->get_width();
    switch (atom->get_kind()) {
        case Term::TERM_LT:
        case Term::TERM_GEQ:
        case Term::TERM_WORD_ULT:
            return m < n;
        case Term::TERM_LEQ:
        case Term::TERM_GT:
            return n < m;
        case Term::TERM_WORD_ULE:
            return m > n;
        case Term::TERM_WORD_SLT:
            if (width > 0 && sign_bit(num_x, width) != sign_bit(num_y, width))
                return sign_bit(num_x, width);
            return m < n;
        case Term::TERM_WORD_SLE:
            if (width > 0 && sign_bit(num_x, width) != sign_bit(num_y, width))
                return !sign_bit(num_x, width);
            return m > n;
        default:
            return true;
    }
}

bool EqSolver::assert_neq(EqNode* x, EqNode* y, Term* atom) {
    if (!consistent) return false;
    EqNode* X = x->root;
    EqNode* Y = y->root;
    if (X == Y) {
        conflict_first = x;
        conflict_second = y;
        conflict_atom = atom;
        conflict_numeric = false;
        conflict_root_first = conflict_root_second = nullptr;
        conflict_number_first = conflict_number_second = nullptr;
        consistent = false;
        return false;
    }
    if (is_comparison(atom) && X->number != nullptr && Y->number != nullptr &&
        !relation_holds(atom, X->number, Y->number)) {
        number_clash(x, y, atom, X->number, Y->number);
        return false;
    }
    DiseqCell* p = new_cell(X, atom);
    DiseqCell* q = new_cell(Y, atom);
    insert_cell(Y, p);
    insert_cell(X, q);
    trail.push_back(UndoCell{UNDO_DISEQ, p, q, nullptr});
    try_deductions(X, Y, false);
    return true;
}

// ---- the undo trail ------------------------------------------------------------------

void EqSolver::push_checkpoint() {
    trail.push_back(UndoCell{UNDO_CHECKPOINT, nullptr, nullptr, nullptr});
    ++checkpoints;
}

void EqSolver::backtrack_one() {
    const UndoCell cell = trail.back();
    trail.pop_back();
    auto node = [](void* p) { return static_cast<EqNode*>(p); };
    switch (cell.kind) {
        case UNDO_CHECKPOINT:
            --checkpoints;
            break;
        case UNDO_NODE:
            undo_node(node(cell.a));
            break;
        case UNDO_MERGE:
        case UNDO_MERGE_NUMBER:
            undo_merge(node(cell.a), node(cell.b), node(cell.c), cell.kind == UNDO_MERGE_NUMBER);
            break;
        case UNDO_ASSERTED: {
            const uint64_t key = term_pair_key(node(cell.a)->term, node(cell.b)->term);
            asserted.erase(key);
            if (EqProof** p = hyp_proofs.find(key)) {
                if (*p != nullptr) (*p)->unref();
                hyp_proofs.erase(key);
            }
            break;
        }
        case UNDO_DISEQ: {
            // p sits in Y's list and names X; q sits in X's list and names Y.
            auto* p = static_cast<DiseqCell*>(cell.a);
            auto* q = static_cast<DiseqCell*>(cell.b);
            remove_cell(p->other, q);
            remove_cell(q->other, p);
            cell_pool().free(p);
            cell_pool().free(q);
            break;
        }
        case UNDO_LINK: {
            EqNode* b = node(cell.a);
            EqNode* c = node(cell.b);
            if (b->expl == c)
                b->expl = nullptr;
            else if (c->expl == b)
                c->expl = nullptr;
            break;
        }
    }
}

// The node was made after everything that still refers to it, so nothing
// above it is left: it only holds its registration and its children.
void EqSolver::undo_node(EqNode* n) {
    EqNode* l = n->left;
    EqNode* r = n->right;
    if (n == true_node) true_node = nullptr;
    if (!r->is_nil()) unlink_use(r->root, n);
    unlink_use(l->root, n);
    cons_table.erase(pair_key(l->id, r->id));
    const uint64_t sig = signature(n);
    if (EqNode** slot = signatures.find(sig); slot != nullptr && *slot == n) signatures.erase(sig);
    if (n->kind() == EqNode::TERM) {
        nodes[n->term->get_id()] = nullptr;
        unindex_node(n);
    }
    --l->refcount;
    if (!r->is_nil()) --r->refcount;
    n->unref(false);
}

void EqSolver::undo_merge(EqNode* A, EqNode* Z, EqNode* R, bool took_number) {
    A->use_count -= Z->use_count;
    if (Z->uses != nullptr) {
        if (A->uses == Z->uses)
            A->uses = nullptr;
        else
            std::swap(use_link(A, A->uses), use_link(A, Z->uses));
    }
    rehash_uses(R, true);
    if (A->use_count < Z->use_count) std::swap(A->class_id, Z->class_id);
    A->class_size -= Z->class_size;
    std::swap(A->next, Z->next);
    EqNode* m = Z;
    do {
        m->root = Z;
        m = m->next;
    } while (m != Z);
    if (took_number) A->number = nullptr;

    // Back under the old signatures; a use whose owner was found through
    // this merge owns its signature again.
    if (EqNode* head = R->uses) {
        EqNode* u = head;
        do {
            EqNode* o = u->sig_owner;
            if (o != u && (u->left->root != o->left->root || u->right->root != o->right->root))
                u->sig_owner = o = u;
            if (o == u) signatures.assign(signature(u), u);
            u = use_link(R, u);
        } while (u != head);
    }

    if (Z->diseqs != nullptr) {
        if (A->diseqs == Z->diseqs)
            A->diseqs = nullptr;
        else
            std::swap(A->diseqs->next, Z->diseqs->next);
    }
}

void EqSolver::after_backtrack() {
    implied_true.clear();
    implied_false.clear();
    consistent = true;
}

void EqSolver::backtrack() {
    while (!trail.empty()) {
        const bool checkpoint = trail.back().kind == UNDO_CHECKPOINT;
        backtrack_one();
        if (checkpoint) break;
    }
    after_backtrack();
}

void EqSolver::backtrack_at(unsigned n) {
    while (trail.size() > n) backtrack_one();
    after_backtrack();
}

void EqSolver::reset() {
    while (!trail.empty()) backtrack();
    after_backtrack();
}

}  // namespace qorv::eqsolver
