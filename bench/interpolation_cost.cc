// Interpolation cost on unsatisfiable SMT-LIB 1 benchmarks: each file's
// top-level conjuncts are split into two halves (two interpolation groups).
// Per file: the plain solve, the proof-mode solve and the interpolant of the
// first half against the second (CPU seconds), with the ratios proof/plain
// and interpolation/proof; totals at the end. Files whose :status is sat are
// skipped, and so are files the plain solve does not find unsatisfiable.
// Usage: interpolation_cost [--theory=utvpi] [dir ...]
//   (default /work/shared/bench/smt1/QF_UF). The theory comes from each
//   file's :logic; --theory=utvpi decides its arithmetic with UTVPI.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "smt_files.h"
#include "quorvex"

namespace {

qorv_theory theory_of(const std::string& text, bool utvpi) {
    const size_t at = text.find(":logic");
    std::string logic;
    if (at != std::string::npos) std::istringstream(text.substr(at + 6)) >> logic;
    const bool arith = logic.find("IDL") != std::string::npos || logic.find("RDL") != std::string::npos ||
                       logic.find("LIA") != std::string::npos || logic.find("LRA") != std::string::npos;
    if (utvpi && arith) return QORV_UTVPI;
    if (logic.find("IDL") != std::string::npos) return QORV_IDL;
    if (logic.find("RDL") != std::string::npos) return QORV_RDL;
    if (logic.find("LIA") != std::string::npos) return QORV_LIA;
    if (logic.find("LRA") != std::string::npos) return QORV_LRA;
    return QORV_UF;
}

struct Run {
    int answer = QORV_UNKNOWN;
    double solve = 0, itp = 0;
    bool has_itp = false;
};

// Solves the file's conjuncts in two halves; with interpolation, also takes
// the interpolant of the first half.
Run run(const std::string& text, qorv_theory theory, bool interpolate) {
    Run r;
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, theory);
    if (interpolate) qorv_init_interpolation(e);
    qorv_term f = qorv_from_smt(e, text.c_str());
    std::vector<qorv_term> parts;
    if (f.repr != nullptr) qorv::bench::conjuncts(f, parts);
    for (size_t i = 0; i < parts.size(); i++) {
        if (interpolate) qorv_set_itp_group(e, i < parts.size() / 2 ? 0 : 1);
        qorv_assert_formula(e, parts[i]);
    }
    const double t0 = qorv::bench::cpu_sec();
    r.answer = f.repr == nullptr ? QORV_UNKNOWN : qorv_solve(e);
    const double t1 = qorv::bench::cpu_sec();
    r.solve = t1 - t0;
    if (interpolate && r.answer == QORV_UNSAT) {
        int a_group = 0;
        r.has_itp = qorv_get_interpolant(e, &a_group, 1).repr != nullptr;
        r.itp = qorv::bench::cpu_sec() - t1;
    }
    qorv_destroy_env(e);
    return r;
}

// run() again, each time in a fresh environment, until the solves add up to
// a tenth of a second: the times of short files are means per run (one-time
// costs would otherwise land in whichever phase comes second).
Run mean_run(const std::string& text, qorv_theory theory, bool interpolate, int* runs) {
    Run sum, r;
    *runs = 0;
    do {
        r = run(text, theory, interpolate);
        sum.solve += r.solve;
        sum.itp += r.itp;
        ++*runs;
    } while (r.answer == QORV_UNSAT && (!interpolate || r.has_itp) && sum.solve < 0.1 && *runs < 10000);
    r.solve = sum.solve / *runs;
    r.itp = sum.itp / *runs;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bool utvpi = false;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--theory=utvpi")
            utvpi = true;
        else
            dirs.push_back(a);
    }
    if (dirs.empty()) dirs.push_back("/work/shared/bench/smt1/QF_UF");
    std::vector<std::string> paths;
    for (const std::string& dir : dirs)
        for (const std::string& name : qorv::bench::smt_files(dir)) paths.push_back(dir + "/" + name);
    double plain = 0, proof = 0, itp = 0, worst_proof = 0, worst_itp = 0;
    int files = 0, failed = 0;
    std::printf("%-60s %9s %9s %9s %7s %7s %6s\n", "file", "plain s", "proof s", "itp s", "prf/pl", "itp/prf",
                "runs");
    for (const std::string& path : paths) {
        const std::string s = qorv::bench::file_text(path);
        if (s.find(":status sat") != std::string::npos) continue;
        const qorv_theory theory = theory_of(s, utvpi);
        int p_runs = 0, q_runs = 0;
        const Run p = mean_run(s, theory, false, &p_runs);
        if (p.answer != QORV_UNSAT) continue;
        const Run q = mean_run(s, theory, true, &q_runs);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (q.answer != QORV_UNSAT || !q.has_itp) {
            failed++;
            std::printf("%-60s no interpolant (answer %d)\n", name.c_str(), q.answer);
            continue;
        }
        const double r1 = q.solve / std::max(p.solve, 1e-9), r2 = q.itp / std::max(q.solve, 1e-9);
        worst_proof = std::max(worst_proof, r1);
        worst_itp = std::max(worst_itp, r2);
        plain += p.solve;
        proof += q.solve;
        itp += q.itp;
        files++;
        std::printf("%-60s %9.6f %9.6f %9.6f %7.3f %7.3f %6d\n", name.c_str(), p.solve, q.solve, q.itp, r1, r2,
                    q_runs);
    }
    std::printf("%d unsatisfiable files, %d without interpolant; total plain %.3f s, proof-mode %.3f s, "
                "interpolation %.3f s\nproof-mode/plain %.3f (worst file %.3f), interpolation/proof-mode %.3f "
                "(worst file %.3f)\n",
                files, failed, plain, proof, itp, proof / std::max(plain, 1e-6), worst_proof,
                itp / std::max(proof, 1e-6), worst_itp);
    return failed == 0 ? 0 : 1;
}
