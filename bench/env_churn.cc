// Environment churn through the C API: a loop that creates an environment,
// declares 1,000 integer variables (and makes their terms), solves a small
// formula over three of them (0 <= x0 < x1 < x2: sat) and destroys the
// environment, as a program that makes one environment per query does.
// Each iteration count runs in a child process; the table gives the peak
// resident set of the child and the CPU time per iteration. Memory that
// stays with destroyed environments shows as a peak growing with the count.
//
// usage: env_churn [lia] [--max=N | --size=N] [--limit=SECONDS]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;
using qorv::bench::peak_rss_mb;

int one_query(int vars) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_LIA);
    std::vector<qorv_term> x(static_cast<size_t>(vars));
    for (int i = 0; i < vars; i++) {
        const std::string name = "x" + std::to_string(i);
        x[static_cast<size_t>(i)] = qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_INT));
    }
    qorv_term f = qorv_make_geq(e, x[0], qorv_make_number(e, "0"));
    for (size_t i = 0; i < 2 && i + 1 < x.size(); i++) f = qorv_make_and(e, f, qorv_make_lt(e, x[i], x[i + 1]));
    qorv_assert_formula(e, f);
    const int answer = qorv_solve(e);
    qorv_destroy_env(e);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    const struct Family {
        const char* name;
    } families[] = {{"lia"}};
    std::printf("%10s %14s %16s %8s\n", "iterations", "peak RSS (MB)", "CPU/iteration", "answers");
    return qorv::bench::run_size_table(argc, argv, families, {1000, 10000, 100000}, 3600,
                                       "env_churn [lia] [--max=N | --size=N] [--limit=SECONDS]",
                                       [](const Family&, unsigned n) {
                                           unsigned sat = 0;
                                           const double t0 = cpu_sec();
                                           for (unsigned i = 0; i < n; i++) sat += one_query(1000) == QORV_SAT;
                                           const double per = (cpu_sec() - t0) / n;
                                           std::printf("%10u %14.1f %13.1f us %8s\n", n, peak_rss_mb(),
                                                       per * 1e6, sat == n ? "all sat" : "WRONG");
                                       });
}
