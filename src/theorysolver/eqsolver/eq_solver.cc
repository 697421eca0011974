// EqSolver: construction, destruction and the node graph (heads, hash-consed
// binary nodes, the node of each term).
#include "theorysolver/eqsolver/eq_solver.h"

#include <climits>
#include <cstdlib>
#include <iostream>

#include "core/formula.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv::eqsolver {

namespace {

// Heads of zero- and sign-extensions carry the result width (the operand
// alone does not tell zext8(x) from zext16(x)); their keys lie above every
// key of the other heads, which are never positive.
constexpr int64_t EXTENSION_KEY = int64_t(1) << 40;

// Key of a head that stands for one term only.
int64_t term_key(const Term* t) { return ~(int64_t(2) * t->get_id()); }

}  // namespace

EqRootSelector::~EqRootSelector() = default;

void EqSolver::internal_error(const std::string& what) {
    std::cerr << "EqSolver: internal error: " << what << std::endl;
    std::abort();
}

EqSolver::EqSolver(Formula* f, int level) : formula(f), deduction_level(level) {
    SymbolTable& symbols = f->get_symbol_table();
    symbols.advance_symbol_count();
    uint32_t last = 0;
    for (unsigned k = Term::TERM_LT; k <= Term::TERM_ARRAY_WRITE; ++k)
        op_numbers[k] = last = symbols.advance_symbol_count();
    op_numbers[Term::TERM_ITE] = last = symbols.advance_symbol_count();
    if (last > uint32_t(INT_MAX) / 2) internal_error("symbol ids exhausted");
    last_number = static_cast<int>(last);
    nodes.reserve(size_t(f->get_term_bank().get_id_counter()) + 1);
}

EqSolver::~EqSolver() {
    reset();
    hyp_proofs.for_each([](uint64_t, EqProof*& p) {
        if (p != nullptr) p->unref();
    });
    // Every node is registered once (binary nodes in cons_table, heads in
    // symbol_nodes) and that entry holds one reference; dropping them all
    // frees every node, each when its last parent has gone.
    std::vector<EqNode*> all;
    cons_table.for_each([&](uint64_t, EqNode*& n) { all.push_back(n); });
    symbol_nodes.for_each([&](uint64_t, EqNode*& n) { all.push_back(n); });
    for (EqNode* n : all) n->unref(true);
}

int EqSolver::next_number() {
    if (last_number == INT_MAX) internal_error("node numbers exhausted");
    return ++last_number;
}

// ---- heads -----------------------------------------------------------------------

bool EqSolver::is_application(const Term* t) {
    const uint32_t k = t->get_kind();
    if ((k >= Term::TERM_LT && k <= Term::TERM_TIMES) ||
        (k >= Term::TERM_DIVIDE && k <= Term::TERM_WORD_CONCAT))
        return true;
    if (k == Term::TERM_ITE) return !t->get_output_type().is_boolean();
    if (k == Term::TERM_UIF) return t->get_arity() > 0;
    return false;
}

int64_t EqSolver::get_id(Term* t) const {
    const Term::nodetype_t k = t->get_kind();
    if (k == Term::TERM_TRUE || t->is_number()) return term_key(t);
    if (k == Term::TERM_ARRAY_VAR || k == Term::TERM_UNSIGNED || k == Term::TERM_UIF ||
        k == Term::TERM_VARIABLE) {
        if (const Symbol* s = t->get_symbol()) return -2 * int64_t(s->get_id());
    }
    if (is_application(t)) {
        if (k == Term::TERM_WORD_ZEXT || k == Term::TERM_WORD_SEXT)
            return EXTENSION_KEY | (int64_t(k) << 20) | t->get_width();
        return -2 * int64_t(op_numbers[k]);
    }
    // Every other term (exponentiation, population count, array reads and
    // writes, Boolean if-then-else, connectives, equalities, false) is a
    // leaf of its own: sharing a head between two such terms would make
    // them equal.
    return term_key(t);
}

EqNode* EqSolver::symbol_node(Term* t) {
    const int64_t key = get_id(t);
    if (EqNode** hit = symbol_nodes.find(uint64_t(key))) return *hit;
    int id;
    if (key >= EXTENSION_KEY) {
        id = next_number();
    } else {
        if (key < INT_MIN) internal_error("symbol ids exhausted");
        id = static_cast<int>(key);
    }
    EqNode* n = EqNode::create(id);
    n->node_kind = EqNode::SYMB;
    const Term::nodetype_t k = t->get_kind();
    if (k == Term::TERM_TRUE)
        n->symbol_number = 0;
    else if (const Symbol* s = t->get_symbol())
        n->symbol_number = static_cast<int32_t>(s->get_id());
    else if (is_application(t))
        n->symbol_number = static_cast<int32_t>(op_numbers[k]);
    else
        n->symbol_number = static_cast<int32_t>(t->get_id());
    symbol_nodes.insert(uint64_t(key), n);
    return n;
}

EqNode* EqSolver::term_head(Term* t) {
    const int64_t key = term_key(t);
    if (EqNode** hit = symbol_nodes.find(uint64_t(key))) return *hit;
    EqNode* n = EqNode::create(static_cast<int>(key));
    n->node_kind = EqNode::SYMB;
    n->symbol_number = static_cast<int32_t>(t->get_id());
    symbol_nodes.insert(uint64_t(key), n);
    return n;
}

