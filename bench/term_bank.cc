// Term construction benchmark.
//  1. Leaves: n variables (n from 10^5 to 8 * 10^6), each a new symbol and a
//     new leaf, then duplicate offers of random leaves and name lookups of
//     random symbols; the cost per offer and per lookup should not grow
//     with n (each size runs in a child process of its own, since terms are
//     never released).
//  2. Scale: 2 million distinct terms, then 10 million duplicate offers;
//     time per offer and memory per kept term.
//  3. Baseline: one term DAG (Boolean, arithmetic and uninterpreted-function
//     terms with heavy sharing, over a million distinct nodes) built through
//     our Formula and through the z3 C API, which also hash-conses; prints
//     the time ratio. Skipped when the build found no z3.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/os.h"

#ifdef QORV_HAVE_Z3
#include <z3.h>
#endif

#include "bench_util.h"

namespace qorv {
namespace {

using bench::now_sec;
using bench::Rng;

// ---- the DAG script, shared by both builders ----

enum OpCode : uint8_t {
    // Both builders test op <= NUM to recognise a leaf, so the three leaf codes must stay first
    // and a new operation has to go after NUM.
    BOOL_VAR, INT_VAR, NUM,                 // leaves (a = index)
    AND, OR, NOT, IMPLIES, IFF, XOR,        // Boolean
    PLUS, TIMES_NUM, LT, EQ,                // arithmetic (TIMES_NUM: b is a NUM step)
    F1, G2, P1,                             // f: int -> int, g: int * int -> int, p: int -> bool
};

// For a leaf, a is the variable's index or the numeral's value. For an operation, a and b are
// positions of earlier steps in the script, so one forward pass can build everything. Unary
// operations leave b at 0, which is the position of the first Boolean variable; the builders fetch
// that term but do not use it.
struct Step {
    OpCode op;
    uint32_t a, b;
};

// Decides whether a step's result may serve as a Boolean or as an integer operand later. LT, EQ
// and P1 belong here although they take integers; a Boolean operation left out would be offered to
// PLUS or F1 as an integer.
bool is_bool_op(OpCode op) {
    return op == BOOL_VAR || op == AND || op == OR || op == NOT || op == IMPLIES || op == IFF ||
           op == XOR || op == LT || op == EQ || op == P1;
}

// Writes the leaves first, then random operations until the script has `steps` entries. vars must
// be at least 1, because the operand lists are indexed without an emptiness check. If steps is no
// more than 2 * vars + 16, the result holds leaves only. The seed is fixed by the caller, so both
// builders can be given the same work.
std::vector<Step> make_script(uint32_t steps, uint32_t vars, uint32_t seed) {
    Rng rng{seed};
    std::vector<Step> s;
    std::vector<uint32_t> bools, ints, nums;
    for (uint32_t i = 0; i < vars; ++i) {
        bools.push_back(uint32_t(s.size()));
        s.push_back({BOOL_VAR, i, 0});
        ints.push_back(uint32_t(s.size()));
        s.push_back({INT_VAR, i, 0});
    }
    for (uint32_t i = 1; i <= 16; ++i) {
        // Numerals go into a list of their own, so an ordinary integer operand is never a bare
        // numeral; they enter the DAG only as the second factor of TIMES_NUM.
        nums.push_back(uint32_t(s.size()));
        s.push_back({NUM, i, 0});
    }
    auto pick = [&](const std::vector<uint32_t>& from) {
        // Half the operands come from the recent past: deep, shared structure.
        const uint32_t n = uint32_t(from.size());
        // With 5000 candidates the recent window covers positions 3000 to 4999; with fewer than
        // 2000 it is the whole list, which keeps the subtraction from going below zero.
        return rng.below(2) ? from[n - 1 - rng.below(n < 2000 ? n : 2000)] : from[rng.below(n)];
    };
    const size_t first_op = s.size();
    while (s.size() < steps) {
        // Repeats start only after 1000 operations, so there is a pool to draw from; from then on
        // about 4 steps in 10 are copies.
        if (s.size() > first_op + 1000 && rng.below(10) < 4) {
            // Heavy sharing: offer an earlier operation again.
            s.push_back(s[first_op + rng.below(uint32_t(s.size() - first_op))]);
            // A copy is not entered in bools or ints, so later operands refer to the first
            // occurrence of a step. The copy still occupies a position and counts as an offer.
            continue;
        }
        static const OpCode ops[] = {AND, OR, NOT, IMPLIES, IFF, XOR, PLUS,
                                     TIMES_NUM, LT, EQ, F1, G2, P1};
        // The 13 operations are equally likely. Leaf codes are absent from the table, so no leaf
        // appears after the opening section.
        const OpCode op = ops[rng.below(sizeof(ops) / sizeof(ops[0]))];
        Step st{op, 0, 0};
        switch (op) {
            case AND: case OR: case IMPLIES: case IFF: case XOR:
                st.a = pick(bools);
                st.b = pick(bools);
                break;
            case NOT: st.a = pick(bools); break;
            case PLUS: case LT: case EQ: case G2:
                st.a = pick(ints);
                st.b = pick(ints);
                break;
            case TIMES_NUM:
                st.a = pick(ints);
                // One factor is always a numeral, which keeps the arithmetic linear.
                st.b = nums[rng.below(uint32_t(nums.size()))];
                break;
            default: st.a = pick(ints); break;  // F1, P1
        }
        (is_bool_op(op) ? bools : ints).push_back(uint32_t(s.size()));
        // The position recorded just above is s.size() before this push, so nothing may be
        // appended between the two statements.
        s.push_back(st);
    }
    return s;
}

// ---- our builder ----

struct QorvBuilder {
    Formula f;
    Symbol* fsym;
    Symbol* gsym;
    Symbol* psym;
    std::vector<Term*> args;  // scratch for applications

