/*
 * Allocates, frees, classifies and prints term nodes, steered by a table indexed by kind code. The
 * table row fixes where a node lives and what its first slot means, so allocate and free agree as
 * long as a node's kind keeps the same row data. Boolean operators get their type at allocation,
 * typed operators through set_output_type, and leaves and variables from their symbol. Leaf kinds
 * keep symbol and value in a separate record, which free releases together with the number or
 * argument array it owns. Printing walks the term with its own stack and can stop at a length
 * limit.
 */
#include "core/term.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/logger.h"
#include "core/symbol.h"

namespace qorv {

namespace {

// Layout of a kind: Boolean operator, typed operator, leaf with a record,
// variable, or no kind at all.
enum Layout : uint8_t { L_NONE, L_BOOL, L_TYPED, L_LEAF, L_VAR };
// Where a node of the kind lives.
enum Store : uint8_t { S_VAR, S_BIN, S_TER, S_HEAP };

// Both allocate and free read the same row, so a change of `store` moves a kind to another pool on
// both sides at once.
struct KindInfo {
    Layout layout;
    Store store;
    uint8_t arity;  // fixed child count (TERM_UIF: stored in the record)
    const char* text;
};

// Fills codes 55 to 63, so that the table has a row for each 6-bit code. Such a node gets one slot
// from the C heap and no type.
constexpr KindInfo NO_KIND{L_NONE, S_HEAP, 0, nullptr};

// Indexed by the 6-bit kind code.
constexpr KindInfo KINDS[64] = {
    {L_NONE, S_HEAP, 0, "?"},
    {L_BOOL, S_VAR, 0, "false"},        // 1 TERM_FALSE
    {L_BOOL, S_VAR, 0, "true"},         // 2 TERM_TRUE
    {L_BOOL, S_BIN, 2, "<->"},          // 3 TERM_IFF
    {L_BOOL, S_BIN, 2, "->"},           // 4 TERM_IMPLIES
    {L_BOOL, S_BIN, 2, "|"},            // 5 TERM_OR
    {L_BOOL, S_BIN, 2, "^"},            // 6 TERM_XOR
    {L_BOOL, S_BIN, 2, "&"},            // 7 TERM_AND
    {L_BOOL, S_BIN, 2, "nand"},         // 8 TERM_NAND
    {L_BOOL, S_BIN, 1, "!"},            // 9 TERM_NOT
    {L_BOOL, S_BIN, 2, "="},            // 10 TERM_EQUAL
    {L_BOOL, S_BIN, 2, "!="},           // 11 TERM_NOT_EQUAL
    {L_BOOL, S_BIN, 2, "<"},            // 12 TERM_LT
    {L_BOOL, S_BIN, 2, "<="},           // 13 TERM_LEQ
    {L_BOOL, S_BIN, 2, ">"},            // 14 TERM_GT
    {L_BOOL, S_BIN, 2, ">="},           // 15 TERM_GEQ
    {L_TYPED, S_TER, 2, "+"},           // 16 TERM_PLUS
    {L_TYPED, S_TER, 2, "-"},           // 17 TERM_MINUS
    {L_TYPED, S_TER, 2, "*"},           // 18 TERM_TIMES
    {L_TYPED, S_TER, 2, "exp"},         // 19 TERM_EXP
    {L_TYPED, S_TER, 2, "/"},           // 20 TERM_DIVIDE
    {L_TYPED, S_BIN, 1, "-"},           // 21 TERM_NEGATE
    {L_BOOL, S_BIN, 2, "<"},            // 22 TERM_WORD_ULT
    {L_BOOL, S_BIN, 2, "~<"},           // 23 TERM_WORD_SLT
    {L_BOOL, S_BIN, 2, "<="},           // 24 TERM_WORD_ULE
    {L_BOOL, S_BIN, 2, "~<="},          // 25 TERM_WORD_SLE
    {L_TYPED, S_BIN, 1, "-"},           // 26 TERM_WORD_NEG
    {L_TYPED, S_TER, 2, "+"},           // 27 TERM_WORD_ADD
    {L_TYPED, S_TER, 2, "-"},           // 28 TERM_WORD_SUB
    {L_TYPED, S_TER, 2, "*"},           // 29 TERM_WORD_MUL
    {L_TYPED, S_TER, 2, "/"},           // 30 TERM_WORD_UDIV
    {L_TYPED, S_TER, 2, "~/"},          // 31 TERM_WORD_SDIV
    {L_TYPED, S_TER, 2, nullptr},       // 32 TERM_WORD_SMOD (no text)
    {L_TYPED, S_TER, 2, "%"},           // 33 TERM_WORD_UREM
    {L_TYPED, S_TER, 2, "~%"},          // 34 TERM_WORD_SREM
    {L_TYPED, S_TER, 2, "<<"},          // 35 TERM_WORD_LSL
    {L_TYPED, S_TER, 2, ">>"},          // 36 TERM_WORD_LSR
    {L_TYPED, S_TER, 2, "~>>"},         // 37 TERM_WORD_ASR
    {L_TYPED, S_BIN, 1, "zext"},        // 38 TERM_WORD_ZEXT
    {L_TYPED, S_BIN, 1, "sext"},        // 39 TERM_WORD_SEXT
    {L_TYPED, S_BIN, 1, "~~"},          // 40 TERM_WORD_NOT
    {L_TYPED, S_TER, 2, "||"},          // 41 TERM_WORD_OR
    {L_TYPED, S_TER, 2, "&&"},          // 42 TERM_WORD_AND
    {L_TYPED, S_TER, 2, "^^"},          // 43 TERM_WORD_XOR
    {L_TYPED, S_HEAP, 3, nullptr},      // 44 TERM_WORD_SELECT (own print form)
    {L_TYPED, S_TER, 2, "::"},          // 45 TERM_WORD_CONCAT
    {L_TYPED, S_BIN, 1, "popcount"},    // 46 TERM_WORD_POPCOUNT
    {L_LEAF, S_HEAP, 0, nullptr},       // 47 TERM_ARRAY_VAR
    {L_TYPED, S_HEAP, 2, "read"},       // 48 TERM_ARRAY_READ
    {L_TYPED, S_HEAP, 3, "write"},      // 49 TERM_ARRAY_WRITE
    {L_LEAF, S_VAR, 0, nullptr},        // 50 TERM_NUMBER
    {L_LEAF, S_VAR, 0, nullptr},        // 51 TERM_UNSIGNED
    {L_TYPED, S_HEAP, 3, "ITE"},        // 52 TERM_ITE
    {L_LEAF, S_VAR, 0, nullptr},        // 53 TERM_UIF
    {L_VAR, S_VAR, 0, nullptr},         // 54 TERM_VARIABLE
    NO_KIND, NO_KIND, NO_KIND, NO_KIND, NO_KIND, NO_KIND, NO_KIND, NO_KIND, NO_KIND,
};

// The mask keeps the index inside the 64 rows whatever value comes in.
const KindInfo& info(uint32_t kind) { return KINDS[kind & Term::KIND_MASK]; }

SimpleDataType boolean_type() {
    static const SimpleDataType t(SimpleDataType::TYPE_BOOLEAN, 0);
    return t;
}

// Leaf records: one process-wide pool.
ObjectPool<TermLeaf>& leaf_pool() {
    static auto* p = new ObjectPool<TermLeaf>(4096);
    return *p;
}

// Argument arrays of applications of up to SMALL_ARITY arguments come from
// one process-wide pool per size; longer ones from the C heap.
constexpr unsigned SMALL_ARITY = 6;

// WORDS counts the leading length word too, so an application of two arguments uses args_pool<3>.
template <unsigned WORDS>
MemoryPool<WORDS * sizeof(uintptr_t)>& args_pool() {
    static auto* p = new MemoryPool<WORDS * sizeof(uintptr_t)>(4096);
    return *p;
}

// Turns a run-time size into a compile-time pool choice: the fold compares `words` with each W + 1
// and allocates only on the match. For words = 3 only W = 2 matches. Without a match the result
// stays null.
template <unsigned... W>
void* alloc_args_small(unsigned words, std::integer_sequence<unsigned, W...>) {
    void* r = nullptr;
    ((words == W + 1 ? (r = args_pool<W + 1>().allocate(), 0) : 0), ...);
    return r;
}
template <unsigned... W>
void free_args_small(void* p, unsigned words, std::integer_sequence<unsigned, W...>) {
    ((words == W + 1 ? (args_pool<W + 1>().free(p), 0) : 0), ...);
}

// Word 0 is for the argument count and words 1 to n for the arguments. With n = 6 the 7 words come
// from a pool; with n = 7 the 8 words come from malloc. The caller must write word 0, as free_args
// depends on it.
uintptr_t* alloc_args(unsigned n) {
    void* p = n <= SMALL_ARITY
                  ? alloc_args_small(n + 1, std::make_integer_sequence<unsigned, SMALL_ARITY + 1>())
                  : std::malloc((size_t(n) + 1) * sizeof(uintptr_t));
    if (!p) detail::pool_out_of_memory();
    return static_cast<uintptr_t*>(p);
}

void free_args(uintptr_t* a) {
    // The stored count selects the pool or heap the array goes back to, so it must still be the n
    // given to alloc_args.
    const auto n = static_cast<unsigned>(a[0]);
    if (n <= SMALL_ARITY)
        free_args_small(a, n + 1, std::make_integer_sequence<unsigned, SMALL_ARITY + 1>());
    else
        std::free(a);
}

// Operator text without the log side effect of term_op_symbol.
const char* op_text(const Term* t) {
    const uint32_t k = t->get_kind();
    // A symbol's name wins over the table text, which is how functions, variables and constants
    // print under their own names.
    if (const Symbol* s = t->get_symbol()) return s->get_name();
    const char* text = info(k).text;
    return text ? text : "unsupported";
}

}  // namespace

// Blocks hold two 32-bit words and the pointer slots: 16 bytes here with 8-byte pointers, 24 in
// the two pools below. Those two have equal block sizes but are separate pools, so a node must go
// back to the one it came from.
MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 1>& Term::var_pool() {
    static auto* p = new MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 1>(4096);
    return *p;
}
MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>& Term::bin_pool() {
    static auto* p = new MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>(4096);
    return *p;
}
MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>& Term::ter_pool() {
    static auto* p = new MemoryPool<sizeof(uint32_t) * 2 + sizeof(void*) * 2>(4096);
    return *p;
}

// Returns a node with its kind set; filling in the children is left to the caller. Running out of
// memory is handed to pool_out_of_memory.
Term* Term::allocate(nodetype_t kind) {
    const KindInfo& ki = info(kind);
    void* mem;
    if (ki.layout == L_NONE) {
        mem = std::malloc(sizeof(Term) + sizeof(void*));
    } else {
        switch (ki.store) {
            case S_VAR: mem = var_pool().allocate(); break;
            case S_BIN: mem = bin_pool().allocate(); break;
            case S_TER: mem = ter_pool().allocate(); break;
            // At least one slot even for arity 0: TERM_ARRAY_VAR has no children but needs slot 0
            // for its leaf record.
            default: mem = std::malloc(sizeof(Term) + sizeof(void*) * (ki.arity ? ki.arity : 1)); break;
        }
    }
    if (!mem) detail::pool_out_of_memory();
    Term* t = new (mem) Term();
    t->first_word = kind;
    if (ki.layout == L_BOOL) t->type = boolean_type();
    if (ki.layout == L_LEAF) t->slots()[0] = leaf_pool().alloc();
    return t;
}

// Releases this node alone. Children are not visited, and the symbol is left alone because it
// belongs to its SymbolTable.
void Term::free(Term* t) {
    const uint32_t kind = t->get_kind();
    const KindInfo& ki = info(kind);
    if (ki.layout == L_LEAF) {
        TermLeaf* l = t->leaf();
        // Which member of `value` is in use depends on the kind, so the kind must be tested before
        // anything is released.
        if (kind == TERM_NUMBER) {
            delete l->value.number;
        } else if (kind == TERM_UIF) {
            if (l->value.uif_args) free_args(l->value.uif_args);
        }
        leaf_pool().free(l);
    }
    t->~Term();
    if (ki.layout == L_NONE) {
        std::free(t);
        return;
    }
    switch (ki.store) {
        case S_VAR: var_pool().free(t); break;
        case S_BIN: bin_pool().free(t); break;
        case S_TER: ter_pool().free(t); break;
        default: std::free(t); break;
    }
}

// Ignored for the other layouts: Boolean operators keep the type set by allocate, and leaves and
// variables follow their symbol.
void Term::set_output_type(const SimpleDataType& ty) {
    if (info(get_kind()).layout == L_TYPED) type = ty;
}

// Has an effect only on leaves and variables. A null symbol resets the type to a default
// SimpleDataType.
void Term::set_symbol_ptr(Symbol* s) {
    const Layout layout = info(get_kind()).layout;
    if (layout == L_LEAF)
        leaf()->symbol = s;
    else if (layout == L_VAR)
        slots()[0] = s;
    else
        return;
    // Leaves carry a copy of their symbol's output type (symbol types never change).
    type = s ? s->get_output_type() : SimpleDataType();
}

// For a TERM_UIF node that has no argument array yet, since the pointer is simply stored. The
// arguments start as zero and must be filled in before the children are used.
void Term::set_uif_arity(unsigned n) {
    uintptr_t* a = alloc_args(n);
    a[0] = n;
    for (unsigned i = 1; i <= n; ++i) a[i] = 0;
    leaf()->value.uif_args = a;
}

Symbol* Term::get_symbol() const {
    switch (info(get_kind()).layout) {
        case L_LEAF: return leaf()->symbol;
        case L_VAR: return static_cast<Symbol*>(slots()[0]);
        default: return nullptr;
    }
}

// For an application the count comes from word 0 of its argument array, or is 0 while there is
// none; other kinds have a fixed count in the table.
unsigned Term::get_arity() const {
    if (get_kind() == TERM_UIF) {
        const uintptr_t* a = leaf()->value.uif_args;
        return a ? static_cast<unsigned>(a[0]) : 0;
    }
    return info(get_kind()).arity;
}

// Child 1, the first branch, decides by its type; the type stored on the ITE itself is not
// consulted. The children must therefore be set first.
bool Term::is_term_ite() const {
    return get_kind() == TERM_ITE &&
           get_child(1)->get_output_type().get_class() != SimpleDataType::TYPE_BOOLEAN;
}

bool Term::is_bool_ite() const {
    return get_kind() == TERM_ITE &&
           get_child(1)->get_output_type().get_class() == SimpleDataType::TYPE_BOOLEAN;
}

bool Term::is_atom() const {
    const uint32_t k = get_kind();
    if (k == TERM_FALSE || k == TERM_TRUE) return true;
    // These range tests rely on the order of the kind codes: 10 to 15 are the general comparisons
    // and 22 to 25 the word comparisons. A kind inserted between them would become an atom.
    if ((k >= TERM_EQUAL && k <= TERM_GEQ) || (k >= TERM_WORD_ULT && k <= TERM_WORD_SLE)) return true;
    if (k == TERM_UIF || k == TERM_VARIABLE)
        return type.get_class() == SimpleDataType::TYPE_BOOLEAN;
    return false;
}

bool Term::is_word_atom() const {
    const uint32_t k = get_kind();
    if (k == TERM_FALSE || k == TERM_TRUE || k == TERM_VARIABLE) return false;
    // The arity test protects get_child(0) from an application without arguments. A Boolean
    // function whose first argument is a word passes and counts as a word atom.
    if (!is_atom() || get_arity() == 0) return false;
    return get_child(0)->is_word();
}

bool Term::is_arithmetic() const {
    const uint32_t k = get_kind();
    // Covers codes 12 to 21, the order comparisons and the arithmetic operators. TERM_EQUAL and
    // TERM_NOT_EQUAL, codes 10 and 11, fall outside.
    if ((k >= TERM_LT && k <= TERM_NEGATE) || k == TERM_NUMBER || k == TERM_UNSIGNED) return true;
    // Any variable that is not Boolean counts, word variables included.
    return k == TERM_VARIABLE && type.get_class() != SimpleDataType::TYPE_BOOLEAN;
}

const char* term_op_symbol(const Term* t) {
    const uint32_t k = t->get_kind();
    // Kinds without an operator text of their own are logged by code before the fallback is
    // returned; op_text gives the same fallback silently.
    if (k == Term::TERM_WORD_SMOD || k == Term::TERM_WORD_SELECT || k > Term::TERM_VARIABLE) {
        the_logger() << k << EndLog;
        return "unsupported";
    }
    return op_text(t);
}

namespace {

// Collects the text of a term walk and hands it to a stream in pieces,
// stopping for good once `limit` characters have been produced.
class BoundedText {
public:
    BoundedText(std::ostream& os, size_t limit) : os(os), limit(limit) {}
    ~BoundedText() { flush(); }

