// Configuration before the first assertion: theories, option queueing, the
// one-time set-up (preset or fallback, combination mode, queued options
// last), refusals after set-up and re-acceptance after reset.
#include <climits>
#include <set>

#include "api_kit.h"
#include "core/options.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Runs the set-up of a fresh environment with the given theories and
// answers the resulting record.
SmtOptions setup_with(std::initializer_list<int> theories, int comb = QORV_COMB_NONE,
                      std::initializer_list<std::pair<const char*, const char*>> opts = {}) {
    // The first assertion runs the set-up, so theories, combination mode and options must all be
    // in place before it; a later qorv_set_option would be refused. The record is returned by
    // value because the environment is gone once this function returns.
    ApiEnv a;
    for (int t : theories) EXPECT_EQ(qorv_add_theory(a.e, static_cast<qorv_theory>(t)), 0);
    qorv_set_theory_combination(a.e, comb);
    for (const auto& o : opts) EXPECT_EQ(qorv_set_option(a.e, o.first, o.second), 0) << o.first;
    // Asserting true is enough to trigger the set-up and adds no constraint of its own.
    EXPECT_EQ(a.assert_(a.t()), 0);
    return a.env().options;
}

// Duplicates are judged by theory code, not by engine name: IDL and RDL both map to "dl", so that
// name appears twice, while a second UF is refused.
TEST(Config, TheoriesReachTheEngineOnceEach) {
    ApiEnv a;
    EXPECT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    EXPECT_EQ(qorv_add_theory(a.e, QORV_IDL), 0);
    EXPECT_EQ(qorv_add_theory(a.e, QORV_RDL), 0);
    EXPECT_EQ(qorv_add_theory(a.e, QORV_UF), -1);
    EXPECT_EQ(qorv_add_theory(a.e, static_cast<qorv_theory>(7)), -1);
    EXPECT_EQ(qorv_add_theory(a.e, static_cast<qorv_theory>(-1)), -1);
    const std::vector<std::string> names{"euf", "dl", "dl"};
    // Comparing the whole list also shows that the three refused calls added nothing.
    EXPECT_EQ(a.env().solver->tsolver_names, names);
    EXPECT_EQ(a.env().options.tsolver, names);
    // Still accepted after the set-up (the engine reads its list later).
    a.assert_(a.t());
    EXPECT_EQ(qorv_add_theory(a.e, QORV_LRA), 0);
    EXPECT_EQ(a.env().solver->tsolver_names.back(), "la");
}

// The loop over valid modes ends on QORV_COMB_ACK, so that is the value each refused code must
// leave in place.
TEST(Config, CombinationCodesOtherThanTheModesAreRefused) {
    ApiEnv a;
    for (int mode : {QORV_COMB_NONE, QORV_COMB_DTC, QORV_COMB_ACK}) {
        EXPECT_EQ(qorv_set_theory_combination(a.e, mode), 0) << mode;
        EXPECT_EQ(a.env().theory_combination, mode);
    }
    for (int code : {3, 7, -1, 100, INT_MIN, INT_MAX}) {
        EXPECT_EQ(qorv_set_theory_combination(a.e, code), -1) << code;
        EXPECT_EQ(a.env().theory_combination, QORV_COMB_ACK) << code;  // unchanged
    }
    // The mode set last before the refusals is the one the set-up applies.
    qorv_add_theory(a.e, QORV_UF);
    // The stored mode only becomes an option during the set-up, so the assertion has to come
    // before the check of options.ack.
    a.assert_(a.t());
    EXPECT_TRUE(a.env().options.ack);
}

// The exact string "true" queues "-name", "false" queues "-no_name", and any other value queues
// "-name=value" without being checked. "0" and "1" are therefore passed on as values, not as
// booleans.
TEST(Config, OptionsAreQueuedAsCommandLineStrings) {
    ApiEnv a;
    EXPECT_EQ(qorv_set_option(a.e, "split_eq", "true"), 0);
    EXPECT_EQ(qorv_set_option(a.e, "dyn_ack", "false"), 0);
    EXPECT_EQ(qorv_set_option(a.e, "ghost_filter", "yes"), 0);  // neither: a value, refused at set-up
    EXPECT_EQ(qorv_set_option(a.e, "sl", "0"), 0);
    EXPECT_EQ(qorv_set_option(a.e, "deduction", "1"), 0);
    EXPECT_EQ(qorv_set_option(a.e, "verbosity", "1"), -1);  // not a library option
    EXPECT_EQ(qorv_set_option(a.e, "no_such_option", "1"), -1);
    EXPECT_EQ(qorv_set_option(a.e, nullptr, "1"), -1);
    const std::vector<std::string> queued{"-split_eq", "-no_dyn_ack", "-ghost_filter=yes", "-sl=0",
                                          "-deduction=1"};
    // Eight calls leave five entries, in call order: a refused name, including a null one, leaves
    // nothing in the queue.
    EXPECT_EQ(a.env().queued_options, queued);
}

