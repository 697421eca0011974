// EqSolver: the congruence-closure engine. It decides conjunctions of
// equalities and disequalities between terms with uninterpreted functions,
// finds the told atoms that follow, and explains its conclusions (atoms,
// and proofs when asked to). Its clients are the EUF theory solver, the model
// store (a private solver with deduction level 0) and the EUF interpolator.
//
// Life of an atom: tell_atom makes the nodes of its two sides and indexes it
// for deductions; push_constraint asserts it with a polarity; merges and
// disequalities append the told atoms whose value became known to
// implied_true / implied_false; a conflict clears `consistent` and fills the
// conflict record, which get_conflict turns into a conflict set. Every change
// goes on the undo trail; push_checkpoint / backtrack follow the engine's
// decision levels. Nodes made while the trail is empty are permanent.
//
// The two sides of an atom: for a predicate atom (a comparison of kinds
// 12-15 or 22-25, or a Boolean-valued if-then-else or application) the
// atom's own node and the node of the constant true; for any other atom (an
// equality) the nodes of its first two arguments.
//
// Clients read and write the public data members directly where noted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/eqsolver/eq_node.h"
#include "theorysolver/eqsolver/eq_proof.h"
#include "theorysolver/eqsolver/eq_tables.h"

namespace qorv {
class Formula;
class Term;
}  // namespace qorv

namespace qorv::eqsolver {

// One disequality in the circular list of a class root.
struct DiseqCell {
    EqNode* other;  // root of the other class when the disequality was recorded
    Term* atom;     // the atom that asserted it
    DiseqCell* next;
};

// Decides which of two class roots survives a merge. choose_root gets a =
// the root of the first node's class, b = the root of the second's; on
// return a names the root that stays and b the one absorbed.
class EqRootSelector {
public:
    virtual ~EqRootSelector();
    virtual void choose_root(EqNode*& a, EqNode*& b) = 0;
};

class EqSolver {
public:
    // An implied atom with the trail length at which its value is settled.
    using Implied = std::pair<Term*, unsigned>;

    // Takes 40 numbers from the formula's symbol-id counter for the
    // operators, so operator heads never share a key with a symbol.
    EqSolver(Formula* formula, int deduction_level);
    // Undoes the whole trail, releases the solver's proofs and every node.
    ~EqSolver();
    EqSolver(const EqSolver&) = delete;
    EqSolver& operator=(const EqSolver&) = delete;

    // ---- node graph ----

    // The TERM node of t, made with everything below it when missing and
    // `create` is set (iteratively: any depth). With `add_ref` the caller
    // gets a reference of its own, to give back (unref(false)) before the
    // node's creation is undone. A missing node without `create` is an
    // internal error (the process ends).
    EqNode* node_of_term(Term* t, bool create, bool add_ref);
    // The TERM node of t, or null.
    EqNode* find_node(const Term* t) const {
        const uint32_t i = t->get_id();
        return i < nodes.size() ? nodes[i] : nullptr;
    }
    // The binary node with these children, made when missing (a TERM node
    // for t when t is set, else a CONS node). A new node that is congruent
    // to an existing one is merged with it at once.
    EqNode* cons(EqNode* left, EqNode* right, Term* t);
    // The key of t's head in the symbol table of the graph.
    int64_t get_id(Term* t) const;
    // The node of the formula's true constant, made on first use.
    EqNode* get_true_node();

    // ---- constraints, merging and the undo trail ----

    // Asserts a told atom with a polarity; false on a conflict.
    bool push_constraint(Term* atom, bool positive);
    // Merges the classes of x and y and what follows by congruence; atom is
    // the asserting equality, or null for a congruence merge. Answers
    // whether the solver is consistent afterwards.
    bool assert_eq(EqNode* x, EqNode* y, Term* atom);
    // Records that the classes of x and y differ because of atom; false on
    // a conflict.
    bool assert_neq(EqNode* x, EqNode* y, Term* atom);
    bool check() const { return consistent; }
    void push_checkpoint();
    // Undoes down to and including the last checkpoint.
    void backtrack();
    // Undoes until the trail holds at most n cells.
    void backtrack_at(unsigned n);
    void backtrack_one();
    void reset();
    unsigned trail_size() const { return static_cast<unsigned>(trail.size()); }

    // ---- atoms and deductions ----

    // Registers an atom: makes (or remakes, after a backtrack) the nodes of
    // its sides and, unless mode is -2, indexes it for deductions.
    void tell_atom(Term* atom, int mode);
    bool is_told(const Term* atom) const {
        const uint32_t i = atom->get_id();
        return i < told_atoms.size() && told_atoms[i] != NOT_TOLD;
    }
    // Appends the told atoms settled by a merge of x's and y's classes
    // (merged) or by their new disequality (not merged).
    void try_deductions(EqNode* x, EqNode* y, bool merged);
    // Whether asserting atom with this polarity says its arguments differ:
    // the strict comparisons asserted true, the non-strict ones false.
    static bool implies_neq(const Term* atom, bool positive);
    // Predicate atoms are compared with true; every other atom is an
    // equality of its first two arguments.
    static bool is_predicate_atom(const Term* atom);
    // Arithmetic and bit-vector comparisons (checked against numbers).
    static bool is_comparison(const Term* atom);

