// What an oracle test states about its run, in one place beside the test:
// the share of its scripts z3 must decide, and how many of our own answers
// may be unknown, by reason. z3_check (smt2_oracle.h) fails the test below
// the floor and says which kind of verdict took the rest; OurAnswers fails
// it when our unknowns of one reason pass their bound, naming the cases of
// the first few of them that were counted with a name (a replay text).
//
//     // Measured: z3 decides every script; laz gives up on about 0.3%.
//     const OracleBounds kBounds = OracleBounds::decided(0.95).allow(Unknown::integer_budget, 0.02);
//     OurAnswers ours(kBounds, "QF_LIA");
//     for (...) { ... ours.count(answer, Unknown::integer_budget); ... }
//     const std::vector<std::string> z3 = z3_check(scripts, kBounds, "QF_LIA", 5000);
//     ... compare ...
//     ours.check();
//
// Set the floor from what today's runs decide (every scale the test runs at)
// and from z3's work budget, never from time: below it z3 decides too little
// for the test to mean anything. A bound of 0 (the default) is for settings
// where our solver is complete.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qorv::test {

// Why one of our own answers is unknown.
enum class Unknown {
    // No theory combination chosen, terms shared between EUF and another
    // theory, and the model failed the check.
    combination_rule,
    // The same, where the theories' values could not be completed into a
    // model at all.
    combination_no_model,
    // The integer search ran out of its budget.
    integer_budget,
    // Integer-sorted variables under a real solver ("la", which does not
    // branch): a relaxation with no integral model is left undecided.
    integer_relaxation,
    // EUF with bit-vectors without Ackermann expansion: "bv" takes no atom
    // that holds an application.
    bv_applications,
    // An assertion the environment refused (Ackermann expansion with
    // interpolation on): the engine never saw it.
    refused_assertion,
    // A difference-logic or UTVPI solver handed an atom that is none of its
    // constraints, which no other solver decides (an equality of
    // differences that EUF's dynamic Ackermann expansion made).
    graph_atom,
    // None of the known reasons: always a failure.
    unexplained,
};
constexpr int kUnknownReasons = 8;
const char* unknown_reason_name(Unknown why);

struct OracleBounds {
    // The fraction of each z3_check's scripts that z3 must decide.
    double z3_decided = 1;
    // Per reason: the fraction of our answers that may be unknown for it
    // (unexplained stays 0).
    double unknown[kUnknownReasons] = {};

    static constexpr OracleBounds decided(double fraction) {
        OracleBounds b;
        b.z3_decided = fraction;
        return b;
    }
    // The same bounds, with up to `fraction` of our answers unknown for `why`.
    constexpr OracleBounds allow(Unknown why, double fraction) const {
        OracleBounds b = *this;
        if (why != Unknown::unexplained) b.unknown[int(why)] = fraction;
        return b;
    }
};

// Our own answers in an oracle test, the unknown ones by reason. Count every
// answer (decided ones too: the bounds are fractions of all of them). An
// unknown may come with a name for its case (its replay text), which a
// failure of its reason shows; an empty one is shown by none.
class OurAnswers {
public:
    explicit OurAnswers(const OracleBounds& bounds, std::string what = "our answers");
    // An answer of qorv_solve's kind: negative is unknown, for `why`.
    void count(int answer, Unknown why = Unknown::unexplained, const std::string& name = "");
    void decided() { answers_++; }
    void unknown(Unknown why = Unknown::unexplained, const std::string& name = "");
    int answers() const { return answers_; }
    int unknowns() const;
    int unknowns(Unknown why) const { return unknown_[int(why)]; }
    // Prints the counts; a gtest failure for each reason above its bound
    // (naming the reason, the count, the bound and the first named cases of
    // the reason). True when within them.
    bool check() const;

private:
    OracleBounds bounds_;
    std::string what_;
    int answers_ = 0;
    int unknown_[kUnknownReasons] = {};
    // Per reason: the first few names given with its unknowns, each with
    // its count of unknowns, and the unknowns of the names not kept.
    static constexpr size_t kNamesKept = 8;
    std::vector<std::pair<std::string, int>> names_[kUnknownReasons];
    int unkept_[kUnknownReasons] = {};
};

}  // namespace qorv::test
