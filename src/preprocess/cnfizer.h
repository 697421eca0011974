// CNFizer: turns Boolean formulas into clauses.
//
// Definitional core (make_cnf, make_cnf_term): every connective node that
// has to be encoded gets a fresh Boolean variable ("$cnf_" + the node's id,
// flagged "cnfvar") and a fixed set of clauses tying it to the literals of
// its operands; atoms and every other non-connective term stand for
// themselves. Unshared chains of AND (or of OR) are collapsed into one wide
// node with one variable. Each clause carries a flag: whether the node's
// polarity needs it (always true without a polarity map).
//
// Formula-level conversion (cnfize): fills the Formula's clause list from its
// root. A root already in CNF is copied clause by clause; otherwise the
// conjuncts that are clauses (or if-then-else clauses) are copied and the
// others are defined, each followed by the unit clause of its literal.
// Sub-formulas with more than one parent are never collapsed into a parent
// and are always defined.
//
// Literals are atoms, Boolean constants, fresh variables or their negations
// built with Formula::make_not. Every walk is iterative.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formula.h"
#include "core/term.h"
#include "core/term_cacher.h"
#include "core/term_index.h"
#include "core/term_map.h"
#include "core/term_table.h"
#include "preprocess/polarity.h"

namespace qorv {

class CNFizer : public GenericTermCacher<Term, Term, TermTable<Term*>> {
public:
    using Clause = std::vector<Term*>;
    using ClauseList = std::vector<Clause>;

    // `polarities` (may be null, not owned) decides the clause flags;
    // `always_define` makes the formula-level conversion define every
    // conjunct instead of copying clause-shaped ones.
    CNFizer(Formula* formula, const PolarityMap* polarities = nullptr, bool always_define = false);
    ~CNFizer() override;

    // ---- definitional core ----

    // Converts t, appending the definition clauses of every sub-formula not
    // converted before by this CNFizer (earlier calls share definitions),
    // and answers the literal of t. Answers null when t got no literal,
    // which happens only for an if-then-else with non-Boolean branches as t
    // itself: callers must check.
    Term* make_cnf_term(Term* t, ClauseList& clauses);
    // Converts t into clauses with one flag per clause (appended in step);
    // the literal of t is in the cache afterwards (unless t is a
    // non-Boolean if-then-else: "Term Type: 52" goes to stderr instead).
    void make_cnf(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    // The map's entry for t; BOTH without a map, entry, or for UNKNOWN.
    Polarity get_polarity(Term* t) const;
    // More than one parent slot counted by find_parents.
    bool is_shared(Term* t) const { return (parent_counts.get(t) & ~EXPANDED) > 1; }
    // A fresh Boolean variable defining t, with the "cnfvar" annotation.
    Term* make_new_cnf_var(Term* t);

    // ---- formula-level conversion ----

    // Replaces the Formula's clause list and flags by the clauses of its
    // root term (none without a root), records them all as original clauses
    // and answers the Formula. Use a new CNFizer for every formula-level
    // conversion.
    Formula* cnfize();
    // Fills the Formula's clause lists from root (the root's parent counts
    // come from the Formula's root term); a null root leaves them empty.
    // Logs at level 1.
    void make_cnf_toplevel(Term* root);

    // Whether the Formula's root is a conjunction of clauses and
    // if-then-else clauses; true without a root (no clause at all).
    bool is_cnf();
    // Shape tests; `memo` remembers is_clause answers of non-literals.
    bool is_cnf(Term* t, TermMap<bool>& memo);
    bool is_clause(Term* t, TermMap<bool>& memo);
    bool is_ite_clause(Term* t, TermMap<bool>& memo);
    // An atom under any number of negations.
    static bool is_literal(const Term* t);
    // Counts the parent slots of every node of the Boolean structure below
    // the Formula's root (atoms are not descended; the root gets no count).
    void find_parents();
    // The literals of a clause term, right to left: an OR tree as it is, a
    // negated AND tree as the negations of its operands. Empties `out` first.
    void get_clause(Term* t, Clause& out);
    // The two clauses of ite(c, x, y): x's literals + not c, y's literals + c.
    void get_ite_clauses(Term* t, Clause& c1, Clause& c2);

private:
    // Pushes onto the work stack the uncached leaves of the unshared chain
    // of `kind` nodes starting at child; clears ready when it pushes any.
    void do_collapse(Term::nodetype_t kind, Term* child, bool& ready);
    // The operand literals of the collapsed node u into `leaves`, right to left.
    void collect_leaves(Term* u);
    // Marks a node of the current walk; answers false when it was marked.
    bool first_visit(const Term* t) {
        if (visit_marks.get(t) == visit_stamp) return false;
        visit_marks.set(t, visit_stamp);
        return true;
    }
    void new_walk();

    void make_cnf_and(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_or(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_not(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_nand(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_xor(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_implies(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_iff(Term* t, ClauseList& clauses, std::vector<bool>& flags);
    void make_cnf_ite(Term* t, ClauseList& clauses, std::vector<bool>& flags);

    Term* literal_of(const Term* t) const { return find_in_cache(t); }

    Formula* formula;
    const PolarityMap* polarities;
    bool always_define;
    // Parent slots by node; the bit EXPANDED marks the nodes find_parents
    // has walked (a count never comes near it: a Formula holds fewer terms).
    // 0: no entry.
    TermIndex parent_counts;
    static constexpr uint32_t EXPANDED = uint32_t(1) << 30;

    // Scratch, reused across calls.
    std::vector<Term*> work;          // post-order stack of make_cnf
    std::vector<Term*> walk;          // local stack of the chain and clause walks
    std::vector<Term*> leaves;        // operand literals of a collapsed node
    std::vector<bool> scratch_flags;  // flags dropped by make_cnf_term
    // Inner nodes of the current chain or clause walk: a node shared inside
    // one chain is walked once, so a walk is linear in the size of the DAG.
    TermIndex visit_marks;  // 0: never visited
    uint32_t visit_stamp = 0;
};

}  // namespace qorv
