// A CPU-time cap on each case of a random test, so that no search of ours
// can stall the suite. The test program runs under a small supervisor (the
// test main); at the start of a case the test process may leave a copy of
// itself behind (a forked checkpoint: at the first case of each test, then
// one per few seconds of CPU time, its own and its children's) and
// limits its own CPU time (RLIMIT_CPU). A case that runs past its cap ends
// the process; the supervisor reports it (`[  CAPPED  ]`), writes its last
// note (an SMT-LIB 2 script, say) to capped/<test>.case<N>.smt2 under the
// test's working directory, and the checkpoint takes over: it runs again, as
// they ran before, the cases after it, and the test fails at the capped case
// with a message that names the script. Nothing changes in a test without a
// capped case, beyond the copies; outside the supervisor the calls do nothing.
//
//     for (int k = 0; k < cases; k++) {
//         if (!test::begin_case(k)) continue;   // capped before: failed
//         ... note_case(script); solve; check ...
//     }
//     test::end_cases();
//
// A test stops at its third capped case: the cases after it are skipped
// (the test has failed already, and a hang that recurs would spend the cap
// on every one of them).
//
// A case known to need more than the cap (a search the solver's heuristics
// make long) says so beside the call and gets its own cap:
//
//     // Case 619 is a 61-bit product: about 25 s of bit-blasting.
//     if (!test::begin_case(k, k == 619 ? 40 : 0)) continue;
#pragma once

#include <string>

namespace qorv::test {

// Starts case `index` of the running test: until the next begin_case,
// end_cases() or the end of the test, the process may use at most
// case_cpu_seconds() more CPU time, or, for a positive `own_cap_seconds`,
// that many seconds (as in the normal build; scaled like the cap in the
// others). False for a case that ran past its cap in an earlier attempt:
// the test has failed there and skips it.
bool begin_case(int index, double own_cap_seconds = 0);
// How many capped cases end a test: begin_case skips every case after the
// last of them, with one failure that says so.
constexpr int kCappedCasesToStop = 3;
// For a test that runs each case in a child process of its own under the
// cap (run_in_child with case_cpu_seconds()): counts a child's capped case
// toward kCappedCasesToStop, as the supervisor counts the test process's.
void count_capped_case();
// What to write out for a benchmark should the current case be capped.
void note_case(const std::string& text);
// Lifts the cap (the test's own checks after its cases).
void end_cases();
// The cap: 10 s of CPU; 60 s under the sanitizers and 100 s under an
// emulator; QORV_TEST_CASE_CPU (seconds) overrides.
double case_cpu_seconds();
// True when the cases of this process are capped.
bool cases_capped();

// While an outside program works for the test (it has a watchdog of its
// own), the supervisor's wall-clock bound on the running case is off, and
// so is the case's CPU cap: the test's own share of that work (writing a
// z3 check's scripts, reading its answers) grows with the test, not with
// the case, and is not charged to it.
class CaseWallPause {
public:
    CaseWallPause();
    ~CaseWallPause();
    CaseWallPause(const CaseWallPause&) = delete;
    CaseWallPause& operator=(const CaseWallPause&) = delete;

private:
    bool paused_ = false;
    double cpu_left_ = -1;  // of the case's cap, when it was armed
};

// The test main: starts the test process under a supervisor. Returns in
// the test process (or when there is no supervision: a fresh process of a
// supervised one, QORV_TEST_CASE_CAP=0, a listing of the tests); the
// supervisor itself ends with the test process's status.
void supervise_tests(int argc, char** argv);
// In the test process: follows the tests for the supervisor.
void install_case_listener();
// In the test process, after the tests: drops the checkpoint.
void finish_cases();

}  // namespace qorv::test
