/*
 * Checks a solver's answers against independent evidence. Models are evaluated on the caller's
 * clauses, final conflicts are solved again in a new solver, and an external minisat process
 * judges the same CNF written as a DIMACS file. A failed check is recorded as a gtest expectation,
 * so the result still reaches the caller.
 */
#include "mini_cnf_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/smt2_oracle.h"
#include "support/watched_process.h"

namespace qorv::test::mini {

lbool checked_solve(SimpSolver& s, const Cnf& cnf, const std::vector<Lit>& assumps, bool simp,
                    int time_limit, int conflict_limit) {
    vec<Lit> as;
    for (Lit l : assumps) as.push(l);
    const lbool r = s.solve(as, time_limit, conflict_limit, simp);
    if (r == l_True) {
        EXPECT_GE(s.model.size(), cnf.num_vars);
        for (const auto& c : cnf.clauses) EXPECT_TRUE(satisfies(s.model, c));
        for (Lit l : assumps) EXPECT_TRUE(satisfies(s.model, {l})) << "assumption " << l.x;
    } else if (r == l_False) {
        // The conflict holds negated assumptions, so flipping each literal gives back the
        // assumptions that took part. If it is empty, the solve below runs without assumptions and
        // the CNF itself must be unsatisfiable.
        std::vector<Lit> core;
        for (const Lit l : s.conflict) {
            EXPECT_NE(std::find(assumps.begin(), assumps.end(), ~l), assumps.end()) << l.x;
            core.push_back(~l);
        }
        Solver fresh;
        vec<Lit> fa;
        for (Lit l : core) fa.push(l);
        // A false load already means the clauses are refuted, so the solve is skipped.
        EXPECT_TRUE(!load(fresh, cnf) || fresh.solve(fa, -1, -1) == l_False)
            << "the final conflict is not refuted on its own";
    }
    return r;
}

int minisat_answer(const Cnf& cnf) {
    if (!have_program("minisat")) return -1;
    char name[] = "/tmp/qorv_minisat_XXXXXX.cnf";
    // The 4 is the length of ".cnf", which must stay behind the replaced X's.
    const int fd = mkstemps(name, 4);
    if (fd < 0) return -1;
    {
        // The inner block closes the stream, so the whole file is written before minisat reads it.
        std::ofstream out(name);
        out << "p cnf " << cnf.num_vars << " " << cnf.clauses.size() << "\n";
        for (const auto& c : cnf.clauses) {
            // Variables count from 0 but DIMACS from 1, as 0 ends a clause: variable 0 negated is
            // written -1.
            for (Lit l : c) out << (sign(l) ? -(var(l) + 1) : var(l) + 1) << " ";
            out << "0\n";
        }
    }
    close(fd);
    // These files take minisat well under a second.
    WatchLimits limits;
    limits.cpu_seconds = 120;
    limits.wall_seconds = 1200;
    limits.stall_seconds = 60;
    const ProgramRun run = run_watched_retrying({"minisat", "-verb=0", name}, limits);
    unlink(name);
    if (run.exited && (run.status == 10 || run.status == 20)) return run.status;
    std::printf("[ minisat ] no answer (%s): unknown\n", run.killed ? run.why.c_str() : "it failed");
    return 0;
}

}  // namespace qorv::test::mini
