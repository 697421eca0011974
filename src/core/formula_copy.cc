// Rebuilding a term with new children, and copying a term DAG from another
// formula.
#include <string>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/term_map.h"

namespace qorv {

namespace {

// Both callers index args by position without further checks, so this has to run before the first
// a[i] or args[i]. An ITE rebuilt with two arguments, for instance, is refused here before a[2] is
// read.
void check_argument_count(const Term* t, const std::vector<Term*>& args) {
    if (args.size() != t->get_arity())
        post_error(AGENT_FORMULA, "wrong number of arguments to rebuild a term of arity " +
                                      std::to_string(t->get_arity()));
}

}  // namespace

// Rebuilds t through the ordinary constructors, so the result may be simpler than t or of another
// kind: an EQUAL whose two arguments have become the same term comes back as TRUE. Types are
// worked out again from the new arguments, except in the cases that go through
// copy_term_with_arguments.
Term* Formula::simplify_term_with_arguments(Term* t, std::vector<Term*>& args) {
    check_argument_count(t, args);
    Term* const* a = args.data();
    switch (t->get_kind()) {
        case Term::TERM_IFF: return make_iff(a[0], a[1]);
        case Term::TERM_IMPLIES: return make_implies(a[0], a[1]);
        case Term::TERM_XOR: return make_xor(a[0], a[1]);
        case Term::TERM_NAND: return make_nand(a[0], a[1]);
        case Term::TERM_OR: return make_or(args);
        case Term::TERM_AND: return make_and(args);
        case Term::TERM_NOT: return make_not(a[0]);
        case Term::TERM_EQUAL: return make_equal(a[0], a[1]);
        case Term::TERM_LT: return make_lt(a[0], a[1]);
        case Term::TERM_LEQ: return make_leq(a[0], a[1]);
        case Term::TERM_GT: return make_gt(a[0], a[1]);
        case Term::TERM_GEQ: return make_geq(a[0], a[1]);
        case Term::TERM_PLUS: return make_plus(a[0], a[1]);
        case Term::TERM_MINUS: return make_minus(a[0], a[1]);
        case Term::TERM_TIMES: return make_times(a[0], a[1]);
        case Term::TERM_NEGATE: return make_negate(a[0]);
        case Term::TERM_WORD_ULT: return make_word_ult(a[0], a[1]);
        case Term::TERM_WORD_SLT: return make_word_slt(a[0], a[1]);
        case Term::TERM_WORD_ULE: return make_word_ule(a[0], a[1]);
        // The result is not an SLE node: make_word_sle builds a <= b as NOT over SLT(b, a).
        case Term::TERM_WORD_SLE: return make_word_sle(a[0], a[1]);
        case Term::TERM_WORD_NEG: return make_word_neg(a[0]);
        case Term::TERM_WORD_NOT: return make_word_not(a[0]);
        case Term::TERM_WORD_POPCOUNT: return make_word_popcount(a[0]);
        case Term::TERM_WORD_ADD: return make_word_add(a[0], a[1]);
        case Term::TERM_WORD_SUB: return make_word_sub(a[0], a[1]);
        case Term::TERM_WORD_MUL: return make_word_mul(a[0], a[1]);
        case Term::TERM_WORD_UDIV: return make_word_udiv(a[0], a[1]);
        case Term::TERM_WORD_SDIV: return make_word_sdiv(a[0], a[1]);
        case Term::TERM_WORD_UREM: return make_word_urem(a[0], a[1]);
        case Term::TERM_WORD_SREM: return make_word_srem(a[0], a[1]);
        case Term::TERM_WORD_LSL: return make_word_lsl(a[0], a[1]);
        case Term::TERM_WORD_LSR: return make_word_lsr(a[0], a[1]);
        case Term::TERM_WORD_ASR: return make_word_asr(a[0], a[1]);
        case Term::TERM_WORD_OR: return make_word_or(a[0], a[1]);
        case Term::TERM_WORD_AND: return make_word_and(a[0], a[1]);
        case Term::TERM_WORD_XOR: return make_word_xor(a[0], a[1]);
        case Term::TERM_WORD_CONCAT: return make_word_concat(a[0], a[1]);
        // The target width is taken from t because the operand knows only its own. Extending 8
        // bits to 32 leaves a[0] with width 8 and t with width 32. A new operand wider than t's
        // width is refused by make_word_zext.
        case Term::TERM_WORD_ZEXT: return make_word_zext(a[0], t->get_width());
        case Term::TERM_WORD_SEXT: return make_word_sext(a[0], t->get_width());
        case Term::TERM_WORD_SELECT:
            // The bounds are stored as children 1 (high) and 2 (low), but the constructor wants
            // plain numbers and makes the index terms again itself. The replacements for these two
            // must therefore still be terms that carry an unsigned value.
            return make_word_select(a[0], a[1]->get_unsigned_val(), a[2]->get_unsigned_val());
        case Term::TERM_ARRAY_READ: return make_array_read(a[0], a[1]);
        case Term::TERM_ARRAY_WRITE: return make_array_write(a[0], a[1], a[2]);
        case Term::TERM_ITE: return make_ite(a[0], a[1], a[2]);
        // A non-nullary application keeps its symbol and result type. The new arguments are not
        // compared with the declared argument types on this path, as they would be in make_UIF.
        case Term::TERM_UIF: return args.empty() ? t : copy_term_with_arguments(t, args);
        // These kinds stay single nodes. The constructors would change the shape: make_not_equal
        // gives NOT over EQUAL, and make_word_smod expands into nested ITEs.
        case Term::TERM_NOT_EQUAL:
        case Term::TERM_EXP:
        case Term::TERM_DIVIDE:
        case Term::TERM_WORD_SMOD: return copy_term_with_arguments(t, args);
        default: return t;  // constants and leaves
    }
}

// Makes a node of the same kind as t over args, with no folding and no type check. Callers must
// use the pointer that bank.insert returns, not the freshly allocated node.
Term* Formula::copy_term_with_arguments(Term* t, std::vector<Term*>& args) {
    check_argument_count(t, args);
    const unsigned n = t->get_arity();
    if (n == 0) return t;  // the rebuilt leaf would be t itself
    Term* c = Term::allocate(t->get_kind());
    // The number of arguments of a UIF depends on its symbol, so it is set by hand, before the
    // children are stored. make_UIF keeps the same order.
    if (t->get_kind() == Term::TERM_UIF) {
        c->set_symbol_ptr(t->get_symbol());
        c->set_uif_arity(n);
    }
    for (unsigned i = 0; i < n; ++i) c->set_child(i, args[i]);
    // The type is copied from t, not derived from args, so replacing an integer argument by a real
    // one leaves it as it was.
    c->set_output_type(t->get_output_type());
    return bank.insert(c);
}

// Walks the source DAG with an explicit stack: a node stays below its
// uncached children (the last of them is copied first) and is built from
// their copies when it comes up again with all of them cached.
Term* Formula::make_copy_from(Formula* src, Term* t) {
    // The cache lives for this call only. To copy several roots that share subterms without
    // walking them again, use the overload below with one cache for all of them.
    TermMap<Term*> cache;
    return make_copy_from(src, t, cache);
}

// The cache maps source terms to their copies in this formula, so it may be reused for further
// roots but not for another target formula. The explicit stack keeps very deep terms from
// exhausting the call stack.
Term* Formula::make_copy_from(Formula*, Term* t, TermMap<Term*>& cache) {
    if (Term* const* known = cache.find(t)) return *known;
    std::vector<Term*> stack{t};
    std::vector<Term*> kids;
    while (!stack.empty()) {
        Term* n = stack.back();
        // This is the only place where nodes leave the stack. It removes a node just built in the
        // previous round, and also duplicates: for f(x, x) the term x is pushed twice, copied
        // once, and its second entry is dropped here.
        if (cache.find(n)) {
            stack.pop_back();
            continue;
        }
        kids.clear();
        bool pushed = false;
        const unsigned k = n->get_arity();
        // For f(x, y) with nothing cached, x and y are pushed, y is copied and popped, then x, and
        // on the second visit to f kids holds the copies of x and y. The order of kids is the
        // child order, which copy_node relies on.
        for (unsigned i = 0; i < k; ++i) {
            Term* c = n->get_child(i);
            if (Term* const* copy = cache.find(c)) {
                // Once a child is missing, kids cannot be completed in this round, so collecting
                // stops. The next visit to n clears it and starts again.
                if (!pushed) kids.push_back(*copy);
            } else {
                stack.push_back(c);
                pushed = true;
            }
        }
        if (pushed) continue;
        Term* copy = copy_node(n, kids);
        // n stays on the stack here; the next round finds it in the cache and pops it.
        cache.assign(n, copy);
    }
    // The lookup cannot fail: t lies at the bottom of the stack, and the loop ends only after t
    // has been cached and popped.
    return *cache.find(t);
}

// Builds the counterpart of n in this formula. The kids must already be terms of this formula, in
// child order. Unlike simplify_term_with_arguments, it rebuilds leaves too, since their symbols
// must come from this formula's table. Folding applies here as well, so the copy can have fewer
// nodes than the source.
Term* Formula::copy_node(Term* n, std::vector<Term*>& kids) {
    Term* const* c = kids.data();
    switch (n->get_kind()) {
        case Term::TERM_FALSE: return make_false();
        case Term::TERM_TRUE: return make_true();
        case Term::TERM_IFF: return make_iff(c[0], c[1]);
        case Term::TERM_IMPLIES: return make_implies(c[0], c[1]);
        case Term::TERM_OR: return make_or(c[0], c[1]);
        case Term::TERM_XOR: return make_xor(c[0], c[1]);
        case Term::TERM_AND: return make_and(c[0], c[1]);
        case Term::TERM_NAND: return make_nand(c[0], c[1]);
        case Term::TERM_NOT: return make_not(c[0]);
        case Term::TERM_EQUAL: return make_equal(c[0], c[1]);
        case Term::TERM_NOT_EQUAL: return make_not_equal(c[0], c[1]);
        case Term::TERM_LT: return make_lt(c[0], c[1]);
        case Term::TERM_LEQ: return make_leq(c[0], c[1]);
        case Term::TERM_GT: return make_gt(c[0], c[1]);
        case Term::TERM_GEQ: return make_geq(c[0], c[1]);
        case Term::TERM_PLUS: return make_plus(c[0], c[1]);
        case Term::TERM_MINUS: return make_minus(c[0], c[1]);
        case Term::TERM_TIMES: return make_times(c[0], c[1]);
        case Term::TERM_EXP: return make_exp(c[0], c[1]);
        case Term::TERM_DIVIDE: return make_divide(c[0], c[1]);
        case Term::TERM_NEGATE: return make_negate(c[0]);
        case Term::TERM_WORD_ULT: return make_word_ult(c[0], c[1]);
        case Term::TERM_WORD_SLT: return make_word_slt(c[0], c[1]);
        case Term::TERM_WORD_ULE: return make_word_ule(c[0], c[1]);
        case Term::TERM_WORD_SLE: return make_word_sle(c[0], c[1]);
        case Term::TERM_WORD_NEG: return make_word_neg(c[0]);
        case Term::TERM_WORD_ADD: return make_word_add(c[0], c[1]);
        case Term::TERM_WORD_SUB: return make_word_sub(c[0], c[1]);
        case Term::TERM_WORD_MUL: return make_word_mul(c[0], c[1]);
        case Term::TERM_WORD_UDIV: return make_word_udiv(c[0], c[1]);
        case Term::TERM_WORD_SDIV: return make_word_sdiv(c[0], c[1]);
        // A source SMOD node does not survive as such: make_word_smod expands it into ITEs over
        // the sign bits and unsigned remainders.
        case Term::TERM_WORD_SMOD: return make_word_smod(c[0], c[1]);
        case Term::TERM_WORD_UREM: return make_word_urem(c[0], c[1]);
        case Term::TERM_WORD_SREM: return make_word_srem(c[0], c[1]);
        case Term::TERM_WORD_LSL: return make_word_lsl(c[0], c[1]);
        case Term::TERM_WORD_LSR: return make_word_lsr(c[0], c[1]);
        case Term::TERM_WORD_ASR: return make_word_asr(c[0], c[1]);
        case Term::TERM_WORD_ZEXT: return make_word_zext(c[0], n->get_width());
        case Term::TERM_WORD_SEXT: return make_word_sext(c[0], n->get_width());
        case Term::TERM_WORD_NOT: return make_word_not(c[0]);
        case Term::TERM_WORD_OR: return make_word_or(c[0], c[1]);
        case Term::TERM_WORD_AND: return make_word_and(c[0], c[1]);
        case Term::TERM_WORD_XOR: return make_word_xor(c[0], c[1]);
        case Term::TERM_WORD_SELECT:
            // The bounds were copied first, as TERM_UNSIGNED leaves with the same value, so they
            // can be read back from the kids. For bits 7 down to 4 the kids are the word, 7 and 4,
            // and the result has width 7 - 4 + 1 = 4.
            return make_word_select(c[0], c[1]->get_unsigned_val(), c[2]->get_unsigned_val());
        case Term::TERM_WORD_CONCAT: return make_word_concat(c[0], c[1]);
        case Term::TERM_WORD_POPCOUNT: return make_word_popcount(c[0]);
        case Term::TERM_ARRAY_READ: return make_array_read(c[0], c[1]);
        case Term::TERM_ARRAY_WRITE: return make_array_write(c[0], c[1], c[2]);
        case Term::TERM_ITE: return make_ite(c[0], c[1], c[2]);
        case Term::TERM_NUMBER:
            // A word constant keeps its name and value as they are (0d8_300,
            // 0d08_1): rebuilding it from value and width would reduce the
            // value and rename it.
            if (n->is_word())
                return make_number_leaf(constant_symbol(n->get_symbol()->get_name(),
                                                        *n->get_symbol()->get_type()),
                                        *n->to_number());
            return make_number(*n->to_number());
        case Term::TERM_UNSIGNED: return make_unsigned(n->get_unsigned_val());
        case Term::TERM_UIF: {
            const Symbol* s = n->get_symbol();
            const std::string name = s->get_name();
            // declare_variable takes a non-const reference, so it gets a local copy of the type. A
            // name that is new here is added directly, past the ban on Boolean arguments; for a
            // known name, declare_variable accepts an equal type and reports a different one.
            DataType type(*s->get_type());
            // Declared as `src` has it: a predicate may take Boolean
            // arguments there (the API declares such functions).
            if (symbol_table.find_symbol(name) == nullptr)
                symbol_table.add_symbol(name, type, nullptr);
            else
                declare_variable(name, type);
            // A nullary application has a one-element type, which the lookup
            // by name takes for a variable: build it from the symbol.
            if (kids.empty()) return make_UIF(symbol_table.find_symbol(name), kids);
            // Going by name checks that the symbol is a function, and the argument types are
            // checked against the kids.
            return make_UIF(name, kids);
        }
        case Term::TERM_VARIABLE: {
            const Symbol* s = n->get_symbol();
            const std::string name = s->get_name();
            DataType type(*s->get_type());
            // A name already declared here with the same type is reused, so variables of the same
            // name in both formulas become one. A different type is an error.
            declare_variable(name, type);
            return make_variable(name);
        }
        // Children are copied before parents, so a source term over an array variable stops here
        // before its read or write is reached. No return follows, so post_error must not come
        // back.
        case Term::TERM_ARRAY_VAR:
            post_error(AGENT_FORMULA, "copying array terms is not supported");
        default:
            post_error(AGENT_INTERNAL, "cannot copy a node of kind " + std::to_string(n->get_kind()));
    }
}

}  // namespace qorv
