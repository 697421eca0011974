/*
 * Checks what smtlib::set_options writes into an SmtOptions record for a logic name, and the
 * record's own defaults, reset and copying. Expected records are built by hand: common() makes the
 * shared settings, the test adds what one logic changes, and test::options_diff gives an empty
 * text when two records agree. A preset overwrites some fields and leaves others alone, so the
 * tests start from fresh records as well as from ones changed by hand or by an earlier preset.
 */
#include "core/smtlib_presets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "options_compare.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using Strings = std::vector<std::string>;

TEST(LogicSupported, ExactlyTheTenLogics) {
    for (const char* l : {"QF_UF", "QF_IDL", "QF_RDL", "QF_LRA", "QF_LIA", "QF_UFIDL", "QF_UFRDL",
                          "QF_UFLIA", "QF_UFLRA", "QF_BV"})
        EXPECT_TRUE(smtlib::logic_supported(l)) << l;
    // The whole name must match, case included: lower case, a trailing space or one extra letter
    // is enough for a refusal, as is the empty name.
    for (const char* l : {"", "qf_uf", "QF_UF ", "QF_AUFLIA", "QF_NIA", "AUFLIRA", "QF_BVX"})
        EXPECT_FALSE(smtlib::logic_supported(l)) << l;
}

// The settings every preset makes, applied to `o`.
void common(SmtOptions& o) {
    o.sl = 2;
    o.canonize = true;
    o.toplevelprop = 1;
    o.deduction = 2;
    o.tsolver.clear();
}

TEST(SetOptions, EachLogicOnAResetRecord) {
    const struct {
        const char* logic;
        std::function<void(SmtOptions&)> expect;
    } cases[] = {
        {"QF_UF",
         [](SmtOptions& o) {
             o.tsolver = {"euf"};
             o.dyn_ack = true;
         }},
        {"QF_IDL",
         [](SmtOptions& o) {
             o.tsolver = {"dl"};
             o.split_eq = o.ibliwi = true;
         }},
        {"QF_RDL",
         [](SmtOptions& o) {
             o.tsolver = {"dl"};
             o.split_eq = o.ibliwi = true;
             // This is the one difference from QF_IDL; QF_UFRDL below leaves restarts at its
             // default.
             o.restarts = 1;
         }},
        {"QF_LRA",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "la"};
             o.pure_literal_filter = true;
         }},
        {"QF_LIA",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "laz"};
             o.split_eq = o.pure_literal_filter = true;
         }},
        {"QF_UFIDL",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "dl"};
             o.split_eq = o.ibliwi = o.dtc = true;
         }},
        {"QF_UFRDL",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "dl"};
             o.split_eq = o.ibliwi = o.dtc = true;
         }},
        {"QF_UFLIA",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "laz"};
             o.split_eq = o.dtc = o.pure_literal_filter = true;
         }},
        {"QF_UFLRA",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "la"};
             o.dtc = o.pure_literal_filter = true;
         }},
        {"QF_BV",
         [](SmtOptions& o) {
             o.tsolver = {"euf", "bv"};
             o.bv_preproc = o.pure_literal_filter = o.ghost_filter = true;
             o.deduction = 3;
             o.bv_simp = o.bv_lazy_tier = true;
             o.bv = {test::bv_step(30), test::bv_step(30, true), test::bv_step(30, false, true),
                     test::bv_step(0, false, false, true)};
         }},
        {"QF_AUFLIA", [](SmtOptions&) {}},
    };
    // The last row, QF_AUFLIA, is refused by logic_supported, yet set_options still makes the
    // common settings for it and leaves tsolver empty.
    for (const auto& c : cases) {
        SmtOptions got, want;
        smtlib::set_options(c.logic, &got);
        // common() has to run before expect: it clears tsolver and sets deduction to 2, which
        // would undo the solver lists and the 3 of QF_BV.
        common(want);
        c.expect(want);
        EXPECT_EQ(test::options_diff(got, want), "") << c.logic;
    }
}

