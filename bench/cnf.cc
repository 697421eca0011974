// CNF conversion benchmark: polarity analysis and formula-level conversion
// of formulas from 125 thousand to 1 million connective nodes, in three
// shapes (a random DAG of every connective with sharing, a chain nested as
// deep as it is long, and a root already in CNF). Prints the time per node
// (polarity analysis and conversion) and its ratio to the smallest size
// (flat when the work is linear), and that time against the time to build
// the same formula, whose own per-node cost rises with the memory in use.
// Arguments "shape size" run one row only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/os.h"
#include "preprocess/cnfizer.h"
#include "preprocess/polarity.h"

#include "bench_util.h"

namespace qorv {
namespace {

using bench::now_sec;
using bench::Rng;

std::vector<Term*> declare_inputs(Formula& f, int n) {
    static const DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
    std::vector<Term*> x;
    for (int i = 0; i < n; ++i)
        x.push_back(f.make_variable(f.get_symbol_table().add_symbol("x" + std::to_string(i), boolean, nullptr)));
    return x;
}

Term* connective(Formula& f, uint32_t op, Term* a, Term* b, Term* c) {
    switch (op) {
        case 0: return f.make_and(a, b);
        case 1: return f.make_or(a, b);
        case 2: return f.make_not(f.make_and(a, b));
        case 3: return f.make_xor(a, b);
        case 4: return f.make_implies(a, b);
        case 5: return f.make_nand(a, b);
        case 6: return f.make_iff(a, b);
        default: return f.make_ternary_operator(Term::TERM_ITE, c, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
    }
}

// A DAG: each node combines recent nodes and older ones, so many are shared.
Term* build_dag(Formula& f, int n, Rng& rng) {
    std::vector<Term*> pool = declare_inputs(f, 1000);
    while (static_cast<int>(pool.size()) < n + 1000) {
        Term* a = pool[pool.size() - 1 - rng.below(8)];
        Term* b = pool[rng.below(static_cast<uint32_t>(pool.size()))];
        Term* c = pool[rng.below(1000)];
        const uint32_t op = rng.below(8);
        pool.push_back(connective(f, op, a, b, c));
    }
    std::vector<Term*> roots(pool.end() - 64, pool.end());
    return f.make_and(roots);
}

// Every node on top of the previous one.
Term* build_chain(Formula& f, int n, Rng& rng) {
    std::vector<Term*> x = declare_inputs(f, 64);
    Term* t = x[0];
    for (int i = 1; i < n; ++i) {
        Term* c = x[rng.below(64)];
        Term* b = x[rng.below(64)];
        const uint32_t op = rng.below(8);
        t = connective(f, op, t, b, c);
    }
    return t;
}

// A conjunction of short clauses.
Term* build_cnf(Formula& f, int n, Rng& rng) {
    std::vector<Term*> x = declare_inputs(f, 1000);
    auto lit = [&] {
        Term* v = x[rng.below(1000)];
        return rng.below(2) ? f.make_not(v) : v;
    };
    Term* second = lit();
    Term* t = f.make_or(lit(), second);
    for (int i = 0; i < n / 3; ++i) {
        Term* c = lit();
        Term* b = lit();
        Term* bc = f.make_or(b, c);
        t = f.make_and(t, f.make_or(lit(), bc));
    }
    return t;
}

struct Shape {
    const char* name;
    Term* (*build)(Formula&, int, Rng&);
};

// With arguments: only the shape of that index (0, 1, 2) at that size.
void run(int only_shape, int only_size) {
    const Shape shapes[] = {{"random DAG", build_dag}, {"deep chain", build_chain}, {"already CNF", build_cnf}};
    std::vector<int> sizes = {125000, 250000, 500000, 1000000};
    if (only_size > 0) sizes = {only_size};
    std::printf("%-12s %9s %9s %9s %9s %10s %9s %9s %10s\n", "shape", "nodes", "build s", "polar s",
                "cnf s", "clauses", "us/node", "vs first", "cnf/build");
    for (int si = 0; si < 3; ++si) {
        if (only_shape >= 0 && si != only_shape) continue;
        const Shape& shape = shapes[si];
        double first = 0;
        for (int n : sizes) {
            Formula f;
            Rng rng{12345};
            double t0 = now_sec();
            Term* root = shape.build(f, n, rng);
            f.set_root_term(root);
            const size_t nodes = f.get_term_bank().size();
            double t1 = now_sec();
            PolarityMap pol;
            PolarityChecker(&f).check_polarity(&pol);
            double t2 = now_sec();
            CNFizer(&f).cnfize();
            double t3 = now_sec();
            const double per_node = (t3 - t1) / nodes * 1e6;
            if (first == 0) first = per_node;
            std::printf("%-12s %9zu %9.3f %9.3f %9.3f %10zu %9.3f %9.2f %10.2f\n", shape.name, nodes,
                        t1 - t0, t2 - t1, t3 - t2, f.get_clauses().size(), per_node, per_node / first,
                        (t3 - t1) / (t1 - t0));
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv) {
    qorv::run(argc > 1 ? std::atoi(argv[1]) : -1, argc > 2 ? std::atoi(argv[2]) : 0);
    return 0;
}
