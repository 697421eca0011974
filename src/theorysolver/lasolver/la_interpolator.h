// lasolver::Interpolator: the theory interpolant of one linear-arithmetic
// conflict, read off the conflict's proof (hypotheses, linear combinations,
// implications, disequality case splits). Every proof node gets a partial
// sum: the combination, with the proof's coefficients, of the node's A-side
// hypotheses, read as the inequality 0 <= sum + k. A positive infinitesimal
// ε keeps strictness: a negative ε coefficient makes the inequality strict.
// The root's sum is the interpolant ("orig" mode, la_interpolator.cc).
//
// The "new" mode (la_interpolator_lists.cc) keeps per node a list of
// weighted rows and sums two rows only to cancel a variable B cannot see;
// the interpolant is the conjunction of the root's rows.
//
// Under delayed theory combination a conflict on a mixed interface equality
// a = b is split (la_interpolator_split.cc): a common term t over shared
// symbols is read off the refutation, and the proof is rewritten into an A
// proof about a = t and a B proof about b = t over fake hypotheses.
//
// ε and the fake variables take fresh ids from the adapter's mapper counter,
// so later terms and slacks never collide with them. Walks use explicit
// stacks; shared subproofs are evaluated once.
#pragma once

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/qnumber.h"
#include "engine/sat_types.h"
#include "interp/interpolator.h"
#include "preprocess/canonizer.h"
#include "theorysolver/lasolver/equation.h"
#include "theorysolver/lasolver/la_proof.h"

namespace qorv {

class LinearTermMapper;
class SmtSolver;
class Term;

namespace interp {
class AtomClassifier;
}

namespace lasolver {

class Solver;

class Interpolator {
public:
    // A row with the weight it enters the node's sum with ("new" mode).
    struct WeightedRow {
        QNumber weight;
        Equation* row;
    };
    using CoeffList = std::vector<WeightedRow>;

    Interpolator(Solver* solver, SmtSolver* smt_solver, LinearTermMapper* term_mapper,
                 interp::AtomClassifier* classifier);
    ~Interpolator();
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;

    // The interpolant of the conflict `lits` (negations of the lemma's
    // literals) refuted by `proof`; null for a proof it cannot read.
    Term* get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits);
    Term* do_get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits);
    Term* do_get_interpolant2(proof::InferenceRule* proof, std::vector<Lit>& lits);

    // Splits the conflict on the mixed equality `atom` (its negation is in
    // the conflict): atoms_out, proofs_out (one reference each) and lits_out
    // receive the A side at 0 and the B side at 1; answers the common term,
    // or null (nothing written) when the proof cannot be split.
    Term* split_mixed(Term* atom, proof::InferenceRule* proof, Term** atoms_out,
                      proof::InferenceRule** proofs_out, std::vector<Lit>* lits_out);
    // A hypothesis over `row` standing for `atom` (registered with the
    // engine) under a fresh fake constraint id; takes the row; reference
    // count 1.
    LaFakeHypRule* make_fake_hyp(Term* atom, int half, Equation* row);
    // Whether `0 <= sum` is false: no variable but ε, and a negative
    // constant, or none and a negative ε coefficient.
    bool is_contradiction(const Equation& sum) const;

    // The partial sum of a hypothesis: new, or `zero` for id -1.
    Equation* get_as_rhs(int id, int half);
    // The A part a*x - a*y of a split equality (a: x's coefficient in id's
    // linear term, negated for half -1); new.
    Equation* get_as_rhs(Term* x, Term* y, int id, int half);
    // c1*e1 + c2*e2 (null coefficient = 1); always new.
    Equation* get_comb(const QNumber* c1, const Equation* e1, const QNumber* c2, const Equation* e2);
    // The atom 0 <= sum (0 < sum with a negative ε), canonized; with
    // as_atom false the bare sum term.
    Term* build_leq_term(const Equation* e, bool as_atom);
    // The conjunction of the rows' atoms.
    Term* build_leq_term(const CoeffList& list);

