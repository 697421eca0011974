/*
 * Points standard output at a temporary file during the call, then restores it and reads the file
 * back.
 */
#include "support/captured_stdout.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace qorv::test {

std::string stdout_of(const std::function<void()>& call) {
    // Text buffered earlier would otherwise land in the capture.
    std::cout.flush();
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    const int saved = file == nullptr ? -1 : dup(STDOUT_FILENO);
    if (saved < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (file != nullptr) std::fclose(file);
        // Without a redirect the call still runs, uncaptured.
        call();
        return "";
    }
    call();
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    // The call's writes moved the file offset both descriptors share.
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
    std::fclose(file);
    return out;
}

}  // namespace qorv::test
