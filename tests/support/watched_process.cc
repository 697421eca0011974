/*
 * Runs programs in child processes and collects their output until they end or a watchdog kills
 * them. start forks, and a pipe that closes on exec tells it whether the exec worked. From then on
 * pump drives everything: it polls the output pipes, reads what is there, reaps ended children and
 * then checks the stall and wall bounds. A positive pid_ means a child not yet reaped; reap alone
 * resets it and closes the pipes, whether the program ended by itself or was killed. run_watched
 * wraps one program in that loop, and run_watched_retrying gives a killed one a second run.
 */
#include "support/watched_process.h"

#include "support/case_cap.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qorv::test {

// Only differences between two calls mean anything: the clock has no fixed origin, but setting the
// system time does not move it.
double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // Reached when the affinity call fails, for example because the kernel's mask is larger than
    // cpu_set_t.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

namespace {

// User plus system CPU ticks of `pid`, or -1.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The program name in field 2 stands in parentheses and may itself hold spaces or ')', so the
    // last ')' ends it. In "12 (a) b) S 1" the fields are read from "S" on.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields from the state on: state is field 3, utime 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char* const* args, const WatchLimits& limits, const char* stdin_path,
                             int out_fd, int err_fd, int status_fd, pid_t parent) {
    // A group of its own lets kill_now reach the programs this one starts without hitting the test
    // itself.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal comes only for a parent that dies after prctl. If it died before, the child
    // already has another parent, and it leaves here.
    if (getppid() != parent) _exit(126);
    const int in = open(stdin_path, O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(126);
    // The test's own CPU cap is not the program's: its own limit, or none.
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    if (limits.cpu_seconds > 0) {
        // A limit of 2.5 gives soft 3 and hard 4: SIGXCPU at 3 seconds, SIGKILL at 4 if the
        // program survives that. An unprivileged process cannot raise its hard limit, so when soft
        // + 1 exceeds the inherited one, the inherited limits stay.
        const rlim_t soft = rlim_t(std::ceil(limits.cpu_seconds));
        if (cpu.rlim_max == RLIM_INFINITY || soft + 1 <= cpu.rlim_max) {
            cpu.rlim_cur = soft;
            cpu.rlim_max = soft + 1;
        }
    } else {
        cpu.rlim_cur = cpu.rlim_max;
    }
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Ignored signals and the signal mask both survive exec, so they are reset for the program
    // here.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(args[0], args);
    // Reached only when the exec failed. The errno goes up the status pipe, where start is waiting
    // for it.
    const int err = errno;
    (void)!write(status_fd, &err, sizeof err);
    _exit(127);
}

}  // namespace

// kill_now reaps, and reap closes both pipes and sets them to -1, so the checks below cannot close
// them twice.
WatchedProcess::~WatchedProcess() {
    if (pid_ > 0) kill_now("abandoned");
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

bool WatchedProcess::start(const std::vector<std::string>& argv, const WatchLimits& limits,
                           const std::string& stdin_path) {
    if (argv.empty() || pid_ > 0) return false;
    int out[2], err[2], status[2];
    // Close-on-exec leaves the program only its copies on 1 and 2, and keeps these ends out of
    // other programs started later, which would otherwise hold the pipes open.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return false;
    }
    if (pipe2(status, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        return false;
    }
    // Nothing allocates between fork and exec.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs the closing null. The other pointers refer to the strings of argv, which
    // outlive the fork.
    args.push_back(nullptr);
    const char* input = stdin_path.empty() ? "/dev/null" : stdin_path.c_str();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) exec_child(args.data(), limits, input, out[1], err[1], status[1], parent);
    // The parent must drop its write ends, or the read of the status pipe below and the later
    // output reads would never see the end.
    close(out[1]);
    close(err[1]);
    close(status[1]);
    if (pid < 0) {
        close(out[0]), close(err[0]), close(status[0]);
        return false;
    }
    // The exec went through when the status pipe closes empty.
    int exec_errno = 0;
    ssize_t n;
    do n = read(status[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    close(status[0]);
    pid_ = pid;
    out_fd_ = out[0];
    err_fd_ = err[0];
    out_open_ = err_open_ = true;
    // read_ready reads until nothing is left, which would block on an ordinary pipe while the
    // program is silent.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    limits_ = limits;
    started_ = last_activity_ = monotonic_seconds();
    // The exec failed and the child is exiting with 127. reap needs pid_ and the descriptors,
    // which is why they are set before this test.
    if (n > 0) {
        reap(true);
        return false;
    }
    return true;
}

double WatchedProcess::cpu_seconds() const {
    if (pid_ <= 0) return 0;
    const long ticks = cpu_ticks(pid_);
    // With 100 ticks a second, 250 ticks are 2.5 seconds.
    return ticks < 0 ? 0 : double(ticks) / double(sysconf(_SC_CLK_TCK));
}

void WatchedProcess::read_ready(int fd, std::string& into, bool& open) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, size_t(n));
            last_activity_ = monotonic_seconds();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // An empty pipe (EAGAIN) stays open for the next round; end of file or a real error takes
        // it out of the poll set.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
        return;
    }
}

