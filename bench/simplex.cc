// Random feasibility problems (sparse inequalities sum a_j x_j <= b) decided
// by the simplex solver as the linear-arithmetic adapter drives it (one slack
// row and one bound atom per inequality, all pushed, one check) and, in the
// same run, by z3 on the SMT-LIB 2 form. Prints both times and their ratio,
// the pivots, and the heap allocations per pivot of the check (operator new
// and GMP). After a satisfiable answer the solver goes on incrementally
// (rounds of pushes that cut off the current values, a check, pops); the
// allocations per pivot of those rounds are measured after a warm-up.
//
// Usage: simplex [--threshold N] [sizes...]
//   sizes: inequality counts (default 1000 2000 5000 10000)
//   --threshold N: the pivot threshold after initialisation (1 = Bland's
//   rule from the first iteration)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "heap_counter.h"
#include "theorysolver/lasolver/solver.h"

using qorv::bench::counting;
using qorv::bench::heap_allocations;

namespace {

using qorv::DNumber;
using qorv::QNumber;
using qorv::bench::now_sec;
using qorv::bench::Rng;
using qorv::lasolver::Equation;
using qorv::lasolver::Solver;

struct Inequality {
    std::vector<std::pair<int, int>> terms;  // (coefficient, variable)
    int bound;
};

struct Problem {
    int vars;
    std::vector<Inequality> rows;
};

// m inequalities over m variables, 2 to 4 terms each, coefficients mostly
// +1 or -1, sometimes +-2 or +-3. The right sides are the left sides at a
// hidden point plus a random amount in [-cut, 11 - cut]: most inequalities
// hold at the point, some are cut; a deeper cut makes infeasibility likely.
Problem generate(int m, uint64_t seed, int cut) {
    Rng rng{seed};
    Problem p{m, {}};
    std::vector<int> point(size_t(p.vars) + 1);
    for (int v = 1; v <= p.vars; v++) point[size_t(v)] = int(rng.below(201)) - 100;
    for (int i = 0; i < m; i++) {
        Inequality q;
        const int k = 2 + int(rng.below(3));
        long at_point = 0;
        while (int(q.terms.size()) < k) {
            const int v = 1 + int(rng.below(uint32_t(p.vars)));
            bool seen = false;
            for (auto& t : q.terms) seen = seen || t.second == v;
            if (seen) continue;
            const int magnitude = rng.below(4) == 0 ? 2 + int(rng.below(2)) : 1;
            const int c = rng.below(2) ? magnitude : -magnitude;
            q.terms.emplace_back(c, v);
            at_point += long(c) * point[size_t(v)];
        }
        q.bound = int(at_point) + int(rng.below(12)) - cut;
        p.rows.push_back(q);
    }
    return p;
}

struct Result {
    bool sat;
    double seconds;
    int pivots;
    long allocations;
    // The incremental phase after a satisfiable answer.
    int rounds = 0;
    int round_pivots = 0;
    long round_allocations = 0;
    double round_seconds = 0;
};

unsigned pivot_threshold = 0;  // 0: the solver's own

// Incremental use after the first answer: rounds of a few bounds that cut
// off the current values of random variables, a check, and pops back.
void incremental_rounds(Solver& s, const Problem& p, Result& r) {
    Rng rng{12345};
    const int total = p.vars + int(p.rows.size());
    int next_id = int(p.rows.size()) + 1;
    heap_allocations = 0;
    double t0 = now_sec();
    int pivots_before = s.num_pivots;
    // The first 3000 rounds warm up: variables leave the basis for the first
    // time and get column storage, rows fill in. The next 500 are measured.
    for (int round = 0; round < 3500; round++) {
        if (round == 3000) {
            heap_allocations = 0;
            t0 = now_sec();
            pivots_before = s.num_pivots;
        }
        size_t height = s.constraint_stack.size();
        for (int k = 0; k < 4; k++) {
            const int v = 1 + int(rng.below(uint32_t(total)));
            const QNumber at = s.values[v].get_x().floor();
            if (at.is_big()) continue;
            const int id = next_id++;
            if (rng.below(2))
                s.tell_upper_bound(id, v, DNumber(QNumber(at.small_num() - 1 - int(rng.below(3))), 0));
            else
                s.tell_lower_bound(id, v, DNumber(QNumber(at.small_num() + 2 + int(rng.below(3))), 0));
            if (!s.push_constraint(id)) break;
        }
        counting = true;  // pivots happen in the check
        s.check();
        counting = false;
        while (s.constraint_stack.size() > height) s.pop_constraint();
        if (round >= 3000) r.rounds++;
    }
    r.round_seconds = now_sec() - t0;
    r.round_pivots = s.num_pivots - pivots_before;
    r.round_allocations = heap_allocations;
}

Result solve_simplex(const Problem& p) {
    const double t0 = now_sec();
    Solver s(false, 0);
    s.fully_incremental = true;
    for (size_t i = 0; i < p.rows.size(); i++) {
        const Inequality& q = p.rows[i];
        const int slack = p.vars + 1 + int(i);
        Equation e;
        for (auto [c, v] : q.terms) e.add_var(QNumber(c), v);
        e.add_var(QNumber(-1), slack);
        e.set_basic_var(slack);
        s.tell_equation(-1 - int(i), e);
        s.tell_upper_bound(int(i) + 1, slack, DNumber(QNumber(q.bound), 0));
    }
    s.initialize();
    if (pivot_threshold) s.pivot_threshold = pivot_threshold;
    bool ok = true;
    for (size_t i = 0; i < p.rows.size() && ok; i++) ok = s.push_constraint(int(i) + 1);
    heap_allocations = 0;
    counting = true;
    ok = ok && s.check();
    counting = false;
    Result r{ok, now_sec() - t0, s.num_pivots, heap_allocations};
    if (ok) incremental_rounds(s, p, r);
    return r;
}

std::string smt2(const Problem& p, bool with_check) {
    std::string out = "(set-logic QF_LRA)\n";
    for (int v = 1; v <= p.vars; v++) out += "(declare-fun x" + std::to_string(v) + " () Real)\n";
    auto num = [](long v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); };
    for (const Inequality& q : p.rows) {
        out += "(assert (<= (+";
        for (auto [c, v] : q.terms) out += " (* " + num(c) + " x" + std::to_string(v) + ")";
        out += ") " + num(q.bound) + "))\n";
    }
    if (with_check) out += "(check-sat)\n";
    return out;
}

