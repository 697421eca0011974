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
#include <memory>
#include <string>

#include "bench_util.h"
#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "engine/theory_solver_manager.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"
#include "preprocess/cnfizer.h"
#include "preprocess/ite_remover.h"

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
    const double t0 = bench::now_sec();
    std::unique_ptr<Formula> f(the_parser_manager().parse_file(path, false, ParserManager::FORMAT_SMTLIB));
    if (!f || !f->get_root_term()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const int status = benchmark_status;
    IteRemover(f.get()).remove_term_ite();
    CNFizer(f.get()).cnfize();
    SmtOptions options;
    options.tsolver = {tsolver};
    SmtSolver engine(options, f.get());
    engine.add_formula_clauses();
    const double t1 = bench::now_sec();
    int answer = -1;
    try {
        answer = engine.solve() ? 1 : 0;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        answer = -1;
    }
    const double t2 = bench::now_sec();
    std::printf("%s\n", answer == 1 ? "sat" : answer == 0 ? "unsat" : "unknown");
    std::printf("c status %s\n", status == 1 ? "sat" : status == 0 ? "unsat" : "unknown");
    std::printf("c read+convert %.3f s, solve %.3f s\n", t1 - t0, t2 - t1);
    std::fflush(stdout);
    if (stats) {
        for (TheorySolver* s : engine.theory_solvers) s->print_extra_stats(std::cout);
    }
    return answer == 1 ? 10 : answer == 0 ? 20 : 0;
}
