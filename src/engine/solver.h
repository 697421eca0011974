// Solver: the conflict-driven clause-learning SAT core. Two watched literals
// with blockers, first-UIP learning with clause minimisation, activity-ordered
// decisions with phase saving, geometric restarts, learnt-clause reduction and
// optional resolution-proof logging. Used on its own (Solver::solve) and as the
// base of the DPLL(T) engine, which overrides the virtual operations and
// drives propagate/analyze/cancelUntil itself.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/clause.h"
#include "engine/heap.h"
#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {

namespace proof {
class InferenceRule;
class BaseResRule;
}  // namespace proof

// 0 off, 1 one resolution chain per derived clause, 2 one node per step.
typedef int proof_logging_mode;

class Solver {
public:
    Solver();
    virtual ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // The flag sits in the padding after the blocker: a watch of a binary
    // clause has the other literal as its blocker for ever, so propagation
    // need not read the clause to find it.
    struct Watch {
        Lit blocker;
        uint32_t binary;
        Clause* clause;
        Watch() : binary(0), clause(nullptr) {}
        Watch(Lit b, Clause* c, bool bin) : blocker(b), binary(bin), clause(c) {}
    };
    static_assert(sizeof(Lit) == 4, "a watch is two words");

    struct VarOrderLt {
        const vec<double>& activity;
        explicit VarOrderLt(const vec<double>& a) : activity(a) {}
        bool operator()(int x, int y) const { return activity[x] > activity[y]; }
    };

    struct reduceDB_lt {
        bool operator()(const Clause* x, const Clause* y) const {
            return x->size() > 2 && (y->size() == 2 || x->activity() < y->activity());
        }
    };

    // --- results and parameters ------------------------------------------
    vec<lbool> model;   // after a satisfiable solve, the value of every variable
    vec<Lit> conflict;  // after an unsatisfiable solve under assumptions

    double var_decay_factor;
    double clause_decay_factor;
    double random_decision_freq;
    int restart_first_conflicts;
    double restart_growth;
    double learnt_size_factor;
    double learnt_size_growth;
    bool expensive_ccmin;
    int polarity_mode;  // 0 positive, 1 negative, 2 user polarity, 3 random
    int verbosity;

    uint64_t num_restarts, num_decisions, num_random_decisions, num_propagations,
        num_conflicts;
    uint64_t num_problem_literals, num_learnt_literals;
    uint64_t num_literals_before_min, num_literals_after_min;

    // --- state -------------------------------------------------------------
    bool consistent;
    vec<Clause*> clauses;
    vec<Clause*> learnt_clauses;
    double clause_bump;
    vec<double> var_activity;
    double var_bump;
    vec<vec<Watch>> watches;  // per literal code
    vec<lbool> assignment;
    vec<lbool> saved_phase;
    vec<char> user_polarity;
    vec<char> is_decision;
    vec<Lit> trail;
    vec<int> trail_pos;
    vec<int> level_start;  // its size is the decision level
    vec<Clause*> reason;
    vec<int> var_level;
    int prop_head;
    int simp_assigns;
    int64_t simp_props;
    vec<Lit> assumptions;
    Heap<VarOrderLt> decision_heap;
    double random_seed;
    double progress_estimate;
    bool simplify_problem_clauses;
    int next_clause_id;
    proof_logging_mode proof_mode;
    vec<Clause*> unwatched_clauses;
    proof::InferenceRule* last_learnt_proof;
    proof::InferenceRule* unsat_proof;
    // The proof of each stored clause, indexed by clause id (ids are dense:
    // next_clause_id counts them); null where there is none. Owns one
    // reference of each node.
    std::vector<proof::InferenceRule*> clause_proofs;
    double agility;
    double agility_decay;
    vec<char> seen;
    vec<Lit> ccmin_stack, ccmin_clear;
    // Deferred clause removal (begin_clause_removal): the clauses, marked,
    // and the literal codes of the watch lists they are in.
    bool removal_batch = false;
    vec<Clause*> removal_pending;
    vec<int> removal_lists;
    vec<char> removal_list_dirty;

    // --- variables and clauses -------------------------------------------
    int newVar(bool polarity = true, bool decision = true);
    void setDecisionVar(int v, bool decision);
    // Adds a problem clause; ps is sorted and filtered in place. False when
    // the clause set is now known to be unsatisfiable.
    bool addClause(vec<Lit>& ps, Clause*& out, bool drop_false);
    bool addClause(vec<Lit>& ps);
    void attachClause(Clause& c);
    void detachClause(Clause& c);
    void removeClause(Clause& c);
    // Adds the clause's literals to their count, or takes them off it.
    void count_literals(const Clause& c, bool add);
    // Between these two, removeClause defers the watch removal: the end
    // sweeps each touched watch list once (the kept watches keep their
    // order), instead of one search of two lists per removed clause.
    void begin_clause_removal();
    void end_clause_removal();
    bool satisfied(const Clause& c) const;
    // The reason of its literal 0 (with proof logging also a stale one).
    bool locked(const Clause& c) const {
        return reason[var(c[0])] == &c && (proof_mode != 0 || value(c[0]) == l_True);
    }

