// The solver's option vocabulary and option setup: registers the option
// table in an OptionParser and turns parsed option strings into an
// SmtOptions record (and, for a command-line front end, a GlobalOptions
// record). Bad options end the process with status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/option_parser.h"
#include "core/smt_options.h"

namespace qorv {

// Program name shown in the usage line and the hint after an option error.
// Set by a front end; unset counts as empty.
extern const char* program_name;

// Settings of a command-line front end; parse_cmdline writes a field only
// when the option that sets it is given.
struct GlobalOptions {
    std::string logic;
    int32_t input = 0;   // 1 native, 2 SMT-LIB 1, 3 DIMACS, 4 FOCI
    int32_t output = 0;  // as input, and 5 dot graph
    std::string outfile;
    bool cnf = false;
    bool solve = false;
    bool info = false;
    bool smtcomp = false;
    bool print_model = false;
    bool purify = false;
    std::string allsat_important;
    std::string print_proof;
    std::string unsat_core;
    std::string interpolate;  // base name of the interpolant files
    bool itp_debug_files = false;
    bool itp_unsat_core = false;
    bool ext_unsat_core = false;
};

// Registers the option table (46 options, or only the 20 a library caller
// may set) in registration order. Names already present stay as they are.
void set_options(OptionParser& parser, bool library);

// Parses argv[1..argc-1] with `parser` and moves every given option into
// `options` and, when not null, `global`. Answers the non-option arguments
// in order. Does not return for -help, -version or a bad option.
std::vector<std::string> parse_cmdline(OptionParser& parser, int argc, const char* const* argv,
                                       SmtOptions* options, GlobalOptions* global);

// The parser's error callback: prints the invalid-value message (non-empty
// value) or the unknown-option message, then a hint, on standard error and
// ends the process with status 1.
[[noreturn]] void option_error_handler(const char* name, const char* value);

}  // namespace qorv