    QorvBuilder() {
        // A function type is a list whose last entry is the result: f1 is int -> int, g2 copies it
        // and appends one more int for int * int -> int, and p1 ends in a Boolean.
        DataType f1(SimpleDataType::TYPE_INTEGER, 0);
        f1.add_type(SimpleDataType::TYPE_INTEGER, 0);
        DataType g2 = f1;
        g2.add_type(SimpleDataType::TYPE_INTEGER, 0);
        DataType p1(SimpleDataType::TYPE_INTEGER, 0);
        p1.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable("f", f1);
        f.declare_variable("g", g2);
        f.declare_variable("p", p1);
        // The symbols are fetched once here, so applications in run need no lookup by name. The
        // baseline starts its clock after construction, which leaves this setup out of the
        // measured time.
        fsym = f.get_symbol_table().find_symbol("f");
        gsym = f.get_symbol_table().find_symbol("g");
        psym = f.get_symbol_table().find_symbol("p");
    }

    // Declares the name and then builds its leaf. This happens inside run, so the measured time
    // includes declarations.
    Term* variable(const std::string& name, SimpleDataType::type_t type) {
        DataType t(type, 0);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
    // b is null for a unary function. The scratch vector is cleared rather than recreated, so its
    // storage is reused from one application to the next.
    Term* app(Symbol* s, Term* a, Term* b) {
        args.clear();
        args.push_back(a);
        if (b) args.push_back(b);
        return f.make_UIF(s, args);
    }

    // Replays the script, with r[i] holding the term of step i. Operands always have smaller
    // positions, so they are ready when needed. The script must not be empty, since the last term
    // is returned.
    Term* run(const std::vector<Step>& script) {
        std::vector<Term*> r(script.size());
        for (size_t i = 0; i < script.size(); ++i) {
            const Step& s = script[i];
            // In a leaf, a is an index or a value and not a position, so it must not be used to
            // look up r.
            Term* a = s.op <= NUM ? nullptr : r[s.a];
            Term* b = s.op <= NUM ? nullptr : r[s.b];
            switch (s.op) {
                case BOOL_VAR:
                    // The prefixes keep the two kinds of variable apart: index 3 gives b3 and i3,
                    // and neither can clash with f, g or p.
                    r[i] = variable("b" + std::to_string(s.a), SimpleDataType::TYPE_BOOLEAN);
                    break;
                case INT_VAR:
                    r[i] = variable("i" + std::to_string(s.a), SimpleDataType::TYPE_INTEGER);
                    break;
                case NUM: r[i] = f.make_number(mpq_class(s.a)); break;
                case AND: r[i] = f.make_and(a, b); break;
                case OR: r[i] = f.make_or(a, b); break;
                case NOT: r[i] = f.make_not(a); break;
                case IMPLIES: r[i] = f.make_implies(a, b); break;
                case IFF: r[i] = f.make_iff(a, b); break;
                case XOR: r[i] = f.make_xor(a, b); break;
                case PLUS: r[i] = f.make_plus(a, b); break;
                case TIMES_NUM: r[i] = f.make_times(a, b); break;
                case LT: r[i] = f.make_lt(a, b); break;
                case EQ: r[i] = f.make_equal(a, b); break;
                case F1: r[i] = app(fsym, a, nullptr); break;
                case G2: r[i] = app(gsym, a, b); break;
                case P1: r[i] = app(psym, a, nullptr); break;
            }
        }
        return r.back();
    }
};

#ifdef QORV_HAVE_Z3
// The z3 counterpart of QorvBuilder: the same declarations and the same step-by-step replay, so
// that the two times can be compared.
struct Z3Builder {
    Z3_context ctx;
    Z3_sort bs, is;
    Z3_func_decl fd, gd, pd;

