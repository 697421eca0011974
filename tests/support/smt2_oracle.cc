#include "support/smt2_oracle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>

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
    Z3Verdict kind = Z3Verdict::fault;  // until settled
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

// A program that gives up on each of the batch's first answers (this many,
// or all the scripts of a smaller batch) has failed as an oracle.
constexpr int kGiveUpProbe = 16;

class Oracle {
public:
    Oracle(const std::vector<std::string>& scripts, const OracleBounds& bounds, const Z3Options& options)
        : scripts_(scripts), bounds_(bounds), options_(options), outcomes_(scripts.size()) {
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
        // Each distinct script goes to z3 once (a test often asks the same
        // question in several modes); its copies take its outcome.
        std::vector<size_t> all;
        std::vector<size_t> copy_of(scripts_.size(), SIZE_MAX);
        {
            std::unordered_map<std::string_view, size_t> first_of;
            for (size_t i = 0; i < scripts_.size(); i++) {
                const auto [at, fresh] = first_of.emplace(scripts_[i], i);
                if (fresh) all.push_back(i);
                else copy_of[i] = at->second;
            }
        }
        distinct_ = all.size();
        // First every script on the incremental solver with a share of the
        // budget; the undecided ones then alone with all of it.
        const unsigned first = std::min(budget_, kZ3IncrementalRlimit);
        run_pass(Pass::incremental, all, first);
        if (budget_ > first && fault_.empty()) {
            std::vector<size_t> again;
            for (size_t i = 0; i < outcomes_.size(); i++) {
                Outcome& o = outcomes_[i];
                if (o.settled && o.kind == Z3Verdict::out_of_budget) {
                    o.settled = false;
                    again.push_back(i);
                }
            }
            run_pass(Pass::alone, again, budget_);
        }
        for (size_t i = 0; i < copy_of.size(); i++)
            if (copy_of[i] != SIZE_MAX) outcomes_[i] = outcomes_[copy_of[i]];
        return finish();
    }

private:
    void run_pass(Pass pass, const std::vector<size_t>& ids, unsigned rlimit) {
        if (ids.empty()) return;
        rlimit_ = rlimit;
        queue_pieces(ids, 0, false);
        std::vector<std::unique_ptr<Chunk>> running;
        while ((!queue_.empty() || !running.empty()) && fault_.empty()) {
            while (!queue_.empty() && running.size() < size_t(parallel_)) {
                std::unique_ptr<Chunk> c = start(pass, queue_.front());
                queue_.pop_front();
                if (c) running.push_back(std::move(c));
            }
            std::vector<WatchedProcess*> procs;
            for (auto& c : running) procs.push_back(&c->process);
            if (!procs.empty()) pump(procs);
            const double now = monotonic_seconds();
            for (size_t i = 0; i < running.size() && fault_.empty();) {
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
        // After a fault the rest is not run: its scripts stay unsettled.
        for (auto& c : running) {
            c->process.stop("the oracle failed");
            if (!kept_inputs()) unlink(c->input.c_str());
        }
        queue_.clear();
    }

    // Queues `ids` from `from` on as up to one process per usable CPU.
    void queue_pieces(const std::vector<size_t>& ids, size_t from, bool retry) {
        const size_t left = ids.size() - from;
        const size_t pieces = std::min<size_t>(size_t(parallel_), std::max<size_t>(1, left / 64));
        for (size_t p = 0; p < pieces && left > 0; p++)
            queue_.push_back({std::vector<size_t>(ids.begin() + long(from + p * left / pieces),
                                                  ids.begin() + long(from + (p + 1) * left / pieces)),
                              retry});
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
            fail("cannot create a temporary file");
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
            unlink(c->input.c_str());
            fail("cannot start " + program_);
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
            probe(segment);
            if (c.dirty) c.redo.push_back(id);
            else record(c, id, segment);
        }
    }

    // The first answers of the batch, whatever their process's state: a
    // program that gives up on each of them is no oracle.
    void probe(const std::string& segment) {
        const size_t error = segment.find("(error");
        const bool gives_up = error != std::string::npos && gave_up(segment.substr(error));
        seen_++;
        if (!gives_up) return;
        if (first_give_up_.empty()) first_give_up_ = segment.substr(error, segment.find('\n', error) - error);
        if (++gave_ups_seen_ == seen_ && seen_ == std::min<size_t>(kGiveUpProbe, distinct_))
            fail(program_ + " gave up on each of the first " + std::to_string(seen_) +
                 " scripts it answered and decided none (" + first_give_up_ + ")");
    }

    void record(Chunk& c, size_t id, const std::string& segment) {
        Outcome& o = outcomes_[id];
        std::istringstream lines(segment);
        std::string line, answer, error;
        while (std::getline(lines, line)) {
            if (is_answer(line)) answer = line;
            else if (line.rfind("(error", 0) == 0 && error.empty()) error = line;
        }
        o.settled = true;
        if (!error.empty()) {
            // Whatever follows in this process may run at a wrong level.
            c.dirty = true;
            if (gave_up(error)) {
                o.kind = Z3Verdict::gave_up;
                return;
            }
            o.kind = Z3Verdict::rejected;
            if (failures_++ < 3) ADD_FAILURE() << program_ << " rejects a script: " << error << "\n" << scripts_[id];
            return;
        }
        o.answer = answer.empty() ? "unknown" : answer;
        o.kind = answer == "sat" || answer == "unsat" ? Z3Verdict::decided : Z3Verdict::out_of_budget;
    }

    // After the process ended. A process that ended by itself before
    // answering its scripts is a fault. After an error the rest runs in
    // fresh processes. A process the watchdog ended: its script that
    // overran is out of budget; the rest runs once more in fresh processes,
    // or, after a second loss, is the watchdog's.
    void settle(Chunk& c) {
        if (!kept_inputs()) unlink(c.input.c_str());
        const WatchedProcess& p = c.process;
        if (c.answered < c.scripts.size() && !p.killed && !p.cpu_limit) {
            const std::string how = p.signal ? "by signal " + std::to_string(p.signal) + " (" + strsignal(p.signal) + ")"
                                             : "with status " + std::to_string(p.status);
            std::string said = p.err.substr(0, 300);
            if (said.empty()) said = p.out.substr(c.consumed, 300);
            fail(program_ + " ended " + how + " without answering " + std::to_string(c.scripts.size() - c.answered) +
                 " of its " + std::to_string(c.scripts.size()) + " scripts" +
                 (said.empty() ? std::string(" and wrote nothing") : "; it wrote: " + said));
            return;
        }
        std::vector<size_t> rest = c.redo;
        for (size_t k = c.answered; k < c.scripts.size(); k++) rest.push_back(c.scripts[k]);
        if (rest.empty()) return;
        if (c.dirty) {
            // Each such process settles one script more: this ends.
            queue_pieces(rest, 0, c.retry);
            return;
        }
        if (c.overran) {
            // Out of budget, not a hang: unknown; the rest runs on.
            Outcome& o = outcomes_[rest.front()];
            o.settled = true;
            o.kind = Z3Verdict::out_of_budget;
            rest.erase(rest.begin());
            if (!rest.empty()) queue_.push_back({rest, c.retry});
            return;
        }
        const std::string why = p.killed ? p.why : "its CPU-time limit";
        if (c.retry) {
            std::printf("[ z3 oracle ] %zu scripts undecided again (%s): the watchdog's\n", rest.size(), why.c_str());
            watchdog_why_ = why;
            for (size_t id : rest) {
                outcomes_[id].settled = true;
                outcomes_[id].kind = Z3Verdict::watchdog;
            }
            return;
        }
        std::printf("[ z3 oracle ] %zu scripts undecided (%s): running them again\n", rest.size(), why.c_str());
        queue_.push_back({{rest.front()}, true});
        queue_pieces(rest, 1, true);
    }

    // Fails the test once for a fault of the oracle; the batch stops.
    void fail(const std::string& what) {
        if (!fault_.empty()) return;
        fault_ = what;
        ADD_FAILURE() << "z3 oracle fault: " << what;
    }

    std::vector<std::string> finish() {
        std::vector<std::string> answers;
        Z3Report& r = report_;
        r.scripts = int(scripts_.size());
        for (Outcome& o : outcomes_) {
            if (!o.settled) o.kind = Z3Verdict::fault;
            if (o.kind != Z3Verdict::decided) o.answer = "unknown";
            answers.push_back(o.answer);
            r.verdicts.push_back(o.kind);
            switch (o.kind) {
            case Z3Verdict::decided: r.decided++; break;
            case Z3Verdict::out_of_budget: r.out_of_budget++; break;
            case Z3Verdict::gave_up: r.gave_up++; break;
            case Z3Verdict::watchdog: r.watchdog++; break;
            case Z3Verdict::rejected: r.rejected++; break;
            case Z3Verdict::fault: r.fault++; break;
            }
        }
        std::ostringstream rest;
        rest << r.out_of_budget << " out of budget (rlimit " << budget_ << "), " << r.gave_up << " given up";
        if (r.gave_up > 0) rest << " (first: " << first_give_up_ << ")";
        rest << ", " << r.watchdog << " ended by the watchdog";
        if (r.watchdog > 0) rest << " (" << watchdog_why_ << ")";
        if (r.rejected > 0) rest << ", " << r.rejected << " rejected";
        if (r.fault > 0) rest << ", " << r.fault << " left by the fault";
        std::printf("[ z3 oracle ] %d of %d scripts decided (floor %g%%); %s; %d processes\n", r.decided, r.scripts,
                    bounds_.z3_decided * 100, rest.str().c_str(), r.processes);
        if (fault_.empty() && r.decided < bounds_.z3_decided * r.scripts - 1e-9)
            ADD_FAILURE() << "z3 decided " << r.decided << " of " << r.scripts << " scripts, below this test's floor of "
                          << bounds_.z3_decided * 100 << "%; the rest: " << rest.str();
        if (options_.report) *options_.report = r;
        return answers;
    }

    const std::vector<std::string>& scripts_;
    OracleBounds bounds_;
    Z3Options options_;
    std::vector<Outcome> outcomes_;
    std::deque<Job> queue_;
    std::string program_;
    unsigned budget_ = 0, rlimit_ = 0;
    int parallel_ = 1;
    int failures_ = 0;
    size_t distinct_ = 0;                  // scripts that go to z3
    size_t seen_ = 0, gave_ups_seen_ = 0;  // the probe
    std::string first_give_up_, watchdog_why_, fault_;
    Z3Report report_;
};

}  // namespace

const char* z3_verdict_name(Z3Verdict v) {
    switch (v) {
    case Z3Verdict::decided: return "decided";
    case Z3Verdict::out_of_budget: return "out of budget";
    case Z3Verdict::gave_up: return "given up";
    case Z3Verdict::watchdog: return "ended by the watchdog";
    case Z3Verdict::rejected: return "rejected";
    case Z3Verdict::fault: return "left by a fault of the oracle";
    }
    return "?";
}

std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const OracleBounds& bounds,
                                  const Z3Options& options) {
    const CaseWallPause pause;
    Oracle oracle(scripts, bounds, options);
    if (!oracle.program_found()) {
        ADD_FAILURE() << oracle.program() << " is not installed (scripts/setup installs z3)";
        return {};
    }
    if (scripts.empty()) return {};
    return oracle.run();
}

std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const OracleBounds& bounds,
                                  const std::string& logic, int budget_ms) {
    Z3Options options;
    options.logic = logic;
    if (budget_ms > 0) options.rlimit = unsigned(budget_ms) * kZ3RlimitPerMs;
    return z3_check(scripts, bounds, options);
}

}  // namespace qorv::test
