#include "support/smt2_oracle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/case_cap.h"
#include "support/watched_process.h"

namespace qorv::test {

bool have_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string full = (dir.empty() ? "." : dir) + "/" + program;
        if (access(full.c_str(), X_OK) == 0) return true;
    }
    return false;
}

namespace {

// Ends each script's output; z3 flushes it after every command.
const char* const kMarker = "qorv-oracle-end-of-script";

// A script's output is one of these, or an error.
bool is_answer(const std::string& line) { return line == "sat" || line == "unsat" || line == "unknown"; }

// z3's errors that mean it stopped trying, not that the script is wrong.
bool gave_up(const std::string& error) {
    static const char* const words[] = {"cancel", "timeout", "time out", "resource", "rlimit",
                                        "memory", "interrupt", "max. steps", "incomplete"};
    for (const char* w : words)
        if (error.find(w) != std::string::npos) return true;
    return false;
}

// QORV_TEST_Z3_KEEP=DIR keeps z3's input files there (to look into).
const char* kept_inputs() {
    const char* dir = std::getenv("QORV_TEST_Z3_KEEP");
    return dir && *dir ? dir : nullptr;
}

std::string temp_name(const char* suffix) {
    const char* dir = kept_inputs() ? kept_inputs() : std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qorv_oracle_XXXXXX" + suffix;
    int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) return "";
    close(fd);
    return name;
}

// What became of one script.
struct Outcome {
    std::string answer = "unknown";
    bool settled = false;
    bool gave_up = false;
    bool watchdog = false;
    bool rejected = false;
};

enum class Pass { incremental, alone };

// Scripts for one process; a retry is the second try of each of them.
struct Job {
    std::vector<size_t> scripts;
    bool retry = false;
};

// One z3 process over some scripts.
struct Chunk {
    Pass pass;
    bool retry = false;
    std::vector<size_t> scripts;
    std::string input;
    WatchedProcess process;
    size_t consumed = 0;      // bytes of output already split into scripts
    size_t answered = 0;      // scripts whose output is complete
    double last_answer = 0;
    double cpu_at_answer = 0;  // the process's CPU seconds then
    bool overran = false;      // killed for CPU time spent on one script
    bool dirty = false;       // an error may have left z3's stack out of line
    std::vector<size_t> redo;  // answered after such an error
};

class Oracle {
public:
    Oracle(const std::vector<std::string>& scripts, const Z3Options& options)
        : scripts_(scripts), options_(options), outcomes_(scripts.size()) {
        budget_ = options.rlimit > 0 ? options.rlimit : kZ3DefaultRlimit;
        program_ = options.program;
        if (program_.empty()) {
            const char* env = std::getenv("QORV_TEST_Z3");
            program_ = env && *env ? env : "z3";
        }
        parallel_ = std::min(8, usable_cpus());
    }

    bool program_found() const { return have_program(program_); }
    const std::string& program() const { return program_; }

