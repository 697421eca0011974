// The scripted engine over the bit-vector solver "bv", with helpers to read
// what the solver logs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/logger.h"
#include "theorysolver/bvsolver/direct/bv_solver_interface.h"
#include "theorysolver/bvsolver/scripted_bv_kit.h"

namespace qorv::test::bvz {

struct BvKit : ScriptedBvKit<qorv::bv::zsolver::BVSolverInterface> {
    // The inner solver (made by the first tell).
    qorv::bv::zsolver::BVSolver& inner() { return *ts->inner().front(); }
};

// Runs `body` with the Logger at `verbosity` and answers what went to
// standard output.
template <class F>
std::string logged(int verbosity, F&& body) {
    Logger& log = the_logger();
    const int saved = log.verbosity;
    log.verbosity = verbosity;
    testing::internal::CaptureStdout();
    body();
    log.verbosity = saved;
    return testing::internal::GetCapturedStdout();
}

// Number of occurrences of `what` in `text`.
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

}  // namespace qorv::test::bvz
