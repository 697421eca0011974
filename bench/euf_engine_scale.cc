// Scale of QF_UF solving through the engine with the "euf" solver, on
// generated problems at growing sizes, so the time per atom shows whether
// the whole road (CNF conversion, atom registration, search, theory calls)
// stays near-linear:
//
//  chain n:  c0 = c1, ..., c(n-1) = cn as unit clauses, f(c0) != f(cn),
//            and per i the clause (ci = di | g(ci) = di): unsatisfiable by
//            a congruence over the whole chain (about 3n atoms).
//  sat n:    n clauses of two or three random equalities between constants
//            and applications of f and g over 3n/4 constants, most of them
//            positive: satisfiable after a short search (about n atoms).
//
// Each line: family, atoms registered, answer, CPU seconds (building
// included) and microseconds per atom. Options as for the engine, e.g.
// -deduction=2 (the deduction level of the solver).
//
// usage: euf_engine_scale [sizes...] [--family chain|sat]... [-deduction=N] [-dyn_ack]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/formula.h"
#include "core/os.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "preprocess/cnfizer.h"

using namespace qorv;

namespace {

struct Problem {
    Formula f;
    std::vector<Term*> clauses;
    std::vector<Term*> constants;
    Term* make_const(const std::string& name) {
        DataType t(SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
    void declare_fn(const char* name, int arity) {
        DataType t;
        for (int i = 0; i <= arity; i++) t.add_type(SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
    }
    Term* app(const char* name, std::vector<Term*> args) { return f.make_UIF(name, args); }
};

void chain(Problem& p, int n) {
    p.declare_fn("f", 1);
    p.declare_fn("g", 1);
    std::vector<Term*> c, d;
    for (int i = 0; i <= n; i++) c.push_back(p.make_const("c" + std::to_string(i)));
    for (int i = 0; i <= n; i++) d.push_back(p.make_const("d" + std::to_string(i)));
    for (int i = 0; i < n; i++) p.clauses.push_back(p.f.make_equal(c[i], c[i + 1]));
    for (int i = 0; i < n; i++)
        p.clauses.push_back(p.f.make_or(p.f.make_equal(c[i], d[i]), p.f.make_equal(p.app("g", {c[i]}), d[i])));
    p.clauses.push_back(p.f.make_not(p.f.make_equal(p.app("f", {c[0]}), p.app("f", {c[n]}))));
}

void random_sat(Problem& p, int n, uint64_t seed) {
    bench::Rng rng{seed};
    p.declare_fn("f", 1);
    p.declare_fn("g", 2);
    const int k = std::max(4, 3 * n / 4);
    std::vector<Term*> c;
    for (int i = 0; i < k; i++) c.push_back(p.make_const("c" + std::to_string(i)));
    auto term = [&]() -> Term* {
        const uint32_t r = rng.below(10);
        Term* x = c[rng.below(uint32_t(k))];
        if (r < 6) return x;
        if (r < 8) return p.app("f", {x});
        return p.app("g", {x, c[rng.below(uint32_t(k))]});
    };
    for (int i = 0; i < n; i++) {
        Term* clause = nullptr;
        const int len = 2 + int(rng.below(2));
        for (int j = 0; j < len; j++) {
            Term* rhs = term();
            Term* a = p.f.make_equal(term(), rhs);
            if (rng.below(10) < 2) a = p.f.make_not(a);
            clause = clause == nullptr ? a : p.f.make_or(clause, a);
        }
        p.clauses.push_back(clause);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::vector<const char*> opts;
    std::vector<const char*> families;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc)
            families.push_back(argv[++i]);
        else if (argv[i][0] == '-')
            opts.push_back(argv[i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {10000, 30000, 100000, 300000, 1000000};
    std::printf("%-7s %9s %7s %9s %10s %9s %8s %8s\n", "family", "atoms", "answer", "cpu s", "us/atom",
                "solve s", "confl", "decis");
    if (families.empty()) families = {"chain", "sat"};
    for (const char* family : families) {
        for (int n : sizes) {
            const double start = get_cpu_time_sec();
            Problem p;
            if (std::strcmp(family, "chain") == 0)
                chain(p, n / 3);
            else
                random_sat(p, n, uint64_t(n));
            SmtOptions options;
            options.tsolver = {"euf"};
            for (const char* o : opts) {
                if (std::strncmp(o, "-deduction=", 11) == 0) options.deduction = std::atoi(o + 11);
                if (std::strcmp(o, "-dyn_ack") == 0) options.dyn_ack = true;
            }
            SmtSolver engine(options, &p.f);
            p.f.set_root_term(p.f.make_and(p.clauses));
            CNFizer(&p.f).cnfize();
            engine.add_formula_clauses();
            const double search_start = get_cpu_time_sec();
            const bool sat = engine.solve();
            const double end = get_cpu_time_sec();
            const double secs = end - start;
            int atoms = 0;
            for (Term* a : engine.var_to_atom)
                if (a != nullptr && a->get_kind() == Term::TERM_EQUAL) atoms++;
            std::printf("%-7s %9d %7s %9.2f %10.2f %9.2f %8llu %8llu\n", family, atoms, sat ? "sat" : "unsat",
                        secs, 1e6 * secs / std::max(1, atoms), end - search_start,
                        (unsigned long long)engine.num_conflicts, (unsigned long long)engine.num_decisions);
            std::fflush(stdout);
        }
    }
    return 0;
}
