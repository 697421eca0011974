// The constraint simplex under a search-like load: random inequalities added
// one by one, with removals in stack order (a failed addition is popped at
// once), against z3 on the same sequence (SMT-LIB 2 with a push, an assert and
// a check-sat per addition and a pop per removal), in one run. Prints time
// and pivots per operation (best of three runs each) and the ratio to z3;
// z3's answers must agree.
//
//   cl_simplex [variables [terms [sizes...]]]
// Each inequality has 1 to `terms` terms. Defaults: 50 variables, up to 3
// terms, sizes 100 200 500 1000 2000.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"

namespace {

using qorv::bench::now_sec;
using qorv::bench::Rng;

struct Step {
    bool add;       // else remove the top of the stack
    int index;      // the inequality added
    bool accepted;  // the solver's answer to an addition
};

struct Workload {
    std::vector<ClVariable> vars;
    std::vector<std::unique_ptr<ClLinearInequality>> inequalities;
    std::vector<Step> steps;

    ~Workload() {
        inequalities.clear();
        for (ClVariable v : vars) delete v.get_pclv();
    }
};

// Sparse inequalities with small coefficients; nine in ten hold at one random
// point (so long runs stay mostly feasible), the rest have random constants.
void MakeInequalities(Workload& w, int num_vars, int terms, int count, Rng& rng) {
    for (int i = 0; i < num_vars; i++) w.vars.push_back(ClVariable("x" + std::to_string(i), 0));
    std::vector<int> point(num_vars);
    for (int& p : point) p = int(rng.below(11)) - 5;
    for (int k = 0; k < count; k++) {
        ClLinearExpression e(0);
        long at_point = 0;
        int length = 1 + int(rng.below(terms));
        for (int t = 0; t < length; t++) {
            int v = int(rng.below(num_vars));
            int c = int(rng.below(11)) - 5;
            if (c == 0) c = 1;
            e.AddVariable(w.vars[v], c);
            at_point += long(c) * point[v];
        }
        long constant =
            rng.below(10) == 0 ? long(rng.below(21)) - 10 : -at_point + long(rng.below(6));
        e.Set_constant(constant);
        w.inequalities.emplace_back(
            new ClLinearInequality(e, CN_GREATER_EQUAL, ClLinearExpression(0)));
    }
}

// Runs the add/remove sequence (the choice to add or remove is drawn from
// `seed` alone, so every run makes the same steps); answers seconds and
// records the steps.
double RunSimplex(Workload& w, uint64_t seed, long& pivots) {
    Rng rng{seed};
    w.steps.clear();
    ClSimplexSolver solver;
    solver.explanations_on = true;
    std::vector<ClConstraint*> stack;
    size_t next = 0;
    double t0 = now_sec();
    while (next < w.inequalities.size()) {
        if (stack.empty() || rng.below(100) < 65) {
            int index = int(next++);
            ClConstraint* cn = w.inequalities[index].get();
            bool accepted = true;
            try {
                solver.AddConstraint(cn);
                stack.push_back(cn);
            } catch (const ExCLRequiredFailureWithExplanation&) {
                accepted = false;
            }
            solver.SetExternalVariables();
            w.steps.push_back({true, index, accepted});
        } else {
            solver.RemoveConstraint(stack.back());
            stack.pop_back();
            w.steps.push_back({false, -1, true});
        }
    }
    double t = now_sec() - t0;
    pivots = solver.Statistics().pivots;
    return t;
}

std::string Smt2Int(long v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); }

std::string Smt2Assert(const ClConstraint& cn) {
    ClLinearExpression e = cn.Expression();
    std::ostringstream out;
    out << "(assert (>= (+ " << Smt2Int(e.Constant().get_num().get_si());
    for (const auto& [v, c] : e.Terms())
        out << " (* " << Smt2Int(c.get_num().get_si()) << " " << v->Name() << ")";
    out << ") 0))";
    return out.str();
}

