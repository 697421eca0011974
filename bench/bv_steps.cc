// Solves one SMT-LIB 1 QF_BV benchmark with the bit-vector solver "bv"
// under a chosen list of restart steps, set in the engine's options (the
// C API cannot set them): the library's reader, term if-then-else removal,
// CNF conversion, the engine. Lists: "plain" (one unlimited plain step, the
// library's default), "preset" (the QF_BV preset's four steps: plain,
// cluster and horizontal with a time limit, then an unlimited
// simplification step), "cluster" and "simp" (one unlimited step of that
// kind). Every list runs with the preset's flags (simplifying solves,
// lazy tiers). Prints "sat", "unsat" or "unknown" on the first line, then
// lines prefixed by "c": the benchmark's :status, times, the step kinds'
// counters. Exit status 10 sat, 20 unsat, 0 unknown, 1 on a read error.
// --verbose sets the solver's and the logger's verbosity to 1: one log line
// per tier addition and per solve (its time limit and flags).
// Usage: bv_steps [--steps=LIST] [--step-timeout=S] [--verbose] file.smt
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/logger.h"
#include "core/smtlib_presets.h"
#include "engine_solve.h"
#include "theorysolver/bvsolver/direct/bv_solver.h"
#include "theorysolver/bvsolver/direct/bv_solver_interface.h"

using namespace qorv;

int main(int argc, char** argv) {
    std::string steps = "preset", path;
    int step_timeout = 5;
    bool verbose = false;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--steps=", 8) == 0)
            steps = argv[i] + 8;
        else if (std::strncmp(argv[i], "--step-timeout=", 15) == 0)
            step_timeout = std::atoi(argv[i] + 15);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else
            path = argv[i];
    }
    SmtOptions preset;
    smtlib::set_options("QF_BV", &preset);
    SmtOptions options;
    options.tsolver = {"bv"};
    options.bv_simp = preset.bv_simp;
    options.bv_lazy_tier = preset.bv_lazy_tier;
    options.bv.assign(1, SmtOptions::bv_options());
    if (verbose) {
        options.bv_verbose = 1;
        the_logger().verbosity = 1;
    }
    if (steps == "preset") {
        options.bv = preset.bv;
        for (SmtOptions::bv_options& s : options.bv)
            if (s.timeout > 0) s.timeout = step_timeout;
    } else if (steps == "cluster") {
        options.bv[0].cluster = true;
    } else if (steps == "simp") {
        options.bv[0].simp = true;
    } else if (steps != "plain") {
        path.clear();
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: bv_steps [--steps=plain|preset|cluster|simp] [--step-timeout=S] [--verbose] file.smt\n");
        return 1;
    }
    return bench::solve_smt1(path, options, "steps " + steps + ", ", [](SmtSolver& engine) {
        for (TheorySolver* s : engine.theory_solvers)
            if (auto* front = dynamic_cast<bv::zsolver::BVSolverInterface*>(s))
                for (bv::zsolver::BVSolver* inner : front->inner()) {
                    std::printf("c checks %zu, cluster solves %u, simplification sinks %u\n",
                                inner->check_times.size(), inner->cluster_solves, inner->simp_sinks);
                    static const char* const kinds[] = {"plain", "cluster", "simplification"};
                    for (unsigned k = 0; k < bv::zsolver::BVSolver::NUM_STEP_KINDS; ++k) {
                        const unsigned* a = inner->step_answers[k];
                        std::printf("c %s steps: true %u, false %u, timeout %u\n", kinds[k], a[0], a[1], a[2]);
                    }
                }
    });
}
