// bv_normaliser: rewrites a term of the shared term graph into a normal form
// with a fixed catalogue of rewrite rules, one list of rules per node kind.
// The model store evaluates bit-vector values with one in EVAL_ONLY mode
// (constant folding only); variable elimination of the "bv" solver passes
// every rebuilt atom through one in EVAL_AND_REWRITE mode.
//
// The walk is bottom-up over the DAG with an explicit stack: every node is
// rebuilt from the normal forms of its arguments, the first rule of its
// kind that changes it is applied, and the result is walked again. Each
// step is remembered in the cache (term -> result of one step), so a shared
// node is rewritten once per normaliser, across calls.
//
// Term ids are part of the behaviour: ordering rules compare them, so the
// walk and every rule create their terms in one fixed order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formula.h"
#include "core/term.h"
#include "core/term_cacher.h"

namespace qorv {

// One rewrite rule, registered under one node kind. The Formula is the one
// of the normaliser that made the rule; the rule builds its results there.
class norm_fun {
public:
    explicit norm_fun(Formula* f) : formula(f) {}
    virtual ~norm_fun() = default;
    norm_fun(const norm_fun&) = delete;
    norm_fun& operator=(const norm_fun&) = delete;

    // The kind under which the rule is registered.
    virtual Term::nodetype_t kind() const = 0;
    // The rewritten term, or `t` itself when the rule does not apply
    // (always for a term of another kind).
    virtual Term* operator()(Term* t) = 0;
    // The rule's class name ("rule17", "eval_add", "norm_mul2"), for
    // diagnostics.
    virtual const char* name() const = 0;

protected:
    Formula* formula;
};

class bv_normaliser : public GenericTermCacher<Term, Term> {
public:
    enum mode_t { EVAL_ONLY = 0, EVAL_AND_REWRITE = 1 };

    // A cache chain longer than this is a cycle of rules (see find_in_cache).
    static constexpr unsigned CHAIN_BOUND = 4096;

    // Mode 1 registers the evaluation rules, then rule1 to rule155 in
    // increasing number; any other mode the evaluation rules only.
    // `verbose` switches on the two log lines of operator().
    bv_normaliser(Formula* formula, mode_t mode, bool verbose);
    ~bv_normaliser() override;

    // The normal form of `t`: a term every node of which maps to itself.
    // Iterative; the cache survives the call.
    Term* operator()(Term* t);
    // One rule step on `t` alone: the first result of `t`'s rule list that
    // differs from `t`, else `t`.
    Term* normalise(Term* t);
    // The end of the cache chain that starts at `t`, or null while a link
    // is missing. A chain longer than CHAIN_BOUND (which only a cycle of
    // rules can make) is cut there: the term reached is answered, which is
    // equivalent to `t`, and chain_overflows() counts the event.
    Term* find_in_cache(Term* t);

    // Appends `rule` to the list of its kind (growing the table as needed);
    // the normaliser owns it from now on.
    void register_rule(norm_fun* rule);
    // The 24 constant-folding rules.
    void add_evaluation_rules();
    // The 21 norm_* rules. Nothing in the solver calls it.
    void add_builtin_rules();

    // The rule lists, indexed by node kind, each in registration order.
    const std::vector<std::vector<norm_fun*>>& get_rules() const { return rules; }

    // ---- statistics (read by tests and benchmarks) ----
    // Nodes rebuilt from their arguments so far.
    uint64_t num_rebuilds() const { return rebuilds; }
    // The most links a find_in_cache followed so far.
    unsigned longest_chain() const { return max_chain; }
    // Chains cut at CHAIN_BOUND so far (0 unless the catalogue has a cycle).
    uint64_t chain_overflows() const { return overflows; }

private:
    Formula* formula;
    bool verbose;
    std::vector<std::vector<norm_fun*>> rules;

    // Scratch of operator(), empty between calls.
    std::vector<Term*> stack;
    std::vector<Term*> args;

    uint64_t rebuilds = 0;
    unsigned max_chain = 0;
    uint64_t overflows = 0;
};

}  // namespace qorv
