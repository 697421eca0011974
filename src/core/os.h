// Thin operating-system services: file-name checks, the temporary directory,
// deleting files, running a shell command, CPU time and memory statistics.
#pragma once

#include <cstdint>
#include <string>

namespace qorv {
namespace os {

extern const char* const DEVNULL;

// True when nothing readable exists at `path` or it is a regular file.
bool filename_is_ok(const char* path);
// $TEMP when set (even empty), else "/tmp" when it is a directory, else ".".
std::string temp_dir();
// True when removed; for a missing file, `missing_ok`.
bool delete_file(const char* path, bool missing_ok);
// Runs `cmd` through /bin/sh. 0 or a negative result of system() unchanged,
// otherwise the command's exit status (0 when it was ended by a signal).
int32_t execute_shell_cmd(const char* cmd);
// `s` as one single-quoted shell word, safe to splice into a command line.
std::string shell_quote(const std::string& s);
// Creates a new empty file "<dir>/<prefix>XXXXXX<suffix>" exclusively
// (mkstemps) and returns its path; the empty string when it cannot be created.
std::string create_temp_file(const std::string& dir, const std::string& prefix, const std::string& suffix = "");

// Ends the process with `status` through std::exit. A fuzzing build
// (QORV_FUZZING) throws ProcessExit instead, so that one process can run
// many inputs through the fatal paths of the readers and the error manager.
[[noreturn]] void exit_process(int status);

#ifdef QORV_FUZZING
struct ProcessExit {
    int status;
};
#endif

}  // namespace os

// User plus system CPU time of this process, in seconds.
double get_cpu_time_sec();
// MemTotal of /proc/meminfo in bytes; 0 when unreadable.
int64_t get_total_system_memory_bytes();
// Resident size (first number of /proc/<pid>/statm) times the page size; 0 when unreadable.
int64_t get_mem_used_bytes();

}  // namespace qorv
