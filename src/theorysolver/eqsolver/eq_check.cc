// EqSolver::check_invariants: a full consistency check of the graph, used by
// the tests after every step of random runs.
#include <sstream>

#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

// Collects fault messages. Any insertion sets found, so streaming is itself the report of a
// failure; several faults end up in one text with no separator between them.
struct Fault {
    std::ostringstream text;
    bool found = false;
    template <class T>
    Fault& operator<<(const T& v) {
        found = true;
        text << v;
        return *this;
    }
};

}  // namespace

bool EqSolver::check_invariants(std::string* why) const {
    Fault fault;
    auto done = [&]() {
        // The caller's string is overwritten on success too, with empty text.
        if (why != nullptr) *why = fault.text.str();
        return !fault.found;
    };
    // The tables are walked through this non-const alias; the code here only reads the nodes, so
    // the method stays const in effect.
    auto& self = const_cast<EqSolver&>(*this);

    std::vector<EqNode*> all;
    self.cons_table.for_each([&](uint64_t key, EqNode*& n) {
        if (key != pair_key(n->left->id, n->right->id)) fault << "cons key of node " << n->id;
        all.push_back(n);
    });
    size_t symbols = 0;
    self.symbol_nodes.for_each([&](uint64_t, EqNode*& n) {
        ++symbols;
        // A symbol node never merges: it is its own root, has size one and forms a ring with
        // itself.
        if (n->root != n || n->class_size != 1 || n->class_id != n->id || n->next != n)
            fault << "head " << n->id << " is not a class of its own";
        all.push_back(n);
    });
    // The passes below follow root, ring and use links, so they do not start on tables already
    // found faulty.
    if (fault.found) return done();

    // Classes: members, sizes, kinds, numbers; one forest tree per class.
    U64Map<int> uses_seen;
    size_t roots = 0;
    for (EqNode* n : all) {
        EqNode* r = n->root;
        if (r->root != r) fault << "root of " << n->id << " is not a root";
        if (r->kind() != n->kind()) fault << "class of " << n->id << " mixes kinds";
        if (n->refcount < 1) fault << "node " << n->id << " has no reference";
        // What follows describes a whole class, so it runs once, at the root.
        if (n != r) continue;
        ++roots;
        uint32_t size = 0;
        int tree_roots = 0;
        bool has_number = false;
        const EqNode* m = r;
        // The size bound ends the walk when the ring never returns to r: with class_size 3 it
        // stops at size 4, which the size test then reports.
        do {
            ++size;
            if (m->root != r) fault << "member " << m->id << " of " << r->id << " has another root";
            // A member without an explanation link is the root of a proof tree, so a connected
            // class of terms has exactly one.
            if (m->expl == nullptr) ++tree_roots;
            if (m->term != nullptr && m->term->is_number()) has_number = true;
            m = m->next;
        } while (m != r && size <= r->class_size);
        if (size != r->class_size) fault << "class " << r->id << " has a wrong size";
        if (r->kind() == EqNode::TERM && tree_roots != 1) fault << "class " << r->id << " is not one tree";
        // The root holds a number exactly when some member is one, and that number must be a
        // numeric term of this same class.
        if (has_number != (r->number != nullptr) ||
            (r->number != nullptr && (r->number->root != r || !r->number->term->is_number())))
            fault << "class " << r->id << " has a wrong number";
        int count = 0;
        if (EqNode* head = r->uses) {
            EqNode* u = head;
            do {
                // A CONS class is used as the right child of its users, any other class as the
                // left child.
                EqNode* child = r->kind() == EqNode::CONS ? u->right : u->left;
                if (child->root != r) fault << "use " << u->id << " listed under " << r->id;
                // The count starts at 0 on first sight and runs across all classes, for the
                // comparison with the expected number of lists below.
                ++*uses_seen.insert(uint64_t(u->id), 0).first;
                ++count;
                u = use_link(r, u);
            } while (u != head && count <= r->use_count);
        }
        if (count != r->use_count) fault << "use count of " << r->id;
    }
    if (fault.found) return done();

    // Every binary node is listed once per child class, signatures agree and
    // congruent nodes share a class.
    size_t owners = 0;
    for (EqNode* n : all) {
        if (n->kind() == EqNode::SYMB) continue;
        // A nil right child has no use list to join, so such a node is listed once, under its left
        // child; others are listed twice.
        const int expected = n->right->is_nil() ? 1 : 2;
        const int* listed = uses_seen.find(uint64_t(n->id));
        if (listed == nullptr || *listed != expected) fault << "node " << n->id << " in the wrong use lists";
        const EqNode* o = n->sig_owner;
        // Signatures are compared by the roots of the children, not the children themselves, so
        // nodes with different but merged arguments must share an owner.
        if (o->left->root != n->left->root || o->right->root != n->right->root)
            fault << "node " << n->id << " and its signature owner differ";
        if (o->root != n->root) fault << "congruent nodes " << n->id << ", " << o->id << " apart";
        EqNode* const* entry = self.signatures.find(signature(n));
        if (entry == nullptr) fault << "no signature entry for " << n->id;
        if (o == n) {
            ++owners;
            if (entry != nullptr && *entry != n) fault << "signature of " << n->id << " held by another";
        }
        if (n->kind() == EqNode::TERM && find_node(n->term) != n) fault << "node slot of " << n->id;
    }
    // Each owner has one entry, so a larger table holds leftovers: 5 owners with 6 entries means
    // one is stale.
    if (owners != signatures.size()) fault << "stale signature entries";
    if (roots + symbols == 0 && !all.empty()) fault << "no roots";

    // Disequality cells: each lies in the list of a root, twice per record.
    size_t cells = 0;
    for (EqNode* n : all) {
        if (n != n->root || n->diseqs == nullptr) continue;
        const DiseqCell* c = n->diseqs;
        do {
            ++cells;
            // In a conflicting state a disequality may lie within one class, so this is a fault
            // only while the solver is consistent.
            if (c->other->root == n && consistent) fault << "disequality inside class " << n->id;
            c = c->next;
        } while (c != n->diseqs && cells <= 2 * trail.size());
    }
    size_t records = 0;
    for (const UndoCell& c : trail) records += c.kind == UNDO_DISEQ ? 1 : 0;
    // Three UNDO_DISEQ records require six cells, one in the list of each side's class.
    if (cells != 2 * records && consistent) fault << "disequality cells lost";
    // Queued merges must be worked off before a check; until then the classes lag behind what was
    // asserted.
    if (!pending.empty()) fault << "merges pending";
    return done();
}

}  // namespace qorv::eqsolver
