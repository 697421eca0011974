// libFuzzer target body shared by the reader targets: one input is read in
// one format into a fresh Formula. Fatal user errors are expected outcomes
// (the fuzzing build turns the process exit into os::ProcessExit); any other
// exception that leaves the library, crashes, sanitizer reports and hangs
// are findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/formula.h"
#include "core/os.h"
#include "parser/parser_manager.h"

#ifndef QORV_FUZZING
#error "fuzz targets need the fuzzing build (QORV_FUZZ=ON)"
#endif

namespace qorv::fuzz {

inline int read_one(const uint8_t* data, size_t size, ParserManager::format_t fmt) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto f = std::make_unique<Formula>();
    try {
        the_parser_manager().parse_string(f.get(), text, fmt);
    } catch (const os::ProcessExit&) {
    }
    return 0;
}

}  // namespace qorv::fuzz

// The readers' messages go to standard output; keep the fuzzer's own
// output readable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}
