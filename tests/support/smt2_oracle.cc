#include "support/smt2_oracle.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qorv::test {

bool have_program(const std::string& program) {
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

// How long (ms) z3's incremental solver tries a check before it hands it on.
constexpr int kIncrementalMs = 300;

// Starts `z3 -smt2 input` with its stdout written to `output`; answers the pid.
pid_t start_z3(const std::string& input, const std::string& output) {
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(127);
        dup2(out, 1);
        close(out);
        execlp("z3", "z3", "-smt2", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

std::string temp_name(const char* suffix) {
    std::string name = std::string("/tmp/qorv_oracle_XXXXXX") + suffix;
    int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) return "";
    close(fd);
    return name;
}

// Parses one chunk's output into `answers`; false (with a gtest failure) on
// anything else than answers.
bool read_answers(const std::string& output, std::vector<std::string>& answers) {
    std::ifstream file(output);
    std::string line;
    while (std::getline(file, line)) {
        if (line == "sat" || line == "unsat" || line == "unknown") {
            answers.push_back(line);
        } else if (!line.empty()) {
            ADD_FAILURE() << "z3 said: " << line;
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> z3_check(const std::vector<std::string>& scripts,
                                  const std::string& logic, int timeout_ms) {
    if (!have_program("z3")) {
        ADD_FAILURE() << "z3 is not installed (scripts/setup installs it)";
        return {};
    }
    // Large batches go to several z3 processes at once, in contiguous chunks.
    const size_t cpus = std::max(1u, std::thread::hardware_concurrency());
    const size_t chunks = std::min<size_t>({cpus, 8, std::max<size_t>(1, scripts.size() / 64)});
    struct Chunk {
        std::string input, output;
        pid_t pid = -1;
    };
    std::vector<Chunk> runs(chunks);
    bool ok = true;
    for (size_t c = 0; c < chunks && ok; c++) {
        Chunk& run = runs[c];
        run.input = temp_name(".smt2");
        run.output = temp_name(".out");
        if (run.input.empty() || run.output.empty()) {
            ADD_FAILURE() << "cannot create a temporary file";
            ok = false;
            break;
        }
        {
            std::ofstream file(run.input);
            file << "(set-option :print-success false)\n";
            // Under push and pop z3 keeps to its incremental solver, which can
            // spend many seconds on a wide product that its one-shot solver (the
            // one a lone check-sat gets) decides at once: a check it has not
            // decided in a moment goes to the one-shot solver.
            file << "(set-option :combined_solver.solver2_timeout " << kIncrementalMs << ")\n";
            if (timeout_ms > 0) file << "(set-option :timeout " << timeout_ms << ")\n";
            file << "(set-logic " << logic << ")\n";
            for (size_t i = c * scripts.size() / chunks; i < (c + 1) * scripts.size() / chunks; i++)
                file << "(push 1)\n" << scripts[i] << "\n(check-sat)\n(pop 1)\n";
        }
        run.pid = start_z3(run.input, run.output);
    }
    std::vector<std::string> answers;
    for (Chunk& run : runs) {
        if (run.pid > 0) {
            int status = 0;
            waitpid(run.pid, &status, 0);
        }
        if (ok && !run.output.empty()) ok = read_answers(run.output, answers);
        if (!run.input.empty()) unlink(run.input.c_str());
        if (!run.output.empty()) unlink(run.output.c_str());
    }
    if (!ok) return {};
    if (answers.size() != scripts.size()) {
        ADD_FAILURE() << "z3 answered " << answers.size() << " of " << scripts.size() << " scripts";
        return {};
    }
    return answers;
}

}  // namespace qorv::test
