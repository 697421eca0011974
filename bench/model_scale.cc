// Cost of the first model value against the cost of the solve, through the
// C API. Families (each size runs in a child process with a CPU-time limit):
//   bv   a chain over 8-bit words t_0 = x, t_i = t_{i-1} xor a_i (odd i) or
//        t_{i-1} + a_i (even i), asserted as t_n = 42 (theory "bv");
//   euf  f^n(x) = x over one unary function (EUF).
// For each size: solve time, time of the first qorv_get_model_value, peak
// resident memory after the solve and after the model, and a check that the
// model satisfies the formula (bv: the chain evaluated over the model values
// gives 42; euf: the value of x and of f^n(x) agree). A sat answer builds
// and checks the whole model before qorv_solve returns, so the solve column
// holds the search and the model together and the first value is a lookup.
//
// usage: model_scale [bv|euf ...] [--max=N | --size=N] [--limit=SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;
using qorv::bench::peak_rss_mb;

// The value of a model number term as an integer (bit-vector literals are
// printed with their width: 0d8_42).
long value_of(qorv_env e, qorv_term t) {
    if (QORV_ERROR_TERM(t)) return -1;
    char* text = qorv_to_qorv(e, t);
    if (text == nullptr) return -1;
    const char* digits = std::strchr(text, '_');
    const long v = std::strtol(digits ? digits + 1 : text, nullptr, 10);
    std::free(text);
    return v;
}

struct Outcome {
    double solve_s, model_s, rss_solve_mb, rss_model_mb;
    int answer;
    bool checked;
};

// Solves e and reads the value of x, timing both and the peak memory after each.
Outcome timed_solve(qorv_env e, qorv_term x, qorv_term& xv) {
    Outcome o{};
    const double t0 = cpu_sec();
    o.answer = qorv_solve(e);
    const double t1 = cpu_sec();
    o.rss_solve_mb = peak_rss_mb();
    xv = qorv_get_model_value(e, x);
    const double t2 = cpu_sec();
    o.rss_model_mb = peak_rss_mb();
    o.solve_s = t1 - t0;
    o.model_s = t2 - t1;
    return o;
}

Outcome bv_chain(unsigned n) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_WORD);
    qorv_term x = qorv_make_variable(e, qorv_declare_variable(e, "x", QORV_BV + 8));
    std::vector<qorv_term> a;
    qorv_term t = x;
    for (unsigned i = 1; i <= n; ++i) {
        const std::string name = "a" + std::to_string(i);
        a.push_back(qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BV + 8)));
        t = i % 2 ? qorv_make_bv_xor(e, t, a.back()) : qorv_make_bv_plus(e, t, a.back());
    }
    qorv_assert_formula(e, qorv_make_equal(e, t, qorv_make_number(e, "0d8_42")));
    qorv_term xv;
    Outcome o = timed_solve(e, x, xv);
    // Check: run the chain over the model values.
    long acc = value_of(e, xv);
    bool ok = acc >= 0;
    for (unsigned i = 1; ok && i <= n; ++i) {
        const long v = value_of(e, qorv_get_model_value(e, a[i - 1]));
        ok = v >= 0;
        acc = i % 2 ? (acc ^ v) : ((acc + v) & 255);
    }
    o.checked = ok && acc == 42;
    return o;
}

Outcome euf_cycle(unsigned n) {
    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_UF);
    qorv_type arg = QORV_INT;
    qorv_decl f = qorv_declare_uif(e, "f", QORV_INT, 1, &arg);
    qorv_term x = qorv_make_variable(e, qorv_declare_variable(e, "x", QORV_INT));
    qorv_term t = x;
    for (unsigned i = 0; i < n; ++i) t = qorv_make_uif(e, f, &t);
    qorv_assert_formula(e, qorv_make_equal(e, t, x));
    qorv_term xv;
    Outcome o = timed_solve(e, x, xv);
    qorv_term tv = qorv_get_model_value(e, t);
    o.checked = !QORV_ERROR_TERM(xv) && (QORV_ERROR_TERM(tv) || value_of(e, tv) == value_of(e, xv));
    return o;
}

struct Family {
    const char* name;
    Outcome (*run)(unsigned);
};

const Family FAMILIES[] = {{"bv", bv_chain}, {"euf", euf_cycle}};

}  // namespace

int main(int argc, char** argv) {
    return qorv::bench::run_size_table(
        argc, argv, FAMILIES, {1000, 3000, 10000, 20000, 100000, 1000000}, 120,
        "model_scale [bv|euf ...] [--max=N | --size=N] [--limit=SECONDS]", [](const Family& fam, unsigned n) {
            const Outcome o = fam.run(n);
            std::printf(
                "%-4s %8u  answer %2d  solve %8.3f s  first value %8.3f s (%5.2fx)  peak %7.1f MB -> %7.1f MB "
                "(%4.2fx)  model %s\n",
                fam.name, n, o.answer, o.solve_s, o.model_s, o.model_s / (o.solve_s > 1e-6 ? o.solve_s : 1e-6),
                o.rss_solve_mb, o.rss_model_mb, o.rss_model_mb / o.rss_solve_mb, o.checked ? "checked" : "WRONG");
        });
}