    Z3Builder() {
        Z3_config cfg = Z3_mk_config();
        // A context made this way manages the lifetime of its terms itself, so run can keep plain
        // Z3_ast values without counting references.
        ctx = Z3_mk_context(cfg);
        Z3_del_config(cfg);
        bs = Z3_mk_bool_sort(ctx);
        is = Z3_mk_int_sort(ctx);
        // One domain array serves all three declarations; those of arity 1 read only its first
        // entry.
        Z3_sort d2[2] = {is, is};
        fd = Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "f"), 1, d2, is);
        gd = Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "g"), 2, d2, is);
        pd = Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "p"), 1, d2, bs);
    }
    ~Z3Builder() { Z3_del_context(ctx); }

    Z3_ast run(const std::vector<Step>& script) {
        std::vector<Z3_ast> r(script.size());
        for (size_t i = 0; i < script.size(); ++i) {
            const Step& s = script[i];
            // Both operands sit in an array because the n-ary calls take a count and a pointer.
            // Unary applications pass a count of 1, so the unused second entry is not read.
            Z3_ast args[2] = {s.op <= NUM ? nullptr : r[s.a], s.op <= NUM ? nullptr : r[s.b]};
            switch (s.op) {
                case BOOL_VAR:
                    r[i] = Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, ("b" + std::to_string(s.a)).c_str()), bs);
                    break;
                case INT_VAR:
                    r[i] = Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, ("i" + std::to_string(s.a)).c_str()), is);
                    break;
                case NUM: r[i] = Z3_mk_int(ctx, int(s.a), is); break;
                case AND: r[i] = Z3_mk_and(ctx, 2, args); break;
                case OR: r[i] = Z3_mk_or(ctx, 2, args); break;
                case NOT: r[i] = Z3_mk_not(ctx, args[0]); break;
                case IMPLIES: r[i] = Z3_mk_implies(ctx, args[0], args[1]); break;
                case IFF: r[i] = Z3_mk_iff(ctx, args[0], args[1]); break;
                case XOR: r[i] = Z3_mk_xor(ctx, args[0], args[1]); break;
                case PLUS: r[i] = Z3_mk_add(ctx, 2, args); break;
                case TIMES_NUM: r[i] = Z3_mk_mul(ctx, 2, args); break;
                case LT: r[i] = Z3_mk_lt(ctx, args[0], args[1]); break;
                case EQ: r[i] = Z3_mk_eq(ctx, args[0], args[1]); break;
                case F1: r[i] = Z3_mk_app(ctx, fd, 1, args); break;
                case G2: r[i] = Z3_mk_app(ctx, gd, 2, args); break;
                case P1: r[i] = Z3_mk_app(ctx, pd, 1, args); break;
            }
        }
        return r.back();
    }
};
#endif

// ---- 1. leaves ----

