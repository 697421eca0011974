// Assertion cost against formula size, through the C API.
// Families (each size runs in a child process with a CPU-time limit):
//   or    a balanced disjunction of n fresh Boolean variables;
//   ite   an integer if-then-else chain t_i = ite(b_i, x_i, t_{i-1}) of
//         length n, asserted as t_n >= 0 (if-then-else removal, canonization);
//   bite  a Boolean if-then-else chain g_i = ite(b_i, p_i, g_{i-1});
//   nest  the SMT-LIB text (and q (and q ... (and q p))) nested n deep,
//         parsed and then asserted;
//   alt   a chain n deep that alternates and, or and not over fresh Boolean
//         variables: g_0 = p_0, then g_i = g_{i-1} and p_i, g_{i-1} or p_i,
//         not g_{i-1} in turn (no two like nodes meet, so nothing collapses).
// For each size: the number of terms made (the root's id), the CPU time to
// build or parse them, the CPU time of qorv_assert_formula and its cost per
// term (which should stay flat as n grows), the page faults of the
// assertion per term (the fresh memory it touches, 4 KB a fault: where a
// fault is dear, as on some virtual machines, it sets the time), the peak
// resident memory after the assertion and after building the formula, and
// the peak per term and per unit of n (a chain node, a disjunct).
//
// usage: assert_scale [FAMILY ...] [--max=N | --size=N] [--limit=SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;

qorv_term bool_var(qorv_env e, const std::string& name) {
    return qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL));
}

qorv_term balanced_or(qorv_env e, unsigned n) {
    std::vector<qorv_term> level;
    for (unsigned i = 0; i < n; ++i) level.push_back(bool_var(e, "v" + std::to_string(i)));
    while (level.size() > 1) {
        std::vector<qorv_term> next;
        for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(qorv_make_or(e, level[i], level[i + 1]));
        if (level.size() % 2) next.push_back(level.back());
        level.swap(next);
    }
    return level[0];
}

qorv_term int_ite_chain(qorv_env e, unsigned n) {
    auto int_var = [e](const std::string& name) {
        return qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_INT));
    };
    qorv_term t = int_var("x0");
    for (unsigned i = 1; i <= n; ++i)
        t = qorv_make_ite(e, bool_var(e, "b" + std::to_string(i)), int_var("x" + std::to_string(i)), t);
    return qorv_make_geq(e, t, qorv_make_number(e, "0"));
}

qorv_term bool_ite_chain(qorv_env e, unsigned n) {
    qorv_term t = bool_var(e, "p0");
    for (unsigned i = 1; i <= n; ++i)
        t = qorv_make_ite(e, bool_var(e, "b" + std::to_string(i)), bool_var(e, "p" + std::to_string(i)), t);
    return t;
}

qorv_term parsed_nest(qorv_env e, unsigned n) {
    std::string text = "(benchmark nest :logic QF_UF :extrapreds ((p) (q)) :formula ";
    text.reserve(text.size() + 10 * size_t(n) + 16);
    for (unsigned i = 0; i < n; ++i) text += "(and q ";
    text += "p";
    text.append(n, ')');
    text += ")";
    return qorv_from_smt(e, text.c_str());
}

qorv_term alternating_chain(qorv_env e, unsigned n) {
    qorv_term t = bool_var(e, "p0");
    for (unsigned i = 1; i <= n; ++i) {
        switch (i % 3) {
            case 1: t = qorv_make_and(e, t, bool_var(e, "p" + std::to_string(i))); break;
            case 2: t = qorv_make_or(e, t, bool_var(e, "p" + std::to_string(i))); break;
            default: t = qorv_make_not(e, t); break;
        }
    }
    return t;
}

struct Family {
    const char* name;
    qorv_theory theory;
    qorv_term (*build)(qorv_env, unsigned);
};

const Family FAMILIES[] = {
    {"or", QORV_UF, balanced_or},
    {"ite", QORV_LIA, int_ite_chain},
    {"bite", QORV_UF, bool_ite_chain},
    {"nest", QORV_UF, parsed_nest},
    {"alt", QORV_UF, alternating_chain},
};

void run_one(const Family& fam, unsigned n) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, fam.theory);
    const double t0 = cpu_sec();
    qorv_term root = fam.build(e, n);
    const double t1 = cpu_sec();
    if (QORV_ERROR_TERM(root)) {
        std::printf("%-5s %8u: the formula was not made\n", fam.name, n);
        return;
    }
    const int terms = qorv_term_id(root);
    const double built_mb = qorv::bench::peak_rss_mb();
    const long faults0 = qorv::bench::minor_faults();
    const int status = qorv_assert_formula(e, root);
    const double t2 = cpu_sec();
    const long faults = qorv::bench::minor_faults() - faults0;
    const double peak_mb = qorv::bench::peak_rss_mb();
    std::printf("%-5s %8u  terms %8d  build %7.3f s  assert %8.3f s  %7.0f ns/term  %5.3f faults/term  peak %7.1f MB "
                "(built %7.1f MB) %5.0f B/term %5.0f B/node%s\n",
                fam.name, n, terms, t1 - t0, t2 - t1, (t2 - t1) * 1e9 / terms, double(faults) / terms, peak_mb,
                built_mb, peak_mb * 1048576.0 / terms, peak_mb * 1048576.0 / n, status == 0 ? "" : "  (refused)");
    // The environment goes with the child process.
}

}  // namespace

int main(int argc, char** argv) {
    return qorv::bench::run_size_table(argc, argv, FAMILIES, {10000, 30000, 100000, 300000, 1000000}, 60,
                                       "assert_scale [or|ite|bite|nest|alt ...] [--max=N | --size=N] [--limit=SECONDS]",
                                       run_one);
}
