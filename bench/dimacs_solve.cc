// Solves a DIMACS CNF file with the SAT core. The file is read by the
// library's DIMACS reader. Prints "sat" or "unsat" on the first line (exit
// status 10 / 20), then timing and memory lines prefixed by "c"; the memory
// per clause counts the core alone (resident after solving minus resident
// after reading). Options: --verify checks a model against every input clause;
// --proof=1 / --proof=2 log a resolution proof and check the refutation;
// --verbose prints the core's progress table; --engine solves through the
// DPLL(T) engine (atoms as Boolean variables, no theory) instead of the bare
// core; --embedded solves with the bit-vector solver's embedded solver
// (mini::SimpSolver; with --simp it eliminates variables first, the
// assumption variables frozen; --cpu-limit=S stops its search after S CPU
// seconds and answers "unknown"; it prints its restarts, minimisation and
// elimination figures too). --random-freq=F sets the frequency of random
// decisions (the bit-vector solver's sink sets 0.1); --seed=S the random
// seed; --assume-last=N solves the last N unit clauses of the file as
// assumptions, in file order, instead of as clauses (core and embedded).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dimacs_clauses.h"
#include "core/formula.h"
#include "core/os.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_manager.h"
#include "theorysolver/bvsolver/direct/mini_simp_solver.h"

using namespace qorv;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_rss_kb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

template <class S>
bool model_satisfies(const S& s, const bench::Cnf& cnf) {
    bool sat = false;
    for (int l : cnf.lits) {
        if (l == 0) {
            if (!sat) return false;
            sat = false;
            continue;
        }
        const int v = (l > 0 ? l : -l) - 1;
        if (v < s.model.size() && s.model[v] == (l > 0 ? l_True : l_False)) sat = true;
    }
    return true;
}

template <class S>
bool load_core(S& solver, const bench::Cnf& cnf) {
    for (int v = 0; v < cnf.num_vars; v++) solver.newVar();
    vec<Lit> lits;
    bool ok = true;
    for (size_t i = 0; ok && i < cnf.lits.size(); i++) {
        const int l = cnf.lits[i];
        if (l != 0) {
            lits.push(Lit((l > 0 ? l : -l) - 1, l < 0));
            continue;
        }
        ok = solver.addClause(lits);
        lits.clear();
    }
    return ok;
}

// DIMACS variable i becomes the Boolean variable "v<i>", registered in order
// so that its SAT variable is i - 1.
bool load_engine(SmtSolver& engine, Formula& f, const bench::Cnf& cnf) {
    std::vector<Term*> atoms;
    DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
    for (int v = 0; v < cnf.num_vars; v++) {
        const std::string name = "v" + std::to_string(v + 1);
        f.declare_variable(name, boolean);
        atoms.push_back(f.make_variable(name));
        int sat_var;
        engine.add_atom(atoms.back(), &sat_var);
    }
    std::vector<Term*> clause;
    for (int l : cnf.lits) {
        if (l != 0) {
            Term* a = atoms[(l > 0 ? l : -l) - 1];
            clause.push_back(l > 0 ? a : f.make_not(a));
            continue;
        }
        engine.add_clause(clause, false, true);
        clause.clear();
        if (!engine.consistent) return false;
    }
    return engine.consistent;
}

int usage() {
    std::fprintf(stderr,
                 "usage: dimacs_solve [--verify] [--proof=1|2] [--verbose] "
                 "[--engine | --embedded [--simp] [--cpu-limit=S]] "
                 "[--seed=S] [--random-freq=F] [--assume-last=N] file.cnf\n");
    return 1;
}