TEST(Config, RefusedAfterSetupAcceptedAgainAfterReset) {
    ApiEnv a;
    qorv_add_theory(a.e, QORV_UF);
    qorv_set_theory_combination(a.e, QORV_COMB_ACK);
    EXPECT_EQ(a.assert_(a.var("p")), 0);
    EXPECT_TRUE(a.env().setup_done);
    EXPECT_EQ(qorv_set_option(a.e, "split_eq", "true"), -1);
    // The reset empties the theories, the queued options and both solver name lists, and clears
    // setup_done, which is what lets options be queued again.
    qorv_reset_env(a.e);
    EXPECT_FALSE(a.env().setup_done);
    EXPECT_TRUE(a.env().theories.empty());
    EXPECT_TRUE(a.env().queued_options.empty());
    EXPECT_TRUE(a.env().options.tsolver.empty());
    EXPECT_TRUE(a.env().solver->tsolver_names.empty());
    EXPECT_EQ(qorv_set_option(a.e, "split_eq", "true"), 0);
    EXPECT_EQ(qorv_add_theory(a.e, QORV_UF), 0);  // no longer a duplicate
    // The combination mode survives the reset and applies at the next set-up.
    a.assert_(a.t());
    EXPECT_TRUE(a.env().options.ack);
    // Shows that an option queued after the reset really reaches the second set-up and is not
    // merely accepted.
    EXPECT_TRUE(a.env().options.split_eq);
}

// random_decisions serves as the marker here: it is false when a preset was chosen and true when
// the set-up fell back. Each setup_with call uses its own environment, so no case influences the
// next.
TEST(Config, PresetOrFallbackByTheoriesInOrder) {
    const SmtOptions uflra = setup_with({QORV_UF, QORV_LRA});
    EXPECT_TRUE(uflra.pure_literal_filter);  // the QF_UFLRA preset
    EXPECT_FALSE(uflra.random_decisions);
    EXPECT_FALSE(uflra.dtc);  // the preset's dtc, cleared by combination mode 0
    EXPECT_EQ(uflra.sl, 2);

    const SmtOptions lra_uf = setup_with({QORV_LRA, QORV_UF});
    EXPECT_TRUE(lra_uf.random_decisions);  // order matters: the fallback
    EXPECT_TRUE(lra_uf.ibliwi);
    EXPECT_EQ(lra_uf.deduction, 2);
    EXPECT_FALSE(lra_uf.pure_literal_filter);

    const SmtOptions word = setup_with({QORV_WORD});
    EXPECT_TRUE(word.random_decisions);  // never the QF_BV preset
    // The fallback itself depends on the theories: ibliwi is on for LRA with UF, but off for the
    // word theory alone and for no theory.
    EXPECT_FALSE(word.ibliwi);

    const SmtOptions none = setup_with({});
    EXPECT_TRUE(none.random_decisions);
    EXPECT_FALSE(none.ibliwi);
    EXPECT_EQ(none.restarts, 0);
    // UF, RDL and LRA together give restarts 1, where an empty theory list gives 0.
    EXPECT_EQ(setup_with({QORV_UF, QORV_RDL, QORV_LRA}).restarts, 1);

    const SmtOptions uflia = setup_with({QORV_UF, QORV_LIA}, QORV_COMB_DTC);
    EXPECT_TRUE(uflia.dtc);
    EXPECT_FALSE(uflia.ack);
    EXPECT_TRUE(uflia.incr_tsolvers);
    EXPECT_TRUE(uflia.print_model);
    // The solver list is the added theories', never the preset's.
    EXPECT_EQ(uflia.tsolver, (std::vector<std::string>{"euf", "laz"}));
}

// Queued options are applied after the preset, so they replace its values. "quick" is stored as
// restarts 1, and "false" travels as "-no_split_eq".
TEST(Config, QueuedOptionsWinOverThePreset) {
    const SmtOptions o = setup_with({QORV_IDL}, QORV_COMB_NONE,
                                    {{"sl", "0"}, {"split_eq", "false"}, {"restarts", "quick"}});
    EXPECT_EQ(o.sl, 0);
    EXPECT_FALSE(o.split_eq);
    EXPECT_EQ(o.restarts, 1);
    // Not among the queued options, so it shows that overriding some settings leaves the others as
    // the set-up chose them.
    EXPECT_TRUE(o.incr_tsolvers);
}

