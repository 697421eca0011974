#include "support/smt2_oracle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

// Runs argv with stdout captured; answers the output.
std::string run_capture(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

}  // namespace

std::vector<std::string> z3_check(const std::vector<std::string>& scripts,
                                  const std::string& logic, int timeout_ms) {
    if (!have_program("z3")) {
        ADD_FAILURE() << "z3 is not installed (scripts/setup installs it)";
        return {};
    }
    char name[] = "/tmp/qorv_oracle_XXXXXX.smt2";
    int fd = mkstemps(name, 5);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file";
        return {};
    }
    {
        std::ofstream file(name);
        file << "(set-option :print-success false)\n";
        if (timeout_ms > 0) file << "(set-option :timeout " << timeout_ms << ")\n";
        file << "(set-logic " << logic << ")\n";
        for (const std::string& s : scripts) file << "(push 1)\n" << s << "\n(check-sat)\n(pop 1)\n";
    }
    close(fd);
    std::string out = run_capture({"z3", "-smt2", name});
    unlink(name);
    std::vector<std::string> answers;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "sat" || line == "unsat" || line == "unknown") {
            answers.push_back(line);
        } else if (!line.empty()) {
            ADD_FAILURE() << "z3 said: " << line;
            return {};
        }
    }
    if (answers.size() != scripts.size()) {
        ADD_FAILURE() << "z3 answered " << answers.size() << " of " << scripts.size() << " scripts";
        return {};
    }
    return answers;
}

}  // namespace qorv::test
