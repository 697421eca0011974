// All-sat over random 3-CNF through the C API, every atom important.
// Families (each size runs in a child process with a CPU-time limit):
//   ghost  dual_rail off, ghost_filter on: a cube leaves out the atoms whose
//          clauses are all satisfied, unless a cube blocked before is still
//          open on them, so the cubes are fewer than the models;
//   plain  the same formulas without the ghost filter: a cube leaves out
//          only the atoms that no clause holds.
// The formula of size n has n atoms and clauses(n) clauses of three literals
// drawn from a generator seeded by n, so both families and every build see
// the same formula. For each size: the cubes, the models they cover, the
// CPU time of qorv_all_sat and per cube, and a checksum of the cube sequence
// (two builds that report the same checksum enumerated the same cubes in the
// same order). After the clock stops each run is checked: every cube
// satisfies every clause, the cubes cover as many models as a separate count
// finds, and (up to 28 atoms) no two cubes share a model.
//
// usage: allsat_cubes [ghost] [plain] [--max=N | --size=N] [--limit=SECONDS]
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;

// Literals over at most 32 atoms as two masks: the atoms a clause or a cube
// names, and among them the ones it makes true.
struct Cube {
    uint32_t vars = 0, values = 0;
};

struct Cnf {
    unsigned n = 0;
    std::vector<Cube> clauses;  // values: the atoms that occur positively
};

unsigned clauses_of(unsigned n) { return n + n / 3; }

Cnf random_cnf(unsigned n) {
    qorv::bench::Rng rng{0x5eed0000ull + n};
    Cnf f;
    f.n = n;
    for (unsigned c = 0; c < clauses_of(n); c++) {
        Cube cl;
        while (__builtin_popcount(cl.vars) < 3) {
            const uint32_t bit = 1u << rng.below(n);
            if (cl.vars & bit) continue;
            cl.vars |= bit;
            if (rng.below(2) != 0) cl.values |= bit;
        }
        f.clauses.push_back(cl);
    }
    return f;
}

bool cube_satisfies(const Cube& cube, const Cube& clause) {
    const uint32_t shared = cube.vars & clause.vars;
    return (~(cube.values ^ clause.values) & shared) != 0;
}

// Models of f, counted by branching on the atoms in order.
uint64_t count_models(const Cnf& f, unsigned next, Cube partial) {
    bool all_satisfied = true;
    for (const Cube& cl : f.clauses) {
        if (cube_satisfies(partial, cl)) continue;
        if ((cl.vars & ~partial.vars) == 0) return 0;
        all_satisfied = false;
    }
    if (all_satisfied) return uint64_t(1) << (f.n - next);
    uint64_t total = 0;
    for (uint32_t value : {0u, 1u}) {
        Cube c = partial;
        c.vars |= 1u << next;
        c.values |= value << next;
        total += count_models(f, next + 1, c);
    }
    return total;
}

// The callback records each cube, in room made before the clock starts.
struct Seen {
    std::vector<int> atom_of_id;  // term id -> atom index, or -1
    std::vector<Cube> cubes;
    bool foreign = false;  // a term that is no atom or negated atom
};

void on_cube(qorv_term* model, int size, void* user) {
    Seen& s = *static_cast<Seen*>(user);
    Cube c;
    for (int i = 0; i < size; i++) {
        const int id = qorv_term_id(model[i]);
        const int code = id >= 0 && size_t(id) < s.atom_of_id.size() ? s.atom_of_id[size_t(id)] : -1;
        if (code < 0) {
            s.foreign = true;
            continue;
        }
        const uint32_t bit = 1u << (code >> 1);
        c.vars |= bit;
        if ((code & 1) == 0) c.values |= bit;
    }
    s.cubes.push_back(c);
}

uint64_t checksum(const std::vector<Cube>& cubes) {
    uint64_t h = 1469598103934665603ull;
    for (const Cube& c : cubes)
        for (uint32_t w : {c.vars, c.values}) {
            h ^= w;
            h *= 1099511628211ull;
        }
    return h;
}