// z3's answer and wall time on the script (process start and parsing
// included); "" when z3 cannot run.
std::string run_z3(const std::string& script, double* seconds) {
    char name[] = "/tmp/qorv_simplex_XXXXXX.smt2";
    const int fd = mkstemps(name, 5);
    if (fd < 0) return "";
    {
        std::ofstream f(name);
        f << script;
    }
    close(fd);
    const double t0 = now_sec();
    const std::string cmd = std::string("z3 -smt2 ") + name + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    if (pipe) {
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) out += buf;
        pclose(pipe);
    }
    *seconds = now_sec() - t0;
    unlink(name);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qorv::bench::count_gmp_allocations();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--threshold" && i + 1 < argc)
            pivot_threshold = unsigned(std::atol(argv[++i]));  // after initialisation
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 2000, 5000, 10000};

    std::printf("%7s %4s %6s %10s %10s %10s %7s %7s %9s | %7s %7s %9s\n", "ineqs", "seed", "answer",
                "simplex_s", "z3_s", "z3_solve_s", "ratio", "pivots", "alloc/piv", "rounds", "pivots",
                "alloc/piv");
    double total_mine = 0, total_z3 = 0, total_z3_solve = 0;
    long round_pivots = 0, round_allocations = 0;
    for (int m : sizes) {
        for (uint64_t seed = 1; seed <= 4; seed++) {
            const Problem p = generate(m, seed * 7919 + uint64_t(m), seed == 4 ? 14 : 2);
            double z3_time = 0, z3_parse = 0;
            const std::string z3 = run_z3(smt2(p, true), &z3_time);
            run_z3(smt2(p, false), &z3_parse);
            const Result r = solve_simplex(p);
            const std::string mine = r.sat ? "sat" : "unsat";
            if (!z3.empty() && z3 != mine) {
                std::fprintf(stderr, "DISAGREEMENT on %d/%llu: simplex %s, z3 %s\n", m,
                             (unsigned long long)seed, mine.c_str(), z3.c_str());
                return 1;
            }
            const double z3_solve = z3_time > z3_parse ? z3_time - z3_parse : 0;
            std::printf("%7d %4llu %6s %10.4f %10.4f %10.4f %7.3f %7d %9.3f | %7d %7d %9.3f\n", m,
                        (unsigned long long)seed, mine.c_str(), r.seconds, z3_time, z3_solve,
                        z3_time > 0 ? r.seconds / z3_time : 0.0, r.pivots,
                        r.pivots ? double(r.allocations) / r.pivots : 0.0, r.rounds, r.round_pivots,
                        r.round_pivots ? double(r.round_allocations) / r.round_pivots : 0.0);
            total_mine += r.seconds;
            total_z3 += z3_time;
            total_z3_solve += z3_solve;
            round_pivots += r.round_pivots;
            round_allocations += r.round_allocations;
        }
    }
    std::printf("total: simplex %.3f s, z3 %.3f s (%.3f s after parsing), ratio %.3f (%.3f against "
                "z3's solving alone)\n",
                total_mine, total_z3, total_z3_solve, total_z3 > 0 ? total_mine / total_z3 : 0.0,
                total_z3_solve > 0 ? total_mine / total_z3_solve : 0.0);
    std::printf("incremental rounds: %ld pivots, %.4f heap allocations per pivot\n", round_pivots,
                round_pivots ? double(round_allocations) / double(round_pivots) : 0.0);
    return 0;
}
