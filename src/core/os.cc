/*
 * Wraps POSIX calls and /proc files behind small functions that report failure through their
 * result instead of an exception. They are independent of each other and keep no state. Only
 * exit_process behaves differently by build: it ends the process or throws.
 */
#include "core/os.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qorv {
namespace os {

const char* const DEVNULL = "/dev/null";

void exit_process(int status) {
#ifdef QORV_FUZZING
    // std::exit flushes the stdio streams itself, but a throw does not, so the output is flushed
    // by hand.
    std::fflush(stdout);
    throw ProcessExit{status};
#else
    std::exit(status);
#endif
}

bool filename_is_ok(const char* path) {
    struct stat st;
    // A failing stat counts as fine, so the name of an output file yet to be created passes.
    if (stat(path, &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

std::string temp_dir() {
    if (const char* t = std::getenv("TEMP")) return t;
    struct stat st;
    if (stat("/tmp", &st) == 0 && S_ISDIR(st.st_mode)) return "/tmp";
    return ".";
}

bool delete_file(const char* path, bool missing_ok) {
    errno = 0;
    if (unlink(path) == 0) return true;
    return errno == ENOENT ? missing_ok : false;
}

int32_t execute_shell_cmd(const char* cmd) {
    const int r = std::system(cmd);
    if (r <= 0) return r;
    // system() gives a wait status, not the exit code: an exit with 3 arrives as 768 and is
    // unpacked to 3.
    return WIFEXITED(r) ? WEXITSTATUS(r) : 0;
}

// Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += '\'';
    return q;
}

std::string create_temp_file(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    std::string templ = dir + "/" + prefix + "XXXXXX" + suffix;
    // mkstemps overwrites the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = mkstemps(buf.data(), int(suffix.size()));
    if (fd < 0) return std::string();
    close(fd);
    return std::string(buf.data());
}

}  // namespace os

double get_cpu_time_sec() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1000000.0 +
           double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1000000.0;
}

int64_t get_total_system_memory_bytes() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    long long kb = 0;
    const int n = std::fscanf(f, "MemTotal: %lld kB", &kb);
    std::fclose(f);
    return n == 1 ? int64_t(kb) * 1024 : 0;
}

int64_t get_mem_used_bytes() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(getpid()));
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    long long pages = 0;
    const int n = std::fscanf(f, "%lld", &pages);
    std::fclose(f);
    return n == 1 ? int64_t(pages) * int64_t(getpagesize()) : 0;
}

}  // namespace qorv
