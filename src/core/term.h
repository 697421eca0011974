// Term: one node of the shared, hash-consed term graph of a Formula.
//
// Only the Formula makes nodes: Term::allocate gives an empty node of a kind,
// the setters fill it, and the Formula's TermBank either keeps it (and gives
// it its id) or releases it in favour of the equal node it already holds.
// A kept node never changes again, so everyone else reads terms through the
// accessors and predicates below, compares them by pointer or id, and keys
// term tables by id (unique and non-zero within one Formula).
//
// Layout. The first 32-bit word packs the kind (bits 0-5) and the id (bits
// 6-31; 0 until the bank keeps the node). The second 32-bit word holds the
// output type (the type of a typed operator; TYPE_BOOLEAN for the Boolean
// kinds; a copy of the symbol's output type for leaves, so reading a type
// never leaves the node). After these come pointer-sized slots, by layout:
//   Boolean and typed operators: the children;
//   TERM_ARRAY_VAR, TERM_NUMBER, TERM_UNSIGNED, TERM_UIF: a TermLeaf record;
//   TERM_VARIABLE: the Symbol.
// Nodes come from three process-wide pools (see term_store below) or, for
// selections, array terms and if-then-else, from the C heap. Kept nodes are
// released with the bank that kept them, that is with their Formula.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/data_type.h"
#include "core/memory_pool.h"

namespace qorv {

class Symbol;
class Term;

// The second record of a leaf node. `value` by kind: TERM_NUMBER an owned
// rational; TERM_UNSIGNED the number itself; TERM_UIF an owned array of
// n + 1 words (the argument count n, then the n argument terms);
// TERM_ARRAY_VAR nothing.
struct TermLeaf {
    Symbol* symbol = nullptr;
    union Value {
        mpq_class* number;
        uint32_t unsigned_value;
        uintptr_t* uif_args;
    } value{nullptr};
};

class Term {
public:
    enum nodetype_t : uint32_t {
        TERM_FALSE = 1,
        TERM_TRUE = 2,
        TERM_IFF = 3,
        TERM_IMPLIES = 4,
        TERM_OR = 5,
        TERM_XOR = 6,
        TERM_AND = 7,
        TERM_NAND = 8,
        TERM_NOT = 9,
        TERM_EQUAL = 10,
        TERM_NOT_EQUAL = 11,
        TERM_LT = 12,
        TERM_LEQ = 13,
        TERM_GT = 14,
        TERM_GEQ = 15,
        TERM_PLUS = 16,
        TERM_MINUS = 17,
        TERM_TIMES = 18,
        TERM_EXP = 19,
        TERM_DIVIDE = 20,
        TERM_NEGATE = 21,
        TERM_WORD_ULT = 22,
        TERM_WORD_SLT = 23,
        TERM_WORD_ULE = 24,
        TERM_WORD_SLE = 25,
        TERM_WORD_NEG = 26,
        TERM_WORD_ADD = 27,
        TERM_WORD_SUB = 28,
        TERM_WORD_MUL = 29,
        TERM_WORD_UDIV = 30,
        TERM_WORD_SDIV = 31,
        TERM_WORD_SMOD = 32,
        TERM_WORD_UREM = 33,
        TERM_WORD_SREM = 34,
        TERM_WORD_LSL = 35,
        TERM_WORD_LSR = 36,
        TERM_WORD_ASR = 37,
        TERM_WORD_ZEXT = 38,
        TERM_WORD_SEXT = 39,
        TERM_WORD_NOT = 40,
        TERM_WORD_OR = 41,
        TERM_WORD_AND = 42,
        TERM_WORD_XOR = 43,
        TERM_WORD_SELECT = 44,
        TERM_WORD_CONCAT = 45,
        TERM_WORD_POPCOUNT = 46,
        TERM_ARRAY_VAR = 47,
        TERM_ARRAY_READ = 48,
        TERM_ARRAY_WRITE = 49,
        TERM_NUMBER = 50,
        TERM_UNSIGNED = 51,
        TERM_ITE = 52,
        TERM_UIF = 53,
        TERM_VARIABLE = 54,
    };
    static constexpr uint32_t KIND_MASK = 0x3f;
    static constexpr uint32_t ID_SHIFT = 6;
    // The largest id the first word can hold.
    static constexpr uint32_t MAX_ID = (1u << 26) - 1;

    // ---- building (the Formula and the TermBank only) ----

    // An empty node of `kind` (id 0, no children, no type; leaves get an
    // empty TermLeaf). Codes outside 1..54 give a bare node with no record.
    static Term* allocate(nodetype_t kind);
    // Releases a node: its record and the record's number or argument
    // array, never its children or symbol. The bank calls it for an offer
    // it discards and for its kept nodes when it is destroyed.
    static void free(Term* t);
    void destroy() { free(this); }

    // Child i (from 0); for TERM_UIF argument i (set_uif_arity first).
    void set_child(unsigned i, Term* t) {
        if (get_kind() == TERM_UIF)
            leaf()->value.uif_args[i + 1] = reinterpret_cast<uintptr_t>(t);
        else
            slots()[i] = t;
    }
    // Stores the output type of a typed operator; no effect on other kinds.
    void set_output_type(const SimpleDataType& type);
    // The symbol of a leaf (kinds 47, 50, 51, 53, 54); leaves only.
    void set_symbol_ptr(Symbol* s);
    // The value of a TERM_NUMBER node, owned by the node from now on.
    void set_num_val(mpq_class* v) { leaf()->value.number = v; }
    void set_unsigned_val(unsigned v) { leaf()->value.unsigned_value = v; }
    // Gives a TERM_UIF node an argument array for n arguments (all null).
    void set_uif_arity(unsigned n);

