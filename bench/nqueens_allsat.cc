// nqueens_allsat: all-sat against a loop of solves with blocking clauses.
// For n = 6 .. N (default 10) the placements of n queens over the n*n atoms
// q_r_c are counted twice in two environments with the same settings: once
// by qorv_all_sat over the n*n atoms, once by qorv_solve, reading the n*n
// values and asserting the clause that blocks them, until unsat. Prints the
// counts, the times and the ratio. Only the C API is used, so the same
// source builds against an older library for a side-by-side ratio (run
// one n and the loop alone under callgrind for instructions).
//
// usage: nqueens_allsat [N] [--from=M] [--loop-only]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorvex"

namespace {

// Declares the atoms and asserts the n-queens constraints.
std::vector<qorv_term> setup(qorv_env e, int n) {
    std::vector<qorv_term> q(static_cast<size_t>(n * n));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const std::string name = "q_" + std::to_string(r) + "_" + std::to_string(c);
            q[static_cast<size_t>(r * n + c)] =
                qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL));
        }
    auto at = [&](int r, int c) { return q[static_cast<size_t>(r * n + c)]; };
    qorv_term all = qorv_make_true(e);
    for (int r = 0; r < n; r++) {
        qorv_term row = qorv_make_false(e);
        for (int c = 0; c < n; c++) row = qorv_make_or(e, row, at(r, c));
        all = qorv_make_and(e, all, row);
    }
    // No two queens on a row, column or diagonal.
    for (int r1 = 0; r1 < n; r1++)
        for (int c1 = 0; c1 < n; c1++)
            for (int r2 = r1; r2 < n; r2++)
                for (int c2 = 0; c2 < n; c2++) {
                    if (r2 == r1 && c2 <= c1) continue;
                    const bool attack = r1 == r2 || c1 == c2 || r2 - r1 == c2 - c1 || r2 - r1 == c1 - c2;
                    if (!attack) continue;
                    all = qorv_make_and(
                        e, all, qorv_make_not(e, qorv_make_and(e, at(r1, c1), at(r2, c2))));
                }
    qorv_assert_formula(e, all);
    return q;
}

void count_model(qorv_term*, int, void* user) { ++*static_cast<int*>(user); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int top = 10, from = 6;
    bool allsat = true;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--from=", 7) == 0)
            from = std::atoi(argv[i] + 7);
        else if (std::strcmp(argv[i], "--loop-only") == 0)
            allsat = false;
        else
            top = std::atoi(argv[i]);
    }
    std::printf("%3s %8s %8s %10s %10s %8s\n", "n", "allsat", "loop", "allsat_s", "loop_s", "ratio");
    int status = 0;
    for (int n = from; n <= top; n++) {
        int reported = 0, by_allsat = 0;
        double t_allsat = 0;
        auto start = std::chrono::steady_clock::now();
        if (allsat) {
            qorv_env a = qorv_create_env();
            std::vector<qorv_term> qa = setup(a, n);
            start = std::chrono::steady_clock::now();
            by_allsat = qorv_all_sat(a, qa.data(), static_cast<int>(qa.size()), count_model, &reported);
            t_allsat = seconds_since(start);
            qorv_destroy_env(a);
        }

        qorv_env b = qorv_create_env();
        std::vector<qorv_term> qb = setup(b, n);
        start = std::chrono::steady_clock::now();
        int by_loop = 0;
        while (qorv_solve(b) == QORV_SAT) {
            by_loop++;
            qorv_term block = qorv_make_false(b);
            for (qorv_term x : qb) {
                const bool on = qorv_term_is_true(qorv_get_model_value(b, x));
                block = qorv_make_or(b, block, on ? qorv_make_not(b, x) : x);
            }
            qorv_assert_formula(b, block);
        }
        const double t_loop = seconds_since(start);
        qorv_destroy_env(b);

        std::printf("%3d %8d %8d %10.4f %10.4f %8.1f\n", n, by_allsat, by_loop, t_allsat, t_loop,
                    t_allsat > 0 ? t_loop / t_allsat : 0.0);
        if (allsat && (by_allsat != by_loop || by_allsat != reported)) status = 1;
    }
    return status;
}