EqNode* EqSolver::get_true_node() {
    if (true_node == nullptr) true_node = node_of_term(formula->make_true(), true, false);
    return true_node;
}

// ---- term nodes ------------------------------------------------------------------

EqNode* EqSolver::node_of_term(Term* t, bool create, bool add_ref) {
    EqNode* n = find_node(t);
    if (n == nullptr) {
        if (!create) internal_error("no node for the term " + t->to_str());
        n = build_node(t);
    }
    if (add_ref) ++n->refcount;
    return n;
}

// Builds the node of t and of every sub-term without one, depth first and
// last argument first, on an explicit stack (terms may be 10^6 deep).
EqNode* EqSolver::build_node(Term* root_term) {
    struct Frame {
        Term* t;
        EqNode* head;
        unsigned next;  // arguments still to chain, counted down
        EqNode* chain;  // the chain of the arguments after `next`
    };
    if (nodes.size() <= root_term->get_id()) nodes.resize(size_t(root_term->get_id()) + 1, nullptr);
    std::vector<Frame> stack;
    auto open = [&](Term* t) {
        EqNode* head = symbol_node(t);
        stack.push_back(Frame{t, head, is_application(t) ? t->get_arity() : 0, EqNode::nil()});
    };
    open(root_term);
    EqNode* made = nullptr;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next > 0) {
            Term* arg = f.t->get_child(f.next - 1);
            EqNode* child = find_node(arg);
            if (child == nullptr) {
                open(arg);
                continue;
            }
            f.chain = cons(child, f.chain, nullptr);
            --f.next;
            continue;
        }
        made = cons(f.head, f.chain, f.t);
        if (made->term != f.t) {
            // Another term already has this head and these arguments (two
            // nodes of one kind that differ only in their stored type): this
            // one becomes a leaf of its own rather than share a node it
            // could not be told apart from on undo.
            made = cons(term_head(f.t), EqNode::nil(), f.t);
        }
        nodes[f.t->get_id()] = made;
        stack.pop_back();
    }
    return made;
}

// ---- binary nodes ----------------------------------------------------------------

void EqSolver::link_use(EqNode* root, EqNode* n) {
    if (root->uses == nullptr) {
        root->uses = n;
        use_link(root, n) = n;
    } else {
        use_link(root, n) = use_link(root, root->uses);
        use_link(root, root->uses) = n;
    }
    ++root->use_count;
}

// n was linked last into the list of `root` (undo runs in reverse order), so
// it follows the head or is the only element; other places are searched.
void EqSolver::unlink_use(EqNode* root, EqNode* n) {
    EqNode* head = root->uses;
    EqNode* after = use_link(root, n);
    if (after == n) {
        root->uses = nullptr;
    } else {
        EqNode* prev = head;
        while (use_link(root, prev) != n) prev = use_link(root, prev);
        use_link(root, prev) = after;
        if (head == n) root->uses = after;
    }
    --root->use_count;
}

EqNode* EqSolver::cons(EqNode* left, EqNode* right, Term* t) {
    const uint64_t key = pair_key(left->id, right->id);
    if (EqNode** hit = cons_table.find(key)) return *hit;
    EqNode* n = EqNode::create(next_number());
    n->init(n->id, t, left, right, t != nullptr ? EqNode::TERM : EqNode::CONS);
    if (t != nullptr && t->is_number()) n->number = n;
    ++left->refcount;
    link_use(left->root, n);
    if (!right->is_nil()) {
        ++right->refcount;
        link_use(right->root, n);
    }
    cons_table.insert(key, n);
    if (!trail.empty()) trail.push_back(UndoCell{UNDO_NODE, n, nullptr, nullptr});
    auto slot = signatures.insert(signature(n), n);
    if (!slot.second && *slot.first != n) {
        EqNode* m = *slot.first;
        n->sig_owner = m;
        assert_eq(n, m, nullptr);
    }
    return n;
}

// ---- atoms -----------------------------------------------------------------------

bool EqSolver::is_comparison(const Term* atom) {
    const uint32_t k = atom->get_kind();
    return (k >= Term::TERM_LT && k <= Term::TERM_GEQ) || (k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_SLE);
}

bool EqSolver::is_predicate_atom(const Term* atom) {
    if (is_comparison(atom)) return true;
    const uint32_t k = atom->get_kind();
    return (k == Term::TERM_ITE || k == Term::TERM_UIF) && atom->get_output_type().is_boolean();
}

std::pair<EqNode*, EqNode*> EqSolver::atom_sides(Term* atom, bool create) {
    if (is_predicate_atom(atom)) {
        EqNode* self = node_of_term(atom, create, false);
        return {self, get_true_node()};
    }
    if (atom->get_arity() < 2) internal_error("not an equality atom: " + atom->to_str());
    EqNode* x = node_of_term(atom->get_child(0), create, false);
    EqNode* y = node_of_term(atom->get_child(1), create, false);
    return {x, y};
}

}  // namespace qorv::eqsolver
