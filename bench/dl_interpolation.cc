// Interpolation cost on unsatisfiable difference-logic files (QF_IDL, or
// QF_RDL when the file names that logic): each file's top-level conjuncts are
// split into two halves (two interpolation groups). Per file, in a child
// process under a CPU-time limit, it times the plain solve, the proof-mode
// solve (interpolation on) and the interpolant of the first half against the
// second (CPU seconds), and prints the ratios interpolation/proof-mode solve
// and proof-mode/plain solve, then their totals over the files decided.
// Usage: dl_interpolation [limit_sec] DIR...
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"
#include "smt_files.h"

namespace {

struct Times {
    double plain = 0, proof = 0, itp = 0;
};

qorv_env env_for(const std::string& text) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, text.find("QF_RDL") != std::string::npos ? QORV_RDL : QORV_IDL);
    return e;
}

// The three times of one file; exits 2 on a wrong answer or a missing
// interpolant (run in the child).
Times measure(const std::string& text) {
    Times t;
    qorv_env plain = env_for(text);
    qorv_assert_formula(plain, qorv_from_smt(plain, text.c_str()));
    double t0 = qorv::bench::cpu_sec();
    const int plain_answer = qorv_solve(plain);
    t.plain = qorv::bench::cpu_sec() - t0;
    qorv_destroy_env(plain);

    qorv_env e = env_for(text);
    qorv_init_interpolation(e);
    std::vector<qorv_term> parts;
    qorv::bench::conjuncts(qorv_from_smt(e, text.c_str()), parts);
    for (size_t i = 0; i < parts.size(); i++) {
        qorv_set_itp_group(e, i < parts.size() / 2 ? 0 : 1);
        qorv_assert_formula(e, parts[i]);
    }
    t0 = qorv::bench::cpu_sec();
    const int answer = qorv_solve(e);
    const double t1 = qorv::bench::cpu_sec();
    int a_group = 0;
    const qorv_term itp = answer == QORV_UNSAT ? qorv_get_interpolant(e, &a_group, 1) : qorv_term{nullptr};
    const double t2 = qorv::bench::cpu_sec();
    qorv_destroy_env(e);
    t.proof = t1 - t0;
    t.itp = t2 - t1;
    if (plain_answer != QORV_UNSAT || answer != QORV_UNSAT || itp.repr == nullptr) {
        std::printf("answers %d and %d, %s interpolant\n", plain_answer, answer, itp.repr ? "an" : "no");
        std::exit(2);
    }
    return t;
}

// Runs measure in a child under the CPU limit; false on a timeout (and
// *failed on any other failure).
bool measure_limited(const std::string& text, double limit, Times* out, bool* failed) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const rlim_t sec = static_cast<rlim_t>(limit) + 1;
        const rlimit cap{sec, sec + 1};
        setrlimit(RLIMIT_CPU, &cap);
        const Times t = measure(text);
        if (write(fds[1], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    const bool got = pid > 0 && read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    const bool timeout = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
    *failed = !got && !timeout;
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    double limit = 20;
    if (argc > 1 && std::atof(argv[1]) > 0) limit = std::atof(argv[first++]);
    std::vector<std::string> dirs(argv + first, argv + argc);
    if (dirs.empty()) dirs.push_back("/work/shared/bench/smt1/QF_IDL");
    Times total;
    int files = 0, timeouts = 0, failures = 0;
    double worst_itp = 0, worst_proof = 0;
    std::printf("%-44s %9s %9s %9s %8s %8s\n", "file", "plain s", "proof s", "itp s", "itp/prf", "prf/pln");
    for (const std::string& dir : dirs)
        for (const std::string& name : qorv::bench::smt_files(dir)) {
            const std::string text = qorv::bench::file_text(dir + "/" + name);
            if (text.find(":status unsat") == std::string::npos) continue;
            Times t;
            bool failed = false;
            if (!measure_limited(text, limit, &t, &failed)) {
                failed ? failures++ : timeouts++;
                std::printf("%-44s %s\n", name.substr(0, 44).c_str(), failed ? "FAILED" : "timeout");
                continue;
            }
            const double itp_ratio = t.itp / std::max(t.proof, 1e-4);
            const double proof_ratio = t.proof / std::max(t.plain, 1e-4);
            worst_itp = std::max(worst_itp, itp_ratio);
            worst_proof = std::max(worst_proof, proof_ratio);
            total.plain += t.plain;
            total.proof += t.proof;
            total.itp += t.itp;
            files++;
            std::printf("%-44s %9.4f %9.4f %9.4f %8.3f %8.3f\n", name.substr(0, 44).c_str(), t.plain, t.proof, t.itp,
                        itp_ratio, proof_ratio);
        }
    std::printf("%d files decided (%d over the %.0f s limit, %d failed): plain %.3f s, proof-mode %.3f s, "
                "interpolation %.3f s; interpolation/proof-mode %.3f (worst %.3f), proof-mode/plain %.3f "
                "(worst %.3f)\n",
                files, timeouts, limit, failures, total.plain, total.proof, total.itp,
                total.itp / std::max(total.proof, 1e-4), worst_itp, total.proof / std::max(total.plain, 1e-4),
                worst_proof);
    return failures == 0 ? 0 : 1;
}
