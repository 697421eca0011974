#include "support/case_cap.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "support/test_scale.h"
#include "support/watched_process.h"

namespace qorv::test {
namespace {

constexpr size_t kNameMax = 512;
constexpr size_t kNoteMax = size_t(4) << 20;
constexpr int kSkipMax = 256;
// The cap of a case in the normal build (seconds of CPU time).
constexpr double kNormalCap = 10;

// What the supervisor and the test processes share (one anonymous shared
// mapping made before the first fork). The live test process writes the
// current case; the supervisor reads it after that process ended and adds
// the capped case to the skips every later test process consults.
struct Shared {
    pid_t worker;
    pid_t checkpoint;
    unsigned long serial;  // counts begun cases (the supervisor's wall bound)
    int in_case;           // the CPU cap is armed
    int wall_watch;        // the supervisor's wall-clock bound applies
    int ordinal;           // begin_case calls so far in the test
    int index;
    int failed;            // a failure in the current case
    double cap;            // the current case's CPU cap in seconds
    char test[kNameMax];
    struct Skip {
        char test[kNameMax];
        char what[kNameMax];  // why it was ended, and where its note went
        int ordinal;
        int failed;
    } skips[kSkipMax];
    int skip_count;
    size_t note_size;
    char note[kNoteMax];
};

Shared* shared = nullptr;
int control_fd = -1;       // the supervisor's wake-up call to the checkpoint
bool capped_process = false;
// This process's place in the running test (the shared fields are copies
// for the supervisor: a checkpoint that takes over has its own).
std::string test_name;
int ordinal = 0;
// Cases of this test capped in children of this process (count_capped_case),
// and whether the stop at kCappedCasesToStop was reported.
int capped_in_children = 0;
bool stop_reported = false;
rlimit original_cpu{};
double checkpoint_work = -1;  // work_cpu() when the checkpoint was made
double cap_seconds = 0;

double env_seconds(const char* name, double otherwise) {
    if (const char* v = std::getenv(name)) {
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        if (end != v && d > 0) return d;
    }
    return otherwise;
}

bool emulated() {
#ifdef QORV_TEST_EMULATED
    return true;
#else
    return false;
#endif
}

double process_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time of this process and of its children it waited for (the
// programs and child processes a test runs for its cases and checks): the
// work a checkpoint taking over does again.
double work_cpu() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return process_cpu() + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Work between two checkpoints within a test: the most a capped case costs
// again. Each test makes one at its first case, so a copy never runs the
// tests before again. A copy costs the copying of every page the test
// process writes after it. No longer than the cap itself (a cap set low, as
// the harness tests do).
double checkpoint_interval() { return std::min(emulated() ? 30.0 : sanitized() ? 20.0 : 5.0, cap_seconds); }

// The soft CPU limit as this process last set it (a case rarely moves it).
rlim_t armed = RLIM_INFINITY;

void set_soft_cpu_limit(rlim_t soft) {
    if (original_cpu.rlim_max != RLIM_INFINITY && soft > original_cpu.rlim_max) soft = original_cpu.rlim_max;
    if (soft == armed) return;
    rlimit r = original_cpu;
    r.rlim_cur = soft;
    setrlimit(RLIMIT_CPU, &r);
    armed = soft;
}

bool active() { return shared != nullptr && capped_process && getpid() == shared->worker; }

void copy_name(char* to, const std::string& from) {
    std::strncpy(to, from.c_str(), kNameMax - 1);
    to[kNameMax - 1] = '\0';
}

std::string current_test() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "";
}

void drop_checkpoint() {
    const pid_t old = shared->checkpoint;
    shared->checkpoint = -1;
    if (old > 0) {
        kill(old, SIGKILL);
        while (waitpid(old, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Leaves a copy of this process behind. The copy sleeps until the
// supervisor wakes it (this process ran past a cap: it takes over) or goes
// away (the copy ends).
void make_checkpoint() {
    for (;;) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return;  // no copy: a capped case then ends the run
        if (pid > 0) {
            drop_checkpoint();
            shared->checkpoint = pid;
            checkpoint_work = work_cpu();
            return;
        }
        char wake = 0;
        ssize_t n;
        do n = read(control_fd, &wake, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1 || wake != 'R') _exit(0);
        // Taking over: the supervisor is now the parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        shared->worker = getpid();
        shared->checkpoint = -1;
        checkpoint_work = -1;
        // A copy of this state again before going on.
    }
}

class CaseListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!active()) return;
        ordinal = 0;
        capped_in_children = 0;
        stop_reported = false;
        test_name = current_test();
        shared->in_case = 0;
        copy_name(shared->test, test_name);
    }
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (active() && r.failed() && shared->in_case) shared->failed = 1;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!active()) return;
        end_cases();
    }
};

