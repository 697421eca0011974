// The clausifier's walk, its hook table and the hooks of the connectives,
// comparisons, bitwise operators, selections, extensions and leaves.
#include "theorysolver/bvsolver/direct/word_clausifier.h"

#include <gmpxx.h>

#include <sstream>

#include "core/logger.h"

namespace qorv {

using bv::bit_vector;
typedef word_clausifier::cache_t cache_t;

namespace bv {

// The reference points into a heap vector of which the cache holds just the pointer, so it stays
// good when other entries are added. A missing argument or missing bits throw out_of_range, which
// call_hook turns into UnsupportedTerm.
const bit_vector& arg_bits(cache_t& cache, const Term* t, unsigned i) {
    if (i >= t->get_arity()) throw std::out_of_range("missing argument");
    bit_vector* const* bits = cache.find(t->get_child(i));
    if (bits == nullptr) throw std::out_of_range("argument without bits");
    return **bits;
}

// The cache takes ownership and the destructor of word_clausifier frees the vector. A term should
// be stored once; the walk and take_as_term check is_cached before they run a hook.
void store_bits(cache_t& cache, const Term* t, bit_vector&& bits) {
    cache.assign(t, new bit_vector(std::move(bits)));
}

void require_same_width(const bit_vector& a, const bit_vector& b) {
    if (a.size() != b.size()) throw std::out_of_range("operands of unequal width");
}

}  // namespace bv

namespace {

using namespace bv;
constexpr l_bool T = lb_True;
constexpr l_bool F = lb_False;
constexpr construct_t PLAIN = DirectSink::CONSTRUCT_PLAIN;
constexpr construct_t ADDER = DirectSink::CONSTRUCT_ADDER;

// The two arguments' bits of a binary word or Boolean operator, of equal width.
struct Operands {
    // References into the cache, not copies, so hooks build their result in a vector of its own
    // and store it under t.
    const bit_vector& a;
    const bit_vector& b;
    Operands(cache_t& cache, const Term* t) : a(arg_bits(cache, t, 0)), b(arg_bits(cache, t, 1)) {
        require_same_width(a, b);
    }
};

// One bit of a Boolean operand.
l_bool bit0(const bit_vector& v) {
    // Rejects words that reach a Boolean connective, where taking bit 0 alone would silently
    // change the meaning.
    if (v.size() != 1) throw std::out_of_range("a Boolean operand has one bit");
    return v[0];
}

void hook_iff(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    // Equivalence is the negated exclusive or; negating the literal costs no further gate.
    store_bits(cache, t, {-make_xor_gate(sink, bit0(o.a), bit0(o.b), 0, PLAIN)});
}

void hook_implies(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    // Uses a -> b as (not a) or b.
    store_bits(cache, t, {make_or_gate(sink, -bit0(o.a), bit0(o.b), 0, PLAIN)});
}

void hook_or(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, {make_or_gate(sink, bit0(o.a), bit0(o.b), 0, PLAIN)});
}

void hook_and(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, {make_and_gate(sink, bit0(o.a), bit0(o.b), 0, PLAIN)});
}

void hook_not(cache_t& cache, DirectSink&, Term* t) {
    store_bits(cache, t, {-bit0(arg_bits(cache, t, 0))});
}

void hook_equal(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    // Words of any width give a single bit here, so the result can feed the Boolean connectives.
    store_bits(cache, t, {encode_equal(sink, o.a, o.b)});
}

void hook_ult(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, encode_ult(sink, o.a, o.b));
}

void hook_ule(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, encode_ule(sink, o.a, o.b, PLAIN));
}

void hook_slt(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    // The last argument selects the strict comparison; hook_sle passes false to let equal operands
    // through.
    store_bits(cache, t, encode_signed_compare(sink, o.a, o.b, true));
}

void hook_sle(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, encode_signed_compare(sink, o.a, o.b, false));
}

void hook_neg(cache_t& cache, DirectSink& sink, Term* t) {
    store_bits(cache, t, encode_negation(sink, arg_bits(cache, t, 0), ADDER));
}

void hook_add(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    store_bits(cache, t, encode_adder(sink, o.a, o.b, ADDER));
}