// One size, in this process.
void leaves_one(uint32_t n) {
    // n must be at least 1, because the random picks index the symbols.
    Formula f;
    SymbolTable& st = f.get_symbol_table();
    const DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
    std::vector<Symbol*> symbols;
    symbols.reserve(n);
    const double t0 = now_sec();
    for (uint32_t i = 0; i < n; ++i) {
        // The cost per new leaf covers making the name, adding the symbol and building the term.
        Symbol* s = st.add_symbol("v" + std::to_string(i), boolean, nullptr);
        symbols.push_back(s);
        f.make_variable(s);
    }
    const double t1 = now_sec();
    constexpr uint32_t OFFERS = 4000000;
    Rng rng{n};
    uint64_t sink = 0;
    // Offers go through stored symbol pointers in random order, so no name lookup is timed here.
    // Summing the ids into sink, which is printed later, keeps the compiler from dropping the
    // calls.
    for (uint32_t i = 0; i < OFFERS; ++i) sink += f.make_variable(symbols[rng.below(n)])->get_id();
    const double t2 = now_sec();
    constexpr uint32_t LOOKUPS = 2000000;
    std::vector<std::string> names;
    names.reserve(LOOKUPS);
    // The names are built before the next clock reading, so the lookup figure does not include
    // string construction.
    for (uint32_t i = 0; i < LOOKUPS; ++i) names.push_back("v" + std::to_string(rng.below(n)));
    const double t3 = now_sec();
    for (const std::string& name : names) sink += st.find_symbol(name.c_str())->get_id();
    const double t4 = now_sec();
    std::printf("leaves %8u: new leaf %6.1f ns; duplicate offer %6.1f ns; name lookup %6.1f ns [%llu]\n",
                n, (t1 - t0) * 1e9 / n, (t2 - t1) * 1e9 / OFFERS, (t4 - t3) * 1e9 / LOOKUPS,
                static_cast<unsigned long long>(sink % 10));
    // The child leaves through _Exit, which need not flush stdio buffers; without this call the
    // line could be lost when output goes to a pipe or file.
    std::fflush(stdout);
}

// Each child is waited for before the next starts, so the sizes do not compete for memory or
// processor time.
void leaves(const std::vector<uint32_t>& sizes) {
    for (uint32_t n : sizes) {
        const pid_t pid = fork();
        if (pid == 0) {
            leaves_one(n);
            std::_Exit(0);
        }
        int status = 0;
        // The order of the tests matters: after a failed fork, waitpid must not run, as a pid of
        // -1 would mean any child. A child killed by a signal fails the WIFEXITED test and is
        // reported too.
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("leaves %8u: the run failed\n", n);
    }
}

// ---- 2. scale ----