// Runs z3 on `script`; answers seconds and its sat/unsat lines.
double RunZ3(const std::string& script, std::vector<std::string>& answers) {
    char name[] = "/tmp/cl_simplex_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return -1;
    {
        std::ofstream file(name);
        file << script;
    }
    close(fd);
    std::string command = std::string("z3 -smt2 ") + name;
    double t0 = now_sec();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        unlink(name);
        return -1;
    }
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        answers.push_back(s);
    }
    int status = pclose(pipe);
    double t = now_sec() - t0;
    unlink(name);
    return status == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int num_vars = argc > 1 ? std::atoi(argv[1]) : 50;
    int terms = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<int> sizes;
    for (int i = 3; i < argc; i++) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100, 200, 500, 1000, 2000};
    if (num_vars < 1 || terms < 1) {
        std::fprintf(stderr, "usage: cl_simplex [variables [terms [sizes...]]]\n");
        return 2;
    }

    std::printf(
        "constraint simplex vs z3: %d variables, 1 to %d terms per inequality, "
        "removals in stack order\n",
        num_vars, terms);
    std::printf("%6s %6s %8s | %10s %8s %9s | %10s %8s | %7s | %s\n", "adds", "ops", "refused",
                "cl ms", "us/op", "pivots/op", "z3 ms", "us/op", "cl/z3", "lasolver");
    for (int size : sizes) {
        Rng rng{uint64_t(size) * 7919 + num_vars};
        Workload w;
        MakeInequalities(w, num_vars, terms, size, rng);
        // Best of three runs for both solvers: the machine may be busy.
        long pivots = 0;
        double cl_time = 1e30;
        const uint64_t seed = rng.next();
        for (int run = 0; run < 3; run++) cl_time = std::min(cl_time, RunSimplex(w, seed, pivots));

        // The same sequence for z3, ending with the pops of what is left and
        // repeated until it makes some 3000 steps, so that its start-up (timed
        // alone and taken off) does not swamp short sequences.
        std::ostringstream header, body;
        header << "(set-option :print-success false)\n(set-logic QF_LRA)\n";
        for (ClVariable v : w.vars) header << "(declare-fun " << v->Name() << " () Real)\n";
        long refused = 0, depth = 0;
        std::vector<std::string> expected_once;
        for (const Step& s : w.steps) {
            if (!s.add) {
                body << "(pop 1)\n";
                --depth;
                continue;
            }
            body << "(push 1)\n" << Smt2Assert(*w.inequalities[s.index]) << "\n(check-sat)\n";
            expected_once.push_back(s.accepted ? "sat" : "unsat");
            if (s.accepted)
                ++depth;
            else {
                body << "(pop 1)\n";
                ++refused;
            }
        }
        if (depth > 0) body << "(pop " << depth << ")\n";
        const int repeats = std::max<int>(1, int(3000 / w.steps.size()));
        std::string script = header.str();
        std::vector<std::string> expected;
        for (int r = 0; r < repeats; r++) {
            script += body.str();
            expected.insert(expected.end(), expected_once.begin(), expected_once.end());
        }
        std::vector<std::string> answers, none;
        double z3_time = 1e30, z3_start = 1e30;
        for (int run = 0; run < 3; run++) {
            answers.clear();
            z3_time = std::min(z3_time, RunZ3(script, answers));
            z3_start = std::min(z3_start, RunZ3(header.str(), none));
        }
        if (z3_time < 0 || z3_start < 0) {
            std::fprintf(stderr, "z3 did not run\n");
            return 1;
        }
        z3_time = std::max(1e-6, z3_time - z3_start) / repeats;
        long disagreements = answers.size() == expected.size() ? 0 : -1;
        for (size_t i = 0; disagreements >= 0 && i < answers.size(); i++)
            disagreements += answers[i] != expected[i];

        double ops = double(w.steps.size());
        std::printf("%6d %6zu %8ld | %10.1f %8.1f %9.2f | %10.1f %8.1f | %7.2f | pending\n", size,
                    w.steps.size(), refused, cl_time * 1e3, cl_time * 1e6 / ops, pivots / ops,
                    z3_time * 1e3, z3_time * 1e6 / ops, cl_time / z3_time);
        if (disagreements != 0) {
            std::fprintf(stderr, "z3 disagrees on %ld answers\n", disagreements);
            return 1;
        }
    }
    return 0;
}
