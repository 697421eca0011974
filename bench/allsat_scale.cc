// All-sat cost against the number of important atoms, through the C API.
// Family (each size runs in a child process with a CPU-time limit):
//   and   the conjunction of n fresh Boolean atoms, all of them important:
//         one model, whose blocking clause holds n literals.
// For each size: the CPU time of the assertion, of the first qorv_all_sat
// and of the later ones (each switches the last one's blocking clauses off
// and does the same work; the mean of enough of them to add up to half a
// second, as the CPU clock of a virtual machine may tick coarsely), each
// with its cost per atom (which should stay flat as n grows), the peak
// resident memory, and a check that every enumeration found exactly one
// model, with every atom true.
//
// usage: allsat_scale [and] [--max=N | --size=N] [--limit=SECONDS]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;

// The callback keeps the model, in room made before the clock starts; it
// is checked after the clock stops.
struct Seen {
    int models = 0;
    std::vector<qorv_term> model;
    int size = -1;
    explicit Seen(unsigned n) : model(n) {}
};

void on_model(qorv_term* model, int size, void* user) {
    Seen& s = *static_cast<Seen*>(user);
    s.models++;
    s.size = size;
    if (size <= static_cast<int>(s.model.size())) std::copy(model, model + size, s.model.begin());
}

// One model, of every atom and all of them true.
bool one_model_all_true(const Seen& s, int count, unsigned n) {
    if (count != 1 || s.models != 1 || s.size != static_cast<int>(n)) return false;
    for (qorv_term t : s.model)
        if (qorv_term_is_not(t) != 0) return false;
    return true;
}

struct Family {
    const char* name;
};

const Family FAMILIES[] = {{"and"}};

void run_one(const Family& fam, unsigned n) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_UF);
    std::vector<qorv_term> atoms;
    atoms.reserve(n);
    qorv_term all = qorv_make_true(e);
    for (unsigned i = 0; i < n; ++i) {
        const std::string name = "a" + std::to_string(i);
        atoms.push_back(qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL)));
        all = qorv_make_and(e, all, atoms.back());
    }
    const double t0 = cpu_sec();
    qorv_assert_formula(e, all);
    const double t1 = cpu_sec();
    bool right = true;
    Seen seen(n);
    int count = qorv_all_sat(e, atoms.data(), static_cast<int>(n), on_model, &seen);
    const double t2 = cpu_sec();
    right = one_model_all_true(seen, count, n);
    int calls = 0;
    double later_sum = 0;
    while (calls < 50 && (calls == 0 || later_sum < 0.5)) {
        seen.models = 0;
        seen.size = -1;
        const double t3 = cpu_sec();
        count = qorv_all_sat(e, atoms.data(), static_cast<int>(n), on_model, &seen);
        later_sum += cpu_sec() - t3;
        right = right && one_model_all_true(seen, count, n);
        ++calls;
    }
    const double later = later_sum / calls;
    std::printf("%-4s %8u  assert %7.3f s  all-sat %9.6f s (%5.0f ns/atom), later ones %9.6f s (%5.0f ns/atom, mean "
                "of %2d)  peak %7.1f MB  %s\n",
                fam.name, n, t1 - t0, t2 - t1, (t2 - t1) * 1e9 / n, later, later * 1e9 / n, calls,
                qorv::bench::peak_rss_mb(), right ? "one model each, checked" : "WRONG");
}

}  // namespace

int main(int argc, char** argv) {
    return qorv::bench::run_size_table(argc, argv, FAMILIES, {10000, 30000, 100000, 300000, 1000000}, 120,
                                       "allsat_scale [and] [--max=N | --size=N] [--limit=SECONDS]", run_one);
}
