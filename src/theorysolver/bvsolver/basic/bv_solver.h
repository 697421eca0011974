// BVSolver: the basic bit-vector theory solver ("bvb"), an eager
// bit-blaster. Every atom it is told becomes at once one Boolean formula
// over fresh bit variables (BVElim), that formula becomes definitional
// clauses through the solver's own CNFizer, and the clauses go into a
// private CDCL Solver that lives as long as this solver, so what it learns
// serves every later check. A complete check solves the private Solver
// under the private literals of the asserted atoms; when it fails, the
// failed assumptions, mapped back to engine literals, are the conflict.
// No deduction, no proofs, no interpolation; not fully incremental.
//
// Literal worlds: engine literals (Lit of the SmtSolver, 2 x atom variable
// + sign) and private literals (Lit of the private Solver).
//
// An atom holding a kind without a circuit (a disequality node, smod,
// popcount, arrays, term if-then-else, function applications) is refused
// when told: it gets no private variable, and a complete check that would
// answer consistent with such an atom asserted throws ExceptionIncomplete.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/term_map.h"
#include "engine/smt_solver.h"
#include "engine/solver.h"
#include "engine/theory_solver.h"
#include "preprocess/cnfizer.h"
#include "theorysolver/bvsolver/basic/bv_elim.h"
#include "theorysolver/bvsolver/basic/clause_elim.h"

namespace qorv::bv::basic {

class BVSolver : public TheorySolver {
public:
    explicit BVSolver(SmtSolver& solver);
    ~BVSolver() override;

    std::string get_name() const override { return "bv"; }

    // Bit-blasts every atom in order (bit_blast_atom), then simplifies the
    // private Solver at level 0. Atoms of other theories get a private
    // variable that no clause constrains; an atom told again changes nothing.
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void bit_blast_atom(Term* atom);
    // The private variable of term t: its entry in term_var, else a new
    // variable (annotated "atom" when the term has no annotation yet).
    void add_atom(Term* t, int& var);

    // The solver starts with one backtrack point (pushed by the interface),
    // which holds the constraints of engine level 0: engine level n has
    // n + 1 points.
    void push_backtrack_point() override;
    void pop_backtrack_point();
    // Keeps the constraints of levels 0 .. n (n + 1 points).
    void goto_backtrack_point(int n) override;

    // Appends the literals to the trail; answers their number.
    int push_constraints(const std::vector<Lit>& lits) override;
    // approx: true at once. Complete: solves under the asserted atoms.
    bool check(bool approx) override;
    // Appends the conflict of the last failed complete check.
    void get_conflict_set(std::vector<Lit>* out) override;

    bool supports_deduction() const override { return false; }
    void get_implied_literals(std::vector<Lit>*) override {}
    using TheorySolver::get_explanation;
    // Nothing calls it; does nothing.
    void get_explanation(const Lit& lit, std::vector<Lit>* out);

    // The value of a bit-vector term blasted before, in the last private
    // model: each bit's formula evaluated with the private values of its
    // variables (a variable without one reads 0). Null for other terms.
    Term* get_model_value(Term* t) override;

    // Vars, Literals, Clauses and Learnt of the private Solver.
    void print_extra_stats(std::ostream& out) override;
    // Debug listing of the engine/private variable maps on standard output.
    void print_maps();

    // ---- for tests ----
    const Solver& private_solver() const { return sat_solver; }
    BVElim& blaster() { return bit_blaster; }
    // The private variable of a term, or -1.
    int private_var(Term* t) const {
        const int* v = term_var.find(t);
        return v ? *v : -1;
    }
    void set_min_clauses_to_eliminate(int n) { min_clauses_to_eliminate = n; }
    size_t eliminated_vars() const { return elim.num_eliminated(); }
    size_t trail_size() const { return trail.size(); }
    size_t num_backtrack_points() const { return backtrack_points.size(); }
    bool is_refused(Term* atom) const { return refused_atoms.find(atom) != nullptr; }
    // f(term, private variable) for every term with a private variable.
    template <class F>
    void for_each_private_term(F&& f) const {
        term_var.for_each(f);
    }

private:
    bool check_impl();
    // Eliminates variables once enough clauses came since the last time.
    void eliminate_variables();
    // Adds a clause, first bringing back the eliminated variables it mentions.
    void add_private_clause(vec<Lit>& lits);
    // Fills `conflict` from the private Solver's final conflict.
    void map_conflict();
    // first_trail_lit of every private literal of an asserted atom.
    void index_trail_by_private_literal();
    // Value of a Boolean bit formula in the last private model. Iterative.
    bool model_bit(Term* b);
    int engine_to_private_var(int engine_var) const {
        return (size_t)engine_var < engine_to_private.size() ? engine_to_private[engine_var] : -1;
    }

    SmtSolver& solver;
    Formula* formula;
    CNFizer cnfizer;
    BVElim bit_blaster;
    TermMap<int> term_var;
    // By private variable: the first told atom whose CNF literal it is (its
    // presence says the clauses were added), and that atom's engine variable.
    std::vector<Term*> var_atom;
    std::vector<int> private_to_engine;
    // By engine variable: the private variable of the told atom, or -1.
    std::vector<int> engine_to_private;
    TermMap<char> true_atoms;
    TermMap<char> false_atoms;
    TermMap<char> refused_atoms;
    Solver sat_solver;
    // Tseitin variables eliminated from sat_solver; atoms and bits stay.
    ClauseElim elim;
    // Clauses added to sat_solver since the last elimination.
    int added_since_elim = 0;
    // Variable elimination runs on clause sets at least this large.
    int min_clauses_to_eliminate = 100000;
    std::vector<Lit> trail;
    std::vector<unsigned> backtrack_points;
    std::vector<Lit> conflict;

    // Scratch, reused across calls.
    CNFizer::ClauseList clauses;
    vec<Lit> clause_lits;
    vec<Lit> assumptions;
    // By private literal code: the first trail literal with that private
    // literal while map_conflict runs, undefined otherwise.
    std::vector<Lit> first_trail_lit;
    // Bit formulas evaluated in the current private model: 2 x stamp + value
    // (the stamp counts private solves).
    TermMap<uint64_t> bit_values;
    uint64_t model_stamp = 1;
    std::vector<Term*> eval_stack;
};

}  // namespace qorv::bv::basic
