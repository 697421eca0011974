// BVSolver: the bit-vector theory solver behind the front "bv". It decides
// the asserted bit-vector literals by lazy bit-blasting into one embedded
// CDCL solver kept for its whole life (minisat_dsink): atoms are filed into
// four tiers by cost (below 100, 1000, 10000 and the rest) and a tier is
// bit-blasted only when a complete check needs it, whole or (lazy tiers)
// only for its asserted atoms. A complete check solves the sink under the
// sink literals of the asserted, bit-blasted literals, adding tiers until a
// solve fails or every tier is in; the failed assumptions, mapped back, are
// the conflict set. An approximate check only propagates the new literals.
//
// A complete check runs steps taken from a list of restart steps (option
// "bv"); a step with a CPU-time limit that runs out is retired and the next
// one tried, and the list is restored after every complete check. Before
// the steps, a counting check (word_pigeonhole) refutes more than 2^w words
// of width w asserted pairwise different, which no step refutes in time.
//
// An atom the clausifier cannot encode gets no sink literal; its literals
// are ignored like those of atoms not yet bit-blasted, and a complete check
// that would answer consistent while one is asserted cannot decide.
//
// Applications of uninterpreted functions: under delayed combination the
// atoms of EUF alone (a predicate, an equality with an application side,
// over applications, variables and numbers) are not this solver's, except
// the interface equalities (words of a width EUF crowds are interface
// terms, applications among them), whose application sides are terms of
// their own with free bits; an application elsewhere is refused
// (purification leaves none there). Without a combination mode every
// application is such a term, and the model check of the answer judges the
// rest.
#pragma once

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "core/smt_options.h"
#include "core/term_map.h"
#include "engine/sat_types.h"
#include "engine/theory_solver.h"
#include "engine/vec.h"
#include "theorysolver/bvsolver/direct/atom_map.h"
#include "theorysolver/bvsolver/direct/minisat_dsink.h"
#include "theorysolver/bvsolver/direct/word_clausifier.h"
#include "theorysolver/bvsolver/direct/word_pigeonhole.h"

namespace qorv {
class SmtSolver;
}

namespace qorv::bv::zsolver {

// The restart steps of one solver: `current` holds the steps still to try in
// the running complete check (its front is in force), `used` the ones
// retired during it, in retirement order.
class restart_options {
public:
    struct options {
        int timeout = 0;  // CPU seconds per embedded solve; 0: none
        bool cluster = false;
        bool horiz = false;
        bool simp = false;
    };

    explicit restart_options(const std::vector<SmtOptions::bv_options>& steps);

    // Retires the step in force.
    void pop();
    // Puts the retired steps back in front, in their first order.
    void restore();

    std::deque<options> current;
    std::deque<options> used;
};

class BVSolver : public TheorySolver {
public:
    static constexpr unsigned NUM_TIERS = 4;
    // The tier of an atom of this cost: below 100, 1000, 10000, the rest.
    static unsigned tier_of(unsigned cost) { return cost < 100 ? 0 : cost < 1000 ? 1 : cost < 10000 ? 2 : 3; }

    // no_var_elim forbids the simplification step.
    BVSolver(SmtSolver& solver, bool no_var_elim);
    ~BVSolver() override;

    std::string get_name() const override { return "bv"; }

    // Files the bit-vector atoms not seen before into the cost tiers; then
    // bit-blasts up to `bv_tier` tiers.
    void tell_atoms(const std::vector<Term*>& atoms) override;
    // Bit-blasts the next tier (lazy: the lowest tier holding an asserted
    // atom, and only its asserted atoms); false when there was none.
    bool add_tier(bool lazy);
    bool all_tiers_active() const;
    bool is_on_trail(Term* atom) const;

    int push_constraints(const std::vector<Lit>& lits) override;
    void push_backtrack_point() override;
    void pop_backtrack_point();
    void goto_backtrack_point(int n) override;

    // approx: check_approx. Complete: the tier and retry phases of steps;
    // throws ExceptionIncomplete when it cannot decide.
    bool check(bool approx) override;
    bool check_approx();
    // The plain step: one solve of the sink under the asserted literals; or
    // the simplification step when the step in force asks for it.
    lbool check_impl();
    // The cluster step: the atoms the free-variable coder cannot drop, split
    // into clusters that share no term, each solved alone on the sink.
    lbool check_clusters_impl();

