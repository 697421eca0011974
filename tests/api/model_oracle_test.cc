// Random formulas of EUF alone, of EUF with each arithmetic theory and with
// bit-vectors (also words of width 1 and 2 as arguments and results of
// functions, and words with functions to numbers and back), and of those
// theories alone, each solved without a combination mode, with Ackermann
// expansion and with delayed combination, under every dual-rail encoding,
// each solve with a theory drawn to add beside the formula's (arithmetic
// beside words, words beside arithmetic, ...): every answer against z3,
// every satisfiable answer's model through
// ApiModelCheck (API values only), and an unknown answer only without a
// combination mode over shared terms, where the model read through the API
// must make the formula false. The formulas hold term-level and Boolean
// if-then-else, distinct, predicates, nested applications and the word
// operators (extraction, concatenation, extension, shifts, division).
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "model_gen.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kRails[] = {"off", "cnf", "circuit"};

struct ModeTally {
    int solves = 0, sat = 0, unsat = 0, disagreements = 0, falsifying = 0, holes = 0;
};

// Mode 0's unknowns by setting (logic, mode, and "pushed" for every
// dual-rail value of the pushed levels): the share of the setting's answers
// that may be unknown by its rule. Set from today's counts (in the comments:
// at scales 1, 3 and 10) with room for a few more. Settings without a line
// share no terms between theories: none of their answers is unknown.
const std::map<std::string, double> kModeZeroUnknowns = {
    {"QF_UFIDL none", 0.05},         // 1/30, 1/90, 2/300
    {"QF_UFLIA none", 0.03},         // 0/30, 0/90, 2/300
    {"QF_UFLRA none", 0.04},         // 0/30, 2/90, 2/300
    {"QF_UFBV none", 0.03},          // 0/30, 1/90, 3/300
    {"QF_UFBV124 none", 0.04},       // 0/30, 1/90, 5/300 (23/1200 at scale 40)
    {"QF_UFIDL none pushed", 0.05},  // 0/20, 2/60, 3/200
    {"QF_UFLIA none pushed", 0.03},  // 0/20, 0/60, 3/200
    {"QF_UFLRA none pushed", 0.03},  // 0/20, 0/60, 1/200
    {"QF_UFBV none pushed", 0.03},   // 0/20, 0/60, 1/200
    {"QF_UFBV124 none pushed", 0.04},  // 0/20, 1/60, 3/200 (15/800 at scale 40)
    {"QF_UFBVLIA none", 0.03},         // 0/30, 0/90, 2/300
    {"QF_UFBVLRA none", 0.05},         // 1/30, 1/90, 5/300
    {"QF_UFBVLIA none pushed", 0.03},  // 0/20, 0/60, 2/200
    {"QF_UFBVLRA none pushed", 0.05},  // 0/20, 2/60, 2/200
};

// The known reasons for an unknown answer of a setting ("QF_UFLIA dtc",
// "QF_UFLIA none cnf pushed"): mode 0's rule (each such answer is checked
// below: a whole model that makes the formula false), and an integer search
// that gives up (a few in a hundred). Any other unknown is a fault: mode 0's
// answer with no model at all (combination_no_model) and the bit-vector
// solver giving up on an atom over applications (bv_applications) among
// them.
OracleBounds setting_bounds(const std::string& setting) {
    OracleBounds b = OracleBounds::decided(0.95);
    const size_t mode_end = setting.find(' ', setting.find(' ') + 1);
    const bool pushed = setting.size() > 7 && setting.compare(setting.size() - 7, 7, " pushed") == 0;
    const auto rule = kModeZeroUnknowns.find(setting.substr(0, mode_end) + (pushed ? " pushed" : ""));
    if (rule != kModeZeroUnknowns.end()) b = b.allow(Unknown::combination_rule, rule->second);
    if (setting.find("LIA") != std::string::npos) b = b.allow(Unknown::integer_budget, 0.02);
    return b;
}

