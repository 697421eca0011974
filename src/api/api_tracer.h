// ApiTracer: records the calls made on one environment as a C program that
// replays them through the C API. The environment calls the trace_* hooks
// when its tracer pointer is set; nothing in the library sets it, so only a
// program built on the library's internals (a test, a debugging session)
// switches tracing on.
//
// The program is written in blocks: a prologue (made at the first traced
// assertion, backtrack point or solve) that creates an environment with the
// theories and the combination mode recorded so far, one block per traced
// call, and an epilogue when the tracer is destroyed. Every block is flushed
// at once. A file that cannot be opened or written is reported once through
// the logger; the traced calls behave the same either way.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace qorv {

class Formula;
class Term;

class ApiTracer {
public:
    // An empty file name traces to standard output (never closed);
    // otherwise the trace is appended to the named file.
    ApiTracer(Formula* formula, const char* file_name);
    ~ApiTracer();
    ApiTracer(const ApiTracer&) = delete;
    ApiTracer& operator=(const ApiTracer&) = delete;

    // Names of the public header's constants ("QORV_UF", "QORV_COMB_DTC");
    // the empty text for a code without one.
    static const char* theory_name(int code);
    static const char* combination_name(int mode);

    // Recorded for the prologue; nothing is written.
    void trace_add_theory(const std::string& name);
    void trace_set_theory_combination(const std::string& name);

    void trace_assert_formula(Term* formula);
    void trace_push_backtrack_point();
    void trace_pop_backtrack_point();
    void trace_check();

    // The prologue, once; the epilogue, only after a prologue.
    void print_header();
    void print_footer();

private:
    // Flushes and reports the first failure of the stream.
    void flush();

    Formula* formula;
    std::ofstream file;
    std::ostream* out;
    std::string file_name;
    bool header_written = false;
    bool failure_reported = false;
    std::vector<std::string> theories;
    std::string combination;
};

}  // namespace qorv
