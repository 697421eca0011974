/*
 * Forks a child for a callable and turns the way it ended into a plain result, so a crash, an exit
 * or an endless search does not take the test program down. Output goes to two temporary files,
 * which lets the parent wait first and read afterwards without the child blocking on a full pipe.
 * The boolean check runs on top of this and uses an exit status of its own to tell a false answer
 * from other endings.
 */
#include "child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(QORV_SANITIZE)
#include <sanitizer/lsan_interface.h>
#define QORV_HAVE_LSAN 1
#endif
#endif

namespace qorv::test {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh file in /tmp; `fd` is left open for writing.
std::string temp_file(int& fd) {
    char buf[] = "/tmp/qorv_child_XXXXXX";
    fd = mkstemp(buf);
    return buf;
}

// Caps the CPU time of the calling process at `seconds` from now (a fresh
// child has used none): SIGXCPU at the cap, SIGKILL a second later. Never
// above a hard limit already in force.
void cap_cpu_time(double seconds) {
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    // The limit is in whole seconds, at least one: 0.2 becomes 1, and 2.9 becomes 2 with a hard
    // limit of 3 when none was in force.
    const rlim_t soft = rlim_t(seconds < 1 ? 1 : seconds);
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? soft : std::min<rlim_t>(soft, cpu.rlim_max);
    cpu.rlim_max = cpu.rlim_max == RLIM_INFINITY ? soft + 1 : cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& body, double cpu_seconds) {
    int out_fd = -1, err_fd = -1;
    const std::string out_path = temp_file(out_fd);
    const std::string err_path = temp_file(err_fd);
    // Text still buffered at the fork would be copied into the child and written twice.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
#ifdef QORV_HAVE_LSAN
        __lsan_disable();
#endif
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(121);
        cap_cpu_time(cpu_seconds);
        body();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and the
        // stdio flush with them, hence the flushes above.
        _exit(0);
    }

    close(out_fd);
    close(err_fd);
    ChildResult r;
    int wstatus = 0;
    // When fork or the wait fails, the result keeps its defaults: not exited, status -1, signal 0.
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
        if (WIFEXITED(wstatus)) {
            r.exited = true;
            r.status = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
            r.signal = WTERMSIG(wstatus);
            // A child that catches or ignores SIGXCPU meets SIGKILL at the hard limit, so both
            // count.
            r.capped = r.signal == SIGXCPU || r.signal == SIGKILL;
        }
    }
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

::testing::AssertionResult passes_in_child(const std::function<bool()>& check) {
    constexpr int REFUSED = 97;
    const ChildResult r = run_in_child([&] {
        if (!check()) {
            // The _exit below bypasses the flushes in run_in_child, so buffered output must go out
            // here.
            std::cout.flush();
            std::fflush(nullptr);
            _exit(REFUSED);
        }
    });
    if (r.exited && r.status == 0) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    if (r.exited && r.status == REFUSED)
        failure << "the check failed";
    else if (r.exited)
        failure << "the child exited with status " << r.status;
    else if (r.capped)
        failure << "the child ran past its CPU-time cap";
    else
        failure << "the child ended by signal " << r.signal;
    return failure << "\nstdout: " << r.out << "\nstderr: " << r.err;
}

}  // namespace qorv::test
