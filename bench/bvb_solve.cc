// Solves one SMT-LIB 1 QF_BV benchmark through the DPLL(T) engine with a
// chosen bit-vector theory solver (default "bvb", the eager bit-blaster):
// the library's reader, term if-then-else removal, CNF conversion, the
// engine. Prints "sat", "unsat" or "unknown" on the first line, then lines
// prefixed by "c": the benchmark's :status, times and the theory solver's
// statistics. Exit status 10 sat, 20 unsat, 0 unknown, 1 on a read error.
// Usage: bvb_solve [--tsolver=NAME] [--stats] file.smt
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "engine/theory_solver_manager.h"
#include "engine_solve.h"

using namespace qorv;

int main(int argc, char** argv) {
    std::string tsolver = "bvb", path;
    bool stats = false;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--tsolver=", 10) == 0) tsolver = argv[i] + 10;
        else if (std::strcmp(argv[i], "--stats") == 0) stats = true;
        else path = argv[i];
    }
    if (path.empty() || !the_theory_solver_manager().has_solver(tsolver)) {
        std::fprintf(stderr, "usage: bvb_solve [--tsolver=NAME] [--stats] file.smt\n");
        return 1;
    }
    SmtOptions options;
    options.tsolver = {tsolver};
    return bench::solve_smt1(path, options, "", [stats](SmtSolver& engine) {
        if (stats)
            for (TheorySolver* s : engine.theory_solvers) s->print_extra_stats(std::cout);
    });
}
