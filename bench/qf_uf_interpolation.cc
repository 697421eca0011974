// Interpolation cost on the unsatisfiable QF_UF benchmarks: each file's
// top-level conjuncts are split into two halves (two interpolation groups);
// prints, per file, the proof-mode solve time, the time of the interpolant
// of the first half against the second, and their ratio (CPU seconds).
// Usage: qf_uf_interpolation [dir] (default /work/shared/bench/smt1/QF_UF).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"
#include "smt_files.h"

using qorv::bench::conjuncts;

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/work/shared/bench/smt1/QF_UF";
    const std::vector<std::string> names = qorv::bench::smt_files(dir);
    double total_solve = 0, total_itp = 0, worst = 0;
    int files = 0, failed = 0;
    std::printf("%-50s %10s %10s %7s\n", "file", "solve s", "itp s", "ratio");
    for (const std::string& name : names) {
        const std::string s = qorv::bench::file_text(dir + "/" + name);
        if (s.find(":status unsat") == std::string::npos) continue;
        qorv_env e = qorv_create_env();
        qorv_add_theory(e, QORV_UF);
        qorv_init_interpolation(e);
        qorv_term f = qorv_from_smt(e, s.c_str());
        std::vector<qorv_term> parts;
        conjuncts(f, parts);
        for (size_t i = 0; i < parts.size(); i++) {
            qorv_set_itp_group(e, i < parts.size() / 2 ? 0 : 1);
            qorv_assert_formula(e, parts[i]);
        }
        const double t0 = qorv::bench::cpu_sec();
        const int answer = qorv_solve(e);
        const double t1 = qorv::bench::cpu_sec();
        int a_group = 0;
        qorv_term itp = answer == QORV_UNSAT ? qorv_get_interpolant(e, &a_group, 1) : qorv_term{nullptr};
        const double t2 = qorv::bench::cpu_sec();
        qorv_destroy_env(e);
        if (answer != QORV_UNSAT || itp.repr == nullptr) {
            failed++;
            std::printf("%-50s no interpolant (answer %d)\n", name.c_str(), answer);
            continue;
        }
        const double ratio = (t2 - t1) / std::max(t1 - t0, 1e-6);
        worst = std::max(worst, ratio);
        total_solve += t1 - t0;
        total_itp += t2 - t1;
        files++;
        std::printf("%-50s %10.4f %10.4f %7.3f\n", name.c_str(), t1 - t0, t2 - t1, ratio);
    }
    std::printf("%d unsatisfiable files, %d without interpolant; total solve %.3f s, interpolation %.3f s, "
                "ratio %.3f (worst file %.3f)\n",
                files, failed, total_solve, total_itp, total_itp / std::max(total_solve, 1e-6), worst);
    return failed == 0 ? 0 : 1;
}
