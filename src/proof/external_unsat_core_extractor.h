// ExternalUnsatCoreExtractor: an unsat core computed by two outside
// programs. The engine's clauses go to a DIMACS file in which a comment line
// with the clause id precedes every clause (and a marker line every theory
// clause); the core program (QORV_UNSAT_CORE_CMD) is run with the out path
// and the in path as its two arguments; the ids program
// (QORV_UNSAT_CORE_IDS_CMD) with the in path and the out path, its standard
// output going to the ids file. The core is the conjunction of the input and
// unit clauses whose ids the ids file lists.
//
// The programs are started directly with an argument vector, never through
// a shell, so no file name or program name can change what runs. The three
// files are named by QORV_UNSAT_CORE_IN_NAME, QORV_UNSAT_CORE_OUT_NAME and
// QORV_UNSAT_CORE_IDS_NAME; where a variable is not set the file is created
// fresh with a unique private name in the temporary directory. The library
// never writes through a symbolic link.
#pragma once

#include <ostream>
#include <set>
#include <string>

#include "proof/unsat_core_extractor.h"

namespace qorv {

namespace proof {
class ResRule;
}

class ExternalUnsatCoreExtractor : public UnsatCoreExtractor {
public:
    explicit ExternalUnsatCoreExtractor(SmtSolver* solver);
    ~ExternalUnsatCoreExtractor() override;

    // Null (and size 0) when the protocol fails; the next request retries.
    Term* get_unsat_core() override;
    int get_unsat_core_size() override;
    // The ids of the core's clauses in out; with all_ids also those listed
    // after the "c theory clauses" line. False when no core could be built.
    bool get_unsat_core_ids(std::set<int>& out, bool all_ids);

    bool build_unsat_core(bool all_ids);
    // Runs the protocol and adds the ids read to core_ids.
    bool get_unsat_core_ids(bool all_ids);
    bool dump_dimacs(const char* path);
    bool dump_dimacs_from_proof(const char* path);
    // Adds the clauses of the leaves of the proof below root.
    void collect_clauses_in_proof(proof::ResRule* root, std::set<Clause*>& out);
    void dump_dimacs_clause(Clause& c, std::ostream& out);
    // Runs the core program on in (writing out); true on exit status 0.
    bool compute_unsat_core(const char* in, const char* out);

    std::set<int> core_ids;

private:
    // A file of the protocol: the path named by the environment variable, or
    // a fresh file in the temporary directory.
    struct ProtocolFile {
        std::string path;
        bool generated = false;
    };
    static bool choose_file(const char* variable, const char* prefix, ProtocolFile& file);
    // Writes text to path (created or truncated, never through a link).
    static bool write_file(const char* path, const std::string& text);
    // The header and the given clauses.
    template <class Clauses>
    bool write_dimacs(const char* path, const Clauses& chosen);
    void read_ids(std::istream& in, bool all_ids);
    void log_failure();
};

}  // namespace qorv