void hook_sub(cache_t& cache, DirectSink& sink, Term* t) {
    Operands o(cache, t);
    // Subtraction adds the two's complement of b, modulo 2^width. At width 4, 3 - 5 becomes 3 + 11
    // = 14, the pattern 1110, which is -2 when read as signed.
    const bit_vector minus_b = encode_negation(sink, o.b, ADDER);
    store_bits(cache, t, encode_adder(sink, o.a, minus_b, ADDER));
}

void hook_zext(cache_t& cache, DirectSink&, Term* t) {
    bit_vector bits = arg_bits(cache, t, 0);
    // Index 0 is the least significant bit, so appended bits become the high ones. A target width
    // that is not larger leaves the word as it is; nothing is cut off.
    if (bits.size() < t->get_width()) bits.resize(t->get_width(), F);
    store_bits(cache, t, std::move(bits));
}

void hook_sext(cache_t& cache, DirectSink&, Term* t) {
    bit_vector bits = arg_bits(cache, t, 0);
    // Must come before back(), which is undefined on an empty vector.
    if (bits.empty()) throw std::out_of_range("sign extension of an empty word");
    // The last bit is the sign, so copying it upwards keeps the signed value: 101 (-3) at width 5
    // becomes 11101.
    if (bits.size() < t->get_width()) bits.resize(t->get_width(), bits.back());
    store_bits(cache, t, std::move(bits));
}

void hook_word_not(cache_t& cache, DirectSink&, Term* t) {
    bit_vector bits = arg_bits(cache, t, 0);
    // Flipping literals needs neither new variables nor clauses.
    for (l_bool& b : bits) b = -b;
    store_bits(cache, t, std::move(bits));
}

typedef l_bool (*gate_t)(DirectSink&, l_bool, l_bool, int, construct_t);

void bitwise(cache_t& cache, DirectSink& sink, Term* t, gate_t gate) {
    Operands o(cache, t);
    bit_vector bits(o.a.size());
    // The position goes along with each gate so that variables it creates can be grouped by bit
    // level.
    for (size_t i = 0; i < bits.size(); i++) bits[i] = gate(sink, o.a[i], o.b[i], (int)i, PLAIN);
    store_bits(cache, t, std::move(bits));
}

void hook_word_or(cache_t& cache, DirectSink& sink, Term* t) { bitwise(cache, sink, t, make_or_gate); }
void hook_word_and(cache_t& cache, DirectSink& sink, Term* t) { bitwise(cache, sink, t, make_and_gate); }
void hook_word_xor(cache_t& cache, DirectSink& sink, Term* t) { bitwise(cache, sink, t, make_xor_gate); }

void hook_select(cache_t& cache, DirectSink&, Term* t) {
    const bit_vector& a = arg_bits(cache, t, 0);
    const unsigned hi = t->get_child(1)->get_unsigned_val();
    const unsigned lo = t->get_child(2)->get_unsigned_val();
    // Guards the iterator arithmetic below. Both bounds are inclusive: hi = 5 and lo = 2 select
    // four bits, and bit 2 of the operand becomes bit 0 of the result.
    if (lo > hi || hi >= a.size()) throw std::out_of_range("selection outside its operand");
    store_bits(cache, t, bit_vector(a.begin() + lo, a.begin() + hi + 1));
}

void hook_concat(cache_t& cache, DirectSink&, Term* t) {
    const bit_vector& high = arg_bits(cache, t, 0);
    // Argument 1 supplies the low bits and so comes first in the vector. With a 2-bit argument 0
    // and a 3-bit argument 1, positions 0 to 2 are from argument 1 and 3 to 4 from argument 0.
    bit_vector bits = arg_bits(cache, t, 1);
    bits.insert(bits.end(), high.begin(), high.end());
    store_bits(cache, t, std::move(bits));
}

// Free bits: two occurrences of one (hash-consed) read share them.
void hook_fresh_word(cache_t& cache, DirectSink& sink, Term* t) {
    bit_vector bits(t->get_width());
    // The atoms are unconstrained: for array reads and writes this hook adds no clause that ties
    // them to the array's contents.
    for (size_t i = 0; i < bits.size(); i++) bits[i] = sink.newAtom((int)i, PLAIN);
    store_bits(cache, t, std::move(bits));
}