    // The text to append to; check full() after each piece.
    std::string& text() { return buf; }
    // True once the limit is reached (the text is cut there and "..."
    // follows) or the stream failed (nothing more can be written).
    bool full() {
        // Text of exactly `limit` characters passes uncut. With limit 10 and 13 characters
        // buffered, 10 are kept and "..." is added, so the output can be limit + 3 long. The
        // subtraction cannot wrap, because text is flushed only after this test has passed.
        if (written + buf.size() > limit) {
            buf.resize(limit - written);
            buf += "...";
            return done = true;
        }
        // Flushing in pieces keeps the buffer small however long the whole text gets.
        if (buf.size() >= 4096) flush();
        return !os;
    }

private:
    void flush() {
        os << buf;
        written += done ? 0 : buf.size();
        buf.clear();
    }

    std::ostream& os;
    const size_t limit;
    // Characters already handed to the stream; together with the buffer this gives the total
    // length so far.
    size_t written = 0;
    bool done = false;
    std::string buf;
};

// A subterm reached by several paths is written out once for each path, so the text can be far
// larger than the term; `limit` bounds that.
void write_term(std::ostream& out, const Term* root, size_t limit) {
    BoundedText text(out, limit);
    // From here `os` is the text buffer, not the stream, so appending cannot fail on a bad stream;
    // full() reports that.
    std::string& os = text.text();
    // Explicit stack: next = number of children already started.
    struct Frame {
        const Term* t;
        unsigned next;
    };
    // Kept on the heap, so a deeply nested term does not use up the call stack.
    std::vector<Frame> stack;
    stack.push_back({root, 0});
    while (!stack.empty()) {
        if (text.full()) return;
        // Copied out of the frame because the push_back below may move the stack's storage.
        const Term* t = stack.back().t;
        const unsigned next = stack.back().next;
        const uint32_t k = t->get_kind();
        const unsigned n = t->get_arity();
        const bool call_form = k == Term::TERM_UIF || k == Term::TERM_ARRAY_READ;
        const bool ite_form = k == Term::TERM_ITE || k == Term::TERM_ARRAY_WRITE;
        const bool select = k == Term::TERM_WORD_SELECT;

        if (next == 0) {
            // Tested before n == 0, so a function without arguments prints as "f()" and not as
            // "f".
            if (call_form) {
                os += op_text(t);
                os += '(';
            } else if (n == 0) {
                os += op_text(t);
            } else if (n == 1) {
                os += op_text(t);
                // The result width is part of the name: an extension to 8 bits prints as
                // "sext8(x)".
                if (k == Term::TERM_WORD_SEXT) os += std::to_string(t->get_width());
                os += '(';
            } else if (ite_form) {
                os += k == Term::TERM_ITE ? "ITE(" : "write(";
            } else {
                os += '(';  // binary operators and selections
            }
        }
        if (next < n) {
            if (next > 0) {
                if (call_form || ite_form) {
                    os += ", ";
                } else if (select) {
                    // A selection is built from three separators: "(", then ")[" and ":", then
                    // "]", giving for example "(x)[7:0]".
                    os += next == 1 ? ")[" : ":";
                } else {
                    os += ' ';
                    // The operator goes in when the second child starts: "(" at next = 0, " + " at
                    // next = 1 and ")" at next = 2 make "(x + y)".
                    os += op_text(t);
                    os += ' ';
                }
            }
            // The count must be stored before the push, after which back() is the child's frame.
            stack.back().next = next + 1;
            stack.push_back({t->get_child(next), 0});
            continue;
        }
        if (select)
            os += ']';
        else if (call_form || n > 0)
            os += ')';
        stack.pop_back();
    }
    // The last pieces were added after the loop's latest check, so the limit is applied once more
    // before the destructor flushes.
    text.full();
}

}  // namespace

// SIZE_MAX means the text is in practice never cut.
std::ostream& operator<<(std::ostream& os, const Term* root) {
    write_term(os, root, SIZE_MAX);
    return os;
}

// The result has at most limit + 3 characters, the "..." of a cut text included.
std::string bounded_term_text(const Term* t, size_t limit) {
    std::ostringstream s;
    write_term(s, t, limit);
    return s.str();
}

std::string Term::to_str() const {
    std::ostringstream s;
    s << this;
    return s.str();
}

}  // namespace qorv
