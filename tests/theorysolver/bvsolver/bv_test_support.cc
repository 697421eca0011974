/*
 * Supplies both sides of a bit-vector comparison and the terms to compare on. RandomFormulas
 * builds terms in a Formula; eval() computes what such a term is worth under given variable
 * values, and to_smt2() prints the same term for an outside solver. model_value() and
 * assume_value() tie those numbers to the clausifier's bits: one reads a value back out of a
 * model, the other turns a value into assumptions, and both throw unless the word_clausifier
 * already holds bits for the term. Evaluated values travel as uint64_t with nothing set above the
 * term's width.
 */
#include "bv_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace qorv::test::bvtest {

namespace {

// Works out one node from its operands, which arg fetches on demand. The rows rely on operands
// with no bit set above their width and have to return the same: unsigned comparison, division and
// right shift use the raw 64-bit numbers, so a stray high bit would change their answer.
uint64_t eval_node(const Term* t, const std::function<uint64_t(unsigned)>& arg, const Values& vars) {
    const unsigned w = t->get_width();
    const uint64_t m = mask(w);
    auto child_width = [&](unsigned i) { return t->get_child(i)->get_width(); };
    // Signed reading at the operand's own width, which can differ from the node's: 4-bit 0xD
    // becomes -3.
    auto sarg = [&](unsigned i) { return to_signed(arg(i), child_width(i)); };
    switch (t->get_kind()) {
        case Term::TERM_FALSE: return 0;
        case Term::TERM_TRUE: return 1;
        case Term::TERM_IFF: return arg(0) == arg(1);
        case Term::TERM_IMPLIES: return !arg(0) || arg(1);
        case Term::TERM_OR: return arg(0) || arg(1);
        case Term::TERM_XOR: return arg(0) != arg(1);
        case Term::TERM_AND: return arg(0) && arg(1);
        case Term::TERM_NAND: return !(arg(0) && arg(1));
        case Term::TERM_NOT: return !arg(0);
        case Term::TERM_EQUAL: return arg(0) == arg(1);
        case Term::TERM_NOT_EQUAL: return arg(0) != arg(1);
        case Term::TERM_WORD_ULT: return arg(0) < arg(1);
        case Term::TERM_WORD_ULE: return arg(0) <= arg(1);
        case Term::TERM_WORD_SLT: return sarg(0) < sarg(1);
        case Term::TERM_WORD_SLE: return sarg(0) <= sarg(1);
        case Term::TERM_WORD_NEG: return (0 - arg(0)) & m;
        case Term::TERM_WORD_ADD: return (arg(0) + arg(1)) & m;
        case Term::TERM_WORD_SUB: return (arg(0) - arg(1)) & m;
        case Term::TERM_WORD_MUL: return (arg(0) * arg(1)) & m;
        case Term::TERM_WORD_UDIV: return arg(1) == 0 ? m : arg(0) / arg(1);
        case Term::TERM_WORD_UREM: return arg(1) == 0 ? arg(0) : arg(0) % arg(1);
        case Term::TERM_WORD_SDIV:
        case Term::TERM_WORD_SREM: {
            // By the magnitudes, as SMT-LIB 2 defines them (no signed
            // overflow at width 64); division by zero falls out of the
            // unsigned rows.
            const bool ns = sarg(0) < 0, nt = sarg(1) < 0;
            // Magnitudes of both operands. For -7 / 2 on 4 bits, 9 gives s = 7 and d = 2, so the
            // quotient 3 is negated to 0xD and the remainder 1, which takes the dividend's sign,
            // to 0xF.
            const uint64_t s = ns ? (0 - arg(0)) & m : arg(0), d = nt ? (0 - arg(1)) & m : arg(1);
            if (t->get_kind() == Term::TERM_WORD_SREM) {
                const uint64_t r = d == 0 ? s : s % d;
                return ns ? (0 - r) & m : r;
            }
            // With d = 0 the quotient starts as all ones: 5 / 0 stays 0xF on 4 bits, while -5 / 0
            // is negated to 1.
            const uint64_t q = d == 0 ? m : s / d;
            return ns != nt ? (0 - q) & m : q;
        }
        // The amount is tested against the width first, because C++ leaves a shift of a 64-bit
        // value by 64 or more undefined.
        case Term::TERM_WORD_LSL: return arg(1) >= w ? 0 : (arg(0) << arg(1)) & m;
        case Term::TERM_WORD_LSR: return arg(1) >= w ? 0 : arg(0) >> arg(1);
        case Term::TERM_WORD_ASR:
            // Amounts from the width up leave only copies of the sign bit. Below it, 4-bit 0x9
            // shifted by 1 is -7 >> 1 = -4, masked to 0xC.
            if (arg(1) >= w) return sarg(0) < 0 ? m : 0;
            return (uint64_t)(sarg(0) >> arg(1)) & m;
        case Term::TERM_WORD_ZEXT: return arg(0);
        case Term::TERM_WORD_SEXT: return (uint64_t)sarg(0) & m;
        case Term::TERM_WORD_NOT: return ~arg(0) & m;
        case Term::TERM_WORD_OR: return arg(0) | arg(1);
        case Term::TERM_WORD_AND: return arg(0) & arg(1);
        case Term::TERM_WORD_XOR: return arg(0) ^ arg(1);
        // Child 2 is the low index, and the node's width cuts off what lies above the high one:
        // bits 2 to 1 of 13 are (13 >> 1) & 3 = 2.
        case Term::TERM_WORD_SELECT:
            return (arg(0) >> t->get_child(2)->get_unsigned_val()) & m;
        case Term::TERM_WORD_CONCAT: return (arg(0) << child_width(1)) | arg(1);
        case Term::TERM_WORD_POPCOUNT: return (uint64_t)__builtin_popcountll(arg(0)) & m;
        case Term::TERM_NUMBER: {
            const mpz_class& v = t->to_number()->get_num();
            uint64_t x = 0;
            for (unsigned i = 0; i < 64 && i < w; i++)
                if (mpz_tstbit(v.get_mpz_t(), i)) x |= 1ull << i;
            return x;
        }
        // Of the two branches only the chosen one is fetched, so a variable without a value in the
        // other raises no error.
        case Term::TERM_ITE: return arg(0) ? arg(1) : arg(2);
        case Term::TERM_VARIABLE: {
            auto it = vars.find(t);
            if (it == vars.end()) throw std::runtime_error("variable without value: " + t->to_str());
            return it->second;
        }
        default: throw std::runtime_error("eval: unexpected term " + t->to_str());
    }
}

// Recursion over the term with one memo entry per node. The memo also matters within a node, since
// rows such as signed division call arg several times for the same child; without it the cost
// would multiply at each level.
uint64_t eval_memo(const Term* t, const Values& vars, Values& memo) {
    auto it = memo.find(t);
    if (it != memo.end()) return it->second;
    std::function<uint64_t(unsigned)> arg = [&](unsigned i) { return eval_memo(t->get_child(i), vars, memo); };
    const uint64_t v = eval_node(t, arg, vars);
    memo[t] = v;
    return v;
}

std::string smt2_sort(const Term* t) {
    if (t->is_word()) return "(_ BitVec " + std::to_string(t->get_width()) + ")";
    return "Bool";
}

}  // namespace