// Every cube satisfies each clause and the cubes cover `models` models;
// up to 28 atoms also that no model lies in two cubes (a bitmap of all
// assignments).
bool cubes_exact(const Cnf& f, const std::vector<Cube>& cubes, uint64_t models) {
    uint64_t covered = 0;
    for (const Cube& c : cubes) {
        for (const Cube& cl : f.clauses)
            if (!cube_satisfies(c, cl)) return false;
        covered += uint64_t(1) << (f.n - unsigned(__builtin_popcount(c.vars)));
    }
    if (covered != models) return false;
    if (f.n > 28) return true;
    std::vector<uint64_t> hit((size_t(1) << f.n) / 64 + 1, 0);
    const uint32_t all = (1u << f.n) - 1;
    for (const Cube& c : cubes) {
        const uint32_t free_vars = all & ~c.vars;
        for (uint32_t s = free_vars;; s = (s - 1) & free_vars) {
            const uint32_t a = c.values | s;
            uint64_t& word = hit[a / 64];
            if (word & (uint64_t(1) << (a % 64))) return false;
            word |= uint64_t(1) << (a % 64);
            if (s == 0) break;
        }
    }
    return true;
}

struct Family {
    const char* name;
    bool ghost;
};

const Family FAMILIES[] = {{"ghost", true}, {"plain", false}};

void run_one(const Family& fam, unsigned n) {
    if (n < 3 || n > 32) {
        std::printf("%-5s %3u atoms: sizes run from 3 to 32 atoms\n", fam.name, n);
        return;
    }
    const Cnf f = random_cnf(n);
    qorv_env e = qorv_create_env();
    qorv_set_option(e, "dual_rail", "off");
    qorv_set_option(e, "ghost_filter", fam.ghost ? "true" : "false");
    std::vector<qorv_term> atoms;
    Seen seen;
    for (unsigned i = 0; i < n; ++i) {
        const std::string name = "a" + std::to_string(i);
        atoms.push_back(qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL)));
        const qorv_term negated = qorv_make_not(e, atoms.back());
        for (int k = 0; k < 2; k++) {
            const size_t id = size_t(qorv_term_id(k == 0 ? atoms.back() : negated));
            if (id >= seen.atom_of_id.size()) seen.atom_of_id.resize(id + 1, -1);
            seen.atom_of_id[id] = int(2 * i + unsigned(k));
        }
    }
    qorv_term all = qorv_make_true(e);
    for (const Cube& cl : f.clauses) {
        qorv_term clause = qorv_make_false(e);
        for (unsigned i = 0; i < n; i++)
            if (cl.vars & (1u << i))
                clause = qorv_make_or(e, clause, (cl.values & (1u << i)) ? atoms[i] : qorv_make_not(e, atoms[i]));
        all = qorv_make_and(e, all, clause);
    }
    qorv_assert_formula(e, all);
    seen.cubes.reserve(size_t(1) << 20);
    const double t0 = cpu_sec();
    const int count = qorv_all_sat(e, atoms.data(), static_cast<int>(n), on_cube, &seen);
    const double t = cpu_sec() - t0;
    uint64_t covered = 0;
    for (const Cube& c : seen.cubes) covered += uint64_t(1) << (n - unsigned(__builtin_popcount(c.vars)));
    const uint64_t models = count_models(f, 0, Cube{});
    const bool right =
        count == static_cast<int>(seen.cubes.size()) && !seen.foreign && cubes_exact(f, seen.cubes, models);
    std::printf("%-5s %3u atoms %3u clauses  %7zu cubes  %9llu models  all-sat %8.3f s (%6.2f us/cube)  "
                "cubes %016llx  %s\n",
                fam.name, n, clauses_of(n), seen.cubes.size(), static_cast<unsigned long long>(covered), t,
                seen.cubes.empty() ? 0.0 : t * 1e6 / double(seen.cubes.size()),
                static_cast<unsigned long long>(checksum(seen.cubes)),
                right ? (n > 28 ? "cover checked" : "exact, checked") : "WRONG");
    qorv_destroy_env(e);
}

}  // namespace

int main(int argc, char** argv) {
    return qorv::bench::run_size_table(argc, argv, FAMILIES, {12, 16, 20, 24, 28}, 30,
                                       "allsat_cubes [ghost] [plain] [--max=N | --size=N] [--limit=SECONDS]",
                                       run_one);
}
