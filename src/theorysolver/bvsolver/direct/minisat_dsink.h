// minisat_dsink: the clause sink of the bit-vector solver "bv". It owns the
// embedded simplifying solver, turns l_bool literals into solver literals
// (sink variable k is solver variable k), groups its variables by the bit
// position the clausifier gives (bit levels), and offers the solver what it
// needs beyond the sink interface: frozen atom variables, aliases,
// assumptions tested by propagation alone, a plain solve with CPU-time and
// conflict budgets, and a horizontal solve that lets the search decide on
// the bit levels one at a time, from the least significant upwards.
#pragma once

#include <memory>
#include <vector>

#include "engine/sat_types.h"
#include "engine/vec.h"
#include "theorysolver/bvsolver/direct/direct_sink.h"
#include "theorysolver/bvsolver/direct/mini_simp_solver.h"

namespace qorv::bv::zsolver {

class minisat_dsink : public DirectSink {
public:
    // log_level above 0: the solves log their parameters at level 1; the
    // solver's verbosity becomes log_level times the Logger's verbosity.
    explicit minisat_dsink(int log_level);
    ~minisat_dsink() override;

    l_bool newAtom(int bit, construct_t kind) override;
    // Drops a clause with the true constant, leaves out false constants and
    // hands the rest to the solver (which may find the set unsatisfiable).
    void add_clause() override;

    // The solver literal of a non-constant l_bool.
    static Lit to_lit(l_bool l) { return Lit(l.var(), l.is_negative()); }

    // Sets every variable activity back to zero: the order that searches
    // over fewer clauses built misleads the search once many clauses came.
    void reset_activities();
    // Freezes the literal's variable (constants are ignored).
    void isAtom(l_bool l);
    // A fresh variable made equivalent to l.
    l_bool create_alias(l_bool l);
    // Assumes l on a new level and propagates; false on a conflict. The
    // constants answer at once.
    bool assume(l_bool l);
    void clear_assumptions();
    vec<Lit>& conflict() { return solver.conflict; }
    // The value of variable v in the last model; undefined past its end.
    lbool model(int v) const;

    // conflicts: a cap on the solver's conflicts (negative: none, ignored by
    // the horizontal strategy); timeout: CPU seconds per solver run (0 or
    // less: none); simp: eliminate before searching.
    lbool solve(const vec<Lit>& assumptions, int timeout, bool simp, int conflicts, bool horiz);
    lbool solve_basic(const vec<Lit>& assumptions, int timeout, bool simp, int conflicts);
    lbool solve_horizontal(const vec<Lit>& assumptions, int timeout, bool simp);

    // Bit-level switching of the horizontal strategy.
    bool add_level();
    void clear_levels();
    void activate_all_levels();

    int log_level;
    mini::SimpSolver solver;
    vec<Lit> sat_clause;
    std::vector<std::unique_ptr<std::vector<int>>> bit_levels;  // variables per bit position
    int active_levels = 0;
    int top_bit = 0;
    bool first_simplify_done = false;
    int base_level = 0;  // the solver's level after the last clause

private:
    void set_level_decisions(const std::vector<int>& level, bool decision);
};

}  // namespace qorv::bv::zsolver
