// model_rounds: the incremental client's round. Asserts U unit atoms once
// (default 20,000), then R rounds (default 1,000) of push, assert one atom,
// solve, pop; the model is never read, or one value is read each round.
// Families: linear real arithmetic and 16-bit words. Prints the time per
// round (CPU milliseconds) of each family and reading.
//
// Only the C API is used, so the same source builds against an older
// library for a side-by-side ratio. Instructions per round: run one reading
// under callgrind with R and 2R rounds and divide the difference by R.
//
// usage: model_rounds [--units=U] [--rounds=R] [--reading=never|once] [lra|bv16 ...]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorvex"

namespace {

double cpu_sec() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

uint64_t rng_state = 12345;
unsigned below(unsigned n) {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned(rng_state >> 33) % n;
}

struct Family {
    const char* name;
    qorv_theory theory;
    // The i-th atom over the variables (satisfiable all together: every
    // variable 0 satisfies them).
    qorv_term (*atom)(qorv_env e, const std::vector<qorv_term>& vars);
    qorv_type sort;
};

qorv_term num(qorv_env e, const std::string& text) { return qorv_make_number(e, text.c_str()); }

qorv_term lra_atom(qorv_env e, const std::vector<qorv_term>& v) {
    const qorv_term a = v[below(unsigned(v.size()))], b = v[below(unsigned(v.size()))];
    const qorv_term sum = qorv_make_plus(e, a, qorv_make_times(e, num(e, std::to_string(1 + below(3))), b));
    return qorv_make_leq(e, sum, num(e, std::to_string(below(100))));
}

qorv_term bv_atom(qorv_env e, const std::vector<qorv_term>& v) {
    const qorv_term a = v[below(unsigned(v.size()))];
    if (below(2) == 0) return qorv_make_bv_uleq(e, a, num(e, "0d16_" + std::to_string(below(60000))));
    return qorv_make_not(e, qorv_make_equal(e, a, num(e, "0d16_" + std::to_string(1 + below(60000)))));
}

const Family kFamilies[] = {
    {"lra", QORV_LRA, lra_atom, QORV_REAL},
    {"bv16", QORV_WORD, bv_atom, qorv_type(QORV_BV + 16)},
};

// Milliseconds of CPU time per round.
double rounds(const Family& fam, int units, int count, bool read) {
    rng_state = 12345;
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, fam.theory);
    std::vector<qorv_term> vars;
    const int nvars = units / 10 + 2;
    for (int i = 0; i < nvars; i++)
        vars.push_back(qorv_make_variable(e, qorv_declare_variable(e, ("x" + std::to_string(i)).c_str(), fam.sort)));
    for (int i = 0; i < units; i++) qorv_assert_formula(e, fam.atom(e, vars));
    if (qorv_solve(e) != QORV_SAT) std::fprintf(stderr, "%s: the units are not satisfiable\n", fam.name);
    int sat = 0, read_values = 0;
    const double start = cpu_sec();
    for (int r = 0; r < count; r++) {
        qorv_push_backtrack_point(e);
        qorv_assert_formula(e, fam.atom(e, vars));
        sat += qorv_solve(e) == QORV_SAT;
        if (read) read_values += qorv_get_model_value(e, vars[size_t(r) % vars.size()]).repr != nullptr;
        qorv_pop_backtrack_point(e);
    }
    const double ms = (cpu_sec() - start) * 1000.0 / count;
    if (sat != count || (read && read_values != count))
        std::fprintf(stderr, "%s: %d of %d rounds sat, %d values read\n", fam.name, sat, count, read_values);
    qorv_destroy_env(e);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int units = 20000, count = 1000;
    bool never_read = true, read_once = true;
    std::vector<const Family*> chosen;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--units=", 8) == 0) {
            units = std::atoi(argv[i] + 8);
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            count = std::atoi(argv[i] + 9);
        } else if (std::strcmp(argv[i], "--reading=never") == 0) {
            read_once = false;
        } else if (std::strcmp(argv[i], "--reading=once") == 0) {
            never_read = false;
        } else {
            for (const Family& f : kFamilies)
                if (std::strcmp(argv[i], f.name) == 0) chosen.push_back(&f);
        }
    }
    if (chosen.empty())
        for (const Family& f : kFamilies) chosen.push_back(&f);
    std::printf("%-6s %8s %8s %14s %14s\n", "family", "units", "rounds", "never read ms", "read once ms");
    for (const Family* f : chosen) {
        const double never = never_read ? rounds(*f, units, count, false) : 0.0;
        const double once = read_once ? rounds(*f, units, count, true) : 0.0;
        std::printf("%-6s %8d %8d %14.3f %14.3f\n", f->name, units, count, never, once);
        std::fflush(stdout);
    }
    return 0;
}
