// eqsolver::Interpolator: the theory interpolant of one EUF conflict, read
// off the conflict's equality proof. The classifier says which conflict
// literals are A and which B; every proof step gets a partial interpolant
// (L, R, P, C): projections of its two sides onto global (B-vocabulary)
// terms, a premise P and a conclusion C; the answer is P implies C at the
// root. A chains summarise as equalities between their global end points,
// congruences over local terms turn their arguments' equalities into
// premises, and an A disequality closes the conclusion. The EUF theory
// solver makes one on its first interpolation request and keeps it.
//
// Lazy conflicts are replayed in a private congruence closure, so the proof
// rests on the conflict's own literals and the theory solver's closure is
// left alone.
#pragma once

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/term.h"
#include "engine/sat_types.h"
#include "interp/interpolator.h"
#include "preprocess/canonizer.h"
#include "theorysolver/eqsolver/eq_itp_order.h"
#include "theorysolver/eqsolver/eq_proof.h"

namespace qorv {

class SmtSolver;

namespace interp {
class AtomClassifier;
class MixedTermSplitter;
}  // namespace interp

namespace eqsolver {

class EqSolver;

class Interpolator {
public:
    struct cache_entry {
        Term* left;
        Term* right;
        Term* premise;
        Term* conclusion;
    };

    Interpolator(EqSolver* solver, SmtSolver* smt_solver, interp::AtomClassifier* classifier);
    ~Interpolator();
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;

    // The interpolant of the conflict `lits` with proof `proof` (a lazy
    // EqConflictProof or a real proof); null when it cannot be built
    // soundly (a mixed literal of neither side, an unknown proof step).
    Term* get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits);

    // Splits the conflict of `proof` at the mixed interface equality `eq`
    // (one side A-local, the other B-local): replays the other literals in
    // the private closure, finds a common term c equal to both sides and
    // answers it; terms[k] become lhs = c and rhs = c (registered with the
    // engine), proofs[k] their lazy proofs (one reference each, for the
    // caller) and conflicts[k] gets their conflicts appended. Null (with a
    // log line) when no common term joins the two sides.
    Term* split_mixed_terms(Term* eq, EqConflictProof* proof, Term** terms, proof::InferenceRule** proofs,
                            std::vector<Lit>* conflicts);
    // A term equal to t in the replay closure, rebuilt where it can be over
    // terms common to A and B. Iterative; a term met again while it is under
    // way answers itself (x = f(x) ends).
    Term* do_make_common(Term* t);

    bool is_global(Term* t);
    void do_add_to_globals(Term* t);
    Term* comb_and_simpl(Term** pos, unsigned np, Term** neg, unsigned nn);

    EqSolver* solver;         // the theory solver's closure (not owned)
    SmtSolver* smt_solver;    // not owned
    interp::AtomClassifier* classifier;  // not owned
    ItpRootSelector* root_selector = nullptr;  // owned; made by splitting
    Term* fake_eq_var = nullptr;
    Canonizer canonizer;
    std::unordered_map<EqProof*, cache_entry, interp::ptr_hash> cache;
    std::vector<EqProof*> todo;
    std::set<Lit> a_lits;
    std::set<Lit> b_lits;
    std::unordered_set<Term*> global_terms;
    std::unordered_set<Term*> a_terms;
    std::unordered_set<const Symbol*> global_symbols;
    std::set<Term::nodetype_t> global_kinds;

private:
    // Step 1: the proof to walk (a new reference in *owned when made here).
    EqProof* choose_proof(proof::InferenceRule* proof, EqProof** owned);
    // Step 3: sorts the literals into a_lits / b_lits, queueing B terms;
    // false on a mixed literal of neither side.
    bool classify_literals(const std::vector<Lit>& lits, std::vector<Term*>& queue);
    void vocabulary_walks(std::vector<Term*>& queue);
    bool walk(EqProof* root);

    void handle_hyp(EqHypProof* h);
    void handle_trans(EqTransProof* t);
    void handle_congr(EqCongrProof* c);
    void handle_neq(EqNeqProof* n);
    void handle_numeric_neq(EqNumericNeqProof* m);
    void handle_numeric_rel(EqNumericRelProof* u);
    void handle_word_rel(EqNumericRelProof* u);
    void handle_symm(EqSymmProof* s);
    // Pushes the children without entries; true when any was pushed.
    bool push_pending(EqProof* p);
    cache_entry trans_entry(EqTransProof* t);
    // The entry of p stated from `from` (L and R exchanged when p's left
    // side is not `from`).
    cache_entry oriented(EqProof* p, Term* from);

    Term* eqv(Term* x, Term* y);
    Term* conj(Term* x, Term* y);
    bool in_a(Lit l) const { return a_lits.count(l) != 0; }
    // The literal of an atom's variable; lit_Undef for an unknown atom.
    Lit lit_of(Term* atom, bool negative) const;

    // The literals as (atom, positive), each atom split by the classifier's
    // splitter replaced by its halves x = v and y = v (registered with the
    // engine); the atom `skip` is left out.
    std::vector<std::pair<Term*, bool>> with_split_halves(const std::vector<Term*>& literals, Term* skip);
    // Splitting: replays the conflict without eq in the replay closure.
    void replay_without(Term* eq, const std::vector<Term*>& literals);
    // Puts the rebuilt common term c into the closure so that it joins its
    // class by congruence.
    void insert_common(Term* c, Term* rep);
    bool is_common(Term* t);
    // One half of a split: lhs = c, its lazy proof and its conflict.
    // False when a reason atom is unknown to the engine.
    bool split_half(Term* side, Term* c, Term** term, proof::InferenceRule** proof, std::vector<Lit>* conflict);

    std::unique_ptr<EqSolver> replay;  // private closure for lazy proofs
    TermSizeLess size_less;
    std::vector<Term*> work;
};

}  // namespace eqsolver
}  // namespace qorv
