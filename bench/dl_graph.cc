// Times the difference-logic graph solver on scripts of pushes with an early
// check after each push and random pops, for random and chain-shaped
// constraint sets of 10^3 to 10^6 constraints, over each number type. Prints
// the time per pushed edge, the nodes settled and the heap allocations per
// push, the time with theory propagation and the nodes its searches expand
// per push, and, up to 10^4 constraints, the ratio against a queue-based
// Bellman-Ford recomputation after every push, run on the same script in
// this program.
//
// Usage: dl_graph [max_constraints] [seed]
#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "heap_counter.h"
#include "bench_util.h"
#include "theorysolver/dlsolver/dl_solver.h"

namespace {

using namespace qorv;
using bench::counting;
using bench::heap_allocations;

struct Constraint {
    int x, y, kind;
    long c;  // x - y kind c
};

// One step of a script: push the next pending constraint, or pop k.
struct Step {
    bool push;
    int pops;
};

struct Workload {
    std::string shape;
    int nodes = 0;
    std::vector<Constraint> constraints;  // id i + 1
    std::vector<Step> script;
};

// Random constraints between nodes at most 64 apart (wrapping), with weights
// uniform in [-10, 1000] (equalities in [-10, 10]): a sparse random graph
// whose negative edges make occasional conflicts. Or chains
// x_i - x_{i+1} <= -1 .. -5 of 1000 edges pushed in chain order.
Workload make_workload(bool chain, int size, uint64_t seed) {
    bench::Rng rng{seed};
    Workload w;
    w.shape = chain ? "chain" : "random";
    if (chain) {
        const int length = 1000;
        w.nodes = size + size / length + 1;
        for (int i = 0; i < size; i++) {
            const int at = i + i / length;  // chains of `length` edges
            w.constraints.push_back({at, at + 1, DL_LEQ, -1 - long(rng.below(5))});
        }
    } else {
        w.nodes = size / 4 + 2;
        const int kinds[] = {DL_LEQ, DL_LEQ, DL_LT, DL_GEQ, DL_GT, DL_EQ};
        for (int i = 0; i < size; i++) {
            int x = int(rng.below(w.nodes));
            int y = int((x + 1 + rng.below(64)) % w.nodes);
            if (rng.below(2)) std::swap(x, y);
            const int kind = kinds[rng.below(6)];
            // The edge weight, then the constant that gives it.
            const long weight = kind == DL_EQ ? long(rng.below(21)) - 10 : long(rng.below(1011)) - 10;
            long c = weight;
            if (kind == DL_LT) c = weight + 1;
            if (kind == DL_GEQ) c = -weight;
            if (kind == DL_GT) c = -weight - 1;
            w.constraints.push_back({x, y, kind, c});
        }
    }
    // A push per constraint, and now and then a pop of 1 to 20.
    for (int i = 0; i < size; i++) {
        w.script.push_back({true, 0});
        if (rng.below(50) == 0) w.script.push_back({false, 1 + int(rng.below(20))});
    }
    return w;
}

struct Result {
    long pushes = 0, conflicts = 0, allocations = 0;
    uint64_t expanded = 0;  // nodes expanded by propagation searches
    uint64_t relevant = 0;  // of them, nodes whose path runs through the new edge
    uint64_t settled = 0;   // nodes given a new potential by the checks
    double seconds = 0;
};

// Runs the script: popped constraints go back to the front of the pending
// queue; a failed check pops the constraint just pushed.
template <class Check, class Push, class Pop>
Result run_script(const Workload& w, Check check, Push push, Pop pop) {
    Result r;
    std::deque<int> pending;
    for (size_t i = 0; i < w.constraints.size(); i++) pending.push_back(int(i) + 1);
    std::vector<int> stack;
    const double t0 = bench::now_sec();
    for (const Step& s : w.script) {
        if (!s.push) {
            for (int k = 0; k < s.pops && !stack.empty(); k++) {
                pop();
                pending.push_front(stack.back());
                stack.pop_back();
            }
            continue;
        }
        // Pushes go on until one constraint of the script's step is in.
        while (!pending.empty()) {
            const int id = pending.front();
            pending.pop_front();
            push(id);
            stack.push_back(id);
            r.pushes++;
            if (check()) break;
            r.conflicts++;
            pop();
            stack.pop_back();
        }
    }
    r.seconds = bench::now_sec() - t0;
    return r;
}

template <class T>
Result run_solver_once(const Workload& w, int level) {
    DlSolver<T> s(0, false);
    if constexpr (std::is_same<T, DNumber>::value)
        s.epsilon = DNumber(0, 1);
    else
        s.epsilon = dl_value_t<T>(1);
    s.initialize_deduction(level, false);
    for (size_t i = 0; i < w.constraints.size(); i++) {
        const Constraint& c = w.constraints[i];
        mpq_class k(-c.c);
        s.add_constraint(int(i) + 1, false, c.x, c.y, c.kind, k.get_mpq_t());
    }
    // The first push builds the edges of every declared constraint: outside
    // the timed script.
    s.push_constraint(1);
    s.pop_constraint();
    s.stats = DlSolverStats();
    heap_allocations = 0;
    counting = true;
    Result r = run_script(
        w, [&] { return s.is_maybe_satisfiable(); }, [&](int id) { s.push_constraint(id); },
        [&] { s.pop_constraint(); });
    counting = false;
    r.allocations = heap_allocations;
    r.expanded = s.stats.tp_popped_nodes;
    r.relevant = s.stats.tp_relevant_nodes;
    r.settled = s.stats.settled_nodes;
    return r;
}

// The fastest of `runs` runs (the machine is shared).
template <class T>
Result run_solver(const Workload& w, int level, int runs) {
    Result best = run_solver_once<T>(w, level);
    for (int i = 1; i < runs; i++) {
        Result r = run_solver_once<T>(w, level);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

// Queue-based Bellman-Ford over all pushed edges after every push, from a
// virtual source at distance 0 to every node.
Result run_recompute(const Workload& w) {
    struct Edge {
        int from, to;
        long w;
    };
    std::vector<std::vector<Edge>> by_id(w.constraints.size() + 1);
    for (size_t i = 0; i < w.constraints.size(); i++) {
        const Constraint& c = w.constraints[i];
        auto& e = by_id[i + 1];
        switch (c.kind) {
        case DL_LEQ: e = {{c.x, c.y, c.c}}; break;
        case DL_LT: e = {{c.x, c.y, c.c - 1}}; break;
        case DL_GEQ: e = {{c.y, c.x, -c.c}}; break;
        case DL_GT: e = {{c.y, c.x, -c.c - 1}}; break;
        default: e = {{c.x, c.y, c.c}, {c.y, c.x, -c.c}}; break;
        }
    }
    std::vector<int> stack;
    std::vector<std::vector<Edge>> out(w.nodes);
    std::vector<long> dist(w.nodes);
    std::vector<int> relaxations(w.nodes);
    std::vector<char> queued(w.nodes);
    std::deque<int> queue;
    auto consistent = [&] {
        std::fill(dist.begin(), dist.end(), 0);
        std::fill(relaxations.begin(), relaxations.end(), 0);
        queue.clear();
        for (int v = 0; v < w.nodes; v++) {
            queue.push_back(v);
            queued[v] = 1;
        }
        while (!queue.empty()) {
            const int v = queue.front();
            queue.pop_front();
            queued[v] = 0;
            for (const Edge& e : out[v])
                if (dist[v] + e.w < dist[e.to]) {
                    dist[e.to] = dist[v] + e.w;
                    if (++relaxations[e.to] > w.nodes) return false;
                    if (!queued[e.to]) {
                        queued[e.to] = 1;
                        queue.push_back(e.to);
                    }
                }
        }
        return true;
    };
    return run_script(
        w, consistent,
        [&](int id) {
            stack.push_back(id);
            for (const Edge& e : by_id[id]) out[e.from].push_back(e);
        },
        [&] {
            for (auto it = by_id[stack.back()].rbegin(); it != by_id[stack.back()].rend(); ++it)
                out[it->from].pop_back();
            stack.pop_back();
        });
}

template <class T>
void report(const char* type, const Workload& w, const Result* recompute, bool with_propagation) {
    const int runs = w.constraints.size() <= 100000 ? 5 : 3;
    const Result check = run_solver<T>(w, 0, runs);
    std::printf("%-7s %-9s %8zu %8ld %7ld %9.1f %9.1f %9.2f", w.shape.c_str(), type, w.constraints.size(),
                check.pushes, check.conflicts, 1e9 * check.seconds / check.pushes,
                double(check.settled) / check.pushes, double(check.allocations) / check.pushes);
    if (with_propagation) {
        const Result prop = run_solver<T>(w, 2, w.constraints.size() <= 10000 ? 3 : 1);
        std::printf(" %10.1f %9.1f %9.1f", 1e9 * prop.seconds / prop.pushes,
                    double(prop.expanded) / prop.pushes, double(prop.relevant) / prop.pushes);
    } else {
        std::printf(" %10s %9s %9s", "-", "-", "-");
    }
    if (recompute != nullptr) {
        std::printf(" %10.1f %8.0fx", 1e9 * recompute->seconds / recompute->pushes,
                    recompute->seconds / check.seconds);
        if (recompute->conflicts != check.conflicts) std::printf("  MISMATCH");
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int max_size = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    bench::count_gmp_allocations();
    std::printf("%-7s %-9s %8s %8s %7s %9s %9s %9s %10s %9s %9s %10s %9s\n", "shape", "type", "constr.", "pushes",
                "confl.", "ns/edge", "settled", "alloc/psh", "+prop ns", "expanded", "relevant", "BF ns", "speedup");
    for (int chain = 0; chain < 2; chain++)
        for (int size = 1000; size <= max_size; size *= 10) {
            const Workload w = make_workload(chain == 1, size, seed + size);
            Result recompute;
            const bool compare = size <= 10000;
            if (compare) recompute = run_recompute(w);
            const Result* base = compare ? &recompute : nullptr;
            // On random graphs a new edge's relevant region grows with the
            // graph: propagation is timed up to 10^4 constraints there.
            const bool prop = chain == 1 || size <= 10000;
            report<long>("long", w, base, prop);
            report<mpz_class>("mpz_class", w, base, prop);
            report<QNumber>("QNumber", w, base, prop);
            report<DNumber>("DNumber", w, base, prop);
        }
    return 0;
}
