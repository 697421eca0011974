// Reading is linear: generated SMT-LIB 1 and DIMACS files of 1/4, 1/2 and
// the full size (default 50 MB; first argument in MB) are parsed through the
// ParserManager. Prints per size the time, the throughput, the resident
// memory added and, as ratios against the quarter-size file of the same run,
// time per MB and memory per MB (1.00 means exactly linear). References of
// the same run: the time to read the file's bytes, and for DIMACS the time
// to build the same terms straight through the Formula constructors (the
// part of the parse time that is term construction, not reading).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/os.h"
#include "parser/parser_manager.h"

namespace {

using qorv::ParserManager;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A benchmark of linear integer assumptions over 2,000 variables and 200
// predicates, each assumption different and with a let and a flet.
void write_smt(FILE* out, size_t bytes, std::mt19937& rng) {
    constexpr int VARS = 2000, PREDS = 200;
    std::fprintf(out, "(benchmark generated\n :logic QF_LIA\n :extrafuns (");
    for (int i = 0; i < VARS; ++i) std::fprintf(out, "(x%d Int)", i);
    std::fprintf(out, ")\n :extrapreds (");
    for (int i = 0; i < PREDS; ++i) std::fprintf(out, "(p%d)", i);
    std::fprintf(out, ")\n");
    auto x = [&] { return static_cast<int>(rng() % VARS); };
    auto p = [&] { return static_cast<int>(rng() % PREDS); };
    while (static_cast<size_t>(std::ftell(out)) < bytes) {
        const int x9 = x(), p8 = p();
        const unsigned long k7 = rng() % 1000;
        const int p6 = p(), x5 = x(), x4 = x(), x3 = x();
        const unsigned long k2 = 1 + rng() % 9;
        const int x1 = x();
        std::fprintf(out,
                     " :assumption (let (?t (+ x%d (* %lu x%d) (- x%d x%d))) (flet ($f (not p%d))"
                     " (or (<= ?t %lu) $f (and p%d (= ?t x%d)))))\n",
                     x1, k2, x3, x4, x5, p6, k7, p8, x9);
    }
    std::fprintf(out, " :formula true\n)\n");
}

// Random 3-CNF over about one variable per 100 bytes; the literals of the
// clauses are kept in `lits`.
void write_dimacs(FILE* out, size_t bytes, std::mt19937& rng, std::vector<int>& lits) {
    const unsigned vars = static_cast<unsigned>(bytes / 100) + 10;
    std::fprintf(out, "c generated\np cnf %u 0\n", vars);
    size_t written = 0;
    while (written < bytes) {
        for (int k = 0; k < 3; ++k) {
            const int v = static_cast<int>(1 + rng() % vars);
            lits.push_back(rng() % 2 ? v : -v);
            written += static_cast<size_t>(std::fprintf(out, "%d ", lits.back()));
        }
        written += static_cast<size_t>(std::fprintf(out, "0\n"));
    }
}

// The terms of the DIMACS reader for `lits` (clauses of three), built
// straight through the constructors; answers the seconds it took.
double build_directly(const std::vector<int>& lits) {
    auto t0 = Clock::now();
    qorv::Formula f;
    std::vector<qorv::Term*> vars;
    qorv::DataType boolean(qorv::SimpleDataType::TYPE_BOOLEAN, 0);
    qorv::Term* root = nullptr;
    for (size_t i = 0; i < lits.size(); i += 3) {
        qorv::Term* clause = nullptr;
        for (size_t j = i; j < i + 3; ++j) {
            const size_t k = static_cast<size_t>(std::abs(lits[j]));
            if (vars.size() < k) vars.resize(k, nullptr);
            if (!vars[k - 1]) {
                const std::string name = "x" + std::to_string(k);
                f.declare_variable(name, boolean);
                vars[k - 1] = f.make_variable(name);
            }
            qorv::Term* l = lits[j] < 0 ? f.make_not(vars[k - 1]) : vars[k - 1];
            clause = clause ? f.make_or(clause, l) : l;
        }
        root = root ? f.make_and(root, clause) : clause;
    }
    f.set_root_term(root);
    return seconds_since(t0);
}

struct Run {
    double mb = 0, read_s = 0, parse_s = 0, mem_mb = 0, direct_s = 0;
};

Run measure(const char* kind, size_t bytes, ParserManager::format_t fmt) {
    char path[] = "/tmp/qorv_reader_bench_XXXXXX";
    const int fd = mkstemp(path);
    FILE* out = fdopen(fd, "w");
    std::mt19937 rng(12345);
    std::vector<int> lits;
    if (fmt == ParserManager::FORMAT_SMTLIB)
        write_smt(out, bytes, rng);
    else
        write_dimacs(out, bytes, rng, lits);
    Run r;
    r.mb = static_cast<double>(std::ftell(out)) / (1 << 20);
    std::fclose(out);
    if (!lits.empty()) r.direct_s = build_directly(lits);

    auto t0 = Clock::now();
    {
        FILE* in = std::fopen(path, "r");
        std::string sink(1 << 16, '\0');
        while (std::fread(&sink[0], 1, sink.size(), in) == sink.size()) {
        }
        std::fclose(in);
    }
    r.read_s = seconds_since(t0);

    const double mem0 = static_cast<double>(qorv::get_mem_used_bytes());
    t0 = Clock::now();
    std::unique_ptr<qorv::Formula> f(qorv::the_parser_manager().parse_file(path, false, fmt));
    r.parse_s = seconds_since(t0);
    r.mem_mb = (static_cast<double>(qorv::get_mem_used_bytes()) - mem0) / (1 << 20);
    std::remove(path);
    if (!f || !f->get_root_term()) {
        std::fprintf(stderr, "%s: the generated file was not read\n", kind);
        std::exit(1);
    }
    return r;
}

void series(const char* kind, size_t bytes, ParserManager::format_t fmt) {
    std::printf("%s\n%8s %9s %9s %9s %10s %9s %9s %9s\n", kind, "MB", "read s", "parse s", "MB/s",
                "memory MB", "s/MB x", "mem/MB x", "direct s");
    Run base;
    for (size_t part : {4, 2, 1}) {
        const Run r = measure(kind, bytes / part, fmt);
        if (part == 4) base = r;
        std::printf("%8.1f %9.3f %9.3f %9.1f %10.1f %9.2f %9.2f", r.mb, r.read_s, r.parse_s,
                    r.mb / r.parse_s, r.mem_mb, (r.parse_s / r.mb) / (base.parse_s / base.mb),
                    (r.mem_mb / r.mb) / (base.mem_mb / base.mb));
        if (r.direct_s > 0)
            std::printf(" %9.3f  (parse / direct %.2f)", r.direct_s, r.parse_s / r.direct_s);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double mb = argc > 1 ? std::atof(argv[1]) : 50.0;
    const size_t bytes = static_cast<size_t>(mb * (1 << 20));
    series("SMT-LIB 1", bytes, ParserManager::FORMAT_SMTLIB);
    series("DIMACS", bytes, ParserManager::FORMAT_DIMACS);
    return 0;
}