// Every option of the library table, with values the header names and
// values just outside them: a good value is taken at the set-up, a bad one
// is queued (0) and ends the process with status 1 at the first assertion.
TEST(Config, EveryOptionTakesItsValuesAndEndsTheProcessOnAnyOther) {
    const std::vector<const char*> booleans{"split_eq",        "ibliwi",   "pure_literal_filter",
                                            "random_decisions", "dyn_ack",  "ghost_filter",
                                            "mixed_cs",        "frequent_reduce_db",
                                            "expensive_ccmin", "permanent_theory_lemmas", "aep"};
    const std::vector<const char*> numbers{"sl", "toplevelprop", "dyn_ack_threshold", "dyn_ack_limit",
                                           "conservative_memory_usage", "deduction",
                                           "impl_expl_threshold"};
    struct Case {
        std::string name, value;
    };
    std::vector<Case> good, bad;
    for (const char* o : booleans) {
        good.push_back({o, "true"});
        good.push_back({o, "false"});
        // Only the lowercase words "true" and "false" are booleans; other case, a leading space,
        // digits and the empty string all go through as "-name=value" and fail at the set-up.
        for (const char* v : {"yes", "1", "0", "TRUE", "False", "maybe", " true", ""}) bad.push_back({o, v});
    }
    for (const char* o : numbers) {
        good.push_back({o, "1"});
        // Signs, spaces, fractions and exponents are refused, and so is 2147483648, one above the
        // largest 32-bit signed value.
        for (const char* v : {"-1", "+1", "x", "1.5", "1e3", " 1", "2147483648", "99999999999999999999", ""})
            bad.push_back({o, v});
    }
    // toplevelprop is left out because its upper bound is 2, tested just below. dyn_ack_threshold
    // has a lower bound of 1, so 0 is bad for it while 1 is good.
    for (const char* o : {"sl", "dyn_ack_threshold", "dyn_ack_limit", "conservative_memory_usage", "deduction",
                          "impl_expl_threshold"})
        good.push_back({o, "2147483647"});
    good.push_back({"toplevelprop", "2"});
    bad.push_back({"toplevelprop", "3"});
    bad.push_back({"dyn_ack_threshold", "0"});
    for (const char* v : {"normal", "quick", "adaptive"}) good.push_back({"restarts", v});
    for (const char* v : {"fast", "Normal", "", "0"}) bad.push_back({"restarts", v});
    for (const char* v : {"off", "cnf", "circuit"}) good.push_back({"dual_rail", v});
    for (const char* v : {"both", "OFF", "", "1"}) bad.push_back({"dual_rail", v});

    // The cases cover every library option.
    OptionParser table;
    set_options(table, true);
    std::set<std::string> covered;
    for (const Case& c : good) {
        EXPECT_TRUE(table.has_option(c.name, nullptr)) << c.name;
        covered.insert(c.name);
    }
    // Every covered name is known to the table, so equal counts mean no option is missing: 11
    // booleans, 7 numbers, restarts and dual_rail make 20. A newly registered library option fails
    // here until it gets a good value above.
    EXPECT_EQ(static_cast<int32_t>(covered.size()), table.num_registered);

    for (const Case& c : good) {
        ApiEnv a;
        qorv_add_theory(a.e, QORV_LIA);
        EXPECT_EQ(qorv_set_option(a.e, c.name.c_str(), c.value.c_str()), 0) << c.name << "=" << c.value;
        // Runs in a child because a refused value ends the process, which would otherwise take the
        // whole test run with it.
        EXPECT_TRUE(passes_in_child([&] { return a.assert_(a.t()) == 0; })) << c.name << "=" << c.value;
    }
    for (const Case& c : bad) {
        const std::string what = c.name + "=" + c.value;
        // The exit codes tell the failures apart: 3 means the value was already refused when
        // queued, 4 means the assertion returned. Only status 1 comes from the set-up itself.
        ChildResult r = run_in_child([&] {
            qorv_env e = qorv_create_env();
            if (qorv_set_option(e, c.name.c_str(), c.value.c_str()) != 0) std::exit(3);
            std::printf("queued\n");
            // Flushed at once so the line reaches the parent however the process ends; it proves
            // that queueing succeeded before the exit.
            std::fflush(stdout);
            qorv_assert_formula(e, qorv_make_true(e));
            std::exit(4);
        });
        EXPECT_TRUE(r.exited) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, "queued\n") << what;
        // An empty value is reported as an unknown option, not an invalid value: restarts with ""
        // names only the option, while "fast" gives "Invalid value `fast' for option `restarts'".
        const std::string message = c.value.empty() ? "Unknown option `" + c.name + "'\n"
                                                    : "Invalid value `" + c.value + "' for option `" + c.name + "'\n";
        // Only the start of the error output is compared, so further text may follow the message.
        EXPECT_EQ(r.err.substr(0, message.size()), message) << what;
    }
}

TEST(Config, BadOptionValueEndsTheProcessAtTheFirstAssertion) {
    ChildResult r = run_in_child([] {
        qorv_env e = qorv_create_env();
        if (qorv_set_option(e, "restarts", "sometimes") != 0) std::exit(3);
        std::printf("queued\n");
        std::fflush(stdout);
        qorv_assert_formula(e, qorv_make_true(e));
        std::exit(4);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "queued\n");
    // Looks for the value and option name anywhere in the error output, so it does not depend on
    // how the message begins.
    EXPECT_NE(r.err.find("`sometimes' for option `restarts'"), std::string::npos) << r.err;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
