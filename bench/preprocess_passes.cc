// Preprocessing benchmark: each rewriting pass on formulas of growing size
// (about 10^4, 10^5 and 10^6 nodes asked for; the count of distinct input
// nodes is printed), built outside the timed part. Each measurement runs in
// a child process of its own, because terms are never released and earlier
// runs would leave the pools large and cold. Prints the time per input node
// and its ratio to the smallest size's: a linear pass stays near 1.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/formula.h"
#include "preprocess/ackermanizer.h"
#include "preprocess/canonizer.h"
#include "preprocess/equality_splitter.h"
#include "preprocess/ite_remover.h"
#include "preprocess/purifier.h"
#include "preprocess/static_learner.h"

#include "bench_util.h"

namespace qorv {
namespace {

using bench::now_sec;
using bench::Rng;

// A formula with `vars` integer variables x0.. and helpers.
struct Builder {
    // Owns the formula whose terms x points to, so those pointers are of use only while the
    // Builder lives. The fixed seed gives the same input for the same size.
    Formula f;
    std::vector<Term*> x;
    Rng rng{12345};
    explicit Builder(uint32_t vars) {
        DataType t(SimpleDataType::TYPE_INTEGER, 0);
        for (uint32_t i = 0; i < vars; ++i) {
            const std::string n = "x" + std::to_string(i);
            f.declare_variable(n, t);
            x.push_back(f.make_variable(n));
        }
    }
    Term* var() { return x[rng.below(static_cast<uint32_t>(x.size()))]; }
    // Both ends are included: num(-3, 3) adds below(7) to -3.
    Term* num(int lo, int hi) { return f.make_number(std::to_string(lo + static_cast<int>(rng.below(hi - lo + 1)))); }
    // Declares a function of one integer argument: the argument type comes first in t and the
    // result type is added after it.
    Symbol* fun(const std::string& name, SimpleDataType::type_t out) {
        DataType t(SimpleDataType::TYPE_INTEGER, 0);
        t.add_type(out, 0);
        f.declare_variable(name, t);
        return f.get_symbol_table().find_symbol(name);
    }
    Term* app(Symbol* s, Term* a) {
        std::vector<Term*> args{a};
        return f.make_UIF(s, args);
    }
    // Conjunction of `n` atoms from `atom`, as a balanced tree.
    Term* conj(uint32_t n, const std::function<Term*()>& atom) {
        // Needs n >= 1, since level[0] is read at the end. Joining neighbours round by round keeps
        // the depth near log2(n), where a chain would be n deep. Five atoms shrink to 3, 2 and
        // then 1 term.
        std::vector<Term*> level;
        for (uint32_t i = 0; i < n; ++i) level.push_back(atom());
        while (level.size() > 1) {
            std::vector<Term*> next;
            for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(f.make_and(level[i], level[i + 1]));
            // With an odd count the last term has no partner and moves up to the next round
            // unchanged.
            if (level.size() % 2) next.push_back(level.back());
            level.swap(next);
        }
        return level[0];
    }
};

struct Case {
    const char* name;
    // Builds the input for about `nodes` nodes and runs the pass on it;
    // answers the seconds spent in the pass and the input's node count.
    std::function<std::pair<double, size_t>(uint32_t nodes)> run;
};

template <class F>
std::pair<double, size_t> timed(Formula& f, F&& pass) {
    // Read before the pass runs, because the pass may add terms to the same bank and the time is
    // to be divided by the size of the input.
    const size_t n = f.get_term_bank().size();
    const double t0 = now_sec();
    pass();
    return {now_sec() - t0, n};
}

// Each case scales its variables and conjuncts with `nodes`, so the shape of the formula stays
// alike across sizes. Random operands are mostly drawn into locals first: C++ leaves the
// evaluation order of call arguments open, and two draws in one call could give different formulas
// under different compilers.
std::vector<Case> cases() {
    return {
        {"ite removal",
         [](uint32_t nodes) {
             Builder b(nodes / 20 + 10);
             Formula& f = b.f;
             f.set_root_term(b.conj(nodes / 8, [&] {
                 Term* bound = b.num(0, 9);
                 Term* c = f.make_lt(b.var(), bound);
                 Term* other = b.num(0, 3);
                 Term* then = b.var();
                 Term* rhs = b.var();
                 Term* in = f.make_ite(f.make_lt(b.var(), rhs), then, other);
                 // The second ite sits in the else branch of the first, and both stand below a
                 // sum, so the pass meets nested ites at term level and not as formulas.
                 Term* ite = f.make_ite(c, b.var(), in);
                 Term* top = b.num(0, 20);
                 return f.make_leq(f.make_plus(b.var(), ite), top);
             }));
             return timed(f, [&] { IteRemover(&f).remove_term_ite(); });
         }},
        {"canonization (leq normal form)",
         [](uint32_t nodes) {
             Builder b(nodes / 20 + 10);
             Formula& f = b.f;
             f.set_root_term(b.conj(nodes / 10, [&] {
                 Term* y = b.var();
                 Term* second = f.make_times(b.num(1, 4), y);
                 Term* x = b.var();
                 Term* s = f.make_plus(f.make_times(b.num(-3, 3), x), second);
                 Term* z = b.var();
                 s = f.make_minus(s, f.make_times(b.num(1, 5), z));
                 // About half the atoms compare with a constant; the others keep a variable and a
                 // constant on the right, so both sides hold variables.
                 if (b.rng.below(2)) return f.make_leq(s, b.num(-9, 9));
                 Term* k = b.num(0, 5);
                 return f.make_geq(s, f.make_plus(b.var(), k));
             }));
             return timed(f, [&] { Canonizer(&f, true).canonize(); });
         }},
        {"purification",
         [](uint32_t nodes) {
             Builder b(nodes / 20 + 10);
             Formula& f = b.f;
             Symbol* fn = b.fun("f", SimpleDataType::TYPE_INTEGER);
             Symbol* pn = b.fun("p", SimpleDataType::TYPE_BOOLEAN);
             f.set_root_term(b.conj(nodes / 6, [&] {
                 // Two kinds of mixing: a sum as the argument of p, and an application of f inside
                 // a sum.
                 if (b.rng.below(2)) {
                     Term* k = b.num(1, 5);
                     return b.app(pn, f.make_plus(b.var(), k));
                 }
                 Term* bound = b.num(0, 9);
                 Term* y = b.var();
                 return f.make_leq(f.make_plus(b.app(fn, b.var()), y), bound);
             }));
             return timed(f, [&] { Purifier(&f).purify(); });
         }},
        {"ackermann expansion",
         [](uint32_t nodes) {
             Builder b(nodes / 20 + 10);
             Formula& f = b.f;
             // Few applications per function: the pair loop stays small.
             std::vector<Symbol*> fs;
             // Three atoms in a row share a function. For 10,000 nodes there are 1250 atoms and
             // 417 functions, so the groups run from 0 to 416 and a function has at most three
             // applications, hence at most three pairs.
             for (uint32_t i = 0; i < nodes / 24 + 1; ++i) fs.push_back(b.fun("f" + std::to_string(i), SimpleDataType::TYPE_INTEGER));
             uint32_t k = 0;
             f.set_root_term(b.conj(nodes / 8, [&] {
                 // This k is the counter captured from outside; the Term* k declared below hides
                 // it only from there on.
                 Symbol* s = fs[(k++ / 3) % fs.size()];
                 Term* k = b.num(0, 5);
                 Term* rhs = f.make_plus(b.var(), k);
                 return f.make_lt(b.app(s, b.var()), rhs);
             }));
             return timed(f, [&] {
                 Ackermanizer ack(&f);
                 std::vector<Term*> cs;
                 Term* r = ack.ackermanize_incr(f.get_root_term(), &cs);
                 // The rewritten root joins the constraints gathered in cs, so the timed part
                 // includes building the complete new formula.
                 cs.push_back(r);
                 f.set_root_term(f.make_and(cs));
             });
         }},
        {"static learning (all switches)",
         [](uint32_t nodes) {
             Builder b(nodes / 10 + 10);
             Formula& f = b.f;
             const uint32_t n = static_cast<uint32_t>(b.x.size());
             for (uint32_t i = 0; i < nodes / 5; ++i) {
                 const uint32_t v = b.rng.below(n);
                 Term* xi = b.x[v];
                 // The offset is 1 to 3 modulo n, and n is at least 10, so xj is never xi. Staying
                 // close to v makes atoms over the same pair of variables recur.
                 Term* xj = b.x[(v + 1 + b.rng.below(3)) % n];
                 Term* a;
                 switch (b.rng.below(3)) {
                     case 0: a = f.make_leq(f.make_minus(xi, xj), b.num(-5, 5)); break;
                     case 1: a = f.make_equal(xi, xj); break;
                     default: a = f.make_lt(xi, b.num(-5, 5)); break;
                 }
                 // Unlike the other cases, the input goes in as unit clauses and not as a root
                 // term, with about half the atoms negated.
                 f.get_clauses().push_back({b.rng.below(2) ? a : f.make_not(a)});
             }
             f.end_orig_clauses();
             return timed(f, [&] { StaticLearner(&f, true, true, true).add_lemmas(); });
         }},
        {"equality splitting",
         [](uint32_t nodes) {
             Builder b(nodes / 20 + 10);
             Formula& f = b.f;
             f.set_root_term(b.conj(nodes / 5, [&] {
                 Term* k = b.num(1, 9);
                 Term* rhs = f.make_plus(b.var(), k);
                 Term* e = f.make_equal(b.var(), rhs);
                 return b.rng.below(2) ? e : f.make_not(e);
             }));
             return timed(f, [&] { EqualitySplitter(&f).split_equalities(); });
         }},
    };
}

}  // namespace
}  // namespace qorv

