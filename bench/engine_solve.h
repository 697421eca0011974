// The road of the engine drivers bvb_solve and bv_steps: one SMT-LIB 1
// benchmark read by the library's reader, term if-then-else removal, CNF
// conversion, and a solve through the engine with the given options.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "bench_util.h"
#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"
#include "preprocess/cnfizer.h"
#include "preprocess/ite_remover.h"

namespace qorv::bench {

// Solves the file at `path`. Prints "sat", "unsat" or "unknown", then
// "c status" with the benchmark's :status and "c <label>read+convert ...,
// solve ..." with the times, then calls report(engine). Answers the exit
// status: 10 sat, 20 unsat, 0 unknown, 1 when the file cannot be read.
// The engine keeps a reference to its options: they live in this frame.
template <typename Report>
int solve_smt1(const std::string& path, SmtOptions options, const std::string& label, Report report) {
    const double t0 = now_sec();
    std::unique_ptr<Formula> f(the_parser_manager().parse_file(path, false, ParserManager::FORMAT_SMTLIB));
    if (!f || !f->get_root_term()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const int status = benchmark_status;
    IteRemover(f.get()).remove_term_ite();
    CNFizer(f.get()).cnfize();
    SmtSolver engine(options, f.get());
    engine.add_formula_clauses();
    const double t1 = now_sec();
    int answer = -1;
    try {
        answer = engine.solve() ? 1 : 0;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        answer = -1;
    }
    const double t2 = now_sec();
    std::printf("%s\n", answer == 1 ? "sat" : answer == 0 ? "unsat" : "unknown");
    std::printf("c status %s\n", status == 1 ? "sat" : status == 0 ? "unsat" : "unknown");
    std::printf("c %sread+convert %.3f s, solve %.3f s\n", label.c_str(), t1 - t0, t2 - t1);
    std::fflush(stdout);
    report(engine);
    return answer == 1 ? 10 : answer == 0 ? 20 : 0;
}

}  // namespace qorv::bench
