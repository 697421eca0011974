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

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/data_type.h"
#include "core/hash_table.h"
#include "core/symbol_table.h"
#include "core/term.h"
#include "core/term_bank.h"
#include "core/term_map.h"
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
    // Text put in front of names by declare_define and tried first by
    // make_variable(name) (empty at construction).
    const std::string& get_name_prefix() const { return name_prefix; }
    void set_name_prefix(const std::string& prefix) { name_prefix = prefix; }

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
    // Two words have equal widths, and a Boolean term is not compared with
    // a term of another sort. On a mismatch prints "a === b" on stdout (each
    // term cut after TERM_TEXT_LIMIT characters), then the error "internal
    // type mismatch".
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

    // ---- numbers and arithmetic (formula_arith.cc) ----
    // A number term is the TERM_NUMBER leaf of the symbol named by the
    // canonical text of its value (integer type unless the text has a "/").

    // The number leaf of `s`, valued by reading the symbol's name.
    Term* make_number(Symbol* s);
    // The number of the text (number syntax of number_text.h). A zero
    // denominator is the error "division by zero", any other refused text
    // the error "invalid number '<text>'".
    Term* make_number(const std::string& text);
    Term* make_number(const char* text) { return make_number(std::string(text)); }
    Term* make_number(const mpq_class& v);
    // The unsigned constant named n + "u" (bit positions of extractions).
    Term* make_unsigned(unsigned n);

    // Each checks its arguments are numeric, folds two numbers exactly and
    // drops neutral operands. The result is integer when both arguments are
    // integer, else real.
    Term* make_negate(Term* a);
    Term* make_plus(Term* a, Term* b);
    Term* make_minus(Term* a, Term* b);
    // At least one argument must be a number (linear arithmetic only).
    Term* make_times(Term* a, Term* b);
    // b must be a non-zero number: a * (1/b), always real.
    Term* make_divide(Term* a, Term* b);
    Term* make_exp(Term* a, Term* b);
    // Comparisons fold two numbers and equal arguments; never reordered.
    Term* make_lt(Term* a, Term* b);
    Term* make_leq(Term* a, Term* b);
    Term* make_gt(Term* a, Term* b);
    Term* make_geq(Term* a, Term* b);
    // (x - y) = 0 and 0 = (x - y) as x = y (kind TERM_EQUAL or
    // TERM_NOT_EQUAL); null when the arguments have another shape.
    Term* simplify_difference(Term* a, Term* b, Term::nodetype_t kind);

    // ---- equality, if-then-else, functions, arrays (formula_equal.cc) ----

    // Two Boolean terms: their equivalence. Otherwise folds numbers and
    // equal arguments, then x - y = 0, then builds a TERM_EQUAL node.
    Term* make_equal(Term* a, Term* b);
    // The negation of the equality node (no TERM_NOT_EQUAL node is built).
    Term* make_not_equal(Term* a, Term* b);
    Term* make_equality(Term* a, Term* b);
    // The conjunction of the pairwise disequalities, pairs in order (0,1),
    // (0,2) ... (n-2,n-1); null for fewer than two terms.
    Term* make_distinct(std::vector<Term*>& v);
    // c must be Boolean; t and e of one type, or both numeric (then real).
    Term* make_ite(Term* c, Term* t, Term* e);
    // An application of the function symbol f; the arguments must match its
    // type (an integer argument is accepted for a real parameter).
    Term* make_UIF(Symbol* f, std::vector<Term*>& args);
    Term* make_UIF(const std::string& name, std::vector<Term*>& args);
    // The leaf of a variable, object constant or array symbol.
    Term* make_variable(Symbol* s);
    // By name: the leaf, or the defined term of a definition.
    Term* make_variable(const std::string& name);
    // Reads and writes over an array variable; the result has its element type.
    Term* make_array_read(Term* a, Term* i);
    Term* make_array_write(Term* a, Term* i, Term* v);

    // ---- declarations (formula_decl.cc) ----

    // A repeated declaration with an equal type is accepted; another type,
    // or a Boolean function argument, is an error.
    void declare_variable(const std::string& name, DataType& type);
    void declare_variables(std::vector<std::string>& names, DataType& type);
    // Object constants; an existing name is an error.
    void declare_constants(std::vector<std::string>& names);
    // A definition symbol standing for t; make_variable(name) answers t.
    void declare_define(const std::string& name, DataType& type, Term* t);
    void declare_define(const std::string& name, Term* t);

    // ---- bit-vectors (formula_word.cc) ----
    // No word constructor simplifies; each builds one node whose width
    // follows from the arguments (the first argument's, except concat,
    // extensions and extraction). Extraction bounds and extension widths
    // must fit the operand; the other operands are the callers' business.

    Term* make_word_neg(Term* a);
    Term* make_word_not(Term* a);
    Term* make_word_popcount(Term* a);
    // n is the width of the result, at least the width of a.
    Term* make_word_zext(Term* a, unsigned n);
    Term* make_word_sext(Term* a, unsigned n);
    Term* make_word_add(Term* a, Term* b);
    Term* make_word_sub(Term* a, Term* b);
    Term* make_word_mul(Term* a, Term* b);
    Term* make_word_udiv(Term* a, Term* b);
    Term* make_word_sdiv(Term* a, Term* b);
    Term* make_word_urem(Term* a, Term* b);
    Term* make_word_srem(Term* a, Term* b);
    Term* make_word_lsl(Term* a, Term* b);
    Term* make_word_lsr(Term* a, Term* b);
    Term* make_word_asr(Term* a, Term* b);
    Term* make_word_or(Term* a, Term* b);
    Term* make_word_and(Term* a, Term* b);
    Term* make_word_xor(Term* a, Term* b);
    Term* make_word_concat(Term* a, Term* b);
    // Bits hi down to lo of a (lo <= hi < width of a).
    Term* make_word_select(Term* a, unsigned hi, unsigned lo);
    Term* make_word_ult(Term* a, Term* b);
    Term* make_word_slt(Term* a, Term* b);
    Term* make_word_ule(Term* a, Term* b);
    Term* make_word_ugt(Term* a, Term* b);
    Term* make_word_uge(Term* a, Term* b);
    Term* make_word_sgt(Term* a, Term* b);
    Term* make_word_sle(Term* a, Term* b);
    Term* make_word_sge(Term* a, Term* b);
    // Signed modulo (sign of the divisor), expanded into other word
    // operations; no TERM_WORD_SMOD node is built.
    Term* make_word_smod(Term* s, Term* t);
    // The reader form: a character, the base letter (b, o, d, h), the width
    // in decimal, "_" and the digits, e.g. 0h8_ff. The constant is named
    // "0d" + width as written + "_" + decimal value (0d8_255); the value is
    // not reduced.
    Term* make_word_constant(const std::string& text);
    // The residue of the integer v modulo 2^n, named 0d<n>_<residue>.
    Term* make_word_constant(const mpq_class& v, unsigned n);
    // Named 0d<n>_<v>; v is not reduced.
    Term* make_word_constant(unsigned v, unsigned n);

    // ---- rebuilding and copying (formula_copy.cc) ----

    // Rebuilds t with the new children `args` (as many as t's arity, terms
    // of this formula) through the simplifying constructor of its kind.
    Term* simplify_term_with_arguments(Term* t, std::vector<Term*>& args);
    // Rebuilds t with the new children, without checks or simplification;
    // a leaf is answered itself.
    Term* copy_term_with_arguments(Term* t, std::vector<Term*>& args);
    // The term of this formula equal to the term t of `src`, built bottom-up
    // through this formula's constructors (so simplified by them); variables
    // and functions are declared here by name and type. Iterative.
    Term* make_copy_from(Formula* src, Term* t);
    // The same, with the copies made so far kept in `copies` (terms of `src`
    // to terms of this formula): copying many terms that share subterms
    // copies each subterm once.
    Term* make_copy_from(Formula* src, Term* t, TermMap<Term*>& copies);

private:
    // A number leaf of symbol s with value v (the caller's copy is taken).
    Term* make_number_leaf(Symbol* s, const mpq_class& v);
    // The constant symbol named `name` (a number's canonical text), or a new
    // one of type `type`; never a declared symbol of the same text.
    Symbol* constant_symbol(const std::string& name, const DataType& type);
    // The copy of one source node from the copies of its children.
    Term* copy_node(Term* n, std::vector<Term*>& kids);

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