TEST(SetOptions, OverridesTheCommonFieldsAndKeepsTheOthers) {
    SmtOptions o;
    o.sl = 0;
    // Apart from pure_literal_filter, want sets none of the flags and counts dirtied here, so the
    // preset must write their defaults back even though QF_LRA does not turn them on.
    o.ack = o.check_daisy_csp = o.random_decisions = o.split_eq = o.dyn_ack = true;
    o.restarts = 2;
    o.ghost_filter = o.pure_literal_filter = true;
    o.tsolver = {"bv", "euf", "la"};
    o.dual_rail = 2;         // not named by the QF_LRA preset
    o.mixed_cs = false;      // named by no preset
    o.bit_blast = true;      // named only by QF_BV
    smtlib::set_options("QF_LRA", &o);
    SmtOptions want;
    common(want);
    want.tsolver = {"euf", "la"};
    want.pure_literal_filter = true;
    want.dual_rail = 2;
    want.mixed_cs = false;
    want.bit_blast = true;
    EXPECT_EQ(test::options_diff(o, want), "");

    // bit_blast and dual_rail still hold true and 2 from above, so only an explicit write by the
    // QF_BV preset can bring them to false and 0.
    smtlib::set_options("QF_BV", &o);
    EXPECT_FALSE(o.bit_blast);
    EXPECT_EQ(o.dual_rail, 0);
}

TEST(SetOptions, BitVectorStepsRewriteTheLastAndAppendThree) {
    SmtOptions o;
    smtlib::set_options("QF_BV", &o);
    // The call is not idempotent: the single default step grows to 4 on the first call, and those
    // 4 grow to 4 + 3 = 7 on the second.
    smtlib::set_options("QF_BV", &o);
    const std::vector<SmtOptions::bv_options> seven = {
        test::bv_step(30),          test::bv_step(30, true), test::bv_step(30, false, true),
        test::bv_step(30),  // the first call's simp step, rewritten
        test::bv_step(30, true),    test::bv_step(30, false, true),
        test::bv_step(0, false, false, true)};
    EXPECT_TRUE(test::same_steps(o.bv, seven));

    // reset() must also shrink the step list, from seven back to the single default step, and not
    // just restore the plain fields.
    o.reset();
    EXPECT_EQ(test::options_diff(o, SmtOptions()), "");
    EXPECT_EQ(o.bv.size(), 1u);
    EXPECT_TRUE(o.tsolver.empty());
    EXPECT_EQ(o.deduction, -1);

    // A record whose step list was emptied gets one step to rewrite.
    o.bv.clear();
    smtlib::set_options("QF_BV", &o);
    EXPECT_EQ(o.bv.size(), 4u);
}

TEST(SmtOptionsRecord, DefaultsResetAndCopies) {
    SmtOptions fresh;
    EXPECT_EQ(fresh.deduction, -1);
    EXPECT_EQ(fresh.dyn_ack_threshold, 1);
    EXPECT_TRUE(fresh.mixed_cs && fresh.expensive_ccmin && fresh.permanent_theory_lemmas &&
                fresh.aep);
    EXPECT_FALSE(fresh.keep_satisfied_clauses);
    ASSERT_EQ(fresh.bv.size(), 1u);
    EXPECT_TRUE(test::same_steps(fresh.bv, {test::bv_step(0)}));
    EXPECT_TRUE(fresh.tsolver.empty() && fresh.deduction_per_solver.empty() &&
                fresh.impl_expl_threshold_per_solver.empty());

    SmtOptions o;
    o.tsolver = {"euf", "la", "dl"};
    o.deduction_per_solver = {1, 2};
    o.impl_expl_threshold_per_solver = {3};
    o.aep = false;
    o.use_proof_logging = 2;
    SmtOptions copy = o;
    copy.tsolver.push_back("bv");
    EXPECT_EQ(o.tsolver, (Strings{"euf", "la", "dl"}));
    // The diff is the name of the differing field and a space, so this text also shows that no
    // other field differs.
    EXPECT_EQ(test::options_diff(copy, o), "tsolver ");

    o.reset();
    EXPECT_EQ(test::options_diff(o, fresh), "");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
