/*
 * Computes an unsat core by exchanging files with two outside programs and mapping the ids they
 * return to solver clauses. The public queries share a lazy result: build_unsat_core fills core,
 * core_size and core_ids, and a non-null core is reused. It relies on the one-argument
 * get_unsat_core_ids, which dumps the clauses, runs both programs and reads the ids in that order,
 * each step using files written before it. A failed run leaves core null, so the next query runs
 * the exchange again.
 */
#include "proof/external_unsat_core_extractor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/formula.h"
#include "core/logger.h"
#include "core/os.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"

// POSIX leaves this declaration to the program; run_program passes it on, so the child sees this
// process's environment.
extern char** environ;

namespace qorv {

namespace {

const char* env_or(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // A variable that is set but empty wins over the fallback; run_program then refuses the empty
    // program name.
    return v != nullptr ? v : fallback;
}

// Starts program (looked up in PATH when it holds no '/') with args, its
// standard output going to out_fd (the null device when out_fd is -1) and
// its standard error to the null device, and waits for it. True when it
// exits with status 0.
bool run_program(const std::string& program, const std::vector<std::string>& args, int out_fd) {
    if (program.empty()) return false;
    // The entries point into program and args, which outlive the spawn call, and the list must end
    // with a null pointer. The casts only satisfy the char* interface.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The descriptor made by dup2 does not carry close-on-exec, so the child keeps its standard
    // output although open_for_writing sets that flag on out_fd.
    int rc = out_fd >= 0
                 ? posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO)
                 : posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, os::DEVNULL, O_WRONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, os::DEVNULL, O_WRONLY, 0);
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would be left unreaped and its
    // result lost.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Death by a signal counts as failure, and so does status 127, which a child may give when the
    // program could not be executed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens path for writing, created private or truncated; never through a
// symbolic link. -1 on failure.
int open_for_writing(const char* path) {
    // The 0600 mode applies only when the call creates the file; an existing file is truncated and
    // keeps its mode.
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

ExternalUnsatCoreExtractor::ExternalUnsatCoreExtractor(SmtSolver* s) : UnsatCoreExtractor(s) {}

ExternalUnsatCoreExtractor::~ExternalUnsatCoreExtractor() { core_ids.clear(); }

void ExternalUnsatCoreExtractor::log_failure() {
    the_logger() << loglevel(1) << "ERROR: impossible to compute "
                 << "the unsat core with the external tool" << EndLog;
}

Term* ExternalUnsatCoreExtractor::get_unsat_core() {
    if (core == nullptr && !build_unsat_core(false)) log_failure();
    return core;
}

int ExternalUnsatCoreExtractor::get_unsat_core_size() {
    if (core == nullptr && !build_unsat_core(false)) log_failure();
    return core_size;
}

bool ExternalUnsatCoreExtractor::get_unsat_core_ids(std::set<int>& out, bool all_ids) {
    if (core == nullptr && !build_unsat_core(all_ids)) {
        log_failure();
        return false;
    }
    if (core == nullptr) return false;
    out = core_ids;
    return true;
}

bool ExternalUnsatCoreExtractor::build_unsat_core(bool all_ids) {
    core = nullptr;
    core_size = 0;
    if (!get_unsat_core_ids(all_ids)) return false;
    Formula* f = solver->formula;
    // Starting from the true term means that a successful run matching no clause still gives a
    // non-null core, with size 0. Only a failed run leaves null, the sign to try again.
    core = f->make_true();
    // Only these two lists supply conjuncts. An id of a clause held solely in theory_clauses or
    // removed_theory_clauses stays in core_ids but adds nothing to the term or to core_size.
    for (const vec<Clause*>* list : {&solver->clauses, &solver->unwatched_clauses}) {
        for (Clause* c : *list) {
            the_logger() << loglevel(4) << "ExternalUnsatCoreExtractor, CHECKING: " << *c << " <"
                         << c->id << ">" << FlushLogInstance;
            if (core_ids.count(c->id) == 0) {
                the_logger() << " NO" << EndLog;
                continue;
            }
            the_logger() << " YES" << EndLog;
            core_size++;
            Term* d = clause_disjunction(*c, nullptr);
            // A null disjunction is taken as false, which is the value of a clause with no
            // literals.
            core = f->make_and(core, d != nullptr ? d : f->make_false());
        }
    }
    return true;
}

// A path from the environment is taken as it stands, with nothing created here. The generated flag
// decides whether the caller may remove the file after a failure.
bool ExternalUnsatCoreExtractor::choose_file(const char* variable, const char* prefix,
                                             ProtocolFile& file) {
    if (const char* named = std::getenv(variable)) {
        file.path = named;
        file.generated = false;
        return true;
    }
    file.path = os::create_temp_file(os::temp_dir(), prefix);
    file.generated = true;
    return !file.path.empty();
}

bool ExternalUnsatCoreExtractor::get_unsat_core_ids(bool all_ids) {
    ProtocolFile in, out, ids;
    std::vector<const ProtocolFile*> made;  // generated files, removed on failure
    // Captures made by reference, so each call removes the files generated up to that moment: a
    // failed dump removes at most the in file, a failed ids program up to three. Files named by
    // the environment are left alone.
    auto fail = [&made]() {
        for (const ProtocolFile* file : made) os::delete_file(file->path.c_str(), true);
        return false;
    };
    if (!choose_file("QORV_UNSAT_CORE_IN_NAME", "smt_core_", in)) return fail();
    if (in.generated) made.push_back(&in);
    if (!os::filename_is_ok(in.path.c_str())) return fail();
    if (!dump_dimacs(in.path.c_str())) return fail();
    if (!choose_file("QORV_UNSAT_CORE_OUT_NAME", "unsat_core_", out)) return fail();
    if (out.generated) made.push_back(&out);
    if (!compute_unsat_core(in.path.c_str(), out.path.c_str())) return fail();

    if (!choose_file("QORV_UNSAT_CORE_IDS_NAME", "unsat_core_ids_", ids)) return fail();
    if (ids.generated) made.push_back(&ids);
    const int ids_fd = open_for_writing(ids.path.c_str());
    if (ids_fd < 0) return fail();
    const bool ran = run_program(env_or("QORV_UNSAT_CORE_IDS_CMD", "get_unsat_core_ids"),
                                 {in.path, out.path}, ids_fd);
    // Closed before ran is tested, so the descriptor is released on both paths and the file is
    // reopened for reading only after the writer has finished.
    close(ids_fd);
    if (!ran) return fail();

    std::ifstream ids_in(ids.path);
    if (!ids_in) return fail();
    read_ids(ids_in, all_ids);
    ids_in.close();
    for (const ProtocolFile* file : {&in, &out, &ids}) os::delete_file(file->path.c_str(), false);
    return true;
}

void ExternalUnsatCoreExtractor::read_ids(std::istream& in, bool all_ids) {
    std::string line;
    while (std::getline(in, line)) {
        // This test must precede the comment skip, because a marker line starting with 'c' would
        // otherwise be passed over. For the lines "12", "c theory clauses", "40" the ids added are
        // 12 alone, or 12 and 40 with all_ids.
        if (!all_ids && line.find("c theory clauses") != std::string::npos) break;
        if (line.empty() || line[0] == 'c') continue;
        core_ids.insert((int)std::strtol(line.c_str(), nullptr, 10));
    }
}

bool ExternalUnsatCoreExtractor::compute_unsat_core(const char* in, const char* out) {
    return run_program(env_or("QORV_UNSAT_CORE_CMD", "compute_unsat_core"), {out, in}, -1);
}

bool ExternalUnsatCoreExtractor::write_file(const char* path, const std::string& text) {
    const int fd = open_for_writing(path);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the text: with 10 bytes, a return of 6 makes the next call send
    // 4 bytes from offset 6. An interrupted call is repeated; any other error ends the loop with
    // done short of the size.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    // close is evaluated first so that the descriptor is released even after a short write. Empty
    // text succeeds without entering the loop.
    return close(fd) == 0 && done == text.size();
}

void ExternalUnsatCoreExtractor::dump_dimacs_clause(Clause& c, std::ostream& out) {
    if (c.theory()) out << "c theory clause follows\n";
    out << "c " << c.id << "\n";
    // DIMACS numbers variables from 1 because 0 ends a clause, hence the shift by one. A clause
    // with id 17 over variable 0 and negated variable 4 becomes "c 17" and then "1 -5 0".
    for (int i = 0; i < c.size(); i++) out << (sign(c[i]) ? "-" : "") << var(c[i]) + 1 << " ";
    out << "0\n";
}

bool ExternalUnsatCoreExtractor::dump_dimacs(const char* path) {
    if (solver->proof_mode != 0) return dump_dimacs_from_proof(path);
    std::vector<Clause*> chosen;
    for (Clause* c : solver->clauses) chosen.push_back(c);
    // Learnt clauses that are not theory clauses are held back here. build_unsat_core scans this
    // list without that filter, so an id of one in the answer would put a derived clause into the
    // core.
    for (Clause* c : solver->unwatched_clauses)
        if (!c->learnt() || c->theory()) chosen.push_back(c);
    for (Clause* c : solver->theory_clauses) chosen.push_back(c);
    for (Clause* c : solver->removed_theory_clauses) chosen.push_back(c);
    return write_dimacs(path, chosen);
}

// Serves both the vector and the set of clauses. The header states the clause count ahead of the
// clauses, so callers must finish collecting first.
template <class Clauses>
bool ExternalUnsatCoreExtractor::write_dimacs(const char* path, const Clauses& chosen) {
    std::ostringstream text;
    text << "p cnf " << solver->nVars() << " " << chosen.size() << "\n";
    for (Clause* c : chosen) dump_dimacs_clause(*c, text);
    return write_file(path, text.str());
}

bool ExternalUnsatCoreExtractor::dump_dimacs_from_proof(const char* path) {
    // The set orders by address, so the clause order in the file can change between runs; the id
    // comments, not positions, identify the clauses.
    std::set<Clause*> chosen;
    collect_clauses_in_proof(dynamic_cast<proof::ResRule*>(solver->unsat_proof), chosen);
    return write_dimacs(path, chosen);
}

void ExternalUnsatCoreExtractor::collect_clauses_in_proof(proof::ResRule* root,
                                                          std::set<Clause*>& out) {
    // A proof node can be reached along many paths. Expanding each one once keeps the walk linear
    // in the size of the proof, and the explicit stack keeps deep proofs off the call stack.
    std::unordered_set<const proof::InferenceRule*> seen;
    std::vector<proof::InferenceRule*> stack{root};
    while (!stack.empty()) {
        proof::InferenceRule* n = stack.back();
        stack.pop_back();
        if (n == nullptr || !seen.insert(n).second) continue;
        if (auto* res = dynamic_cast<proof::ResRule*>(n)) {
            stack.push_back(res->first);
            for (const auto& step : res->chain) stack.push_back(step.second);
        } else if (auto* hyp = dynamic_cast<proof::ClauseHypRule*>(n)) {
            out.insert(hyp->clause);
        } else if (auto* contra = dynamic_cast<proof::ContraRule*>(n)) {
            // A ContraRule may carry no clause, in which case the leaf contributes nothing.
            if (contra->clause != nullptr) out.insert(contra->clause);
        }
    }
}

}  // namespace qorv
