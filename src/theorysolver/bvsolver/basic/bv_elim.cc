/*
 * Turns word terms into vectors of Boolean terms, and Boolean terms into vectors of one element,
 * kept in a cache that every walk consults first. The call operator walks the connectives and
 * hands each word atom to bit_blast, which walks down the word terms on a separate stack and runs
 * one hook per node once its arguments are cached. has_circuits is the dry run over the same terms
 * and has to answer true beforehand, because a node without a hook ends in an internal error. The
 * walks keep explicit stacks, so deep terms do not deepen the call stack.
 */
#include "theorysolver/bvsolver/basic/bv_elim.h"

#include <sstream>

#include "core/error_manager.h"
#include "core/logger.h"
#include "theorysolver/bvsolver/basic/bv_circuits.h"

namespace qorv {

namespace {

bool is_integer_term(const Term* t) { return t->get_output_type().is_integer(); }

bool is_word_of(const Term* t, unsigned width) { return t->is_word() && t->get_width() == width; }

}  // namespace

BVElim::BVElim(Formula* f) : formula(f) {
    using namespace bv::basic;
    register_hook(Term::TERM_NUMBER, blast_word_constant);
    register_hook(Term::TERM_VARIABLE, blast_variable);
    register_hook(Term::TERM_WORD_NOT, blast_not);
    register_hook(Term::TERM_WORD_OR, blast_or);
    register_hook(Term::TERM_WORD_AND, blast_and);
    register_hook(Term::TERM_WORD_XOR, blast_xor);
    register_hook(Term::TERM_WORD_LSR, blast_lsr);
    register_hook(Term::TERM_WORD_ASR, blast_asr);
    register_hook(Term::TERM_WORD_LSL, blast_lsl);
    register_hook(Term::TERM_WORD_ZEXT, blast_zext);
    register_hook(Term::TERM_WORD_SEXT, blast_sext);
    register_hook(Term::TERM_WORD_SELECT, blast_select);
    register_hook(Term::TERM_WORD_CONCAT, blast_concat);
    register_hook(Term::TERM_WORD_NEG, blast_neg);
    register_hook(Term::TERM_WORD_ADD, blast_add);
    register_hook(Term::TERM_WORD_SUB, blast_sub);
    register_hook(Term::TERM_WORD_MUL, blast_mul);
    register_hook(Term::TERM_WORD_UDIV, blast_udiv);
    register_hook(Term::TERM_WORD_UREM, blast_urem);
    register_hook(Term::TERM_WORD_SDIV, blast_sdiv);
    register_hook(Term::TERM_WORD_SREM, blast_srem);
    register_hook(Term::TERM_EQUAL, blast_equal);
    register_hook(Term::TERM_WORD_ULT, blast_ult);
    register_hook(Term::TERM_WORD_ULE, blast_ule);
    register_hook(Term::TERM_WORD_SLT, blast_slt);
    register_hook(Term::TERM_WORD_SLE, blast_sle);
}

BVElim::~BVElim() {
    // The cache owns its vectors, so each entry needs a vector of its own: one stored under two
    // terms would be deleted twice.
    cache.for_each([](const Term*, Bits*& bits) { delete bits; });
}

void BVElim::register_hook(Term::nodetype_t kind, Hook hook) {
    // Kind 54 needs 55 slots. Slots skipped by the resize stay null, which reads as "no circuit".
    if (hooks.size() < (size_t)kind + 1) hooks.resize((size_t)kind + 1, nullptr);
    hooks[kind] = hook;
}

void BVElim::call_hook(Term* t) {
    Hook hook = hooks.at(t->get_kind());
    if (hook == nullptr) {
        std::ostringstream text;
        text << "internal error: no bit-blasting circuit for " << t;
        post_error(AGENT_INTERNAL, text.str());
    }
    ++num_hook_runs;
    hook(*this, formula, t);
}

void BVElim::bit_blast(Term* t) {
    // Only entries above this mark belong to this call, so entries already on the stack are left
    // in place.
    const size_t bottom = stack.size();
    stack.push_back(t);
    while (stack.size() > bottom) {
        Term* u = stack.back();
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (unsigned i = 0, n = u->get_arity(); i < n; ++i) {
            Term* c = u->get_child(i);
            // A shared argument may be pushed twice: for x + x the upper x is blasted, and the
            // lower one is then found in the cache and dropped.
            if (!find_in_cache(c) && !is_integer_term(c)) {
                stack.push_back(c);
                pushed = true;
            }
        }
        if (pushed) continue;
        stack.pop_back();
        // The hook has to store an entry for u. Without it a parent waiting on the stack would
        // push u again without end.
        call_hook(u);
    }
}

Term* BVElim::operator()(Term* t) {
    std::vector<Term*>& walk = outer_walk;
    walk.push_back(t);
    while (!walk.empty()) {
        Term* u = walk.back();
        if (find_in_cache(u)) {
            walk.pop_back();
            continue;
        }
        // Tested before is_atom, so that a word atom is blasted and not cached as standing for
        // itself.
        if (u->is_word_atom()) {
            walk.pop_back();
            bit_blast(u);
            continue;
        }
        // An atom of another theory, a Boolean variable or a constant stands
        // for itself; its arguments are not Boolean and are not walked.
        if (u->is_atom()) {
            walk.pop_back();
            store_in_cache(u, new Bits{u});
            continue;
        }
        if (push_uncached_children(u, walk)) continue;
        walk.pop_back();
        args.clear();
        bool same = true, complete = true;
        for (unsigned i = 0, n = u->get_arity(); i < n; ++i) {
            Term* b = find_boolean_in_cache(u->get_child(i));
            args.push_back(b);
            same = same && b == u->get_child(i);
            complete = complete && b != nullptr;
        }
        // With every argument unchanged, u itself serves and no rebuild is needed. A null argument
        // also keeps u, since the rebuild must not receive null.
        Term* r = same || !complete ? u : formula->simplify_term_with_arguments(u, args);
        store_in_cache(u, new Bits{r});
    }
    return find_boolean_in_cache(t);
}

// A term with no entry at all gets the same log line and null as one whose vector has another
// length.
Term* BVElim::find_boolean_in_cache(Term* t) {
    const Bits* bits = find_in_cache(t);
    if (bits != nullptr && bits->size() == 1) return (*bits)[0];
    the_logger() << loglevel(0) << "CNF conversion: Not a boolean" << EndLog;
    return nullptr;
}

bool BVElim::node_has_circuit(Term* u) const {
    const Term::nodetype_t kind = u->get_kind();
    if ((size_t)kind >= hooks.size() || hooks[kind] == nullptr) return false;
    const unsigned w = u->get_width();
    switch (kind) {
        case Term::TERM_NUMBER:
        case Term::TERM_VARIABLE: return u->is_word() && w > 0;
        case Term::TERM_EQUAL:
        case Term::TERM_WORD_ULT:
        case Term::TERM_WORD_ULE:
        case Term::TERM_WORD_SLT:
        case Term::TERM_WORD_SLE: {
            // The comparison's own width says nothing about its operands, so the first operand
            // sets the width the second must match.
            const unsigned n = u->get_child(0)->get_width();
            return n > 0 && is_word_of(u->get_child(0), n) && is_word_of(u->get_child(1), n);
        }
        case Term::TERM_WORD_NOT:
        case Term::TERM_WORD_NEG: return w > 0 && is_word_of(u->get_child(0), w);
        case Term::TERM_WORD_ZEXT:
        case Term::TERM_WORD_SEXT: {
            const unsigned n = u->get_child(0)->get_width();
            // Equal widths are accepted: an extension by zero bits.
            return u->get_child(0)->is_word() && n > 0 && n <= w;
        }
        case Term::TERM_WORD_SELECT: {
            Term* a = u->get_child(0);
            const unsigned hi = u->get_child(1)->get_unsigned_val();
            const unsigned lo = u->get_child(2)->get_unsigned_val();
            // Bits 7 down to 4 need w == 4. The test lo <= hi guards the unsigned difference: hi 3
            // with lo 4 would give 3 - 4 + 1 = 0 and match a width of 0.
            return a->is_word() && u->get_child(1)->get_kind() == Term::TERM_UNSIGNED &&
                   u->get_child(2)->get_kind() == Term::TERM_UNSIGNED && lo <= hi &&
                   hi < a->get_width() && w == hi - lo + 1;
        }
        case Term::TERM_WORD_CONCAT: {
            Term* a = u->get_child(0);
            Term* b = u->get_child(1);
            return u->is_word() && a->is_word() && b->is_word() && a->get_width() > 0 &&
                   b->get_width() > 0 && w == a->get_width() + b->get_width();
        }
        // Shifts come here too, so the shift amount must be as wide as the shifted word. A newly
        // hooked kind of another shape needs its own case above.
        default:  // the binary word operators
            return w > 0 && is_word_of(u->get_child(0), w) && is_word_of(u->get_child(1), w);
    }
}

bool BVElim::has_circuits(Term* t) {
    // A new stamp outdates all earlier marks without clearing the map. Once the counter wraps, old
    // marks could equal new stamps, so the map is emptied and counting restarts at 1.
    if (++seen_stamp == 0) {
        seen.clear();
        seen_stamp = 1;
    }
    std::vector<Term*>& walk = outer_walk;
    walk.push_back(t);
    while (!walk.empty()) {
        Term* u = walk.back();
        walk.pop_back();
        uint32_t& mark = seen[u];
        if (mark == seen_stamp || find_in_cache(u)) continue;
        mark = seen_stamp;
        const bool word_part = u->is_word() || u->is_word_atom();
        if (word_part && !node_has_circuit(u)) {
            // operator() and the next call here run until this shared stack is empty, so leftovers
            // would be walked as part of their term.
            walk.clear();
            return false;
        }
        // Connectives are walked to their atoms; other atoms stand for
        // themselves; word terms are walked to their leaves.
        if (!word_part && u->is_atom()) continue;
        if (!word_part && !u->is_boolean_operator()) continue;
        for (unsigned i = 0, n = u->get_arity(); i < n; ++i) {
            Term* c = u->get_child(i);
            // The same filter as in bit_blast, so the check covers the arguments that will be
            // blasted.
            if (!is_integer_term(c)) walk.push_back(c);
        }
    }
    return true;
}

}  // namespace qorv