void scale() {
    constexpr uint32_t DISTINCT = 2000000;
    constexpr uint32_t DUPLICATES = 10000000;
    Formula f;
    std::vector<Term*> vars;
    std::vector<Term*> made;
    made.reserve(DISTINCT + 1000);
    const int64_t rss0 = get_mem_used_bytes();
    const double t0 = now_sec();
    for (int i = 0; i < 1000; ++i) {
        Symbol* s = f.get_symbol_table().add_symbol("v" + std::to_string(i),
                                                    DataType(SimpleDataType::TYPE_BOOLEAN, 0), nullptr);
        Term* t = Term::allocate(Term::TERM_VARIABLE);
        t->set_symbol_ptr(s);
        // The pointer returned by insert is kept, not t, since the bank decides which term
        // represents the variable.
        vars.push_back(f.get_term_bank().insert(t));
    }
    // Distinct terms: and/or over growing operands; each new term is new.
    made = vars;
    Rng rng{42};
    // The loop counts terms in the bank, not entries of made: an offer that meets an existing term
    // lengthens made but brings the end no closer.
    while (f.get_term_bank().size() < DISTINCT) {
        // One operand comes from the last 64 entries, which makes the DAG deep, and the other from
        // anywhere. With 1000 entries, a is taken from positions 936 to 999.
        Term* a = made[made.size() - 1 - rng.below(uint32_t(made.size() < 64 ? made.size() : 64))];
        Term* b = made[rng.below(uint32_t(made.size()))];
        made.push_back(rng.below(2) ? f.make_and(a, b) : f.make_or(a, b));
    }
    const double t1 = now_sec();
    const size_t kept = f.get_term_bank().size();
    // Read before the duplicate offers, so the growth reported below belongs to construction
    // alone.
    const int64_t rss1 = get_mem_used_bytes();
    // Duplicate offers: rebuild random earlier terms from their children.
    uint64_t sink = 0;
    for (uint32_t i = 0; i < DUPLICATES; ++i) {
        // The first vars.size() entries are variables without children, so the picks start behind
        // them.
        Term* t = made[vars.size() + rng.below(uint32_t(made.size() - vars.size()))];
        Term* a = t->get_child(0);
        Term* b = t->get_child(1);
        sink += (t->get_kind() == Term::TERM_AND ? f.make_and(a, b) : f.make_or(a, b))->get_id();
    }
    const double t2 = now_sec();
    // Rebuilding a term from its own children must find the kept one, so the bank's size may not
    // change.
    if (f.get_term_bank().size() != kept) std::printf("error: duplicates were kept\n");
    std::printf("scale: %zu distinct terms in %.3f s (%.1f ns/term); %u duplicate offers in "
                "%.3f s (%.1f ns/offer) [%llu]\n",
                kept, t1 - t0, (t1 - t0) * 1e9 / kept, DUPLICATES, t2 - t1,
                (t2 - t1) * 1e9 / DUPLICATES, static_cast<unsigned long long>(sink % 10));
    std::printf("memory: a binary node takes %zu bytes; resident growth (nodes, symbols, hash "
                "table) %.1f bytes per kept term\n",
                sizeof(Term) + 2 * sizeof(void*), double(rss1 - rss0) / double(kept));
}

// ---- 3. baseline ----

void baseline() {
    // 5000 variables of each type and 16 numerals make 10016 leaves, which leaves 2389984 steps
    // for operations and copies.
    const std::vector<Step> script = make_script(2400000, 5000, 7);
    double ours = 1e9;
    size_t distinct = 0;
    for (int round = 0; round < 3; ++round) {
        // Every round needs a fresh builder, since a second replay into the same Formula would
        // meet only existing terms. The fastest of three rounds counts, which dampens noise from
        // the machine.
        auto* b = new QorvBuilder;
        const double t0 = now_sec();
        b->run(script);
        ours = std::min(ours, now_sec() - t0);
        distinct = b->f.get_term_bank().size();
        // Teardown comes after the clock has been read, so it is not part of the time.
        delete b;
    }
    std::printf("dag: %zu offers, %zu distinct terms; quorvex %.3f s (%.1f ns/offer)\n",
                script.size(), distinct, ours, ours * 1e9 / double(script.size()));
#ifdef QORV_HAVE_Z3
    double theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Context creation and deletion stay outside the measured span, as with our builder.
        auto* z = new Z3Builder;
        const double t0 = now_sec();
        z->run(script);
        theirs = std::min(theirs, now_sec() - t0);
        delete z;
    }
    std::printf("dag: z3 %.3f s (%.1f ns/offer); ratio quorvex/z3 = %.2f (bar: at most 1.0)\n",
                theirs, theirs * 1e9 / double(script.size()), ours / theirs);
#else
    std::printf("dag: z3 C API not found at configure time; comparison skipped\n");
#endif
}

}  // namespace
}  // namespace qorv

// term_bank                 all three parts
// term_bank leaves [n ...]  the leaf part only, for the given sizes
int main(int argc, char** argv) {
    std::vector<uint32_t> sizes = {100000, 1000000, 2000000, 4000000, 8000000};
    if (argc > 1 && std::strcmp(argv[1], "leaves") == 0) {
        // Sizes on the command line replace the defaults; a bare "leaves" keeps them.
        if (argc > 2) sizes.clear();
        for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
        qorv::leaves(sizes);
        return 0;
    }
    // The leaf part goes first, so its children are forked before the other two parts, which run
    // in this process, have grown it.
    qorv::leaves(sizes);
    qorv::scale();
    qorv::baseline();
    return 0;
}
