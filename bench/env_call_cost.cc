// Cost of C API calls against the number of live environments: with L
// environments alive (each with a declared function f from integers to
// integers, a variable x and the term f(x)), the CPU time per call of
//   repr        qorv_term_repr(f(x))
//   decl        qorv_decl_get_name, _arity, _arg_type, _return_type of f
//               (the mean of the four)
//   make_uif    qorv_decl_get_arity(f) then qorv_make_uif(f, x): the C calls
//               of the Java binding's qorv_make_uif
//   create      qorv_create_env then qorv_destroy_env of one more
//   destroy     qorv_destroy_env of each of the L live environments (the mean;
//               wall-clock time, since a few destroys are below the CPU
//               clock's step)
// Each L runs in a child process. The calls should cost the same whatever L.
//
// usage: env_call_cost [calls] [--max=L | --size=L] [--limit=SECONDS]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::cpu_sec;

struct Live {
    qorv_env e;
    qorv_decl f;
    qorv_term x, fx;
};

Live make_live() {
    Live l;
    l.e = qorv_create_env();
    qorv_type arg = QORV_INT;
    l.f = qorv_declare_uif(l.e, "f", QORV_INT, 1, &arg);
    l.x = qorv_make_variable(l.e, qorv_declare_variable(l.e, "x", QORV_INT));
    l.fx = qorv_make_uif(l.e, l.f, &l.x);
    return l;
}

// Mean CPU seconds of op() over at least 0.2 s (or 200,000 calls).
template <class Op>
double per_call(Op op) {
    const double t0 = cpu_sec();
    long calls = 0;
    double t = t0;
    while ((t - t0 < 0.2 && calls < 200000) || calls < 3) {
        for (int i = 0; i < 16; i++) op();
        calls += 16;
        t = cpu_sec();
    }
    return (t - t0) / static_cast<double>(calls);
}

volatile long sink;

void run(unsigned live_count) {
    std::vector<Live> live;
    for (unsigned i = 0; i < live_count; i++) live.push_back(make_live());
    const Live& l = live[live.size() / 2];
    const double repr = per_call([&] {
        char* s = qorv_term_repr(l.fx);
        sink += s != nullptr;
        std::free(s);
    });
    const double decl = per_call([&] {
                            char* s = qorv_decl_get_name(l.f);
                            std::free(s);
                            sink += qorv_decl_get_arity(l.f) + qorv_decl_get_arg_type(l.f, 0) +
                                    qorv_decl_get_return_type(l.f);
                        }) /
                        4;
    const double make_uif = per_call([&] {
        qorv_term x = l.x;
        sink += qorv_decl_get_arity(l.f);
        sink += QORV_ERROR_TERM(qorv_make_uif(l.e, l.f, &x));
    });
    const double create = per_call([] { qorv_destroy_env(qorv_create_env()); });
    const double t0 = qorv::bench::now_sec();
    for (const Live& x : live) qorv_destroy_env(x.e);
    const double destroy = (qorv::bench::now_sec() - t0) / live.size();
    std::printf("%8u %10.2f %10.2f %10.2f %10.2f %10.2f\n", live_count, repr * 1e6, decl * 1e6, make_uif * 1e6,
                create * 1e6, destroy * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const struct Family {
        const char* name;
    } families[] = {{"calls"}};
    std::printf("CPU microseconds per call\n%8s %10s %10s %10s %10s %10s\n", "live", "repr", "decl", "make_uif",
                "create", "destroy");
    return qorv::bench::run_size_table(argc, argv, families, {1, 100, 1000, 10000}, 3600,
                                       "env_call_cost [calls] [--max=L | --size=L] [--limit=SECONDS]",
                                       [](const Family&, unsigned n) { run(n); });
}