void hook_number(cache_t& cache, DirectSink&, Term* t) {
    const mpz_class& value = t->to_number()->get_num();
    bit_vector bits(t->get_width());
    // Takes the value modulo 2^width, so 18 at width 4 gives 0010. mpz_tstbit reads negative
    // numbers as two's complement, so -1 gives all ones.
    for (size_t i = 0; i < bits.size(); i++) bits[i] = mpz_tstbit(value.get_mpz_t(), i) ? T : F;
    store_bits(cache, t, std::move(bits));
}

void hook_ite(cache_t& cache, DirectSink& sink, Term* t) {
    const l_bool c = bit0(arg_bits(cache, t, 0));
    const bit_vector& then_bits = arg_bits(cache, t, 1);
    const bit_vector& else_bits = arg_bits(cache, t, 2);
    // Checked before the split into cases, because both branches are read with the same index.
    require_same_width(then_bits, else_bits);
    if (t->is_bool_ite()) {
        store_bits(cache, t, {make_ite_gate(sink, c, bit0(then_bits), bit0(else_bits), 0, PLAIN)});
        return;
    }
    if (then_bits.size() != t->get_width()) throw std::out_of_range("if-then-else of another width");
    bit_vector bits(then_bits.size());
    for (size_t i = 0; i < bits.size(); i++) bits[i] = make_ite_gate(sink, c, then_bits[i], else_bits[i], 0, PLAIN);
    store_bits(cache, t, std::move(bits));
}

void hook_variable(cache_t& cache, DirectSink& sink, Term* t) {
    if (t->is_word()) {
        hook_fresh_word(cache, sink, t);
        return;
    }
    // A non-word variable is one atom, filed under position 0.
    store_bits(cache, t, {sink.newAtom(0, PLAIN)});
}

}  // namespace

// Fills the table that call_hook consults; a kind left out is reported as unsupported. TERM_UIF is
// left out here and gets its hook only through take_applications_as_terms.
word_clausifier::word_clausifier(Formula*) {
    register_hook(Term::TERM_IFF, hook_iff);
    register_hook(Term::TERM_IMPLIES, hook_implies);
    register_hook(Term::TERM_OR, hook_or);
    register_hook(Term::TERM_AND, hook_and);
    register_hook(Term::TERM_NOT, hook_not);
    register_hook(Term::TERM_EQUAL, hook_equal);
    register_hook(Term::TERM_WORD_ULT, hook_ult);
    register_hook(Term::TERM_WORD_SLT, hook_slt);
    register_hook(Term::TERM_WORD_ULE, hook_ule);
    register_hook(Term::TERM_WORD_SLE, hook_sle);
    register_hook(Term::TERM_WORD_NEG, hook_neg);
    register_hook(Term::TERM_WORD_ADD, hook_add);
    register_hook(Term::TERM_WORD_SUB, hook_sub);
    register_hook(Term::TERM_WORD_MUL, hook_mul);
    register_hook(Term::TERM_WORD_UDIV, hook_udiv);
    register_hook(Term::TERM_WORD_SDIV, hook_sdiv);
    register_hook(Term::TERM_WORD_UREM, hook_urem);
    register_hook(Term::TERM_WORD_SREM, hook_srem);
    register_hook(Term::TERM_WORD_LSL, hook_lsl);
    register_hook(Term::TERM_WORD_LSR, hook_lsr);
    register_hook(Term::TERM_WORD_ASR, hook_asr);
    register_hook(Term::TERM_WORD_ZEXT, hook_zext);
    register_hook(Term::TERM_WORD_SEXT, hook_sext);
    register_hook(Term::TERM_WORD_NOT, hook_word_not);
    register_hook(Term::TERM_WORD_OR, hook_word_or);
    register_hook(Term::TERM_WORD_AND, hook_word_and);
    register_hook(Term::TERM_WORD_XOR, hook_word_xor);
    register_hook(Term::TERM_WORD_SELECT, hook_select);
    register_hook(Term::TERM_WORD_CONCAT, hook_concat);
    register_hook(Term::TERM_WORD_POPCOUNT, hook_popcount);
    register_hook(Term::TERM_ARRAY_READ, hook_fresh_word);
    register_hook(Term::TERM_ARRAY_WRITE, hook_fresh_word);
    register_hook(Term::TERM_NUMBER, hook_number);
    register_hook(Term::TERM_ITE, hook_ite);
    register_hook(Term::TERM_VARIABLE, hook_variable);
}