// --- the supervisor ---------------------------------------------------------

bool has_arg(int argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

std::string file_safe(const std::string& name) {
    std::string s;
    for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return s;
}

// Reports the capped case of `shared` and writes its note out; the test
// fails at that case when the checkpoint has taken over.
void report_capped(const std::string& why) {
    const std::string test(shared->test);
    std::string where = "it wrote no script (note_case)";
    if (shared->note_size > 0) {
        mkdir("capped", 0755);
        const std::string path = "capped/" + file_safe(test) + ".case" + std::to_string(shared->index) + ".smt2";
        std::ofstream out(path, std::ios::binary);
        out.write(shared->note, std::streamsize(shared->note_size));
        char cwd[4096];
        where = "its script: " + std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
    }
    const std::string what = why + "; " + where;
    std::printf("[  CAPPED  ] %s: case %d %s\n", test.c_str(), shared->index, what.c_str());
    std::fflush(stdout);
    Shared::Skip& s = shared->skips[shared->skip_count++];
    copy_name(s.test, test);
    copy_name(s.what, what);
    s.ordinal = shared->ordinal;
    s.failed = shared->failed;
}

[[noreturn]] void leave(int wstatus) {
    std::fflush(nullptr);
    if (WIFEXITED(wstatus)) _exit(WEXITSTATUS(wstatus));
    const int sig = WTERMSIG(wstatus);
    std::printf("[  FAILED  ] the test process ended by signal %d (%s)%s%s\n", sig, strsignal(sig),
                shared->in_case ? " in " : "", shared->in_case ? shared->test : "");
    std::fflush(stdout);
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

[[noreturn]] void run_supervisor(pid_t worker, int control_write) {
    // The wall-clock bound of a case that makes no progress.
    const auto wall_of = [] { return 20 * shared->cap + 120; };
    unsigned long serial = shared->serial;
    double since = monotonic_seconds();
    bool killed_for_wall = false;
    for (;;) {
        int wstatus = 0;
        const pid_t r = waitpid(-1, &wstatus, WNOHANG);
        if (r < 0 && errno == ECHILD) _exit(1);
        if (r == 0 || (r > 0 && r != worker)) {
            // A checkpoint that outlived its test process, or nothing yet.
            if (r == 0) {
                poll(nullptr, 0, 200);
                if (shared->serial != serial || !shared->in_case || !shared->wall_watch) {
                    serial = shared->serial;
                    since = monotonic_seconds();
                } else if (monotonic_seconds() - since > wall_of() && !killed_for_wall) {
                    killed_for_wall = true;
                    kill(worker, SIGKILL);
                }
            }
            continue;
        }
        if (r < 0) continue;
        const bool capped = shared->in_case &&
                            ((WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGXCPU) ||
                             (killed_for_wall && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL));
        const pid_t next = shared->checkpoint;
        bool again = false;  // a skipped case cannot run past its cap: a fault here
        for (int i = 0; i < shared->skip_count; i++)
            again = again || (shared->skips[i].ordinal == shared->ordinal && !std::strcmp(shared->skips[i].test, shared->test));
        if (!capped || next <= 0 || again || shared->skip_count >= kSkipMax) {
            if (next > 0) kill(next, SIGKILL);
            if (capped) {
                std::printf("[  FAILED  ] %s: case %d ran past its cap with no copy to go on from\n", shared->test,
                            shared->index);
                _exit(1);
            }
            leave(wstatus);
        }
        char cap[64];
        std::snprintf(cap, sizeof cap, "%g", shared->cap);
        report_capped(killed_for_wall ? "made no progress for " + std::to_string(int(wall_of())) + " s"
                                      : "ran past its CPU cap of " + std::string(cap) + " s");
        worker = next;
        shared->worker = next;
        shared->in_case = 0;
        killed_for_wall = false;
        serial = shared->serial;
        since = monotonic_seconds();
        if (write(control_write, "R", 1) != 1) _exit(1);
    }
}

}  // namespace

double case_cpu_seconds() {
    const double base = emulated() ? 10 * kNormalCap : sanitized() ? 6 * kNormalCap : kNormalCap;
    return env_seconds("QORV_TEST_CASE_CPU", base);
}

bool cases_capped() { return active(); }

bool begin_case(int index, double own_cap_seconds) {
    if (!active()) return true;
    ordinal++;
    if (ordinal == 1 || checkpoint_work < 0 || work_cpu() - checkpoint_work >= checkpoint_interval()) {
        end_cases();
        make_checkpoint();
    }
    for (int i = 0; i < shared->skip_count; i++) {
        const Shared::Skip& s = shared->skips[i];
        if (s.ordinal != ordinal || test_name != s.test) continue;
        end_cases();
        ADD_FAILURE() << "case " << index << " " << s.what
                      << (s.failed ? " (it failed before, see above)" : "");
        return false;
    }
    int capped = capped_in_children;
    for (int i = 0; i < shared->skip_count; i++)
        capped += shared->skips[i].ordinal < ordinal && test_name == shared->skips[i].test;
    if (capped >= kCappedCasesToStop) {
        end_cases();
        if (!stop_reported)
            ADD_FAILURE() << "stopped after " << capped << " capped cases: case " << index
                          << " and the cases after it are skipped";
        stop_reported = true;
        return false;
    }
    shared->index = index;
    shared->ordinal = ordinal;
    copy_name(shared->test, test_name);
    shared->failed = 0;
    shared->cap = own_cap_seconds > 0 ? own_cap_seconds * cap_seconds / kNormalCap : cap_seconds;
    shared->note_size = 0;
    shared->serial++;
    shared->in_case = 1;
    shared->wall_watch = 1;
    set_soft_cpu_limit(rlim_t(std::ceil(process_cpu() + shared->cap)));
    return true;
}

void count_capped_case() {
    if (active()) capped_in_children++;
}

void note_case(const std::string& text) {
    if (!active() || !shared->in_case) return;
    const size_t n = std::min(text.size(), kNoteMax);
    std::memcpy(shared->note, text.data(), n);
    shared->note_size = n;
}

void end_cases() {
    if (!active() || !shared->in_case) return;
    shared->in_case = 0;
    shared->wall_watch = 0;
    set_soft_cpu_limit(original_cpu.rlim_cur);
}

CaseWallPause::CaseWallPause() {
    if (!active() || !shared->in_case || !shared->wall_watch) return;
    shared->wall_watch = 0;
    paused_ = true;
    if (armed == RLIM_INFINITY || armed == original_cpu.rlim_cur) return;
    cpu_left_ = std::max(0.0, double(armed) - process_cpu());
    set_soft_cpu_limit(original_cpu.rlim_cur);
}

CaseWallPause::~CaseWallPause() {
    if (!paused_ || !active() || !shared->in_case) return;
    if (cpu_left_ >= 0) set_soft_cpu_limit(rlim_t(std::ceil(process_cpu() + cpu_left_)));
    shared->serial++;
    shared->wall_watch = 1;
}

void supervise_tests(int argc, char** argv) {
    if (std::getenv("QORV_TEST_SUPERVISED") || has_arg(argc, argv, "--gtest_list_tests") ||
        has_arg(argc, argv, "--gtest_internal_run_death_test"))
        return;
    if (const char* v = std::getenv("QORV_TEST_CASE_CAP"))
        if (std::strcmp(v, "0") == 0) return;
    // Orphaned checkpoints come to the supervisor.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
    void* map = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    int control[2];
    if (pipe2(control, O_CLOEXEC) != 0) return;
    shared = static_cast<Shared*>(map);
    shared->checkpoint = -1;
    cap_seconds = case_cpu_seconds();
    shared->cap = cap_seconds;
    getrlimit(RLIMIT_CPU, &original_cpu);
    armed = original_cpu.rlim_cur;
    // Fatal paths and capped cases must not leave core files behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("QORV_TEST_SUPERVISED", "1", 1);
    std::fflush(nullptr);
    const pid_t supervisor = getpid();
    const pid_t worker = fork();
    if (worker < 0) {
        shared = nullptr;
        return;
    }
    if (worker == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != supervisor) _exit(1);
        close(control[1]);
        control_fd = control[0];
        capped_process = true;
        shared->worker = getpid();
        return;
    }
    close(control[0]);
    run_supervisor(worker, control[1]);
}

void install_case_listener() {
    if (!active()) return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseListener);
}

void finish_cases() {
    if (!active()) return;
    end_cases();
    drop_checkpoint();
}

}  // namespace qorv::test
