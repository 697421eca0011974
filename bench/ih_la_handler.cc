// The integer solver with its handler over the arithmetic simplex on
// random integer systems fed to the core directly (no engine): for each
// size, instances of m inequalities over n = m/2 variables (3 variables
// each, coefficients -9..9) and m/4 equalities, built around a planted
// point and then shifted so that about half lose it. Each instance is
// pushed one constraint at a time with a full check (level 2) after each
// push, as the engine's complete checks would see it, until the first
// conflict.
//
// Prints per size: instances, checks, CPU time per check, conflicts by
// stage (equalities or substitution, relaxation, elimination), checks left
// open by the elimination, derived inequalities asserted.
//
// usage: ih_la_handler [sizes...] [--instances k]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/os.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"

namespace {

struct Totals {
    long checks = 0, eq_conflicts = 0, open = 0;
    double seconds = 0;
    uint64_t relaxation_conflicts = 0, elimination_conflicts = 0, derived = 0, eliminations = 0;
};

void run_instance(int m, uint64_t seed, Totals& t) {
    qorv::bench::Rng rng{seed};
    const int n = m / 2 > 2 ? m / 2 : 3;
    std::vector<std::unique_ptr<IhVariable>> vars;
    std::vector<long> planted((size_t)n + 1);
    for (int i = 0; i <= n; i++) {
        vars.emplace_back(new IhVariable((unsigned)i, IH_VAR_STANDARD));
        planted[(size_t)i] = (long)rng.below(21) - 10;
    }
    IhSolverLA solver(0);
    for (int i = 1; i <= n; i++) {
        solver.std_vars.resize((size_t)i + 1, nullptr);
        solver.std_vars[(size_t)i] = vars[(size_t)i].get();
    }
    std::vector<std::unique_ptr<IhConstraint>> constraints;
    const int eqs = m / 4;
    const bool shifted = rng.below(2) == 0;
    for (int c = 0; c < m + eqs; c++) {
        const bool equality = c % 5 == 4 && eqs > 0;
        IhPolynome* p = new IhPolynome();
        long at_planted = 0;
        for (int k = 0; k < 3; k++) {
            const int v = 1 + (int)rng.below((uint32_t)n);
            int coeff = (int)rng.below(19) - 9;
            if (coeff == 0) coeff = 1;
            p->add_monome(mpq_class(coeff), vars[(size_t)v].get());
            at_planted += coeff * planted[(size_t)v];
        }
        // Slack 0..3 above the planted point; shifted instances tighten a few.
        long constant = -at_planted - (equality ? 0 : (long)rng.below(4));
        if (shifted && rng.below(8) == 0) constant += 1 + (long)rng.below(3);
        p->constant = constant;
        IhConstraint* con = new IhConstraint(p, equality ? IH_REL_EQ : IH_REL_LEQ);
        con->id = (uint32_t)c + 1;
        if (p->integer_count() != 0) {
            p->normalize();
            con->tighten();
        }
        constraints.emplace_back(con);
    }
    const double start = qorv::get_cpu_time_sec();
    for (auto& c : constraints) {
        solver.add_constraint(c.get());
        const uint64_t eliminations = solver.stats.eliminations, conflicts = solver.stats.elimination_conflicts;
        int level = 2;
        const int result = solver.solve(level, 0, 0);
        t.checks++;
        if (result == 0 && level == 0) t.eq_conflicts++;
        if (result == 1 && solver.stats.eliminations > eliminations && solver.stats.elimination_conflicts == conflicts)
            t.open++;
        if (result == 0) break;
    }
    t.seconds += qorv::get_cpu_time_sec() - start;
    t.relaxation_conflicts += solver.stats.relaxation_conflicts;
    t.elimination_conflicts += solver.stats.elimination_conflicts;
    t.derived += solver.stats.derived_asserted;
    t.eliminations += solver.stats.eliminations;
    while (!solver.eq_stack.empty()) solver.remove_equality((int)solver.eq_stack.back());
    while (!solver.ineq_stack.empty()) solver.remove_inequality((int)solver.ineq_stack.back());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int instances = 20;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--instances") == 0 && i + 1 < argc)
            instances = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {10, 20, 40, 80};
    std::printf("%6s %9s %8s %12s %8s %8s %8s %6s %8s %8s\n", "m", "instances", "checks", "us/check", "eq-conf", "la-conf",
                "fme-conf", "open", "fme-runs", "derived");
    for (int m : sizes) {
        Totals t;
        for (int k = 0; k < instances; k++) run_instance(m, 1000003ull * (uint64_t)m + (uint64_t)k, t);
        std::printf("%6d %9d %8ld %12.1f %8ld %8llu %8llu %6ld %8llu %8llu\n", m, instances, t.checks,
                    t.checks ? 1e6 * t.seconds / (double)t.checks : 0.0, t.eq_conflicts,
                    (unsigned long long)t.relaxation_conflicts, (unsigned long long)t.elimination_conflicts, t.open,
                    (unsigned long long)t.eliminations, (unsigned long long)t.derived);
    }
    return 0;
}
