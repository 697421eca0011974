// Interpolation cost on the unsatisfiable QF_UF benchmarks: each file's
// top-level conjuncts are split into two halves (two interpolation groups);
// prints, per file, the proof-mode solve time, the time of the interpolant
// of the first half against the second, and their ratio (CPU seconds).
// A file whose solve is short is solved again (in a fresh environment each
// time) until its solves add up to a tenth of a second or more; the times
// printed are the means per run.
// Usage: qf_uf_interpolation [dir [name-part]] (default dir
// /work/shared/bench/smt1/QF_UF; with name-part, only the files whose name
// holds it).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

void conjuncts(qorv_term t, std::vector<qorv_term>& out) {
    std::vector<qorv_term> stack{t};
    while (!stack.empty()) {
        qorv_term u = stack.back();
        stack.pop_back();
        if (qorv_term_is_and(u)) {
            for (int i = qorv_term_arity(u); i-- > 0;) stack.push_back(qorv_term_get_arg(u, i));
        } else {
            out.push_back(u);
        }
    }
}

struct Run {
    double solve = 0, itp = 0;  // CPU seconds
    bool ok = false;            // unsatisfiable, with an interpolant
};

// Reads the file's text in a fresh environment, the first half of its
// conjuncts in group 0 and the rest in group 1; solves in proof mode and
// interpolates group 0 against group 1.
Run solve_and_interpolate(const std::string& text) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_UF);
    qorv_init_interpolation(e);
    qorv_term f = qorv_from_smt(e, text.c_str());
    std::vector<qorv_term> parts;
    conjuncts(f, parts);
    for (size_t i = 0; i < parts.size(); i++) {
        qorv_set_itp_group(e, i < parts.size() / 2 ? 0 : 1);
        qorv_assert_formula(e, parts[i]);
    }
    Run run;
    const double t0 = qorv::bench::cpu_sec();
    const int answer = qorv_solve(e);
    const double t1 = qorv::bench::cpu_sec();
    int a_group = 0;
    qorv_term itp = answer == QORV_UNSAT ? qorv_get_interpolant(e, &a_group, 1) : qorv_term{nullptr};
    const double t2 = qorv::bench::cpu_sec();
    qorv_destroy_env(e);
    run.solve = t1 - t0;
    run.itp = t2 - t1;
    run.ok = answer == QORV_UNSAT && itp.repr != nullptr;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/work/shared/bench/smt1/QF_UF";
    const std::string only = argc > 2 ? argv[2] : "";
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".smt") == 0 && n.find(only) != std::string::npos)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    double total_solve = 0, total_itp = 0, worst = 0;
    int files = 0, failed = 0;
    std::printf("%-50s %10s %10s %7s %6s\n", "file", "solve s", "itp s", "ratio", "runs");
    for (const std::string& name : names) {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        if (s.find(":status unsat") == std::string::npos) continue;
        Run run;
        int runs = 0;
        double solve = 0, itp = 0;
        do {
            run = solve_and_interpolate(s);
            solve += run.solve;
            itp += run.itp;
            runs++;
        } while (run.ok && solve < 0.1 && runs < 10000);
        if (!run.ok) {
            failed++;
            std::printf("%-50s no interpolant\n", name.c_str());
            continue;
        }
        const double t_solve = solve / runs, t_itp = itp / runs;
        const double ratio = t_itp / std::max(t_solve, 1e-9);
        worst = std::max(worst, ratio);
        total_solve += t_solve;
        total_itp += t_itp;
        files++;
        std::printf("%-50s %10.6f %10.6f %7.3f %6d\n", name.c_str(), t_solve, t_itp, ratio, runs);
    }
    std::printf("%d unsatisfiable files, %d without interpolant; total solve %.3f s, interpolation %.3f s, "
                "ratio %.3f (worst file %.3f)\n",
                files, failed, total_solve, total_itp, total_itp / std::max(total_solve, 1e-6), worst);
    return failed == 0 ? 0 : 1;
}
