// Faults of the library on demand, for the tests of the suite's own guards.
// The test programs are linked with --wrap=qorv_solve, so their calls come
// here first; the library itself is unchanged. Without the variables the
// call goes straight through.
//  - QORV_TEST_HANG_SOLVE=N: every Nth call of qorv_solve in a run of a test
//    program spins for ever instead of answering.
//  - QORV_TEST_SAT_AS_UNKNOWN=1: every sat answer of qorv_solve becomes
//    unknown.
//
// For the hang, each process counts its own calls (a checkpoint that takes
// over after a capped case counts again from its copy, as it solves again
// what it solved before); the next call to spin at lives in memory shared by
// every process of the run (made before the test main forks), so a call that
// spun once never spins again: the hang moves on by N solves each time.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "quorvex"

extern "C" int __real_qorv_solve(qorv_env e);

namespace {

volatile unsigned long spin_sink = 0;

struct Faults {
    long period = 0;
    volatile long* next = nullptr;  // shared: written before the spin, read by the next process
    long calls = 0;                 // this process's
    bool sat_as_unknown = false;

    Faults() {
        const char* s = std::getenv("QORV_TEST_SAT_AS_UNKNOWN");
        sat_as_unknown = s != nullptr && std::strcmp(s, "1") == 0;
        const char* v = std::getenv("QORV_TEST_HANG_SOLVE");
        if (v == nullptr || std::atol(v) <= 0) return;
        void* map = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        period = std::atol(v);
        next = static_cast<volatile long*>(map);
        *next = period;
    }
};

// Made at start-up, before the test main forks.
Faults faults;

}  // namespace

extern "C" int __wrap_qorv_solve(qorv_env e) {
    if (faults.next != nullptr && ++faults.calls >= *faults.next) {
        *faults.next = faults.calls + faults.period;
        for (;;) spin_sink = spin_sink + 1;
    }
    const int answer = __real_qorv_solve(e);
    return faults.sat_as_unknown && answer == QORV_SAT ? QORV_UNKNOWN : answer;
}