uint64_t eval(const Term* t, const Values& vars) {
    Values memo;
    return eval_memo(t, vars, memo);
}

uint64_t model_value(const word_clausifier& wc, const ::qorv::bv::zsolver::minisat_dsink& sink, const Term* t) {
    const ::qorv::bv::bit_vector* bits = wc.lookup(t);
    if (bits == nullptr) throw std::runtime_error("term without bits");
    uint64_t x = 0;
    for (size_t i = 0; i < bits->size() && i < 64; i++) {
        const l_bool b = (*bits)[i];
        bool one;
        if (b == lb_True || b == lb_False) {
            one = b == lb_True;
        } else {
            const lbool v = sink.model(b.var());
            if (v == l_Undef) throw std::runtime_error("bit without a model value");
            // A negated literal flips its variable's value, so a true variable under a negative
            // literal gives 0.
            one = (v == l_True) != b.is_negative();
        }
        if (one) x |= 1ull << i;
    }
    return x;
}

// Appends to out and only ever clears consistent, so the caller sets consistent to true beforehand
// and can gather several terms into one assumption list.
void assume_value(const word_clausifier& wc, const Term* t, uint64_t value, vec<Lit>& out, bool& consistent) {
    const ::qorv::bv::bit_vector* bits = wc.lookup(t);
    if (bits == nullptr) throw std::runtime_error("term without bits");
    for (size_t i = 0; i < bits->size(); i++) {
        const bool one = (value >> i) & 1;
        // What must hold for this bit: the bit itself for 1, its negation for 0. A constant that
        // turns into lb_False here contradicts value.
        const l_bool b = one ? (*bits)[i] : -(*bits)[i];
        if (b == lb_False) consistent = false;
        if (b.is_literal()) out.push(::qorv::bv::zsolver::minisat_dsink::to_lit(b));
    }
}