// An optional argument runs only the passes whose name contains it.
int main(int argc, char** argv) {
    using namespace qorv;
    const std::string only = argc > 1 ? argv[1] : "";
    const uint32_t sizes[] = {10000, 100000, 1000000};
    std::printf("%-32s %10s %10s %12s %8s\n", "pass", "nodes", "ms", "ns/node", "ratio");
    for (const Case& c : cases()) {
        // A case-sensitive substring test; an argument that matches no pass prints the header
        // alone and still returns 0.
        if (std::string(c.name).find(only) == std::string::npos) continue;
        double base = 0;
        for (uint32_t size : sizes) {
            int fds[2];
            if (pipe(fds) != 0) return 1;
            // The child inherits a copy of the stdio buffer, so it is emptied first to leave
            // nothing there that could be printed twice.
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid < 0) return 1;
            if (pid == 0) {
                const auto r = c.run(size);
                // Both values travel as doubles in one small write; a node count is exact in a
                // double up to 2^53.
                const double out[2] = {r.first, static_cast<double>(r.second)};
                const ssize_t w = write(fds[1], out, sizeof out);
                // _exit skips the exit handlers and stdio flushing inherited from the parent.
                // Status 0 means that both numbers were written in full.
                _exit(w == static_cast<ssize_t>(sizeof out) ? 0 : 1);
            }
            // The parent must close its own write end: otherwise read would never see the end of
            // the pipe, and would block for good, if the child died without writing.
            close(fds[1]);
            double in[2] = {0, 0};
            const ssize_t got = read(fds[0], in, sizeof in);
            close(fds[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            // A child that crashed gives a short read or an abnormal status; either one ends the
            // whole benchmark, not just this row.
            if (got != static_cast<ssize_t>(sizeof in) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "%s: measurement at %u nodes failed\n", c.name, size);
                return 1;
            }
            const double per = in[0] * 1e9 / in[1];
            // The first size sets the base, so its ratio is 1.00. If 10,000 nodes take 2 ms (200
            // ns each) and 100,000 take 25 ms (250 ns each), the second row shows 1.25.
            if (base == 0) base = per;
            std::printf("%-32s %10.0f %10.1f %12.1f %8.2f\n", c.name, in[1], in[0] * 1e3, per, per / base);
        }
    }
    return 0;
}