// Solves with the bit-vector solver's embedded SimpSolver; output as for the
// core (no proofs).
int solve_embedded(const bench::Cnf& cnf, const vec<Lit>& assumptions, std::chrono::steady_clock::time_point t0,
                   bool simp, bool verify, bool verbose, const char* seed, const char* random_freq,
                   int cpu_limit) {
    bv::zsolver::mini::SimpSolver solver;
    solver.verbosity = verbose ? 1 : 0;
    if (seed != nullptr) solver.rng_seed = std::atof(seed);
    if (random_freq != nullptr) solver.random_decision_freq = std::atof(random_freq);
    const bool ok = load_core(solver, cnf);
    const double load_time = seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = get_cpu_time_sec();
    const lbool answer = ok ? solver.solve(assumptions, cpu_limit, -1, simp) : l_False;
    const bool sat = answer == l_True;
    const double solve_time = seconds_since(t1);
    const double solve_cpu = get_cpu_time_sec() - cpu1;

    std::printf("%s\n", sat ? "sat" : answer == l_False ? "unsat" : "unknown");
    std::printf("c load-time %.3f s\nc solve-time %.3f s\nc solve-cpu %.3f s\n", load_time, solve_time,
                solve_cpu);
    std::printf("c conflicts %llu decisions %llu propagations %llu\n",
                (unsigned long long)solver.conflicts, (unsigned long long)solver.decisions,
                (unsigned long long)solver.propagations);
    std::printf("c starts %llu random-decisions %llu learnt-literals %llu of %llu before minimisation\n",
                (unsigned long long)solver.starts, (unsigned long long)solver.random_decisions,
                (unsigned long long)solver.kept_learnt_literals, (unsigned long long)solver.max_learnt_literals);
    std::printf("c problem-clauses %d learnt-clauses %d eliminated %d\n", solver.nClauses(), solver.nLearnts(),
                solver.next_elim_order - 1);
    std::printf("c peak-rss %ld kB, input clauses %d\n", peak_rss_kb(), cnf.num_clauses);
    if (sat && verify) {
        if (!model_satisfies(solver, cnf)) {
            std::printf("c MODEL DOES NOT SATISFY THE INPUT\n");
            return 3;
        }
        std::printf("c model verified\n");
    }
    std::fflush(stdout);
    return sat ? 10 : answer == l_False ? 20 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool verify = false, verbose = false, engine_mode = false, embedded = false, simp = false;
    int proof_mode = 0, assume_last = 0, cpu_limit = 0;
    const char* seed = nullptr;
    const char* random_freq = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--verify") == 0)
            verify = true;
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--engine") == 0)
            engine_mode = true;
        else if (std::strcmp(argv[i], "--embedded") == 0)
            embedded = true;
        else if (std::strcmp(argv[i], "--simp") == 0)
            simp = true;
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = argv[i] + 7;
        else if (std::strncmp(argv[i], "--random-freq=", 14) == 0)
            random_freq = argv[i] + 14;
        else if (std::strncmp(argv[i], "--assume-last=", 14) == 0)
            assume_last = std::atoi(argv[i] + 14);
        else if (std::strncmp(argv[i], "--cpu-limit=", 12) == 0)
            cpu_limit = std::atoi(argv[i] + 12);
        else if (std::strcmp(argv[i], "--proof=0") == 0)
            proof_mode = 0;
        else if (std::strcmp(argv[i], "--proof=1") == 0)
            proof_mode = 1;
        else if (std::strcmp(argv[i], "--proof=2") == 0)
            proof_mode = 2;
        else if (argv[i][0] == '-' || path != nullptr)
            return usage();
        else
            path = argv[i];
    }
    if (path == nullptr || (engine_mode && embedded) || (simp && !embedded) ||
        ((seed || random_freq || assume_last != 0) && engine_mode) ||
        (cpu_limit != 0 && !embedded) || assume_last < 0)
        return usage();

    const auto t0 = std::chrono::steady_clock::now();
    bench::Cnf cnf;
    std::string error;
    if (!bench::load_dimacs(path, cnf, error)) {
        std::fprintf(stderr, "dimacs_solve: %s: %s\n", path, error.c_str());
        return 1;
    }

    // The last assume_last unit clauses leave the clause list and become the
    // assumptions.
    vec<Lit> assumptions;
    if (assume_last > 0) {
        std::vector<int> units;  // positions of the unit clauses
        for (size_t i = 0, start = 0; i < cnf.lits.size(); i++) {
            if (cnf.lits[i] != 0) continue;
            if (i == start + 1) units.push_back((int)start);
            start = i + 1;
        }
        if ((size_t)assume_last > units.size()) {
            std::fprintf(stderr, "dimacs_solve: %s: fewer than %d unit clauses\n", path, assume_last);
            return 1;
        }
        std::vector<char> drop(cnf.lits.size(), 0);
        for (size_t k = units.size() - (size_t)assume_last; k < units.size(); k++) {
            const int l = cnf.lits[(size_t)units[k]];
            assumptions.push(Lit((l > 0 ? l : -l) - 1, l < 0));
            drop[(size_t)units[k]] = drop[(size_t)units[k] + 1] = 1;
        }
        size_t j = 0;
        for (size_t i = 0; i < cnf.lits.size(); i++)
            if (!drop[i]) cnf.lits[j++] = cnf.lits[i];
        cnf.lits.resize(j);
        cnf.num_clauses -= assume_last;
    }

    if (embedded) return solve_embedded(cnf, assumptions, t0, simp, verify, verbose, seed, random_freq, cpu_limit);

    const int64_t resident_after_read = get_mem_used_bytes();
    Formula formula;
    SmtOptions options;
    options.use_proof_logging = proof_mode;
    Solver core;
    SmtSolver engine(options, &formula);
    Solver& solver = engine_mode ? static_cast<Solver&>(engine) : core;
    solver.set_proof_logging(proof_mode);
    solver.verbosity = verbose ? 1 : 0;
    if (seed != nullptr) core.random_seed = std::atof(seed);
    if (random_freq != nullptr) core.random_decision_freq = std::atof(random_freq);
    bool ok = engine_mode ? load_engine(engine, formula, cnf) : load_core(core, cnf);
    const double load_time = seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = get_cpu_time_sec();
    const bool sat = ok && (engine_mode ? engine.solve() : core.solve(assumptions));
    const double solve_time = seconds_since(t1);
    const double solve_cpu = get_cpu_time_sec() - cpu1;
    const long rss_peak = peak_rss_kb();

    std::printf("%s\n", sat ? "sat" : "unsat");
    std::printf("c load-time %.3f s\nc solve-time %.3f s\nc solve-cpu %.3f s\n", load_time,
                solve_time, solve_cpu);
    std::printf("c conflicts %llu decisions %llu propagations %llu\n",
                (unsigned long long)solver.num_conflicts, (unsigned long long)solver.num_decisions,
                (unsigned long long)solver.num_propagations);
    // The solver is still alive here: its clauses, watches and learnt clauses.
    const double core_bytes = double(get_mem_used_bytes() - resident_after_read);
    std::printf("c peak-rss %ld kB, input clauses %d, core %.1f bytes per clause\n", rss_peak,
                cnf.num_clauses,
                cnf.num_clauses == 0 ? 0.0 : (core_bytes > 0 ? core_bytes : 0.0) / cnf.num_clauses);

    if (sat && verify) {
        solver.verifyModel();
        if (!model_satisfies(solver, cnf)) {
            std::printf("c MODEL DOES NOT SATISFY THE INPUT\n");
            return 3;
        }
        std::printf("c model verified\n");
    }
    if (!sat && proof_mode != 0) {
        if (solver.unsat_proof == nullptr) {
            // Only an empty input clause yields no refutation proof.
            if (!cnf.has_empty_clause) {
                std::printf("c NO REFUTATION PROOF\n");
                return 4;
            }
            std::printf("c empty input clause, no proof to check\n");
        } else {
            proof::ProofManager sizes;
            const int size = sizes.get_proof_size(solver.unsat_proof);
            const auto t2 = std::chrono::steady_clock::now();
            solver.check_unsat_proof(solver.unsat_proof, nullptr);
            std::printf("c proof nodes %d, check-time %.3f s\n", size, seconds_since(t2));
        }
    }
    std::fflush(stdout);
    return sat ? 10 : 20;
}