std::vector<const Term*> variables(const Term* t) {
    std::vector<const Term*> out, stack{t};
    std::unordered_map<const Term*, bool> seen;
    while (!stack.empty()) {
        const Term* u = stack.back();
        stack.pop_back();
        // Shared sub-terms are pushed once per parent; skipping the repeats lists each variable
        // once and keeps the walk linear in the size of the graph.
        if (seen[u]) continue;
        seen[u] = true;
        if (u->get_kind() == Term::TERM_VARIABLE) out.push_back(u);
        for (unsigned i = 0; i < u->get_arity(); i++) stack.push_back(u->get_child(i));
    }
    return out;
}

std::string to_smt2(const Term* root) {
    std::ostringstream decls;
    std::unordered_map<const Term*, std::string> name;
    // Explicit post-order walk: the flag says whether a node's children were already pushed.
    // SMT-LIB wants a symbol defined before use, so for x + y the sum goes back under its
    // operands, both get declared, and then the sum is popped again and becomes t0.
    std::vector<std::pair<const Term*, bool>> stack{{root, false}};
    int next = 0;
    while (!stack.empty()) {
        const Term* t = stack.back().first;
        const bool expanded = stack.back().second;
        stack.pop_back();
        if (name.count(t)) continue;
        const Term::nodetype_t k = t->get_kind();
        if (k == Term::TERM_VARIABLE) {
            name[t] = "|" + t->to_str() + "|";
            decls << "(declare-fun " << name[t] << " () " << smt2_sort(t) << ")\n";
            continue;
        }
        if (k == Term::TERM_NUMBER) {
            std::ostringstream n;
            n << "(_ bv" << t->to_number()->get_num().get_str() << " " << t->get_width() << ")";
            name[t] = n.str();
            continue;
        }
        if (k == Term::TERM_TRUE || k == Term::TERM_FALSE) {
            name[t] = k == Term::TERM_TRUE ? "true" : "false";
            continue;
        }
        if (!expanded) {
            stack.push_back({t, true});
            // The two index children of a selection are written as numerals inside extract, so
            // they get no name of their own.
            const unsigned n = k == Term::TERM_WORD_SELECT ? 1 : t->get_arity();
            for (unsigned i = 0; i < n; i++) stack.push_back({t->get_child(i), false});
            continue;
        }
        auto a = [&](unsigned i) { return name.at(t->get_child(i)); };
        const unsigned w = t->get_width();
        const unsigned w0 = t->get_child(0)->get_width();
        std::string body;
        auto bin = [&](const char* op) { return std::string("(") + op + " " + a(0) + " " + a(1) + ")"; };
        switch (k) {
            case Term::TERM_IFF: body = bin("="); break;
            case Term::TERM_IMPLIES: body = bin("=>"); break;
            case Term::TERM_OR: body = bin("or"); break;
            case Term::TERM_XOR: body = bin("xor"); break;
            case Term::TERM_AND: body = bin("and"); break;
            case Term::TERM_NOT: body = "(not " + a(0) + ")"; break;
            case Term::TERM_EQUAL: body = bin("="); break;
            case Term::TERM_WORD_ULT: body = bin("bvult"); break;
            case Term::TERM_WORD_ULE: body = bin("bvule"); break;
            case Term::TERM_WORD_SLT: body = bin("bvslt"); break;
            case Term::TERM_WORD_SLE: body = bin("bvsle"); break;
            case Term::TERM_WORD_NEG: body = "(bvneg " + a(0) + ")"; break;
            case Term::TERM_WORD_ADD: body = bin("bvadd"); break;
            case Term::TERM_WORD_SUB: body = bin("bvsub"); break;
            case Term::TERM_WORD_MUL: body = bin("bvmul"); break;
            case Term::TERM_WORD_UDIV: body = bin("bvudiv"); break;
            case Term::TERM_WORD_UREM: body = bin("bvurem"); break;
            case Term::TERM_WORD_SDIV: body = bin("bvsdiv"); break;
            case Term::TERM_WORD_SREM: body = bin("bvsrem"); break;
            case Term::TERM_WORD_LSL: body = bin("bvshl"); break;
            case Term::TERM_WORD_LSR: body = bin("bvlshr"); break;
            case Term::TERM_WORD_ASR: body = bin("bvashr"); break;
            case Term::TERM_WORD_ZEXT:
                // zero_extend counts the added bits, not the final width: going from 4 to 7 bits
                // prints 3.
                body = "((_ zero_extend " + std::to_string(w - w0) + ") " + a(0) + ")";
                break;
            case Term::TERM_WORD_SEXT:
                body = "((_ sign_extend " + std::to_string(w - w0) + ") " + a(0) + ")";
                break;
            case Term::TERM_WORD_NOT: body = "(bvnot " + a(0) + ")"; break;
            case Term::TERM_WORD_OR: body = bin("bvor"); break;
            case Term::TERM_WORD_AND: body = bin("bvand"); break;
            case Term::TERM_WORD_XOR: body = bin("bvxor"); break;
            case Term::TERM_WORD_SELECT:
                body = "((_ extract " + std::to_string(t->get_child(1)->get_unsigned_val()) + " " +
                       std::to_string(t->get_child(2)->get_unsigned_val()) + ") " + a(0) + ")";
                break;
            case Term::TERM_WORD_CONCAT: body = bin("concat"); break;
            case Term::TERM_WORD_POPCOUNT: {
                // Spelled as a sum of single bits, each zero-extended to the full width. Width 1
                // yields one summand, so #b0 is added to give bvadd its second operand.
                body = "(bvadd";
                for (unsigned i = 0; i < w; i++)
                    body += " ((_ zero_extend " + std::to_string(w - 1) + ") ((_ extract " + std::to_string(i) +
                            " " + std::to_string(i) + ") " + a(0) + "))";
                body += w == 1 ? " #b0)" : ")";
                break;
            }
            case Term::TERM_ITE: body = "(ite " + a(0) + " " + a(1) + " " + a(2) + ")"; break;
            default: throw std::runtime_error("to_smt2: unexpected term " + t->to_str());
        }
        name[t] = "t" + std::to_string(next++);
        decls << "(define-fun " << name[t] << " () " << smt2_sort(t) << " " << body << ")\n";
    }
    decls << "(assert " << name.at(root) << ")\n";
    return decls.str();
}

