/*
 * Tallies a test's answers and the unknown ones by reason, then holds each reason's tally against
 * its share of all answers. Counting only records; the limits are worked out in check(), since
 * they depend on the final number of answers, so it belongs after the last count.
 */
#include "support/oracle_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace qorv::test {

const char* unknown_reason_name(Unknown why) {
    switch (why) {
    case Unknown::combination_rule:
        return "the rule without a combination mode (shared terms, model failed the check)";
    case Unknown::combination_no_model:
        return "the rule without a combination mode (shared terms, no model)";
    case Unknown::integer_budget:
        return "the integer search budget";
    case Unknown::integer_relaxation:
        return "integer variables under a real solver";
    case Unknown::bv_applications:
        return "bit-vector atoms over applications without Ackermann expansion";
    case Unknown::refused_assertion:
        return "an assertion refused (Ackermann expansion with interpolation on)";
    case Unknown::graph_atom:
        return "an atom beyond the difference-logic or UTVPI constraints";
    case Unknown::unexplained:
        break;
    }
    return "no known reason";
}

OurAnswers::OurAnswers(const OracleBounds& bounds, std::string what) : bounds_(bounds), what_(std::move(what)) {}

// Zero and positive answers both count as decided; `why` and `name` matter only for a negative
// one.
void OurAnswers::count(int answer, Unknown why, const std::string& name) {
    if (answer < 0) unknown(why, name);
    else decided();
}

// The totals rise before the name is looked at, so an unnamed unknown still weighs against the
// bound.
void OurAnswers::unknown(Unknown why, const std::string& name) {
    answers_++;
    unknown_[int(why)]++;
    if (name.empty()) return;
    std::vector<std::pair<std::string, int>>& names = names_[int(why)];
    const auto kept = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == name; });
    // A name already kept goes on counting after the list is full; only new names then go to
    // unkept_, which counts unknowns, not distinct names.
    if (kept != names.end()) kept->second++;
    else if (names.size() < kNamesKept) names.push_back({name, 1});
    else unkept_[int(why)]++;
}

int OurAnswers::unknowns() const {
    int n = 0;
    for (int u : unknown_) n += u;
    return n;
}

bool OurAnswers::check() const {
    std::printf("[ our answers ] %s: %d answers, %d unknown", what_.c_str(), answers_, unknowns());
    for (int r = 0; r < kUnknownReasons; r++)
        if (unknown_[r] > 0) std::printf("; %d by %s", unknown_[r], unknown_reason_name(Unknown(r)));
    std::printf("\n");
    bool within = true;
    for (int r = 0; r < kUnknownReasons; r++) {
        // The product is cut down to a whole number: a bound of 0.02 allows 6 of 340 answers,
        // while for 20 answers 0.4 becomes 0 and is raised to 1.
        const double bound = bounds_.unknown[r];
        // A reason with a share allows one unknown however few the answers:
        // one is no excess in a small run (a tenth's, with a moving seed).
        const int allowed = bound > 0 ? std::max(1, int(bound * answers_)) : 0;
        // Reaching the limit exactly still passes.
        if (unknown_[r] <= allowed) continue;
        within = false;
        // Builds a tail such as "; in a (3), b and 2 more".
        std::string cases;
        for (const auto& [name, n] : names_[r])
            cases += (cases.empty() ? "; in " : ", ") + name + (n > 1 ? " (" + std::to_string(n) + ")" : "");
        if (unkept_[r] > 0) cases += " and " + std::to_string(unkept_[r]) + " more";
        // Non-fatal, so the loop goes on and each reason over its limit gets its own failure.
        ADD_FAILURE() << what_ << ": " << unknown_[r] << " of " << answers_ << " answers of ours are unknown by "
                      << unknown_reason_name(Unknown(r)) << ", above this test's bound of " << bound * 100
                      << "% (" << allowed << ")" << cases;
    }
    return within;
}

}  // namespace qorv::test