// Why a solve of a setting answered unknown, from its log line: an
// undecided theory check is the bit-vector solver's with EUF, else the
// integer search's.
Unknown unknown_reason(const OracleLogic& L, const std::string& log) {
    if (log.find("terms shared between EUF") != std::string::npos) return Unknown::combination_rule;
    if (log.find("no theory of the environment") != std::string::npos || log.find("no model") != std::string::npos)
        return Unknown::unexplained;
    if (L.theory == Theory::BV && L.functions) return Unknown::bv_applications;
    return L.theory == Theory::LIA ? Unknown::integer_budget : Unknown::unexplained;
}

// The z3 script of the conjunction of `roots`.
std::string script_of(const std::vector<qorv_term>& roots) {
    std::vector<Term*> terms;
    for (qorv_term r : roots) terms.push_back(T(r));
    return smt2_roots_script(terms);
}

class ModelOracle {
public:
    void run(const OracleLogic& L, int formulas, uint32_t seed0, int& index) {
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            const uint32_t seed = seed0 + uint32_t(k);
            Query query{L.name, "", {}};
            std::mt19937 draw(seed);
            for (int m = 0; m < 3; m++)
                for (const char* rail : kRails) {
                    ApiEnv a;
                    std::vector<qorv_term> roots;
                    const AddedTheories added = added_theories(L, draw);
                    ASSERT_NO_FATAL_FAILURE(set_up(a, L, added, kCombinations[m], rail, seed, roots));
                    if (query.script.empty()) {
                        query.script = script_of(roots);
                        note_case(query.script);
                    }
                    for (qorv_term r : roots) ASSERT_EQ(a.assert_(r), 0);
                    const Setting setting{std::string(L.name) + " " + kCombinationNames[m] + " " + rail,
                                          added.text()};
                    query.answers.push_back(judge(a, L, setting, roots, query.script));
                }
            queries.push_back(query);
        }
    }

    // Random formulas whose later roots are asserted inside a pushed level,
    // under every combination mode and every dual-rail encoding: solved with
    // the level, then again after its pop, each answer against z3 and each
    // model through the API (the popped roots' atoms keep values from the
    // search that no part of the model may honour). A twin environment
    // reads the first answer's model only after the pop (and, for every
    // other formula, an assertion that revives the popped atoms with the
    // other sign): the same whole model.
    void run_pushed(const OracleLogic& L, int formulas, uint32_t seed0, int& index) {
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            const uint32_t seed = seed0 + uint32_t(k);
            Query with{L.name, "", {}}, after{L.name, "", {}};
            std::mt19937 draw(seed);
            for (int m = 0; m < 3; m++)
                for (const char* rail : kRails) {
                    ApiEnv a;
                    std::vector<qorv_term> roots;
                    size_t split = 0;
                    const AddedTheories added = added_theories(L, draw);
                    start_pushed(a, L, added, seed, kCombinations[m], rail, roots, split);
                    const std::vector<qorv_term> base(roots.begin(), roots.begin() + long(split));
                    if (with.script.empty()) {
                        with.script = script_of(roots);
                        after.script = script_of(base);
                        note_case(with.script);
                    }
                    const Setting setting{
                        std::string(L.name) + " " + kCombinationNames[m] + " " + rail + " pushed", added.text()};
                    with.answers.push_back(judge(a, L, setting, roots, with.script));
                    if (with.answers.back().answer == QORV_SAT)
                        read_after_change(L, added, seed, kCombinations[m], rail, k % 2 == 1, model_listing(a.e),
                                          setting.label(), with.script);
                    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                    after.answers.push_back(judge(a, L, setting, base, after.script));
                }
            queries.push_back(with);
            queries.push_back(after);
        }
    }

    // z3 decides every script today.
    void check() {
        end_cases();
        std::vector<std::string> scripts;
        for (const Query& q : queries) scripts.push_back(q.script);
        const std::vector<std::string> expected =
            z3_check(scripts, OracleBounds::decided(0.95), z3_options("ALL", 10000 * kZ3RlimitPerMs));
        ASSERT_EQ(expected.size(), queries.size());
        for (size_t i = 0; i < queries.size(); i++) {
            for (size_t m = 0; m < queries[i].answers.size(); m++) {
                const Answer& got = queries[i].answers[m];
                const int r = got.answer;
                if (r == QORV_UNKNOWN || agrees(r == QORV_SAT ? "sat" : "unsat", expected[i])) continue;
                tally[got.setting.name].disagreements++;
                ADD_FAILURE() << got.setting.label() << ": " << (r == QORV_SAT ? "sat" : "unsat") << ", z3 "
                              << expected[i]
                              << "\n" << queries[i].script;
            }
        }
        for (const auto& [name, t] : tally) {
            std::printf("%-30s %4d solves: %4d sat %4d unsat, %d disagreements, %d falsifying models, %d models "
                        "with holes\n",
                        name.c_str(), t.solves, t.sat, t.unsat, t.disagreements, t.falsifying, t.holes);
            answers.at(name).check();
        }
    }