void WatchedProcess::reap(bool block) {
    if (pid_ <= 0) return;
    int wstatus = 0;
    pid_t r;
    do r = waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero means still running, possible only without block. A waitpid error goes on and gives the
    // process up, with exited false and signal 0.
    if (r == 0) return;
    if (r == pid_) {
        if (WIFEXITED(wstatus)) {
            exited = true;
            status = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
            signal = WTERMSIG(wstatus);
            // SIGKILL counts as the hard CPU limit only if the watchdog did not send it, so
            // kill_now must set killed before it reaps.
            cpu_limit = signal == SIGXCPU || (signal == SIGKILL && !killed && limits_.cpu_seconds > 0);
        }
    }
    pid_ = -1;
    // What it wrote before it ended (a program left in its group may hold
    // the pipes open: only what is there now is read).
    if (out_open_) read_ready(out_fd_, out, out_open_);
    if (err_open_) read_ready(err_fd_, err, err_open_);
    close(out_fd_);
    close(err_fd_);
    out_fd_ = err_fd_ = -1;
    out_open_ = err_open_ = false;
}

void WatchedProcess::kill_now(const std::string& reason) {
    if (pid_ <= 0) return;
    killed = true;
    why = reason;
    // The child is not reaped yet, so its pid cannot have passed to another process.
    killpg(pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
}

void WatchedProcess::check_watchdog(double now) {
    if (pid_ <= 0) return;
    if (limits_.stall_seconds > 0) {
        const long ticks = cpu_ticks(pid_);
        // Any change counts as activity, as output does in read_ready. The first check differs
        // from the initial -1.
        if (ticks != last_cpu_ticks_) {
            last_cpu_ticks_ = ticks;
            last_activity_ = now;
        }
        if (now - last_activity_ > limits_.stall_seconds) {
            std::ostringstream s;
            s << "no output and no CPU time for " << limits_.stall_seconds << " s";
            kill_now(s.str());
            return;
        }
    }
    if (limits_.wall_seconds > 0 && now - started_ > limits_.wall_seconds) {
        std::ostringstream s;
        s << "still running after " << limits_.wall_seconds << " s";
        kill_now(s.str());
    }
}

void pump(std::vector<WatchedProcess*>& procs, double tick_seconds) {
    std::vector<pollfd> fds;
    std::vector<WatchedProcess*> owners;
    bool only_closed = false;
    for (WatchedProcess* p : procs) {
        if (!p->running()) continue;
        // fds and owners grow in step, so owners[i] is the process behind fds[i].
        if (p->out_open_) fds.push_back({p->out_fd_, POLLIN, 0}), owners.push_back(p);
        if (p->err_open_) fds.push_back({p->err_fd_, POLLIN, 0}), owners.push_back(p);
        if (!p->out_open_ && !p->err_open_) only_closed = true;
    }
    // A process that closed its output is about to end: look again soon.
    const int wait_ms = only_closed ? 5 : int(tick_seconds * 1000);
    if (!fds.empty()) {
        if (poll(fds.data(), fds.size(), wait_ms) > 0) {
            for (size_t i = 0; i < fds.size(); i++) {
                // Any event leads to a read, a hangup too: that read finds the end of file and
                // clears the open flag.
                if (fds[i].revents == 0) continue;
                WatchedProcess* p = owners[i];
                if (fds[i].fd == p->out_fd_) p->read_ready(p->out_fd_, p->out, p->out_open_);
                else p->read_ready(p->err_fd_, p->err, p->err_open_);
            }
        }
    } else if (wait_ms > 0) {
        usleep(useconds_t(wait_ms) * 1000);
    }
    const double now = monotonic_seconds();
    for (WatchedProcess* p : procs) {
        if (!p->running()) continue;
        // Reaping first lets a program that has just ended keep its own result instead of being
        // killed for passing a bound.
        p->reap(false);
        p->check_watchdog(now);
    }
}

ProgramRun run_watched(const std::vector<std::string>& argv, const WatchLimits& limits,
                       const std::string& stdin_path) {
    const CaseWallPause pause;
    ProgramRun run;
    WatchedProcess p;
    // After a failed start pid_ is not positive, so the loop below does not run. A failed exec can
    // still leave status 127 here, which is why ok() asks for started too.
    run.started = p.start(argv, limits, stdin_path);
    std::vector<WatchedProcess*> procs{&p};
    while (p.running()) pump(procs);
    run.exited = p.exited;
    run.status = p.status;
    run.signal = p.signal;
    run.killed = p.killed;
    run.why = p.why;
    run.out = std::move(p.out);
    run.err = std::move(p.err);
    return run;
}

ProgramRun run_watched_retrying(const std::vector<std::string>& argv, const WatchLimits& limits,
                                const std::string& stdin_path) {
    ProgramRun run = run_watched(argv, limits, stdin_path);
    // Only a watchdog kill earns a second try; a nonzero exit or a death at the CPU limit leaves
    // killed false. The second run replaces the whole result, the first one's output included.
    if (run.killed) {
        std::printf("[ watchdog ] %s: %s; trying once more\n", argv[0].c_str(), run.why.c_str());
        run = run_watched(argv, limits, stdin_path);
        if (run.killed) std::printf("[ watchdog ] %s: %s again; its answer is unknown\n", argv[0].c_str(), run.why.c_str());
    }
    return run;
}

}  // namespace qorv::test