    // Fills `conflict` from the sink's final conflict.
    void populate_conflict_set();
    // Appends the conflict of the last failed check.
    void get_conflict_set(std::vector<Lit>* out) override;
    // The value of a bit-blasted term in the sink's last model, as a word
    // constant ("0b<width>_<bits>"; unassigned bits read 1); else null.
    // After a complete check that a cluster or simplification step decided,
    // the first call solves the sink under every asserted literal first.
    Term* get_model_value(Term* t) override;
    // Solves for the model now if a step left the sink's model stale.
    void build_model() override;
    // Percentiles of the complete checks' CPU times, then the approximate
    // checks' counts.
    void print_extra_stats(std::ostream& out) override;

    bool supports_deduction() const override { return false; }
    void get_implied_literals(std::vector<Lit>*) override {}

    // ---- members nothing in the library calls ----
    // Writes the conjunction of the literals' atoms to "test.smt" (SMT-LIB 1)
    // in the working directory.
    void dump(std::vector<Lit>& lits);
    // Drops literals whose removal keeps the sink unsatisfiable within 10
    // conflicts; `conflict` follows the last refutation.
    void minimize(const vec<Lit>& lits);
    // Both sort `lits` and drop repeats, printing progress on standard output.
    void minimize_unsat_core_yices(std::vector<Lit>& lits);
    void minimize_unsat_core_qorv(std::vector<Lit>& lits);
    bool check_yices(std::vector<Lit>&) { return true; }
    using TheorySolver::get_explanation;
    void get_explanation(const Lit&, std::vector<Lit>*) {}
    void bit_blast_atom(Term*) {}
    void add_atom(Term*, int&) {}
    void ve(std::vector<Lit>&) {}
    void print_maps() {}

    // ---- state, read by tests ----
    SmtSolver& solver;
    int verbosity;
    atom_map atoms;
    minisat_dsink sink;
    word_clausifier clausifier;
    bool simp;
    bool simp_next;
    bool lazy_tiers;
    bool no_var_elim;
    restart_options restarts;
    std::vector<Lit> trail;
    std::vector<unsigned> backtrack_points;
    // By engine variable: how many literals of the trail it has.
    std::vector<unsigned> on_trail;
    unsigned approx_index = 0;
    std::vector<std::vector<Term*>> tiers;
    unsigned active_tiers = 0;
    std::vector<Lit> conflict;
    unsigned approx_calls = 0;
    unsigned approx_conflicts = 0;
    std::vector<double> check_times;
    double last_check_time = 0;
    // Atoms filed into a tier (also after they left it) or refused.
    TermMap<char> filed;
    // Atoms the clausifier could not encode.
    TermMap<char> refused;
    // The sink's model does not cover every asserted literal: a cluster or
    // simplification step answered the last complete check.
    bool model_stale = false;
    // Sink solves of cluster steps; fresh sinks of simplification steps.
    unsigned cluster_solves = 0;
    unsigned simp_sinks = 0;
    // The answers of the complete checks' steps by kind, each as true,
    // false and undefined (a timeout).
    enum step_kind { STEP_PLAIN, STEP_CLUSTER, STEP_SIMPLIFICATION, NUM_STEP_KINDS };
    unsigned step_answers[NUM_STEP_KINDS][3] = {};
    // Complete checks the counting check refuted before any step.
    unsigned pigeonhole_conflicts = 0;

private:
    // The embedded literal that stands for engine literal `lit` whose atom
    // has sink literal s.
    static Lit embedded(Lit lit, l_bool s) { return Lit(s.var(), sign(lit) != s.is_negative()); }
    // A step of the kind the step in force selects; undefined when no step
    // is left. A step that answers undefined is retired.
    lbool step();
    // An asserted literal whose atom bit-blasted to the opposite constant:
    // `conflict` becomes that literal alone.
    bool constant_conflict();
    // More than 2^w words of width w asserted pairwise different (a
    // pigeonhole the embedded solver refutes only in exponential time):
    // `conflict` becomes their disequalities.
    bool pigeonhole_conflict();
    // Bit-blasts one atom of a tier into the sink and records it.
    void blast_atom(Term* atom);
    // false: a refused atom is asserted.
    bool trail_fully_blasted() const;
    lbool plain_step();
    // Variable elimination, then a solve of a throw-away sink.
    lbool simplification_step();
    // The embedded literals of the asserted, bit-blasted literals that the
    // sink does not hold as constants: what a solve of the sink assumes.
    void trail_assumptions(vec<Lit>& out) const;
    // Solves the sink under them for the model.
    void refresh_model();
    // Fills `conflict` from the sink's final conflict, without logging.
    void conflict_from_sink();
    void minimize_unsat_core(std::vector<Lit>& lits);

    vec<Lit> assumptions;
    // The assumptions a stale model must satisfy.
    vec<Lit> model_assumptions;
    word_pigeonhole pigeonhole;
};

}  // namespace qorv::bv::zsolver