    // ---- explanations, conflicts and classes ----

    // Collects into seen the asserted atoms that make a and b (one class)
    // equal; the proof of a = b, null without proofs or when a = b. Two
    // nodes of different classes are an internal error (the process ends).
    EqProof* explain_by_trans(EqNode* a, EqNode* b, TermSet& seen);
    // The same for two TERM nodes joined by congruence: an EqCongrProof,
    // or the proof already made for the pair in this request.
    EqProof* explain_by_congr(EqNode* a, EqNode* b, TermSet& seen);
    // The equality atom asserted between the terms of a and b, or null.
    Term* get_hyp(EqNode* a, EqNode* b) const;
    // The reason of an implied atom (true when negated is false, else
    // false) into reason; first_negated tells whether reason[0] stands
    // negated. A proof when proofs are produced.
    EqProof* get_implied_reason(Term* atom, bool negated, std::vector<Term*>& reason,
                                bool& first_negated);
    // The same after cutting the trail back to trail_length.
    EqProof* get_implied_reason(Term* atom, unsigned trail_length, bool negated,
                                std::vector<Term*>& reason, bool& first_negated);
    // The reason of t1 = t2, appended to reason (not emptied).
    EqProof* get_congruence_reason(Term* t1, Term* t2, std::vector<Term*>& reason);
    // The conflict set of the last conflict, appended to conflict: the
    // clashing atom first (standing negated when first_negated), then the
    // asserted atoms that make it clash.
    EqProof* get_conflict(std::vector<Term*>& conflict, bool& first_negated);
    Term* get_representative(Term* t) const;
    void get_congruence_class(Term* t, std::vector<Term*>& members) const;
    void get_all_representatives(std::vector<Term*>* out) const;

    // ---- proofs ----

    // A new reference to the hypothesis proof of the pair, or null.
    EqProof* get_hyp_proof(EqNode* a, EqNode* b);
    // Replays the literals at a fresh checkpoint, builds the proof of their
    // conflict and backtracks; the solver must be consistent. The replay
    // sits on top of what the solver holds, so a proof from exactly these
    // literals needs a solver that holds nothing else (the interpolator
    // resets it first). Literals that do not conflict are an internal error
    // (message on standard output; the process ends).
    EqProof* get_proof(std::vector<Term*>& literals);
    EqProof* get_real_proof(EqConflictProof* p) { return get_proof(p->literals); }

    // Self-check of the graph for tests: class lists, sizes, roots, use
    // lists, signatures, hash-consing and disequality lists agree. Answers
    // false with a description of the first fault.
    bool check_invariants(std::string* why) const;

    // ---- members clients use directly ----

    Formula* formula;
    // 0 no deductions; 1 merged sides; 2 also separated sides; 3 also sides
    // separated by a disequality of the larger merged class.
    int deduction_level;
    // Cleared by a client whose solver never deduces (deduction level 0 for
    // its whole life): told atoms then skip the deduction index, which
    // nothing would read.
    bool index_atoms = true;
    // Atoms found true / false since the last backtrack, in order found.
    std::vector<Implied> implied_true;
    std::vector<Implied> implied_false;
    // When set, decides which root survives a merge (not owned).
    EqRootSelector* root_selector = nullptr;
    // Checkpoints on the trail.
    int checkpoints = 0;
    // When set, asserted pairs keep hypothesis proofs and explanations
    // build proofs.
    bool produce_proofs = false;
    // Pairs of applications whose congruence an explanation used; emptied
    // by get_implied_reason and get_conflict.
    TermPairSet congruence_pairs;