Term* variable(Formula& f, const std::string& name, unsigned width) {
    DataType type = width == 0 ? DataType(SimpleDataType::TYPE_BOOLEAN, 0)
                               : DataType(SimpleDataType::TYPE_WORD, (int32_t)width);
    // RandomFormulas asks for the same names over and over, so declaring a known name again with
    // the same type has to be harmless.
    f.declare_variable(name, type);
    return f.make_variable(name);
}

// A seed replays the same formulas only while the draws keep their number and order, so an added
// or moved rng() call changes what a seed produces. The widths need 1 <= min_w <= max_w, and
// per_width at least 1, because both end up in a modulus.
RandomFormulas::RandomFormulas(Formula& formula, uint32_t seed, unsigned min_w, unsigned max_w, int per_width)
    : f(formula), rng(seed), min_width(min_w), max_width(max_w), vars_per_width(per_width) {}

unsigned RandomFormulas::pick_width() { return min_width + rng() % (max_width - min_width + 1); }

Term* RandomFormulas::variable(unsigned w) {
    const int k = (int)(rng() % vars_per_width);
    return bvtest::variable(f, (w == 0 ? "p" : "x" + std::to_string(w) + "_") + std::to_string(k), w);
}

Term* RandomFormulas::constant(unsigned w) {
    // Drawn in its own statement, since the two operands of | could otherwise be evaluated in
    // either order.
    const uint64_t high = rng();
    uint64_t v = (high << 32 | rng()) & mask(w);
    switch (rng() % 4) {  // edge values are common in bit-vector bugs
        case 0: v = 0; break;
        case 1: v = mask(w); break;
        case 2: v = w > 0 ? 1ull << (w - 1) : 0; break;
        default: break;
    }
    return f.make_word_constant(mpq_class(mpz_class(std::to_string(v))), w);
}