    // --- assignment, propagation, decisions --------------------------------
    // p must be unassigned.
    void uncheckedEnqueue(Lit p, Clause* from);
    // Checked form: false when p is false, true when already true.
    bool enqueue(Lit p, Clause* from);
    // Unit propagation; the conflicting clause or null.
    Clause* propagate();
    virtual void cancelUntil(int level);
    Lit pickBranchLit(int polarity_mode, double random_freq);
    virtual Clause* get_reason(Lit p);
    virtual void extra_rescale_activity(float factor);

    // --- conflict analysis ---------------------------------------------------
    // out_learnt must be empty; literal 0 of the result is the asserting
    // literal and literal 1 (if any) has the highest level among the rest.
    void analyze(Clause* confl, vec<Lit>& out_learnt, int& out_btlevel);
    bool litRedundant(Lit p, uint32_t abstract_levels);
    void analyzeFinal(Lit p, vec<Lit>& out);
    void claBumpActivity(Clause& c);
    void varBumpActivity(int v);
    void varDecayActivity() { var_bump *= var_decay_factor; }
    void claDecayActivity() { clause_bump *= clause_decay_factor; }

    // --- search --------------------------------------------------------------
    lbool search(int nof_conflicts, int nof_learnts);
    bool solve(const vec<Lit>& assumps);
    bool solve();
    void reduceDB();
    bool simplify();
    void removeSatisfied(vec<Clause*>& list);
    double progressEstimate() const;
    void verifyModel();
    void checkLiteralCount();

    // --- proof logging -------------------------------------------------------
    void set_proof_logging(proof_logging_mode mode) { proof_mode = mode; }
    void store_hyp_proof(Clause* c);
    proof::InferenceRule* get_proof_of(const Clause* c);
    void store_proof(Clause* c, proof::InferenceRule* r);
    void delete_proof(Clause* c);
    virtual void create_assumption_proof(Lit p);
    virtual void build_toplevel_conflict_proof(Lit p);
    void build_toplevel_conflict_proof(Clause* confl);
    virtual void print_proof(std::ostream& os);
    bool check_unsat_proof(proof::InferenceRule* proof, vec<Lit>* expected);

    // --- queries ---------------------------------------------------------------
    int nVars() const { return assignment.size(); }
    int nAssigns() const { return trail.size(); }
    int nClauses() const { return clauses.size(); }
    int nLearnts() const { return learnt_clauses.size(); }
    int decisionLevel() const { return level_start.size(); }
    lbool value(int x) const { return assignment[x]; }
    lbool value(Lit p) const { return assignment[var(p)] ^ sign(p); }
    int level(int x) const { return var_level[x]; }
    void newDecisionLevel() { level_start.push(trail.size()); }
    // The literal at trail position i opened its decision level (level 0
    // has no decisions).
    bool is_decision_at(int i) const {
        const int l = var_level[var(trail[i])];
        return l > 0 && level_start[l - 1] == i;
    }

protected:
    // Next number of the solver's own generator, in [0, 1).
    static double drand(double& seed);
    // Collects one resolution step of the chain being built (the chain takes
    // over the reference on antecedent).
    void add_proof_step(int pivot, proof::InferenceRule* antecedent) {
        proof_steps.emplace_back(pivot, antecedent);
    }
    // The chain of the collected steps over first (whose reference it takes
    // over): one node with all steps in mode 1, one node per step in mode 2.
    // Without steps: first itself, or with keep_empty a node without steps.
    proof::InferenceRule* make_chain(proof::InferenceRule* first, bool keep_empty);
    // The unit clause {p}, kept in unwatched_clauses with a hypothesis proof.
    Clause* make_proof_unit(Lit p);
    void print_progress_line(double nof_learnts);
    void minimiseLearnt(vec<Lit>& out_learnt);
    // The part of addClause for two or more literals (ps already filtered).
    bool addLongClause(vec<Lit>& ps, Clause*& out, bool keep_false, Clause*& confl);

    vec<Lit> learnt_scratch;  // learnt clause of the current conflict
    // Steps of the chain being built, so that a chain is allocated once with
    // its final length.
    std::vector<std::pair<int, proof::InferenceRule*>> proof_steps;
};

// Inline: propagation enqueues every implied literal through it.
inline void Solver::uncheckedEnqueue(Lit p, Clause* from) {
    const int v = var(p);
    const lbool val = lbool(!sign(p));
    assignment[v] = val;
    var_level[v] = decisionLevel();
    reason[v] = from;
    // Agility: moving average of implied assignments that flip the saved phase.
    agility *= agility_decay;
    if (from != nullptr && saved_phase[v] != l_Undef && saved_phase[v] != val)
        agility += 1 - agility_decay;
    trail_pos[v] = trail.size();
    trail.push(p);
}

}  // namespace qorv
