// Euler reduction of pure integer equality systems by the integer solver's
// core, against z3 on the same systems written as SMT-LIB 2.
//
// Families (n equalities, a planted integer solution, coefficients -9..9):
//   banded: each equality links 3 variables among 2e+1 .. 2e+12 (2n vars),
//           as chains of program variables do;
//   sparse: each equality links 3 variables chosen among all 2n;
//   dense:  each equality links 12 variables chosen among n + n/5.
// For each instance: our CPU time (constraints built, added and reduced in
// one check, substitutions evaluated), z3's CPU time (process start and
// parsing included, -T:60), z3's answer, and z3's time as a multiple of
// ours. Every instance is satisfiable; we check that the values our
// reduction computes satisfy every equality.
//
// usage: euler_reduction [sizes...] [--family banded|sparse|dense] [--no-z3]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/os.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

namespace {

double children_cpu_sec() {
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6 + double(ru.ru_stime.tv_sec) +
           double(ru.ru_stime.tv_usec) * 1e-6;
}

struct Row {
    std::vector<std::pair<int, int>> terms;  // (variable, coefficient)
    long constant;                            // sum + constant = 0
};

struct Instance {
    std::string family;
    int vars = 0;
    std::vector<Row> rows;
};

Instance generate(const std::string& family, int n, uint64_t seed) {
    qorv::bench::Rng rng{seed};
    Instance inst;
    inst.family = family;
    const int width = family == "dense" ? 12 : 3;
    inst.vars = family == "dense" ? n + n / 5 : 2 * n;
    std::vector<long> planted((size_t)inst.vars + 1);
    for (int i = 1; i <= inst.vars; i++) planted[i] = (long)rng.below(41) - 20;
    for (int e = 0; e < n; e++) {
        Row row;
        long sum = 0;
        for (int t = 0; t < width; t++) {
            int var;
            if (family == "banded")
                var = std::min(inst.vars, 2 * e + 1 + (int)rng.below(12));
            else
                var = 1 + (int)rng.below((uint32_t)inst.vars);
            int c = (int)rng.below(19) - 9;
            if (c == 0) c = 1;
            row.terms.emplace_back(var, c);
            sum += c * planted[var];
        }
        row.constant = -sum;
        inst.rows.push_back(row);
    }
    return inst;
}

std::string smt_int(long v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); }

// z3's CPU seconds and answer, or a negative time when it did not run.
double run_z3(const Instance& inst, std::string& answer) {
    const std::string path = qorv::os::temp_dir() + "/euler_reduction_" + std::to_string(inst.rows.size()) + ".smt2";
    {
        std::ofstream out(path);
        out << "(set-logic QF_LIA)\n";
        for (int i = 1; i <= inst.vars; i++) out << "(declare-fun x" << i << " () Int)\n";
        for (const Row& row : inst.rows) {
            out << "(assert (= (+";
            for (auto [v, c] : row.terms) out << " (* " << smt_int(c) << " x" << v << ")";
            out << " " << smt_int(row.constant) << ") 0))\n";
        }
        out << "(check-sat)\n";
    }
    const double t0 = children_cpu_sec();
    FILE* pipe = popen(("z3 -T:60 " + path + " 2>&1").c_str(), "r");
    answer.clear();
    if (pipe != nullptr) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe)) answer += buf;
        pclose(pipe);
    }
    const double t = children_cpu_sec() - t0;
    std::remove(path.c_str());
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer.empty()) return -1;
    return t;
}

// Our CPU seconds; `ok` tells whether the reduction's values satisfy the rows.
double run_ours(const Instance& inst, bool& ok, size_t& substitutions) {
    const double t0 = qorv::get_cpu_time_sec();
    std::vector<std::unique_ptr<IhVariable>> vars;
    IhSolver solver(0);
    solver.std_vars.assign((size_t)inst.vars + 1, nullptr);
    vars.emplace_back(nullptr);
    for (int i = 1; i <= inst.vars; i++) {
        vars.emplace_back(new IhVariable((unsigned)i, IH_VAR_STANDARD));
        solver.std_vars[i] = vars.back().get();
    }
    std::vector<std::unique_ptr<IhConstraint>> constraints;
    for (size_t e = 0; e < inst.rows.size(); e++) {
        IhPolynome* p = new IhPolynome();
        for (auto [v, c] : inst.rows[e].terms) p->add_monome(mpq_class(c), vars[v].get());
        p->constant = inst.rows[e].constant;
        if (p->integer_count() != 0) p->normalize();
        constraints.emplace_back(new IhConstraint(p, IH_REL_EQ));
        constraints.back()->id = (uint32_t)(2 * e + 1);
        solver.add_constraint(constraints.back().get());
    }
    int level = 0;
    const int result = solver.solve(level, 0, 0);
    const double t = qorv::get_cpu_time_sec() - t0;
    substitutions = solver.subst_order.size();
    ok = result == 1;
    for (const Row& row : inst.rows) {
        mpq_class sum = row.constant;
        for (auto [v, c] : row.terms) sum += c * vars[v]->value;
        if (sum != 0) ok = false;
    }
    while (!solver.eq_stack.empty()) solver.remove_equality((int)solver.eq_stack.back());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::vector<std::string> families;
    bool z3 = std::system("command -v z3 > /dev/null 2>&1") == 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--no-z3") == 0)
            z3 = false;
        else if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc)
            families.push_back(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {100, 250, 500, 1000, 2000};
    if (families.empty()) families = {"banded", "sparse", "dense"};
    std::printf("%-7s %6s %6s %7s %11s %11s %-9s %9s\n", "family", "eqs", "vars", "substs", "ours (s)", "z3 (s)", "z3 says",
                "z3/ours");
    for (const std::string& family : families) {
        for (int n : sizes) {
            const Instance inst = generate(family, n, 12345 + (uint64_t)n);
            bool ok = false;
            size_t substs = 0;
            const double ours = run_ours(inst, ok, substs);
            std::printf("%-7s %6d %6d %7zu %11.4f", family.c_str(), n, inst.vars, substs, ours);
            if (z3) {
                std::string answer;
                const double theirs = run_z3(inst, answer);
                std::printf(" %11.4f %-9s %9.2f", theirs, answer.c_str(), theirs / ours);
            }
            std::printf("%s\n", ok ? "" : "  WRONG VALUES");
            std::fflush(stdout);
        }
    }
    return 0;
}
