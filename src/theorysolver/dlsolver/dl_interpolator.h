// dl::Interpolator: the theory interpolant of one difference-logic lemma.
// The lemma's proof names the edges of a negative cycle (a DlCombRule, or a
// DlCombImpRule whose conflict is re-derived); the A edges of the cycle are
// summed run by run into difference atoms, whose conjunction A implies and
// which close a negative cycle with the B edges. No A edge alone ever enters
// the interpolant, so A-local symbols (interior nodes of a run) drop out.
// An interface equality a = b split through a fake variable v (delayed
// combination) is read as its two halves a = v, of A, and v = b, of B.
//
// The five virtual hooks map ids, literals, nodes and edges; the UTVPI
// interpolator overrides them to read its doubled graph. Implications are
// re-derived on a graph solver that belongs to interpolation (empty before
// and after each re-derivation), never on the theory solver's own.
//
// What cannot be built soundly answers null with a log line: a proof that is
// null or of another class, a cycle that cannot be closed, a combination
// that fails inside a run, a re-derivation without conflict, a disequality
// in the cycle.
#pragma once

#include <gmpxx.h>

#include <set>
#include <unordered_map>
#include <vector>

#include "core/term.h"
#include "engine/sat_types.h"
#include "preprocess/canonizer.h"
#include "theorysolver/dlsolver/dl_proof_rules.h"

namespace qorv {

class DlGenericSolver;
class LinearTermMapper;
class SmtSolver;

namespace interp {
class AtomClassifier;
}

namespace proof {
class InferenceRule;
}

namespace dl {

// pos - neg <= bound, or < bound when strict is negative; -1 stands for no
// variable (the zero node), ids below it for the fake variables of split
// equalities.
struct Equation {
    int neg = -1;
    int pos = -1;
    mpq_class bound;
    int strict = 0;

    bool has_var() const { return neg > 0 || pos > 0 || neg < -1 || pos < -1; }
};

class Interpolator {
public:
    // `solver` is the graph solver for re-derivations: proof logging on,
    // deduction level 0, with the declarations of the theory solver's.
    Interpolator(DlGenericSolver* solver, SmtSolver* smt_solver, LinearTermMapper* mapper,
                 interp::AtomClassifier* classifier, bool int_problem);
    virtual ~Interpolator();
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;

    // The interpolant of the lemma whose conflict literals are `lits` and
    // whose proof is `rule` (a DlCombRule or DlCombImpRule); null when it
    // cannot be built soundly.
    Term* get_interpolant(proof::InferenceRule* rule, std::vector<Lit>& lits);
    // The negative cycle behind an implication: its implicants and the
    // negated implied constraint pushed on `solver`, checked, popped again.
    // One reference for the caller; null without a conflict.
    proof::InferenceRule* get_proof_of_implication(DlCombImpRule* rule);
    // Orders the edges as a closed walk (consumes `list`); empty when no
    // negative closed walk can be formed (with the diagnostics).
    std::vector<DlProofConstraint> arrange_as_cycle(std::vector<DlProofConstraint>& list);
    // The conjunction of the sums of the maximal A runs of the cycle; true
    // without A edges, false with A edges only; null on a failed sum.
    // Neighbouring sums that chain are merged unless `merge` is false (a
    // cycle of weight 0 whose infeasibility is a parity argument: merging
    // across a closed B part would sum the parity away).
    Term* get_interpolant_from_cycle(const std::vector<DlProofConstraint>& cycle, bool merge = true);
    // The conjunction of the equations with a variable, as canonized atoms.
    Term* get_from_gamma(const std::vector<Equation>& list);
    // first followed by second into result; false (result unchanged) when
    // the first's end is not the second's start.
    static bool get_comb(const Equation& first, const Equation& second, Equation& result);

    virtual Lit to_lit(int id);
    virtual int to_constraint(Lit l);
    virtual Term* to_var(int var);
    virtual Equation get_as_rhs(int id, int from, int to);
    virtual bool is_local(int id);

    DlGenericSolver* solver;
    SmtSolver* smt_solver;
    LinearTermMapper* mapper;
    interp::AtomClassifier* classifier;
    bool int_problem;
    Canonizer canonizer;
    std::set<Lit> a_lits;

protected:
    // Graph edge ids per constraint id (2 on the doubled UTVPI graph).
    int ids_per_constraint = 1;

    // Pushes the implicants of `rule` and the negation of its implied
    // constraint on `solver` (edge ids read as constraint ids, each
    // constraint once), checks, and pops them again. The conflict proof
    // (owned by `solver`); null without a conflict or when one is not
    // declared there.
    proof::InferenceRule* rederive(const DlCombImpRule* rule);
    // Rebuilds a_lits: the literals of `lits` not of B.
    void collect_a_lits(const std::vector<Lit>& lits);
    // Null with the log line "interpolation failed: " and `why`.
    static Term* fail(const char* why);
    // The bound of an edge read from a form: k, or -k against its relation;
    // strict bounds lowered by 1 over the integers.
    mpq_class bound_of(const mpq_class& k, bool le, bool strict) const;
    // True when an edge of the list stems from a disequality.
    bool holds_disequality(const std::vector<DlProofConstraint>& list);
    // The walk of the cycle repair from chain element `start`; empty when it
    // does not close within as many steps as the chain has elements.
    std::vector<DlProofConstraint> repair_walk(const std::vector<DlProofConstraint>& chain, size_t start);
    // Sum of the walk's equations is negative (bound or strictness).
    bool is_negative(const std::vector<DlProofConstraint>& walk);
    void print_walk(std::ostream& out, const std::vector<DlProofConstraint>& walk);

private:
    struct Edge {
        Equation e;
        bool local;  // of A
    };
    // The cycle's edges with their sides; an edge of an equality split
    // through a fake variable (the classifier's splitter) becomes two, its
    // A half on the side of the A-local term. False when such an edge does
    // not run between the two terms with weight 0.
    bool read_edges(const std::vector<DlProofConstraint>& cycle, std::vector<Edge>& edges);
    // The term of a node: the fake variable of a split, or to_var.
    Term* node_term(int node);
    std::unordered_map<int, Term*> fake_nodes;
    int next_fake_node = -2;
};

}  // namespace dl
}  // namespace qorv