Term* RandomFormulas::word(unsigned w, int depth) {
    // Recursive calls may add other widths to the pool and grow this vector; the reference
    // survives both, as unordered_map does not move its elements on a rehash.
    std::vector<Term*>& reuse = pool[w];
    // A reused term can be deeper than depth asks for.
    if (!reuse.empty() && rng() % 6 == 0) return reuse[rng() % reuse.size()];
    if (depth <= 0) return rng() % 4 == 0 ? constant(w) : variable(w);
    auto sub = [&]() { return word(w, depth - 1); };
    // The right operand of a product, division or remainder.
    auto costly = [&]() { return w > costly_max_width ? constant(w) : sub(); };
    // The right operand is drawn before the left one (argument lists would
    // leave the order to the compiler).
    auto two = [&](Binary make, Term* right) { return (f.*make)(sub(), right); };
    Term* t = nullptr;
    switch (rng() % 24) {
        case 0: t = f.make_word_neg(sub()); break;
        case 1: t = two(&Formula::make_word_add, sub()); break;
        case 2: t = two(&Formula::make_word_sub, sub()); break;
        case 3: t = two(&Formula::make_word_mul, costly()); break;
        case 4: t = two(&Formula::make_word_udiv, costly()); break;
        case 5: t = two(&Formula::make_word_sdiv, costly()); break;
        case 6: t = two(&Formula::make_word_urem, costly()); break;
        case 7: t = two(&Formula::make_word_srem, costly()); break;
        case 8: t = two(&Formula::make_word_lsl, sub()); break;
        case 9: t = two(&Formula::make_word_lsr, sub()); break;
        case 10: t = two(&Formula::make_word_asr, sub()); break;
        case 11:
        case 12: {
            const unsigned n = 1 + rng() % w;
            Term* x = word(n, depth - 1);
            t = rng() % 2 ? f.make_word_zext(x, w) : f.make_word_sext(x, w);
            break;
        }
        case 13: t = f.make_word_not(sub()); break;
        case 14: t = two(&Formula::make_word_or, sub()); break;
        case 15: t = two(&Formula::make_word_and, sub()); break;
        case 16: t = two(&Formula::make_word_xor, sub()); break;
        case 17: {
            const unsigned wide = std::min(64u, w + (unsigned)(rng() % 4));
            // The range 0 to wide - w keeps lo + w - 1 inside the operand: w = 4 and wide = 6
            // allow lo up to 2, which selects bits 5 to 2.
            const unsigned lo = rng() % (wide - w + 1);
            t = f.make_word_select(word(wide, depth - 1), lo + w - 1, lo);
            break;
        }
        case 18:
            if (w >= 2) {
                // Between 1 and w - 1, so neither part is empty; a 1-bit word cannot be split and
                // takes the negation instead.
                const unsigned hi = 1 + rng() % (w - 1);
                Term* low = word(w - hi, depth - 1);
                t = f.make_word_concat(word(hi, depth - 1), low);
            } else {
                t = f.make_word_not(sub());
            }
            break;
        case 19: t = f.make_word_popcount(sub()); break;
        case 20: {
            Term* c = atom(depth - 1);
            Term* e = sub();
            Term* then = sub();
            // A condition that folded to a constant gives way to a Boolean variable, which keeps
            // both branches in play.
            t = f.make_ite(c->is_boolean_constant() ? variable(0) : c, then, e);
            break;
        }
        case 21: {
            Term* right = sub();
            t = f.make_word_mul(constant(w), right);
            break;
        }
        case 22: t = rng() % 2 ? two(&Formula::make_word_lsl, constant(w)) : two(&Formula::make_word_asr, constant(w)); break;
        default:
            // With smod off the second draw is skipped, so setting it alters the sequence a seed
            // produces.
            if (smod && rng() % 2)
                t = two(&Formula::make_word_smod, costly());
            else
                t = rng() % 2 ? constant(w) : variable(w);
            break;
    }
    // The pool is never emptied, so later formulas from this generator can share sub-terms with
    // earlier ones.
    reuse.push_back(t);
    return t;
}

Term* RandomFormulas::atom(int depth) {
    const unsigned w = pick_width();
    Term* a = word(w, depth);
    Term* b = word(w, depth);
    switch (rng() % 7) {
        case 0: return f.make_word_ult(a, b);
        case 1: return f.make_word_ule(a, b);
        case 2: return f.make_word_slt(a, b);
        case 3: return f.make_word_sle(a, b);
        case 4: return variable(0);
        default: return f.make_equal(a, b);
    }
}

Term* RandomFormulas::formula(int depth) {
    // Only operands are guarded against constants below; the formula returned to the caller can
    // itself be one.
    if (depth <= 0) return atom(1 + rng() % 2);
    // The constructors leave a constant operand of an implication (x = x
    // folds to true), and the clausifier has no hook for the constants.
    auto sub = [&]() {
        Term* t = formula(depth - 1);
        return t->is_boolean_constant() ? variable(0) : t;
    };
    auto two = [&](Binary make, Term* right) { return (f.*make)(sub(), right); };
    switch (rng() % 7) {
        case 0: return two(&Formula::make_and, sub());
        case 1: return two(&Formula::make_or, sub());
        case 2: return f.make_not(sub());
        case 3: return two(&Formula::make_iff, sub());
        case 4: return two(&Formula::make_implies, sub());
        case 5: {
            Term* e = sub();
            Term* then = sub();
            return f.make_ite(sub(), then, e);
        }
        default: return atom(1 + rng() % 2);
    }
}

}  // namespace qorv::test::bvtest
