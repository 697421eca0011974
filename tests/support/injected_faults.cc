// Faults of the library on demand, for the tests of the suite's own guards.
// The test programs are linked with --wrap for the solving calls (qorv_solve,
// qorv_tcc_check, qorv_tcc_solve, qorv_all_sat) and qorv_get_interpolant,
// so their calls come here
// first; the library itself is unchanged. Without the variables the call
// goes straight through.
//  - QORV_TEST_HANG_SOLVE=N: every Nth solving call in a run of a test
//    program spins for ever instead of answering.
//  - QORV_TEST_SAT_AS_UNKNOWN=1: every sat answer of a solving call (a
//    consistent one of qorv_tcc_check; an enumeration that found models, or
//    a constant true conjunction) becomes unknown.
//  - QORV_TEST_GAP_INTERPOLANT=1: every interpolant is missing, with the
//    log line of a gap the README names ("lemma without proof").
//
// For the hang, the calls are counted in memory shared by every process of
// the run (made before the test main forks): the children a test runs its
// cases in, and a checkpoint that takes over after a capped case (it solves
// again what it solved before, and counts on). A call number spins once, so
// the hang moves on by N solves each time, and any N solves in a row hold
// one that spins.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quorvex"

extern "C" int __real_qorv_solve(qorv_env e);
extern "C" int __real_qorv_tcc_check(qorv_env e, int complete, qorv_term* conflict);
extern "C" int __real_qorv_tcc_solve(qorv_env e, qorv_term* conflict);
extern "C" qorv_term __real_qorv_get_interpolant(qorv_env e, int* groups, int n);
extern "C" int __real_qorv_all_sat(qorv_env e, qorv_term* important, int n, qorv_all_sat_model_callback cb,
                                   void* user_data);

namespace {

volatile unsigned long spin_sink = 0;

struct Faults {
    long period = 0;
    long* calls = nullptr;  // shared by every process of the run
    bool sat_as_unknown = false;
    bool gap_interpolant = false;

    Faults() {
        const char* s = std::getenv("QORV_TEST_SAT_AS_UNKNOWN");
        sat_as_unknown = s != nullptr && std::strcmp(s, "1") == 0;
        const char* g = std::getenv("QORV_TEST_GAP_INTERPOLANT");
        gap_interpolant = g != nullptr && std::strcmp(g, "1") == 0;
        const char* v = std::getenv("QORV_TEST_HANG_SOLVE");
        if (v == nullptr || std::atol(v) <= 0) return;
        void* map = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        period = std::atol(v);
        calls = static_cast<long*>(map);
    }

    // An answer of a solving call (sat is 1, unknown negative).
    int answer(int a) const { return sat_as_unknown && a == 1 ? -1 : a; }
    // The answer of an enumeration: the number of models, -2 for a
    // conjunction that is the constant true, -1 undecided.
    int models(int a) const { return sat_as_unknown && (a > 0 || a == -2) ? -1 : a; }

    // Counts a solving call; spins for ever on every Nth.
    void count() {
        if (calls == nullptr || __atomic_add_fetch(calls, 1, __ATOMIC_SEQ_CST) % period != 0) return;
        for (;;) spin_sink = spin_sink + 1;
    }
};

// Made at start-up, before the test main forks.
Faults faults;

}  // namespace

extern "C" int __wrap_qorv_solve(qorv_env e) {
    faults.count();
    static_assert(QORV_SAT == 1 && QORV_UNKNOWN < 0, "the answers of qorv_solve");
    return faults.answer(__real_qorv_solve(e));
}

extern "C" int __wrap_qorv_tcc_check(qorv_env e, int complete, qorv_term* conflict) {
    faults.count();
    return faults.answer(__real_qorv_tcc_check(e, complete, conflict));
}

extern "C" int __wrap_qorv_tcc_solve(qorv_env e, qorv_term* conflict) {
    faults.count();
    return faults.answer(__real_qorv_tcc_solve(e, conflict));
}

extern "C" int __wrap_qorv_all_sat(qorv_env e, qorv_term* important, int n, qorv_all_sat_model_callback cb,
                                   void* user_data) {
    faults.count();
    return faults.models(__real_qorv_all_sat(e, important, n, cb, user_data));
}

extern "C" qorv_term __wrap_qorv_get_interpolant(qorv_env e, int* groups, int n) {
    if (!faults.gap_interpolant) return __real_qorv_get_interpolant(e, groups, n);
    // As the library logs it (standard output, at verbosity 1 and above).
    std::printf("interpolation failed: lemma without proof\n");
    std::fflush(stdout);
    return qorv_term{nullptr};
}
