// ModelStore: the complete model of one satisfiable search, built by the
// environment on demand after a satisfiable answer of its SmtSolver and
// dropped at the next solve. The constructor does all the work; afterwards
// the store answers lookups and lets the environment walk its map.
//
// Values (the constants true and false for Boolean terms, number terms for
// the others) come from, in order:
//  1. the engine's Boolean model and its theory solvers' values;
//  2. a completion in a fresh congruence closure that holds the known
//     values, the positive equalities of the Boolean model and the terms
//     without value: every class of variables and applications without a
//     number gets a fresh value of its sort not in use (FreshValues: a word
//     of its width), every interpreted class its operator's value over its
//     arguments' classes, and applications get function-table entries over
//     the values of their arguments (f(1, 2) = 5, p(2) = true);
//  3. a repair when a disequality of the Boolean model is violated by the
//     completion (or, at the check of an answer, when the model makes the
//     formula false): a second engine solves the Boolean model again with
//     numeric disequalities split into two strict inequalities and two
//     applications of one function over numbers or words tied (some
//     argument differs, or their values are equal), and the
//     completion is redone from its values. A repair that cannot give a
//     model (an incomplete check, an unsatisfiable or violated result)
//     leaves the search's model of step 2, which may violate the formula
//     (check_model() tells); a log line says why. An error while building
//     (never fatal) leaves the store without a model (has_model() false, no
//     values); a log line says why.
// Every variable and application of the asserted formulas ends up with a
// value: those the search replaced take their function table's value at
// their arguments' values, those it never needed a default one. Any other
// term's value is its operator's over its arguments' values. That last
// completion walks the whole formula: it runs only when a value read needs
// it, or when the whole map is asked for (the iterator, the check).
//
// The walks over terms are iterative.
#pragma once

#include <gmpxx.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/term.h"
#include "core/term_cacher.h"
#include "core/term_map.h"
#include "engine/model_eval.h"

namespace qorv {

class Formula;
class SmtSolver;
class Symbol;

namespace eqsolver {
class EqSolver;
}

class ModelStore : public GenericTermCacher<Term, Term> {
public:
    using TermSetById = std::unordered_set<Term*, TermIdHash>;

    // Computes the model. The formula's root must be the conjunction of
    // everything asserted (it is walked during construction only).
    // `definitions`: terms whose value is another term's value; `ack_map`:
    // application to the Ackermann variable that replaced it; `excluded`:
    // terms kept out of the model (the purification interface terms). The
    // references are used during construction only.
    ModelStore(Formula* formula, SmtSolver& solver, TermMap<Term*>& definitions, TermMap<Term*>& ack_map,
               const TermSetById& excluded);
    ~ModelStore() override;

    // False when no model could be built (an error while building): then no
    // term has a value.
    bool has_model() const { return valid; }
    // The value of t: its entry, else the value its operator gives over its
    // arguments' values (an application: its table's entry at them); null
    // when t depends on a term without value (one that occurs in no
    // asserted formula, an application outside its table, an excluded
    // term). Completes the model only for a t without value before.
    Term* get_model_value(Term* t);
    // Gives a value to every variable and application of the asserted
    // formulas that has none yet (see the class comment); runs once.
    void complete();
    // The finished model (completed): term to value.
    const TermMap<Term*>& whole_model();
    // t is TERM_TRUE, TERM_FALSE or a number.
    static bool good_model_value(const Term* t);
    // The value of t under the current map: numbers and Boolean constants as
    // they are, keys of the map by their (transitively followed) value,
    // other leaves as they are, anything else rebuilt over its arguments'
    // values (so arithmetic over known values folds to a number) and then
    // replaced by its entry when it has one (f(x) with x = 1 is f(1)'s value).
    Term* apply_cur_model(Term* t);
    // The same with the values of subterms kept in `memo` across calls, so
    // walks over many terms read each shared subterm once. The memo holds
    // only while model_map stays as it was: the caller empties it after
    // changing model_map.
    Term* apply_cur_model(Term* t, TermMap<Term*>& memo);

    // ---- the steps of the construction ----

