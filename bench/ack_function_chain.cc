// Ackermann expansion on one function nested: f(f(...f(x)...)) <= 5 over
// UF + LIA, d applications, solved through the C API. The expansion adds
// d(d-1)/2 functional-consistency constraints, each an implication between
// two equalities of the fresh variables, so the arithmetic solver holds one
// slack row per pair of applications.
// For each depth (each in a child process with a CPU-time limit) and each
// combination mode (QORV_COMB_ACK, then the reference of the same run,
// QORV_COMB_DTC): the answer, the CPU time of the assertion and of the
// solve, the peak resident memory, and for Ackermann's expansion the memory
// and the solve time per constraint, and its time against delayed
// combination's.
//
// usage: ack_function_chain [DEPTH ...] [--limit=SECONDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;
using qorv::bench::peak_rss_mb;

struct Run {
    int answer = -2;
    double assert_sec = 0, solve_sec = 0, base_mb = 0, peak_mb = 0;
};

// One depth in one mode; the figures go back to the parent through a pipe.
Run run_chain(int depth, int mode) {
    Run r;
    r.base_mb = peak_rss_mb();
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_UF);
    qorv_add_theory(e, QORV_LIA);
    qorv_set_theory_combination(e, mode);
    qorv_type arg = QORV_INT;
    qorv_decl f = qorv_declare_uif(e, "f", QORV_INT, 1, &arg);
    qorv_term t = qorv_make_variable(e, qorv_declare_variable(e, "x", QORV_INT));
    for (int i = 0; i < depth; i++) t = qorv_make_uif(e, f, &t);
    const double t0 = cpu_sec();
    qorv_assert_formula(e, qorv_make_leq(e, t, qorv_make_number(e, "5")));
    const double t1 = cpu_sec();
    r.answer = qorv_solve(e);
    r.solve_sec = cpu_sec() - t1;
    r.assert_sec = t1 - t0;
    r.peak_mb = peak_rss_mb();
    return r;
}

bool measure(int depth, int mode, unsigned limit, Run* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const int status = qorv::bench::run_in_child(limit, [&] {
        const Run r = run_chain(depth, mode);
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::_Exit(2);
    });
    close(fds[1]);
    const bool got = status == 0 && read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> depths;
    unsigned limit = 300;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--limit=", 8) == 0)
            limit = static_cast<unsigned>(std::atoi(argv[i] + 8));
        else
            depths.push_back(std::atoi(argv[i]));
    }
    if (depths.empty()) depths = {100, 200, 300, 400};
    std::printf("depth  constraints  mode  answer  assert (s)  solve (s)  peak (MB)  KB/constraint  us/constraint  ack/dtc\n");
    for (int d : depths) {
        const double constraints = 0.5 * d * (d - 1);
        Run ack, dtc;
        const bool have_ack = measure(d, QORV_COMB_ACK, limit, &ack);
        const bool have_dtc = measure(d, QORV_COMB_DTC, limit, &dtc);
        if (have_ack)
            std::printf("%5d  %11.0f  ack   %6d  %10.2f  %9.2f  %9.1f  %13.2f  %13.1f", d, constraints, ack.answer,
                        ack.assert_sec, ack.solve_sec, ack.peak_mb,
                        (ack.peak_mb - ack.base_mb) * 1024.0 / constraints, ack.solve_sec * 1e6 / constraints);
        else
            std::printf("%5d  %11.0f  ack   over %u s of CPU time (or failed)", d, constraints, limit);
        if (have_ack && have_dtc)
            std::printf("  %7.0f\n", (ack.assert_sec + ack.solve_sec) / std::max(1e-3, dtc.assert_sec + dtc.solve_sec));
        else
            std::printf("\n");
        if (have_dtc)
            std::printf("%5d  %11s  dtc   %6d  %10.2f  %9.2f  %9.1f\n", d, "", dtc.answer, dtc.assert_sec, dtc.solve_sec,
                        dtc.peak_mb);
        else
            std::printf("%5d  %11s  dtc   over %u s of CPU time (or failed)\n", d, "", limit);
        std::fflush(stdout);
    }
    return 0;
}