    // ---- reading (everyone) ----

    nodetype_t get_kind() const { return static_cast<nodetype_t>(first_word & KIND_MASK); }
    uint32_t get_id() const { return first_word >> ID_SHIFT; }

    // Child i as set_child stores it; i < get_arity().
    Term* get_child(unsigned i) const {
        if (get_kind() == TERM_UIF) return reinterpret_cast<Term*>(leaf()->value.uif_args[i + 1]);
        return static_cast<Term*>(slots()[i]);
    }
    // The symbol of a leaf (kinds 47, 50, 51, 53, 54); null for other kinds.
    Symbol* get_symbol() const;
    // The value of a TERM_NUMBER node (numeric and word constants).
    const mpq_class* to_number() const { return leaf()->value.number; }
    // The value of a TERM_UNSIGNED node.
    unsigned get_unsigned_val() const { return leaf()->value.unsigned_value; }

    // Number of children: 0 for constants, leaves and codes outside 1..54;
    // the argument count for TERM_UIF.
    unsigned get_arity() const;
    // Boolean for the Boolean-operator kinds (1-15, 22-25); the symbol's
    // output type for leaves; the stored type for typed operators.
    SimpleDataType get_output_type() const { return type; }
    // The width of a word type, 0 for every other type.
    unsigned get_width() const { return type.get_width(); }

    // ---- predicates (classes are compared on the class half only) ----
    bool is_boolean_constant() const { return get_kind() == TERM_FALSE || get_kind() == TERM_TRUE; }
    bool is_number() const { return get_kind() == TERM_NUMBER; }
    // Connectives 3-9, and every if-then-else whatever the type of its branches.
    bool is_boolean_operator() const {
        const uint32_t k = get_kind();
        return (k >= TERM_IFF && k <= TERM_NOT) || k == TERM_ITE;
    }
    // iff, or, xor, and, nand, equal, not-equal, plus, times.
    bool is_symmetric() const { return is_symmetric_kind(get_kind()); }
    static bool is_symmetric_kind(nodetype_t k) {
        return k == TERM_IFF || k == TERM_OR || k == TERM_XOR || k == TERM_AND || k == TERM_NAND ||
               k == TERM_EQUAL || k == TERM_NOT_EQUAL || k == TERM_PLUS || k == TERM_TIMES;
    }
    bool is_word() const { return type.get_class() == SimpleDataType::TYPE_WORD; }
    bool is_term_ite() const;
    bool is_bool_ite() const;
    // Constants, comparisons (10-15, 22-25), and Boolean-valued applications
    // and variables.
    bool is_atom() const;
    // An atom whose first child (first argument) is a word; false for
    // constants and variables.
    bool is_word_atom() const;
    // Comparisons and arithmetic 12-21, numbers, unsigned constants, and
    // variables that are not Boolean.
    bool is_arithmetic() const;

    // The text operator<< writes.
    std::string to_str() const;

    // Process-wide node pools (built on first use, never destroyed).
    static MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 1>& var_pool();
    static MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>& bin_pool();
    static MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>& ter_pool();

private:
    friend class TermBank;

    Term() = default;
    ~Term() = default;

    // Writes the id into the first word (the kind stays). Bank only.
    void set_id(uint32_t id) { first_word = (first_word & KIND_MASK) | (id << ID_SHIFT); }

    void** slots() { return reinterpret_cast<void**>(this + 1); }
    void* const* slots() const { return reinterpret_cast<void* const*>(this + 1); }
    TermLeaf* leaf() const { return static_cast<TermLeaf*>(slots()[0]); }

    uint32_t first_word = 0;
    SimpleDataType type;
};

static_assert(sizeof(Term) == 2 * sizeof(uint32_t), "a node header is two 32-bit words");

// Operator text of a node: the operator ("+", "<->", "ITE", ...), the
// symbol's name for leaves, "?" for code 0. For TERM_WORD_SMOD,
// TERM_WORD_SELECT and codes 55-63 it answers "unsupported" and writes the
// kind code as one line to the Logger at the current message level.
const char* term_op_symbol(const Term* t);

// Debug form of a term: (x + 1), !(p), (a <-> b), ITE(c, t, e), f(x, y),
// read(a, i), write(a, i, v), (x)[7u:0u], sext16(x). Iterative; writes
// nothing to the log. A shared subterm is written at every occurrence, so
// the text can be exponentially longer than the DAG.
std::ostream& operator<<(std::ostream& os, const Term* t);

// The most characters of a term that a message prints.
constexpr size_t TERM_TEXT_LIMIT = 4096;
// The debug form of t, cut after `limit` characters and then ended by "...".
// Every error, warning and log message prints terms this way, so that no
// term makes a message endless; the walk stops at the cut.
std::string bounded_term_text(const Term* t, size_t limit = TERM_TEXT_LIMIT);

// Hash of a term by its id, for term-keyed containers.
struct TermIdHash {
    uint32_t operator()(const Term* t) const { return t->get_id(); }
};

}  // namespace qorv