    // Collects the engine's values of the variables and applications under
    // the formula's root into model_map (Boolean variables) and partial_map;
    // first of the atoms of `bool_model` and of the terms `hidden`, when
    // given (what the search solved).
    void get_model_values(SmtSolver& s, const TermSetById* hidden = nullptr,
                          const std::vector<Term*>* bool_model = nullptr);
    // The walk of get_model_values from the terms on `stack` (emptied, the
    // last term walked first). `solved`: the engine holds these terms, so an
    // application without a value gets a class of its own in the completion
    // (else it takes its table's value).
    void collect_values(SmtSolver& s, std::vector<Term*>& stack, bool solved);
    // t has a subterm in `terms`; `memo` keeps the answers for subterms.
    static bool mentions(Term* t, const TermSetById& terms, TermMap<char>& memo);
    // The completion in a fresh congruence closure (see above).
    void extend_to_full_model(const std::vector<Term*>& bool_model);
    // Tells the completion's closure the Boolean model's disequalities (of
    // terms that are not Boolean), so the values given below never join two
    // classes they keep apart; none when the known values break one (the
    // repair follows then).
    void tell_disequalities(eqsolver::EqSolver& es, const std::vector<Term*>& bool_model);
    // Gives every class of the completion without a number one: its
    // operator's value for an interpreted class whose arguments have values,
    // a fresh value of its sort for a class of variables and applications,
    // then the operator's value over those for the other interpreted
    // classes.
    void value_classes(eqsolver::EqSolver& es, const std::vector<Term*>& bool_model);
    // The value of t in the completion: its class's number, else (an
    // interpreted term) its operator over its arguments' values; null when
    // it has none yet. `memo` keeps the subterms' answers (the term itself
    // where it has none): the caller empties it when the closure gains a
    // number that may change one.
    Term* closure_value(eqsolver::EqSolver& es, Term* t, TermMap<Term*>& memo);
    // The final value of t in the term cache; variables and function-table
    // entries go to model_map.
    void do_compute_model_value(eqsolver::EqSolver& es, Term* t);
    // False when the completion was inconsistent or a disequality of the
    // Boolean model evaluates to false.
    bool check_model_on_disequalities(const std::vector<Term*>& bool_model);
    // The repair (see above); clears `valid` (and empties the maps) when it
    // cannot give a model.
    void split_disequalities_and_fix_model(const std::vector<Term*>& bool_model);
    // The repair, or the search's model back when it cannot give one (a
    // log line says why); true when it gave one.
    bool repair(const std::vector<Term*>& bool_model);
    // The repair of a model that makes the formula false while keeping
    // every disequality of the Boolean model; true when it gave a model.
    bool repair_at_check();
    // The engine's Boolean model over the atoms still asserted.
    std::vector<Term*> live_bool_model();

    // ---- self-check ----

    // The value of the formula's root under the model.
    Term* evaluate_formula();
    // The completed model makes the root true. When it does not and no
    // repair ran yet, the repair runs once first (at the answer only: it
    // reads the engine's Boolean model).
    bool check_model();

    // The model: term to value; whole once complete() ran.
    TermMap<Term*> model_map;
    // Values that still go through the congruence closure (during
    // construction only).
    TermMap<Term*> partial_map;
    Formula* formula;
    SmtSolver& solver;
    TermMap<Term*>& definitions;
    TermMap<Term*>& ack_map;
    // Ackermann variables met while collecting values.
    TermMap<char> excluded;
    bool inconsistent = false;
    // Non-Boolean variables and applications no theory solver gave a value.
    std::vector<Term*> unvalued_terms;
    // The value of each class of open Boolean variables in the completion.
    TermMap<Term*> boolean_classes;
    // Applications of the asserted formulas, in post-order: those the
    // completion leaves without a table entry (the search replaced them,
    // or never needed them) take one at the end.
    std::vector<Term*> replaced_applications;

private:
    // The application t over the values `args`, or null when a value does
    // not fit the function's argument sort; other kinds rebuilt through
    // their constructors.
    Term* rebuild(Term* t, std::vector<Term*>& args);
    // Asserts `eq` (an equality made by the completion) in es; false when it
    // folded to false.
    bool assert_in(eqsolver::EqSolver& es, Term* eq, const char* what, const char* tail);
    Symbol* sort_symbol(const SimpleDataType& sort);
    // Pushes the arguments of s that `memo` lacks; true when it pushed one.
    static bool push_unvalued(Term* s, std::vector<Term*>& stack, const TermMap<Term*>& memo);
    void rebuild_without_excluded(const TermSetById& excluded_terms);
    // Drops every value: the store has no model.
    void give_up(const char* why);
    // The construction (see the class comment).
    void build(const TermSetById& excluded_terms);
    // Why there is no model (when there is none).
    std::string failure_reason;

    bool valid = true;
    // The fresh "#" predicate of each sort, under the sort's word with the
    // width kept only for bit-vectors (one symbol per sort and per width).
    std::vector<std::pair<uint32_t, Symbol*>> sort_symbols;
    // Values of compound terms under the finished model.
    std::unique_ptr<ModelEvaluator> evaluator;
    // What the completion walks and what it leaves out: the formula's root
    // and the excluded terms at construction.
    Term* root = nullptr;
    TermSetById kept_out;
    bool completed = false;
    // The repair ran (it runs at most once per model).
    bool repaired = false;
};

}  // namespace qorv
