// EulerSolverInterface ("euler"): the integer solver behind the engine's
// TheorySolver interface. No factory builds it: the integer interfaces of
// the linear-arithmetic solver own one and forward to it ("laz" hands it
// the mapper of its linear-arithmetic part, so both share variable and
// constraint ids; "lazold" lets it make its own).
//
// It turns engine atoms into constraint ids (the literal code plus 1),
// trail literals into constraints pushed on the front end Euler_Class,
// backtracking into pops (by the count pushed since each backtrack point),
// checks into counted front-end checks, and the front end's conflicts and
// values back into literals and number terms. It makes no deductions.
//
// Left out on purpose: disequalities (negated equalities go to the
// linear-arithmetic part), the positive literals of inequalities made by
// equality splitting (the split equality itself is taken instead), atoms
// that are not integer atoms, and atoms over uninterpreted applications
// (except interface equalities and the equalities purification made).
#pragma once

#include <string>
#include <vector>

#include "core/term_map.h"
#include "engine/theory_solver.h"
#include "theorysolver/eulersolver/euler_class.h"

namespace qorv {

class LinearTermMapper;
class SmtSolver;

class EulerSolverInterface : public TheorySolver {
public:
    // With a null `mapper` the adapter makes and owns its own.
    EulerSolverInterface(SmtSolver& solver, Euler_Class::SolverType type, LinearTermMapper* mapper);
    ~EulerSolverInterface() override;

    std::string get_name() const override { return "euler"; }
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& atoms) override;
    void push_backtrack_point() override;
    // Pops backtrack points while more than `level` are open.
    void goto_backtrack_point(int level) override;
    // Answers the number of constraints passed on since the last backtrack
    // point, this call's included.
    int push_constraints(const std::vector<Lit>& lits) override;
    // False only when the front end finds no integer solution; an
    // undecided complete check counts as consistent, or throws
    // ExceptionIncomplete once set_incomplete_when_undecided is on.
    // Approximate: stops after the real relaxation.
    bool check(bool approx) override;
    void set_incomplete_when_undecided(bool on) { incomplete_when_undecided = on; }
    // The literals of the last conflict: equalities first.
    void get_conflict_set(std::vector<Lit>* out) override;
    bool supports_deduction() const override { return false; }
    // The value of an arithmetic term as a number term; null when the
    // integer solver has none.
    Term* get_model_value(Term* t) override;
    bool is_fully_incremental() const override { return true; }

    void pop_backtrack_point();
    // False for an uninterpreted application and for an equality with one
    // as an argument.
    static bool can_handle(const Term* t);

    Euler_Class& front_end() { return *euler; }
    LinearTermMapper& get_mapper() { return *mapper; }

private:
    void do_tell_atoms(const std::vector<Term*>& atoms, bool interface_equalities);
    bool is_known(int id) const { return id >= 0 && (size_t)id < known_ids.size() && known_ids[id]; }

    SmtSolver& solver;
    LinearTermMapper* mapper;
    bool own_mapper;
    Euler_Class* euler;
    Euler_Class::SolverType solver_type;
    std::vector<int> saved_counts;  // pushed_count when each open point began
    int pushed_count;
    TermMap<char> set_aside;        // split-marked inequalities: true literals ignored
    std::vector<bool> known_ids;    // by constraint id: an accepted atom's, either polarity
    bool incomplete_when_undecided = false;
};

}  // namespace qorv
