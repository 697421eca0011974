/*
 * Checks the constructors of boolean terms in two ways. A table of rules compares the printed form
 * of single results, with and without expansion of connectives. A random run then builds terms
 * from earlier terms and compares the truth table of each with one computed directly from its
 * arguments, so it does not depend on how a term is simplified. Equal terms are one object within
 * a formula, so pointers can be compared and used as keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::var;

// The random test below casts numbers 0 to 6 to this type, so its modulus must change along with
// the list.
enum Op { NOT, AND, OR, NAND, XOR, IMPLIES, IFF };

// NOT ignores b, so its callers may pass a null pointer there.
Term* apply(Formula& f, Op op, Term* a, Term* b) {
    switch (op) {
        case NOT: return f.make_not(a);
        case AND: return f.make_and(a, b);
        case OR: return f.make_or(a, b);
        case NAND: return f.make_nand(a, b);
        case XOR: return f.make_xor(a, b);
        case IMPLIES: return f.make_implies(a, b);
        default: return f.make_iff(a, b);
    }
}

// One rule per row: a fresh formula declares p (id 1) and q (id 2); the
// arguments name p, q, T (true), F (false) or !p. The expected result is
// its printed form, which also shows the argument order of symmetric nodes.
struct Rule {
    // When set, nand, xor, implies and iff are built from not, and, or.
    bool expand;
    Op op;
    const char* a;
    const char* b;
    const char* result;
};

// In symmetric nodes the term made later prints first: q before p, and !(p) before p, as it is
// made after both variables. Implication keeps its order. Expansion also lets the simpler rules
// fire: T -> p becomes !T | p, then false | p, then p, while the unexpanded form stays "(true ->
// p)".
const Rule RULES[] = {
    {false, NOT, "p", "", "!(p)"},
    {false, NOT, "!p", "", "p"},
    {false, NOT, "T", "", "false"},
    {false, NOT, "F", "", "true"},

    {false, AND, "F", "p", "false"},
    {false, AND, "p", "F", "false"},
    {false, AND, "T", "p", "p"},
    {false, AND, "p", "T", "p"},
    {false, AND, "p", "p", "p"},
    {false, AND, "p", "!p", "(!(p) & p)"},  // no complement rule
    {false, AND, "p", "q", "(q & p)"},
    {false, AND, "q", "p", "(q & p)"},

    {false, OR, "T", "p", "true"},
    {false, OR, "p", "T", "true"},
    {false, OR, "F", "p", "p"},
    {false, OR, "p", "F", "p"},
    {false, OR, "p", "p", "p"},
    {false, OR, "!p", "p", "(!(p) | p)"},
    {false, OR, "p", "q", "(q | p)"},

    {false, NAND, "F", "p", "true"},
    {false, NAND, "p", "F", "true"},
    {false, NAND, "T", "p", "!(p)"},
    {false, NAND, "p", "T", "!(p)"},
    {false, NAND, "p", "p", "(p nand p)"},
    {false, NAND, "p", "q", "(q nand p)"},
    {true, NAND, "p", "p", "!(p)"},
    {true, NAND, "p", "q", "(!(p) | !(q))"},
    {true, NAND, "T", "p", "!(p)"},

    {false, XOR, "T", "p", "!(p)"},
    {false, XOR, "p", "T", "!(p)"},
    {false, XOR, "F", "p", "p"},
    {false, XOR, "p", "F", "p"},
    {false, XOR, "p", "p", "(p ^ p)"},  // no rule for equal arguments
    {false, XOR, "q", "p", "(q ^ p)"},
    {true, XOR, "p", "q", "((!(q) & p) | (!(p) & q))"},
    {true, XOR, "p", "p", "(!(p) & p)"},

    {false, IMPLIES, "p", "p", "true"},
    {false, IMPLIES, "F", "p", "true"},
    {false, IMPLIES, "p", "T", "true"},
    {false, IMPLIES, "T", "F", "false"},
    {false, IMPLIES, "T", "p", "(true -> p)"},  // not folded to p
    {false, IMPLIES, "p", "F", "(p -> false)"},  // not folded to !p
    {false, IMPLIES, "p", "q", "(p -> q)"},
    {false, IMPLIES, "q", "p", "(q -> p)"},
    {true, IMPLIES, "p", "q", "(!(p) | q)"},
    {true, IMPLIES, "T", "p", "p"},
    {true, IMPLIES, "p", "F", "!(p)"},

    {false, IFF, "p", "p", "true"},
    {false, IFF, "T", "p", "p"},
    {false, IFF, "p", "T", "p"},
    {false, IFF, "F", "p", "!(p)"},
    {false, IFF, "p", "F", "!(p)"},
    {false, IFF, "T", "F", "false"},
    {false, IFF, "p", "q", "(q <-> p)"},
    {true, IFF, "p", "q", "((!(p) | q) & (!(q) | p))"},
    {true, IFF, "p", "F", "!(p)"},
};

TEST(BooleanConstructors, EveryRule) {
    for (const Rule& r : RULES) {
        SCOPED_TRACE(std::string(r.a) + " op" + std::to_string(r.op) + " " + r.b +
                     (r.expand ? " expanded" : ""));
        // A new formula for each row gives p and q the same ids every time, on which the expected
        // argument order rests.
        Formula f;
        // The mode must be set before the terms are built, since it acts at construction.
        f.set_expand_connectives(r.expand);
        Term* p = var(f, "p");
        Term* q = var(f, "q");
        auto arg = [&](const std::string& s) -> Term* {
            if (s == "p") return p;
            if (s == "q") return q;
            if (s == "T") return f.make_true();
            if (s == "F") return f.make_false();
            if (s == "!p") return f.make_not(p);
            // Reached for the empty b of the NOT rows, which apply does not look at.
            return nullptr;
        };
        Term* a = arg(r.a);
        Term* b = arg(r.b);
        EXPECT_EQ(apply(f, r.op, a, b)->to_str(), r.result);
    }
}

TEST(BooleanConstructors, VectorForms) {
    Formula f;
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    Term* r = var(f, "r");
    Term* x = var(f, "x", test::int_type());
    EXPECT_EQ(f.make_and(std::vector<Term*>{p}), p);
    EXPECT_EQ(f.make_or(std::vector<Term*>{p}), p);
    // x is an integer, yet it comes back unchanged.
    EXPECT_EQ(f.make_or(std::vector<Term*>{x}), x);  // one element: no check
    // The vector is folded from the left, so it must give the very node that nested calls give.
    EXPECT_EQ(f.make_and(std::vector<Term*>{p, q, r}), f.make_and(f.make_and(p, q), r));
    EXPECT_EQ(f.make_or(std::vector<Term*>{p, q, r}), f.make_or(f.make_or(p, q), r));
    EXPECT_EQ(f.make_and(std::vector<Term*>{p, f.make_false(), r}), f.make_false());
}

TEST(BooleanConstructors, SymmetricArgumentsGiveOneNode) {
    Formula f;
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    for (Op op : {AND, OR, NAND, XOR, IFF}) {
        Term* t = apply(f, op, p, q);
        EXPECT_EQ(apply(f, op, q, p), t);
        // Both orders meet in one node because the arguments are put in a fixed order first.
        EXPECT_EQ(t->get_child(0), q);  // the larger id first
    }
    EXPECT_NE(f.make_implies(p, q), f.make_implies(q, p));
}

// Truth table of a term over the variables v0..v3 (bit i = assignment i).
uint16_t table_of(Term* t, const std::vector<Term*>& vars, std::map<Term*, uint16_t>& memo) {
    // Terms share subterms, so the memo keeps the walk from repeating them. Its keys are
    // addresses, so one memo must serve one formula only.
    auto it = memo.find(t);
    if (it != memo.end()) return it->second;
    uint16_t r = 0;
    // Children are visited only when a case asks for them, so leaves never reach get_child.
    auto c = [&](unsigned i) { return table_of(t->get_child(i), vars, memo); };
    switch (t->get_kind()) {
        case Term::TERM_TRUE: r = 0xffff; break;
        case Term::TERM_FALSE: r = 0; break;
        // ~ works on int here; storing into r cuts the result back to the 16 bits of the table.
        case Term::TERM_NOT: r = ~c(0); break;
        case Term::TERM_AND: r = c(0) & c(1); break;
        case Term::TERM_OR: r = c(0) | c(1); break;
        case Term::TERM_NAND: r = ~(c(0) & c(1)); break;
        case Term::TERM_XOR: r = c(0) ^ c(1); break;
        case Term::TERM_IMPLIES: r = ~c(0) | c(1); break;
        case Term::TERM_IFF: r = ~(c(0) ^ c(1)); break;
        case Term::TERM_VARIABLE:
            // Assignment a gives variable i the value of bit i of a. So v0 is true in the odd
            // assignments, 0xaaaa, and v3 in the upper eight, 0xff00.
            for (unsigned i = 0; i < vars.size(); ++i)
                if (vars[i] == t)
                    for (unsigned a = 0; a < 16; ++a)
                        if (a >> i & 1) r |= uint16_t(1u << a);
            break;
        // This records a failure without stopping, and the term then counts as false.
        default: ADD_FAILURE() << "unexpected kind " << t->get_kind();
    }
    memo[t] = r;
    return r;
}

// Second path: every constructed term denotes the function its operator
// computes from its arguments' functions, in both modes.
TEST(BooleanConstructors, ResultsKeepTheirMeaning) {
    for (bool expand : {false, true}) {
        Formula f;
        f.set_expand_connectives(expand);
        std::vector<Term*> vars;
        for (int i = 0; i < 4; ++i) vars.push_back(var(f, "v" + std::to_string(i)));
        std::vector<Term*> pool = vars;
        pool.push_back(f.make_true());
        pool.push_back(f.make_false());
        // Runs parallel to pool: meaning[n] is the truth table of pool[n], so both must be changed
        // together.
        std::vector<uint16_t> meaning;
        std::map<Term*, uint16_t> memo;
        for (Term* t : pool) meaning.push_back(table_of(t, vars, memo));
        // Fixed seeds make a failure repeatable, and each mode gets its own sequence.
        uint32_t seed = expand ? 99 : 17;
        for (int step = 0; step < 3000; ++step) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
            seed = seed * 1664525u + 1013904223u;
            const size_t ia = (seed >> 5) % pool.size();
            const size_t ib = (seed >> 17) % pool.size();
            const Op op = static_cast<Op>((seed >> 27) % 7);
            // Copied before the pool changes, since the new term may replace one of its own
            // arguments below.
            const uint16_t a = meaning[ia], b = meaning[ib];
            uint16_t want = 0;
            switch (op) {
                case NOT: want = ~a; break;
                case AND: want = a & b; break;
                case OR: want = a | b; break;
                case NAND: want = ~(a & b); break;
                case XOR: want = a ^ b; break;
                case IMPLIES: want = ~a | b; break;
                case IFF: want = ~(a ^ b); break;
            }
            Term* t = apply(f, op, pool[ia], pool[ib]);
            ASSERT_EQ(table_of(t, vars, memo), want) << t->to_str();
            if (expand) {
                // In expanded mode these four kinds must not appear at the root of a result.
                for (Term::nodetype_t k : {Term::TERM_NAND, Term::TERM_XOR, Term::TERM_IMPLIES,
                                           Term::TERM_IFF})
                    ASSERT_NE(t->get_kind(), k);
            }
            // Keep the pool small so that arguments repeat and rules fire.
            if (pool.size() < 40) {
                pool.push_back(t);
                meaning.push_back(want);
            } else {
                // Slots 0 to 5 hold the variables and constants and are never replaced. The index
                // runs from 6 to 39: the pool is full after steps 0 to 33, and step 34 then
                // overwrites slot 6, the oldest built term.
                pool[6 + step % 34] = t;
                meaning[6 + step % 34] = want;
            }
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