    // The conflict record of the last conflict. For a numeric clash the
    // "roots" are the number nodes of the two classes.
    EqNode* conflict_first = nullptr;
    EqNode* conflict_second = nullptr;
    Term* conflict_atom = nullptr;
    bool conflict_numeric = false;
    EqNode* conflict_root_first = nullptr;
    EqNode* conflict_root_second = nullptr;
    Term* conflict_number_first = nullptr;
    Term* conflict_number_second = nullptr;

private:
    // Undo cells: what each change needs to be reversed.
    //   CHECKPOINT  -
    //   NODE        a: the binary node made (while the trail was not empty)
    //   MERGE       a: root that stayed, b: root absorbed, c: root whose
    //               uses were re-hashed (MERGE_NUMBER: a took b's number)
    //   ASSERTED    a, b: the nodes of an asserted pair
    //   DISEQ       a: the cell in Y's list (naming X), b: the cell in X's
    //   LINK        a, b: the two ends of a new explanation link
    enum UndoKind : uint8_t {
        UNDO_CHECKPOINT = 0,
        UNDO_NODE = 1,
        UNDO_MERGE_NUMBER = 2,
        UNDO_MERGE = 3,
        UNDO_ASSERTED = 4,
        UNDO_DISEQ = 5,
        UNDO_LINK = 6,
    };
    struct UndoCell {
        UndoKind kind;
        void* a;
        void* b;
        void* c;
    };
    // Per-term state of told atoms.
    enum ToldState : uint8_t {
        NOT_TOLD = 0,
        TOLD_UNINDEXED = 1,  // told with mode -2, or while index_atoms is clear
        TOLD_INDEXED = 2,
        TOLD_INDEX_LOST = 3,  // indexed, but a side node was undone since
    };
    // One entry of the atom index of a side: the other side and the atom.
    struct IndexEntry {
        EqNode* other;
        Term* atom;
    };
    // The explanation machine (eq_explain.cc) runs on an explicit stack of
    // frames; a frame explains one node pair from a range of items, each a
    // link or an argument position whose proof it needs.
    struct ExplItem {
        enum Kind : uint8_t { SAME, HYP, TRANS, CONGR } kind;
        EqNode* u;
        EqNode* v;
        Term* atom;  // HYP: the asserted atom
        EqProof* result;
    };
    struct ExplFrame {
        bool congr;
        EqNode* a;
        EqNode* b;
        EqNode* n;        // transitive: the common ancestor of a and b
        uint32_t begin;   // items of the frame: [begin, end)
        uint32_t a_end;   // transitive: end of the items of a's half
        uint32_t end;
        uint32_t next;    // next item to work on
    };

    // graph (eq_solver.cc)
    EqNode* symbol_node(Term* t);
    EqNode* term_head(Term* t);
    EqNode* build_node(Term* t);
    static bool is_application(const Term* t);
    int next_number();
    void link_use(EqNode* root, EqNode* n);
    void unlink_use(EqNode* root, EqNode* n);
    std::pair<EqNode*, EqNode*> atom_sides(Term* atom, bool create);
    [[noreturn]] static void internal_error(const std::string& what);

    // merging (eq_merge.cc)
    void merge_pending();
    void merge_classes(EqNode* b, EqNode* c);
    bool diseq_clash(EqNode* b, EqNode* c, EqNode* B, EqNode* C);
    void number_clash(EqNode* x, EqNode* y, Term* atom, EqNode* num_x, EqNode* num_y);
    void add_link(EqNode* b, EqNode* c, EqNode* B, EqNode* C);
    bool relation_holds(Term* atom, EqNode* num_x, EqNode* num_y) const;
    void undo_node(EqNode* n);
    void undo_merge(EqNode* A, EqNode* Z, EqNode* R, bool took_number);
    void rehash_uses(EqNode* R, bool erase);
    void after_backtrack();
    uint64_t signature(const EqNode* u) const {
        return pair_key(u->left->root->class_id, u->right->root->class_id);
    }
    static EqNode*& use_link(EqNode* root, EqNode* n) {
        return root->kind() == EqNode::CONS ? n->right_use_link : n->left_use_link;
    }

    // deductions (eq_deduce.cc)
    void index_atom(Term* atom, EqNode* x, EqNode* y);
    void unindex_node(EqNode* n);
    std::vector<IndexEntry>* index_of(const EqNode* n) {
        const uint32_t i = n->term->get_id();
        return i < atom_index.size() ? &atom_index[i] : nullptr;
    }

    // explanations (eq_explain.cc)
    EqProof* explain(bool congr, EqNode* a, EqNode* b, TermSet& seen);
    bool open_frame(bool congr, EqNode* a, EqNode* b, EqProof** result);
    void open_trans(EqNode* a, EqNode* b);
    void open_congr(EqNode* a, EqNode* b);
    EqProof* close_frame(const ExplFrame& f);
    EqProof* hyp_proof_of(Term* atom, EqNode* u, EqNode* v);
    EqProof* explain_path(EqNode* n, EqNode* r);
    void start_request(bool clear_congruences);
    static bool polarity_negated(const Term* atom);

    int last_number = 0;
    std::vector<EqNode*> nodes;          // TERM node by term id
    U64Map<EqNode*> signatures;          // (left class id, right class id) -> owner
    U64Map<EqNode*> cons_table;          // (left id, right id) -> binary node
    U64Map<EqNode*> symbol_nodes;        // head key -> SYMB node
    EqNode* true_node = nullptr;
    unsigned op_numbers[64] = {};        // operator number by node kind

    std::vector<std::pair<EqNode*, EqNode*>> pending;
    std::vector<UndoCell> trail;
    bool consistent = true;
    U64Map<Term*> asserted;              // term pair -> asserting atom
    U64Map<EqProof*> hyp_proofs;         // term pair -> hypothesis proof

    std::vector<uint8_t> told_atoms;     // ToldState by term id
    std::vector<std::vector<IndexEntry>> atom_index;  // by term id of a side

    TermSet seen_atoms;
    U64Map<EqProof*> proof_cache;        // node pair -> proof (also null)
    std::vector<ExplFrame> frames;
    std::vector<ExplItem> items;
    uint32_t walk_epoch = 0;
};

}  // namespace qorv::eqsolver