private:
    // A formula of the seed in `a`: its first half asserted on the base
    // level, the rest on a pushed one (`split` roots on the base).
    static void start_pushed(ApiEnv& a, const OracleLogic& L, const AddedTheories& added, uint32_t seed,
                             int combination, const char* rail, std::vector<qorv_term>& roots, size_t& split) {
        ASSERT_NO_FATAL_FAILURE(set_up(a, L, added, combination, rail, seed, roots));
        split = std::max<size_t>(1, roots.size() / 2);
        for (size_t i = 0; i < roots.size(); i++) {
            if (i == split) {
                ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
            }
            ASSERT_EQ(a.assert_(roots[i]), 0);
        }
    }

    // The satisfiable answer of the pushed formula in a twin environment,
    // its level popped (and the pushed roots asserted negated on the base
    // level when `revive`) before the first read: the model read is the
    // answer's, whole, as `before` lists it.
    void read_after_change(const OracleLogic& L, const AddedTheories& added, uint32_t seed, int combination,
                           const char* rail, bool revive, const std::map<std::string, std::string>& before,
                           const std::string& setting, const std::string& script) {
        ApiEnv b;
        std::vector<qorv_term> roots;
        size_t split = 0;
        start_pushed(b, L, added, seed, combination, rail, roots, split);
        if (b.solve() != QORV_SAT) {
            ADD_FAILURE() << setting << ": the twin environment's answer differs\n" << script;
            return;
        }
        ASSERT_EQ(qorv_pop_backtrack_point(b.e), 0);
        if (revive) {
            qorv_term pushed = b.t();
            for (size_t i = split; i < roots.size(); i++) pushed = b.land(pushed, roots[i]);
            ASSERT_EQ(b.assert_(b.lnot(pushed)), 0);
        }
        qorv_term all = b.t();
        for (qorv_term r : roots) all = b.land(all, r);
        ApiModelCheck check(b.e, true);
        const bool holds = check.holds(all);
        const std::string changed = listing_difference(before, model_listing(b.e));
        if (!holds || !check.problems().empty() || !changed.empty())
            ADD_FAILURE() << setting << (revive ? ", popped and revived" : ", popped")
                          << ": the model read after the change is not the answer's whole model\n"
                          << check.report() << "changed pairs:\n" << changed << "the model:\n" << check.listing()
                          << script;
    }

    // `a` in the logic (with the theories `added` beside it), combination
    // mode m and dual-rail encoding `rail`, with the declarations of the
    // seed's formula, whose roots are `roots`.
    static void set_up(ApiEnv& a, const OracleLogic& L, const AddedTheories& added, int combination,
                       const char* rail, uint32_t seed, std::vector<qorv_term>& roots) {
        added.add(a.e, L.theories);
        qorv_set_theory_combination(a.e, combination);
        ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
        roots = oracle_roots(a, L, seed);
    }

    // A setting's name (logic, mode, rail, "pushed") counts its answers;
    // the theories added beside the logic's are drawn per solve.
    struct Setting {
        std::string name, added;
        std::string label() const { return name + added; }
    };
    struct Answer {
        Setting setting;
        int answer;
    };
    struct Query {
        std::string logic;
        std::string script;
        std::vector<Answer> answers;
    };

    // Solves what `a` holds (the conjunction of `roots`) and checks the
    // answer's model through the API; the setting and the answer, for z3.
    Answer judge(ApiEnv& a, const OracleLogic& L, const Setting& named, const std::vector<qorv_term>& roots,
                 const std::string& script) {
        const std::string& setting = named.name;
        const std::string label = named.label();
        qorv_term all = a.t();
        for (qorv_term r : roots) all = a.land(all, r);
        std::string log;
        const int answer = solve_logged(a.e, &log);
        ModeTally& t = tally[setting];
        OurAnswers& ours = answers.try_emplace(setting, setting_bounds(setting), setting).first->second;
        if (answer != QORV_UNKNOWN) ours.decided();
        t.solves++;
        t.sat += answer == QORV_SAT;
        t.unsat += answer == QORV_UNSAT;
        if (answer == QORV_UNSAT) return {named, answer};
        // Every other answer's values are read before the iterator: one
        // by one, each completing only what it needs.
        ApiModelCheck check(a.e, ++judged % 2 == 0);
        if (answer == QORV_UNKNOWN) {
            const Unknown why = unknown_reason(L, log);
            // Without a combination mode the answer stays open only where
            // the model read through the API, without holes, makes the
            // formula false; one with no values at all is counted apart
            // (and fails the bounds).
            if (why == Unknown::combination_rule) {
                if (qorv_get_model_value(a.e, roots[0]).repr == nullptr && log.find("no model") != std::string::npos)
                    ours.unknown(Unknown::combination_no_model);
                else if (check.holds(all) || !check.problems().empty())
                    ADD_FAILURE() << label << ": unknown, but the API's values make the formula true "
                                  << "or have holes\n" << check.report() << script;
                else
                    ours.unknown(why);
                return {named, answer};
            }
            ours.unknown(why);
            return {named, answer};
        }
        const bool holds = check.holds(all);
        if (!holds) t.falsifying++;
        if (!check.problems().empty()) t.holes++;
        if (!holds || !check.problems().empty()) {
            std::string false_roots;
            for (size_t i = 0; i < roots.size(); i++)
                if (!(check.value_of(roots[i]).b)) false_roots += " " + std::to_string(i + 1);
            ADD_FAILURE() << label << (holds ? ": the model has holes\n" : ": the model falsifies the formula\n")
                          << check.report() << "assertions not true:" << false_roots << "\nthe model:\n"
                          << check.listing() << script;
        }
        return {named, answer};
    }

    std::vector<Query> queries;
    int judged = 0;
    std::map<std::string, ModeTally> tally;
    std::map<std::string, OurAnswers> answers;  // by setting
};

TEST(ModelOracle, EveryCombinationModeAgainstZ3WithModelsReadThroughTheApi) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    ModelOracle oracle;
    int index = 0;
    const int formulas = scaled(30);
    for (size_t i = 0; i < sizeof(kOracleLogics) / sizeof(kOracleLogics[0]); i++)
        oracle.run(kOracleLogics[i], formulas, 7100 + 1000 * uint32_t(i), index);
    oracle.check();
}

TEST(ModelOracle, PushedLevelsAndDualRailInEveryMode) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    ModelOracle oracle;
    int index = 0;
    const int formulas = scaled(10);
    for (size_t i = 0; i < sizeof(kOracleLogics) / sizeof(kOracleLogics[0]); i++)
        oracle.run_pushed(kOracleLogics[i], formulas, 9100 + 1000 * uint32_t(i), index);
    oracle.check();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
