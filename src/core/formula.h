// Formula: the term manager of one environment (or of several that share
// it). It owns the hash-consing TermBank and the SymbolTable, builds every
// term through the simplifying make_* constructors, and holds what the
// passes hand to one another: the root term, the CNF clause list with one
// input mark per clause and the count of original clauses, and the
// TermProperties annotations of terms.
//
// Contracts shared by all constructors:
//  - every make_* returns the unique kept term for its operator and
//    arguments after local simplification, so equal terms are one object;
//  - arguments must be terms of this formula;
//  - argument errors end the process through the ErrorManager (one
//    "error : <text>." line on stdout, exit status -1); no constructor
//    returns after an error and none returns a partial term;
//  - symmetric operators (iff, or, xor, and, nand, equal, not-equal, plus,
//    times) order their arguments with reorder_symmetric, and sub-terms are
//    built in a fixed order, so ids and printed output are deterministic
//    functions of the call sequence.
// Terms are never released, not even when the Formula is destroyed; its
// symbols, names and types are, so neither may be used afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data_type.h"
#include "core/hash_table.h"
#include "core/symbol_table.h"
#include "core/term.h"
#include "core/term_bank.h"
#include "core/term_properties.h"

namespace qorv {

class Formula {
public:
    using Clause = std::vector<Term*>;

    Formula();
    ~Formula();
    Formula(const Formula&) = delete;
    Formula& operator=(const Formula&) = delete;

    // ---- state ----

    // When set, nand, xor, implies and iff are built from and, or and not.
    // Set it right after construction, before any term is built.
    bool get_expand_connectives() const { return expand_connectives; }
    void set_expand_connectives(bool on) { expand_connectives = on; }

    Term* get_root_term() const { return root_term; }
    void set_root_term(Term* t) { root_term = t; }

    // The CNF clause list and its input marks (same index; append together).
    std::vector<Clause>& get_clauses() { return clauses; }
    std::vector<bool>& get_clause_flags() { return clause_flags; }
    // Records the current clause count as the count of original clauses
    // and returns it.
    int end_orig_clauses();
    int num_orig_clauses() const { return orig_clause_count; }

    TermBank& get_term_bank() { return bank; }
    SymbolTable& get_symbol_table() { return symbol_table; }
    // Text put in front of names by the scoped name lookups (empty).
    const std::string& get_name_prefix() const { return name_prefix; }

    // The annotation attached to `t`, or null.
    TermProperties* get_term_properties(Term* t);
    // Attaches `p` to `t` and returns it; the formula owns `p` from now on.
    // An object attached to `t` before is deleted (unless it is `p`).
    TermProperties* set_term_properties(Term* t, TermProperties* p);

    // ---- constants ----

    // The unique true and false constants (built on first request).
    Term* make_true();
    Term* make_false();

    // ---- generic builders (no simplification, no argument checks) ----

    // A node of `kind` with the given children and output type
    // SimpleDataType(type, width) (ignored for Boolean-operator kinds).
    // The binary builder orders the children of symmetric kinds first.
    Term* make_unary_operator(Term::nodetype_t kind, Term* a, SimpleDataType::type_t type,
                              int width);
    Term* make_binary_operator(Term::nodetype_t kind, Term* a, Term* b,
                               SimpleDataType::type_t type, int width);
    Term* make_ternary_operator(Term::nodetype_t kind, Term* a, Term* b, Term* c,
                                SimpleDataType::type_t type, int width);
    // The argument order of symmetric nodes: a number goes second (two
    // numbers keep their order); otherwise the argument with the larger id
    // goes first.
    static void reorder_symmetric(Term*& a, Term*& b);

    // ---- argument checks (return only when the check passes) ----

    // The output type of t has the class bit TYPE_BOOLEAN.
    void check_boolean(Term* t);
    // a (and b unless null) has the class bit TYPE_INTEGER or TYPE_REAL.
    void check_numeric(Term* a, Term* b);
    // Two words have equal widths. On a mismatch prints "a === b" on stdout,
    // then the error "internal type mismatch".
    void check_equality(Term* a, Term* b);

    // ---- Boolean constructors ----
    // Each checks that its arguments are Boolean (first a, then b) and folds
    // constants and equal arguments as documented in formula_bool.cc.

    Term* make_not(Term* a);
    Term* make_and(Term* a, Term* b);
    Term* make_or(Term* a, Term* b);
    // Left folds over a non-empty vector (an empty one is a fatal error).
    Term* make_and(const std::vector<Term*>& v);
    Term* make_or(const std::vector<Term*>& v);
    Term* make_nand(Term* a, Term* b);
    Term* make_xor(Term* a, Term* b);
    Term* make_implies(Term* a, Term* b);
    Term* make_iff(Term* a, Term* b);

private:
    bool expand_connectives = false;
    TermBank bank;
    SymbolTable symbol_table;
    Term* root_term = nullptr;
    std::vector<Clause> clauses;
    std::vector<bool> clause_flags;
    int32_t orig_clause_count = 0;
    std::string name_prefix;
    ChainedHashMap<const Term*, TermProperties*, TermIdHash> term_properties;
    Term* true_term = nullptr;
    Term* false_term = nullptr;
};

}  // namespace qorv