    std::vector<std::string> run() {
        // First every script on the incremental solver with a share of the
        // budget; the undecided ones then alone with all of it.
        const unsigned first = std::min(budget_, kZ3IncrementalRlimit);
        std::vector<size_t> all(scripts_.size());
        for (size_t i = 0; i < all.size(); i++) all[i] = i;
        run_pass(Pass::incremental, all, first);
        if (budget_ > first) {
            std::vector<size_t> again;
            for (size_t i = 0; i < outcomes_.size(); i++) {
                Outcome& o = outcomes_[i];
                if (o.settled && o.answer == "unknown" && !o.gave_up && !o.watchdog && !o.rejected) {
                    o.settled = false;
                    again.push_back(i);
                }
            }
            run_pass(Pass::alone, again, budget_);
        }
        return finish();
    }

private:
    void run_pass(Pass pass, const std::vector<size_t>& ids, unsigned rlimit) {
        if (ids.empty()) return;
        rlimit_ = rlimit;
        const size_t pieces = std::min<size_t>(size_t(parallel_), std::max<size_t>(1, ids.size() / 64));
        for (size_t c = 0; c < pieces; c++)
            queue_.push_back({std::vector<size_t>(ids.begin() + long(c * ids.size() / pieces),
                                                  ids.begin() + long((c + 1) * ids.size() / pieces)),
                              false});
        std::vector<std::unique_ptr<Chunk>> running;
        while (!queue_.empty() || !running.empty()) {
            while (!queue_.empty() && running.size() < size_t(parallel_)) {
                std::unique_ptr<Chunk> c = start(pass, queue_.front());
                queue_.pop_front();
                if (c) running.push_back(std::move(c));
            }
            std::vector<WatchedProcess*> procs;
            for (auto& c : running) procs.push_back(&c->process);
            if (!procs.empty()) pump(procs);
            const double now = monotonic_seconds();
            for (size_t i = 0; i < running.size();) {
                Chunk& c = *running[i];
                split(c);
                // z3 counts its work unevenly: a check can run far past its
                // budget (big numbers in the simplex). Past ten times the
                // budget's CPU time it is out of budget: unknown.
                if (c.process.running() && c.process.cpu_seconds() - c.cpu_at_answer > script_cpu()) {
                    std::ostringstream why;
                    why << "more than " << script_cpu() << " s of CPU time on one script";
                    c.overran = true;
                    c.process.stop(why.str());
                }
                if (c.process.running() && now - c.last_answer > script_wall()) {
                    std::ostringstream why;
                    why << "no answer for " << script_wall() << " s";
                    c.process.stop(why.str());
                }
                if (c.process.running()) {
                    i++;
                    continue;
                }
                split(c);
                settle(c);
                running.erase(running.begin() + long(i));
            }
        }
    }

    // Seconds of CPU a check may take at the slowest rate seen, and the wall
    // bound on one script built from it.
    double script_cpu() const { return std::max(2.0, 10 * double(rlimit_) / (kZ3RlimitPerMs * 1000.0)); }
    double script_wall() const { return options_.script_seconds + 10 * script_cpu(); }

    std::unique_ptr<Chunk> start(Pass pass, const Job& job) {
        const std::vector<size_t>& ids = job.scripts;
        auto c = std::make_unique<Chunk>();
        c->pass = pass;
        c->retry = job.retry;
        c->scripts = ids;
        c->input = temp_name(".smt2");
        if (c->input.empty()) {
            ADD_FAILURE() << "cannot create a temporary file";
            for (size_t id : ids) outcomes_[id].settled = true;
            return nullptr;
        }
        {
            std::ofstream file(c->input);
            const std::string head = "(set-option :print-success false)\n(set-option :rlimit " +
                                     std::to_string(rlimit_) + ")\n(set-logic " + options_.logic + ")\n";
            if (pass == Pass::incremental) {
                file << head;
                for (size_t id : ids)
                    file << "(push 1)\n" << scripts_[id] << "\n(check-sat)\n(pop 1)\n(echo \"" << kMarker << "\")\n";
            } else {
                for (size_t id : ids)
                    file << head << scripts_[id] << "\n(check-sat)\n(echo \"" << kMarker << "\")\n(reset)\n";
            }
        }
        WatchLimits limits;
        limits.stall_seconds = options_.stall_seconds;
        limits.cpu_seconds = 30 + double(ids.size()) * script_cpu();
        report_.processes++;
        if (!c->process.start({program_, "-smt2", c->input}, limits)) {
            ADD_FAILURE() << "cannot start " << program_;
            for (size_t id : ids) outcomes_[id].settled = true;
            unlink(c->input.c_str());
            return nullptr;
        }
        c->last_answer = monotonic_seconds();
        return c;
    }

    // Splits the output read so far into the scripts' answers.
    void split(Chunk& c) {
        for (;;) {
            const std::string& out = c.process.out;
            const std::string marker = std::string(kMarker) + "\n";
            const size_t end = out.find(marker, c.consumed);
            if (end == std::string::npos) return;
            const std::string segment = out.substr(c.consumed, end - c.consumed);
            c.consumed = end + marker.size();
            c.last_answer = monotonic_seconds();
            c.cpu_at_answer = c.process.cpu_seconds();
            if (c.answered >= c.scripts.size()) continue;
            const size_t id = c.scripts[c.answered++];
            if (c.dirty) c.redo.push_back(id);
            else record(c, id, segment);
        }
    }

