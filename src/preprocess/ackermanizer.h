// Ackermanizer: eliminates uninterpreted functions. Every application is
// replaced by a fresh "$ack_" variable, and for every two applications of
// one function a constraint (arguments equal) implies (results equal) is
// produced, so the formula can be decided without an EUF solver. An
// environment keeps one object for its whole life and passes every asserted
// formula through ackermanize_incr, which reports only the constraints that
// are new since the previous call; get_ack_map tells the model code which
// application each fresh variable stands for.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"
#include "core/term_map.h"

namespace qorv {

class Ackermanizer : public GenericTermCacher<Term, Term> {
public:
    struct FuncMap_hash {
        size_t operator()(const Symbol* s) const { return s->get_id(); }
    };

    Ackermanizer() = default;
    explicit Ackermanizer(Formula* f) : formula(f) {}
    // Copies every container (the environment replaces its instance whole).
    Ackermanizer(const Ackermanizer& o);
    Ackermanizer& operator=(const Ackermanizer& o);

    // Collects the applications of t, replaces them in the root formula
    // (which must contain t; terms rewritten by an earlier call are
    // skipped) and returns the replacement of t, or null when t has none.
    // `constraints`, unless null, receives the constraints produced by this
    // call that no earlier call reported.
    Term* ackermanize_incr(Term* t, std::vector<Term*>* constraints);
    // Expands the whole root in one go: the root becomes the conjunction of
    // the constraints and the rewritten root. Logs "Ackermanizing..." and
    // "done (removed N symbols, added M implications)" at level 1.
    Formula* ackermanize();
    // Every replaced application with its "$ack_" variable (rebuilt when
    // a variable was made since the last call).
    TermMap<Term*>& get_ack_map();

    // Post-order collection of the applications of t (null: the root); each
    // new application gets its variable and joins its function's list.
    void collect_function_applications(Term* t);
    // The fresh variable of one application, flagged "ackvar".
    Term* make_new_ack_var(Term* app);
    // Rewrites the root and produces the constraints of all collected pairs.
    void do_ackermanize();

    // Number of functions whose applications are replaced.
    size_t num_ack_symbols() const { return ack_symbols.size(); }

private:
    // The replacement of t: the substitution's entry, or t itself.
    Term* subst(Term* t) {
        Term* r = find_in_cache(t);
        return r ? r : t;
    }
    void add_pair_constraint(Term* a, Term* b);

    Formula* formula = nullptr;
    // Every constraint produced so far (each is reported once).
    TermMap<char> ack_constraints;
    std::vector<Term*> new_constraints;
    // Applications by function symbol, functions in order of first
    // collection; func_index maps a symbol to its position.
    std::vector<std::pair<Symbol*, std::vector<Term*>>> func_map;
    std::unordered_map<const Symbol*, size_t, FuncMap_hash> func_index;
    std::unordered_set<const Symbol*, FuncMap_hash> ack_symbols;
    TermMap<Term*> ack_map;
    TermMap<char> visited;
};

}  // namespace qorv
