// A hang of the library on demand, for the tests of the suite's own guards:
// with QORV_TEST_HANG_SOLVE=N, every Nth call of qorv_solve in a run of a
// test program spins for ever instead of answering. The test programs are
// linked with --wrap=qorv_solve, so their calls come here first; the
// library itself is unchanged. Without the variable the call goes straight
// through.
//
// Each process counts its own calls (a checkpoint that takes over after a
// capped case counts again from its copy, as it solves again what it solved
// before); the next call to spin at lives in memory shared by every process
// of the run (made before the test main forks), so a call that spun once
// never spins again: the hang moves on by N solves each time.
#include <sys/mman.h>

#include <cstdlib>

#include "quorvex"

extern "C" int __real_qorv_solve(qorv_env e);

namespace {

volatile unsigned long spin_sink = 0;

struct Hang {
    long period = 0;
    volatile long* next = nullptr;  // shared: written before the spin, read by the next process
    long calls = 0;        // this process's

    Hang() {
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
Hang hang;

}  // namespace

extern "C" int __wrap_qorv_solve(qorv_env e) {
    if (hang.next != nullptr && ++hang.calls >= *hang.next) {
        *hang.next = hang.calls + hang.period;
        for (;;) spin_sink = spin_sink + 1;
    }
    return __real_qorv_solve(e);
}
