// Random formulas of EUF alone, of EUF with each arithmetic theory and with
// bit-vectors (also words of width 1 and 2 as arguments and results of
// functions), and of those theories alone, each solved without a
// combination mode, with Ackermann expansion and with delayed combination,
// under every dual-rail encoding: every answer against z3, every satisfiable answer's model through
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

// The known reasons for an unknown answer of a setting ("QF_UFLIA dtc"):
// mode 0's rule (each such answer is checked below: a whole model that
// makes the formula false), and an integer search that gives up (a few in a
// hundred). Any other unknown is a fault: mode 0's answer with no model at
// all (combination_no_model) and the bit-vector solver giving up on an atom
// over applications (bv_applications) among them.
OracleBounds setting_bounds(const std::string& setting) {
    OracleBounds b = OracleBounds::decided(0.95);
    if (setting.find(" none") != std::string::npos) b = b.allow(Unknown::combination_rule, 1);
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
    Smt2Dag dag;
    std::string asserts, script;
    for (qorv_term r : roots) asserts += "(assert " + dag.name(T(r)) + ")\n";
    // Declarations of every root (their conjunction may fold).
    std::set<std::string> decls;
    for (qorv_term r : roots) {
        const std::string text = smt2_declarations(T(r));
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            decls.insert(text.substr(at, end - at + 1));
        }
    }
    for (const std::string& d : decls) script += d;
    return script + dag.text + asserts;
}

class ModelOracle {
public:
    void run(const OracleLogic& L, int formulas, uint32_t seed0, int& index) {
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            const uint32_t seed = seed0 + uint32_t(k);
            Query query{L.name, "", {}};
            for (int m = 0; m < 3; m++)
                for (const char* rail : kRails) {
                    ApiEnv a;
                    std::vector<qorv_term> roots;
                    ASSERT_NO_FATAL_FAILURE(set_up(a, L, m, rail, seed, roots));
                    if (query.script.empty()) {
                        query.script = script_of(roots);
                        note_case(query.script);
                    }
                    for (qorv_term r : roots) ASSERT_EQ(a.assert_(r), 0);
                    const std::string setting = std::string(L.name) + " " + kCombinationNames[m] + " " + rail;
                    query.answers.push_back(judge(a, L, setting, roots, query.script));
                }
            queries.push_back(query);
        }
    }

    // Random formulas whose later roots are asserted inside a pushed level,
    // under every combination mode and every dual-rail encoding: solved with
    // the level, then again after its pop, each answer against z3 and each
    // model through the API (the popped roots' atoms keep values from the
    // search that no part of the model may honour).
    void run_pushed(const OracleLogic& L, int formulas, uint32_t seed0, int& index) {
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            const uint32_t seed = seed0 + uint32_t(k);
            Query with{L.name, "", {}}, after{L.name, "", {}};
            for (int m = 0; m < 3; m++)
                for (const char* rail : kRails) {
                    ApiEnv a;
                    std::vector<qorv_term> roots;
                    ASSERT_NO_FATAL_FAILURE(set_up(a, L, m, rail, seed, roots));
                    const size_t split = std::max<size_t>(1, roots.size() / 2);
                    const std::vector<qorv_term> base(roots.begin(), roots.begin() + long(split));
                    if (with.script.empty()) {
                        with.script = script_of(roots);
                        after.script = script_of(base);
                        note_case(with.script);
                    }
                    for (size_t i = 0; i < roots.size(); i++) {
                        if (i == split) {
                            ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                        }
                        ASSERT_EQ(a.assert_(roots[i]), 0);
                    }
                    const std::string setting =
                        std::string(L.name) + " " + kCombinationNames[m] + " " + rail + " pushed";
                    with.answers.push_back(judge(a, L, setting, roots, with.script));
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
                const auto& [setting, r] = queries[i].answers[m];
                if (r == QORV_UNKNOWN || agrees(r == QORV_SAT ? "sat" : "unsat", expected[i])) continue;
                tally[setting].disagreements++;
                ADD_FAILURE() << setting << ": " << (r == QORV_SAT ? "sat" : "unsat") << ", z3 " << expected[i]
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
    // `a` in the logic, combination mode m and dual-rail encoding `rail`,
    // with the declarations of the seed's formula, whose roots are `roots`.
    static void set_up(ApiEnv& a, const OracleLogic& L, int m, const char* rail, uint32_t seed,
                       std::vector<qorv_term>& roots) {
        for (qorv_theory t : L.theories) ASSERT_EQ(qorv_add_theory(a.e, t), 0);
        qorv_set_theory_combination(a.e, kCombinations[m]);
        ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
        roots = oracle_roots(a, L, seed);
    }

    struct Query {
        std::string logic;
        std::string script;
        std::vector<std::pair<std::string, int>> answers;  // setting, answer
    };

    // Solves what `a` holds (the conjunction of `roots`) and checks the
    // answer's model through the API; the setting and the answer, for z3.
    std::pair<std::string, int> judge(ApiEnv& a, const OracleLogic& L, const std::string& setting,
                                      const std::vector<qorv_term>& roots, const std::string& script) {
        qorv_term all = a.t();
        for (qorv_term r : roots) all = a.land(all, r);
        std::string log;
        const int answer = solve_logged(a.e, &log);
        ModeTally& t = tally[setting];
        // The bounds of the combination mode, whatever else the setting says.
        const std::string mode = setting.substr(0, setting.find(' ', setting.find(' ') + 1));
        OurAnswers& ours = answers.try_emplace(setting, setting_bounds(mode), setting).first->second;
        if (answer != QORV_UNKNOWN) ours.decided();
        t.solves++;
        t.sat += answer == QORV_SAT;
        t.unsat += answer == QORV_UNSAT;
        if (answer == QORV_UNSAT) return {setting, answer};
        ApiModelCheck check(a.e);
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
                    ADD_FAILURE() << setting << ": unknown, but the API's values make the formula true "
                                  << "or have holes\n" << check.report() << script;
                else
                    ours.unknown(why);
                return {setting, answer};
            }
            ours.unknown(why);
            return {setting, answer};
        }
        const bool holds = check.holds(all);
        if (!holds) t.falsifying++;
        if (!check.problems().empty()) t.holes++;
        if (!holds || !check.problems().empty()) {
            std::string false_roots;
            for (size_t i = 0; i < roots.size(); i++)
                if (!(check.value_of(roots[i]).b)) false_roots += " " + std::to_string(i + 1);
            ADD_FAILURE() << setting << (holds ? ": the model has holes\n" : ": the model falsifies the formula\n")
                          << check.report() << "assertions not true:" << false_roots << "\nthe model:\n"
                          << check.listing() << script;
        }
        return {setting, answer};
    }

    std::vector<Query> queries;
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