    Equation* get_zero() { return &zero; }
    // The shared empty hypothesis (id -1); one new reference per call.
    proof::InferenceRule* get_zero_proof();
    Lit to_lit(int id) const;
    int to_constraint(Lit l) const;
    // Gives a fake variable term its id (once).
    void encode_fake_var(Term* fake);
    // The id of a term: its fake id, else the mapper's (0 when unknown).
    int variable_of(Term* t);
    // The term of a variable id (fake or mapper), null for ε or a slack.
    Term* term_of(int v) const;
    int get_epsilon_var() const { return epsilon_var; }

    // "new" mode pieces.
    void combine_eq_coeff_lists(CoeffList& out, const CoeffList& l1, const CoeffList& l2,
                                const std::set<Term*>& b_vars);
    // Adds every variable leaf of t; each shared subterm visited once.
    static void collect_vars(Term* t, std::set<Term*>& vars);

    void clear_cache();
    void clear_cache2();

    Solver* solver;  // held, not read
    SmtSolver* smt_solver;
    LinearTermMapper* term_mapper;
    interp::AtomClassifier* classifier;

    std::unordered_map<proof::InferenceRule*, Equation*, interp::ptr_hash> cache;
    std::unordered_map<proof::InferenceRule*, CoeffList, interp::ptr_hash> list_cache;
    Equation zero;
    int epsilon_var;
    int next_fake_constraint = -2;
    std::unordered_map<int, Lit> fake_constraint_lits;
    std::unordered_map<int, int> fake_lit_constraints;  // by literal code
    std::unordered_map<int, Term*> fake_var_terms;
    std::unordered_map<Term*, int, interp::ptr_hash> fake_var_ids;
    LaHypRule* zero_proof = nullptr;

private:
    // A node of a conflict being split: its A and B projections (a
    // reference on each proof; the other side's hypotheses are the zero
    // proof), their sums, and the sum of the split atom's own hypotheses.
    struct SplitNode {
        proof::InferenceRule* a_proof = nullptr;
        proof::InferenceRule* b_proof = nullptr;
        Equation* a_sum = nullptr;
        Equation* b_sum = nullptr;
        Equation* h_sum = nullptr;
    };
    // The common term of a split from the root's two branches; the proofs
    // of a = t and b = t go to results (one reference each) with the fake
    // ids of their roots. Null when the branches give no term over shared
    // symbols or a rewritten branch sums to no contradiction.
    Term* split_root(Term* a, Term* b, const SplitNode& lt, const SplitNode& gt, proof::InferenceRule** results,
                     int* result_ids);

    // The conflict literals by side (B wins); whether each fell into one.
    bool classify(const std::vector<Lit>& lits);
    bool in_a(Lit l) const { return a_set.count(toInt(l)) != 0; }
    bool in_b(Lit l) const { return b_set.count(toInt(l)) != 0; }
    Term* atom_of(Lit l) const;
    bool is_b_pure(Term* t);
    // The partial sum of a hypothesis leaf ("orig" rules); may be `zero`;
    // null for a split equality's negation, which has no place.
    Equation* hyp_sum(LaHypRule* h, std::set<Term*>* b_vars);
    Equation* implied_sum(LaCombImpRule* r, std::set<Term*>* b_vars);
    // The interpolant at a disequality root from its two branches.
    Term* neq_root(Term* t_lt, Term* t_gt, Lit l);
    // Adds the row to list with weight w (drops `zero`).
    void push_row(CoeffList& list, const QNumber& w, Equation* row);
    Equation* own_row(Equation* row);

    Canonizer canonizer;
    std::set<int> a_set;
    std::set<int> b_set;
    std::vector<Equation*> list_rows;  // rows made by the "new" mode, owned
};

}  // namespace lasolver
}  // namespace qorv