// Function applications then get free bits like variables. The walk does not visit their
// arguments, so equal arguments do not force equal results here.
void word_clausifier::take_applications_as_terms() { register_hook(Term::TERM_UIF, hook_variable); }

void word_clausifier::take_as_term(Term* t, DirectSink* sink) {
    // Gives t free bits without looking at its children. If t already has bits they stay, so the
    // call has to come before a walk reaches t.
    if (!is_cached(t)) hook_variable(cache, *sink, t);
}

word_clausifier::~word_clausifier() {
    cache.for_each([](const Term*, bit_vector* bits) { delete bits; });
}

void word_clausifier::register_hook(Term::nodetype_t kind, hook_t hook) {
    // The table is indexed by kind and grows on demand with null entries; registering a kind again
    // replaces its hook.
    if (hooks.size() < (size_t)kind + 1) hooks.resize((size_t)kind + 1, nullptr);
    hooks[kind] = hook;
}

const bit_vector* word_clausifier::lookup(const Term* t) const {
    bit_vector* const* bits = cache.find(t);
    // Null means the term has not been translated. The vector still belongs to the cache, so
    // callers must not delete it.
    return bits ? *bits : nullptr;
}

void word_clausifier::call_hook(DirectSink* sink, Term* t) {
    const size_t kind = t->get_kind();
    // A kind past the end of the table is handled like one without a hook.
    hook_t hook = kind < hooks.size() ? hooks[kind] : nullptr;
    if (hook == nullptr) {
        std::ostringstream text;
        text << t;
        the_logger() << loglevel(2) << "Unsupported term: " << text.str() << EndLog;
        throw bv::UnsupportedTerm(t, "Unsupported term: " + text.str());
    }
    // Hooks report malformed operands as out_of_range; callers get one exception type that names
    // the term. Clauses the hook has already sent to the sink are not withdrawn.
    try {
        hook(cache, *sink, t);
    } catch (const std::out_of_range& e) {
        std::ostringstream text;
        text << t;
        throw bv::UnsupportedTerm(t, std::string(e.what()) + ": " + text.str());
    }
}

// Translates children before parents with an explicit stack, so deep terms cannot exhaust the call
// stack. Shared subterms are translated once, and bits from earlier calls are reused.
l_bool word_clausifier::operator()(Term* t, DirectSink* sink) {
    // A walk that ended in an exception leaves the parents of the failing term on the stack.
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        Term* u = stack.back();
        // A shared subterm can be pushed by several parents before it is translated; the later
        // copies are dropped here.
        if (is_cached(u)) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        // The hooks for reads and applications never ask for argument bits, so their children are
        // not translated.
        if (u->get_kind() != Term::TERM_ARRAY_READ && u->get_kind() != Term::TERM_UIF) {
            for (unsigned i = 0, n = u->get_arity(); i < n; i++) {
                Term* c = u->get_child(i);
                // Integer children, such as numeric selection bounds, are read as numbers and have
                // no bits.
                if (!is_cached(c) && !c->get_output_type().is_integer()) {
                    stack.push_back(c);
                    pushed = true;
                }
            }
        }
        // u stays on the stack below its children and is looked at again once they are cached, so
        // its hook finds their bits.
        if (pushed) continue;
        stack.pop_back();
        call_hook(sink, u);
    }
    const bit_vector* bits = lookup(t);
    if (bits == nullptr || bits->empty()) {
        std::ostringstream text;
        text << t;
        throw bv::UnsupportedTerm(t, "term without bits: " + text.str());
    }
    // For a Boolean this is its only bit; for a word it is the least significant one, and lookup
    // gives the rest.
    return (*bits)[0];
}

}  // namespace qorv