    void record(Chunk& c, size_t id, const std::string& segment) {
        Outcome& o = outcomes_[id];
        std::istringstream lines(segment);
        std::string line, answer, error;
        while (std::getline(lines, line)) {
            if (is_answer(line)) answer = line;
            else if (line.rfind("(error", 0) == 0 && error.empty()) error = line;
        }
        if (!error.empty()) {
            // Whatever follows in this process may run at a wrong level.
            c.dirty = true;
            o.settled = true;
            if (gave_up(error)) {
                o.gave_up = true;
                return;
            }
            o.rejected = true;
            if (failures_++ < 3) ADD_FAILURE() << program_ << " rejects a script: " << error << "\n" << scripts_[id];
            return;
        }
        o.settled = true;
        o.answer = answer.empty() ? "unknown" : answer;
    }

    // After the process ended: what it did not answer runs once more in
    // fresh processes (the script it was on alone), or, after a second
    // loss, stays unknown.
    void settle(Chunk& c) {
        if (!kept_inputs()) unlink(c.input.c_str());
        std::vector<size_t> rest = c.redo;
        for (size_t k = c.answered; k < c.scripts.size(); k++) rest.push_back(c.scripts[k]);
        if (rest.empty()) return;
        if (c.overran && !c.dirty) {
            // Out of budget, not a hang: unknown; the rest runs on.
            outcomes_[rest.front()].settled = true;
            rest.erase(rest.begin());
            if (!rest.empty()) queue_.push_back({rest, c.retry});
            return;
        }
        const std::string why = c.dirty              ? "an error before them"
                                : c.process.killed   ? c.process.why
                                : c.process.signal   ? "ended by signal " + std::to_string(c.process.signal)
                                                     : "ended with status " + std::to_string(c.process.status);
        if (c.retry) {
            std::printf("[ z3 oracle ] %zu scripts undecided again (%s): unknown\n", rest.size(), why.c_str());
            for (size_t id : rest) {
                outcomes_[id].settled = true;
                outcomes_[id].watchdog = true;
            }
            return;
        }
        std::printf("[ z3 oracle ] %zu scripts undecided (%s): running them again\n", rest.size(), why.c_str());
        size_t from = 0;
        if (!c.dirty) queue_.push_back({{rest[from++]}, true});
        const size_t left = rest.size() - from;
        const size_t pieces = std::min<size_t>(size_t(parallel_), std::max<size_t>(1, left / 64));
        for (size_t p = 0; p < pieces && left > 0; p++)
            queue_.push_back({std::vector<size_t>(rest.begin() + long(from + p * left / pieces),
                                                  rest.begin() + long(from + (p + 1) * left / pieces)),
                              true});
    }

    std::vector<std::string> finish() {
        std::vector<std::string> answers;
        Z3Report& r = report_;
        r.scripts = int(scripts_.size());
        for (const Outcome& o : outcomes_) {
            answers.push_back(o.answer);
            if (o.answer != "unknown") r.decided++;
            else if (o.watchdog) r.watchdog++;
            else if (o.gave_up) r.gave_up++;
            else if (!o.rejected) r.unknown++;
        }
        if (r.gave_up + r.watchdog > 0 || r.unknown > 0) {
            std::printf("[ z3 oracle ] %d of %d scripts decided; unknown: %d out of budget (rlimit %u), "
                        "%d given up, %d after the watchdog\n",
                        r.decided, r.scripts, r.unknown, budget_, r.gave_up, r.watchdog);
        }
        if (options_.report) *options_.report = r;
        return answers;
    }

    const std::vector<std::string>& scripts_;
    Z3Options options_;
    std::vector<Outcome> outcomes_;
    std::deque<Job> queue_;
    std::string program_;
    unsigned budget_ = 0, rlimit_ = 0;
    int parallel_ = 1;
    int failures_ = 0;
    Z3Report report_;
};

}  // namespace

std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const Z3Options& options) {
    const CaseWallPause pause;
    Oracle oracle(scripts, options);
    if (!oracle.program_found()) {
        ADD_FAILURE() << oracle.program() << " is not installed (scripts/setup installs z3)";
        return {};
    }
    if (scripts.empty()) return {};
    return oracle.run();
}

std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const std::string& logic,
                                  int timeout_ms) {
    Z3Options options;
    options.logic = logic;
    if (timeout_ms > 0) options.rlimit = unsigned(timeout_ms) * kZ3RlimitPerMs;
    return z3_check(scripts, options);
}

}  // namespace qorv::test
