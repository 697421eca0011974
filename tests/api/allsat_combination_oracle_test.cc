// All-sat over random formulas of EUF alone and of EUF with each arithmetic
// theory and with bit-vectors (the model oracles' formulas: applications
// with Boolean arguments, if-then-else, distinct, predicates), over up to
// five of their atoms, in every combination mode and under every dual_rail
// value, with the pure-literal and ghost filters drawn for each (as the
// preset leaves them, on or off) and a theory drawn to add beside the
// formula's (arithmetic beside words, words beside arithmetic, ...): the
// cubes must cover exactly the assignments a brute force that is not the
// library finds (each decided by the formula's Boolean structure or by z3,
// z3_brute_force.h), each once, with a model read inside the callback that
// makes the formula and the cube true. Each formula is enumerated twice (the second time over the
// atoms of the first); half of them put a part inside a pushed level,
// which is popped and the rest enumerated again. Without a combination
// mode over shared terms no theory checks a cube as a whole: an
// enumeration may then answer -1 (undecided), never report a cube that is
// no model.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_kit.h"
#include "cube_log.h"
#include "model_gen.h"
#include "support/oracle_bounds.h"
#include "support/run_seed.h"
#include "support/test_scale.h"
#include "z3_brute_force.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kRails[] = {"off", "cnf", "circuit"};
// A filter as the preset leaves it, on, or off.
const char* const kFilterValues[] = {nullptr, "true", "false"};

// z3 decides every script today.
const OracleBounds kZ3Bounds = OracleBounds::decided(0.99);

// The share of mode 0's enumerations per logic that may be undecided by its
// rule (a cube whose model, repaired once, makes the formula or the cube
// false): each enumeration checks many cubes, so the share is far above a
// solve's. From today's counts (in the comments: at scales 1, 3 and 10)
// with a little room; a repair that runs with the enumeration's switch on
// (and gives up more often: 78/342, 53/318, 64/354 at scale 1) fails the
// QF_UFLRA, QF_UFIDL and QF_UFBV bounds.
const std::map<std::string, double> kModeZeroUndecided = {
    {"QF_UFLIA", 0.20},    // 50/300, 160/894 (words added beside: 48/300, 141/894 without)
    {"QF_UFLRA", 0.20},    // 58/342, 179/972, 500/3216
    {"QF_UFIDL", 0.15},    // 38/318, 125/960, 390/3156
    {"QF_UFBV", 0.16},     // 48/354, 131/1038, 437/3384
    {"QF_UFBV124", 0.16},  // 37/324, 110/954, 415/3222
    {"QF_UFBVLIA", 0.25},  // 80/342, 201/960, 599/3318
    {"QF_UFBVLRA", 0.21},  // 56/312, 184/972, 550/3318
};

// An undecided formula is undecided under each rail and in both rounds, so
// the share moves in steps of six enumerations: on fewer than 30 formulas
// (the sanitizer build's tenth) it says nothing and is not bounded.
constexpr int kFormulasForTheShare = 30;

OracleBounds bounds_of(const OracleLogic& L, int mode, int cases) {
    OracleBounds b = OracleBounds::decided(1);
    auto rule = kModeZeroUndecided.find(L.name);
    if (mode == QORV_COMB_NONE && rule != kModeZeroUndecided.end())
        b = b.allow(Unknown::combination_rule, cases >= kFormulasForTheShare ? rule->second : 1.0);
    if (L.theory == Theory::LIA) b = b.allow(Unknown::integer_budget, 0.02);
    return b;
}

class AllSatCombinationCase {
public:
    AllSatCombinationCase(const OracleLogic& L, uint32_t seed) : L(L), seed(seed) {}

    void run(std::vector<OurAnswers>& ours, Z3BruteForce& reference, std::vector<EnumerationRecord>& records) {
        const bool pushed = seed % 2 != 0;
        std::mt19937 draw(seed);
        // A stream of its own: the other switches are drawn as without it.
        std::mt19937 theory_draw(seed ^ 0xadd7u);
        for (int m = 0; m < 3; m++)
            for (const char* rail : kRails) {
                const char* pure = kFilterValues[draw() % 3];
                const char* ghost = kFilterValues[draw() % 3];
                const AddedTheories added = added_theories(L, theory_draw);
                const std::string setting = std::string(L.name) + added.text() + " seed " + std::to_string(seed) +
                                            ", " + kCombinationNames[m] + ", rail " + rail + ", pure " +
                                            (pure ? pure : "preset") + ", ghost " + (ghost ? ghost : "preset") +
                                            (pushed ? ", pushed" : "");
                SCOPED_TRACE(setting);
                ApiEnv a;
                added.add(a.e, L.theories);
                qorv_set_theory_combination(a.e, kCombinations[m]);
                ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
                if (pure) {
                    ASSERT_EQ(qorv_set_option(a.e, "pure_literal_filter", pure), 0);
                }
                if (ghost) {
                    ASSERT_EQ(qorv_set_option(a.e, "ghost_filter", ghost), 0);
                }
                const std::vector<qorv_term> roots = oracle_roots(a, L, seed);
                const size_t split = pushed ? (roots.size() + 1) / 2 : roots.size();
                qorv_term base = a.t(), whole = a.t();
                for (size_t i = 0; i < roots.size(); i++) {
                    if (i < split) base = a.land(base, roots[i]);
                    whole = a.land(whole, roots[i]);
                }
                if (T(whole)->is_boolean_constant()) return;
                pick_atoms(a, whole);
                if (m == 0 && rail == kRails[0]) note_case(repr(whole));
                for (size_t i = 0; i < split; i++) ASSERT_EQ(a.assert_(roots[i]), 0);
                if (pushed) {
                    qorv_push_backtrack_point(a.e);
                    for (size_t i = split; i < roots.size(); i++) ASSERT_EQ(a.assert_(roots[i]), 0);
                }
                records.push_back(enumerate(a, ours[size_t(m)], reference, setting, whole));
                if (pushed && !T(base)->is_boolean_constant()) {
                    qorv_pop_backtrack_point(a.e);
                    SCOPED_TRACE("after the pop");
                    records.push_back(enumerate(a, ours[size_t(m)], reference, setting + ", after the pop", base));
                }
            }
    }

private:
    // Up to five atoms of f, the same for a seed in every environment.
    void pick_atoms(ApiEnv& a, qorv_term f) {
        std::vector<Term*> all;
        for (const Term* t : CubeLog::atoms_of(T(f))) all.push_back(const_cast<Term*>(t));
        std::sort(all.begin(), all.end(), [](const Term* x, const Term* y) { return x->get_id() < y->get_id(); });
        std::shuffle(all.begin(), all.end(), std::mt19937(seed));
        all.resize(std::min<size_t>(all.size(), 5));
        terms = all;
        atoms.clear();
        for (Term* t : terms) atoms.push_back(handle_of(a.e, t));
    }

    EnumerationRecord enumerate(ApiEnv& a, OurAnswers& ours, Z3BruteForce& reference, const std::string& setting,
                                qorv_term f) {
        EnumerationRecord record;
        record.what = setting + "\nformula " + repr(f) + "\natoms";
        for (Term* t : terms) record.what += " " + repr(t);
        record.query = reference.add(T(f), terms);
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round == 0 ? "first enumeration" : "second enumeration (the atoms of the first)");
            CubeLog log;
            // The callback runs while stdout is captured (for the log line):
            // what it finds is reported after.
            std::string problems;
            log.inside = [&](const CubeLog::Cube& cube) {
                problems += CubeLog::model_of_cube_problems(a.e, f, cube);
            };
            qorv_set_verbosity(1);
            ::testing::internal::CaptureStdout();
            const int count = round == 0 ? qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log)
                                         : qorv_all_sat(a.e, nullptr, 0, &CubeLog::callback, &log);
            const std::string said = ::testing::internal::GetCapturedStdout();
            qorv_set_verbosity(0);
            EXPECT_EQ(problems, "") << repr(f);
            ours.count(count < 0 ? -1 : 1, unknown_reason(said));
            if (count < 0) continue;
            EXPECT_EQ(count, int(log.cubes.size()));
            std::string why;
            const std::set<unsigned> covered = log.covered(terms, &why);
            EXPECT_EQ(why, "") << repr(f);
            if (why.empty()) record.rounds.push_back(covered);
        }
        return record;
    }

    // Why an enumeration answered -1, from its log line.
    Unknown unknown_reason(const std::string& log) const {
        if (log.find("terms shared between EUF") != std::string::npos) return Unknown::combination_rule;
        if (L.theory == Theory::LIA && log.find("no theory of the environment") == std::string::npos)
            return Unknown::integer_budget;
        return Unknown::unexplained;
    }

    const OracleLogic& L;
    uint32_t seed;
    std::vector<qorv_term> atoms;
    std::vector<Term*> terms;
};

class AllSatCombinationOracle : public ::testing::TestWithParam<OracleLogic> {};

// Runs the cases of `seeds` (case c has the seed seeds[c]) and checks them.
void run_cases_of(const OracleLogic& L, const std::vector<uint32_t>& seeds) {
    const int cases = int(seeds.size());
    std::vector<OurAnswers> ours;
    for (int m = 0; m < 3; m++)
        ours.emplace_back(bounds_of(L, kCombinations[m], cases),
                          std::string(L.name) + " all-sat " + kCombinationNames[m]);
    Z3BruteForce reference;
    std::vector<EnumerationRecord> records;
    for (int c = 0; c < cases; c++) {
        if (!begin_case(c)) continue;
        AllSatCombinationCase(L, seeds[size_t(c)]).run(ours, reference, records);
    }
    end_cases();
    reference.decide(kZ3Bounds);
    expect_cubes_cover_models(reference, records);
    for (OurAnswers& o : ours) o.check();
}

TEST_P(AllSatCombinationOracle, CubesCoverExactlyTheModelsInEveryMode) {
    const uint32_t base = oracle_seed(std::string("AllSatCombinationOracle ") + GetParam().name);
    std::vector<uint32_t> seeds;
    for (int c = 0; c < scaled(40); c++) seeds.push_back(base + uint32_t(c));
    run_cases_of(GetParam(), seeds);
}

// The logics with functions.
std::vector<OracleLogic> logics_with_functions() {
    std::vector<OracleLogic> out;
    for (const OracleLogic& L : kOracleLogics)
        if (L.functions) out.push_back(L);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Logics, AllSatCombinationOracle, ::testing::ValuesIn(logics_with_functions()),
                         [](const auto& info) { return std::string(info.param.name); });

// Cases the draws found. QF_UFIDL 2351207858: an equality that occurs only
// negatively is true and kept from the solvers by the pure-literal filter; a
// lazy split of it (difference logic) then made it occur both ways, and the
// cube's model held it though no solver did. QF_UFBVLRA 46919356: under DTC
// the ghost filter left an input equality of two words undecided (x1 = x2
// under p(x1) != p(x2)), and the words took one value. QF_UFBVLRA
// 2976973450: the model's completion gave f(x1) the value of x2 with
// p(f(x1)) true and p(x2) false (the predicates' values were not in its
// closure); QF_UFBVLRA 4229146740, the same without a combination: a cube
// with p(x0) false, p(x1) true and (x0 - 0) = x1 passed its model check.
// QF_UF 1622264721: a literal the ghost filter kept from EUF stood in the
// Boolean model and joined two classes EUF kept apart.
TEST(AllSatCombinationOracleCase, CasesFoundByTheDraws) {
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"QF_UFIDL", 2351207858u}, {"QF_UFBVLRA", 46919356u}, {"QF_UFBVLRA", 2976973450u},
        {"QF_UFBVLRA", 4229146740u}, {"QF_UF", 1622264721u}};
    for (const auto& [name, seed] : cases)
        for (const OracleLogic& L : logics_with_functions())
            if (name == L.name) {
                SCOPED_TRACE(name + " " + std::to_string(seed));
                run_cases_of(L, {seed});
            }
}

// One case in this process, to follow it in a debugger:
// QORV_ALLSAT_COMBINATION_CASE="logic seed" (as a failure names them, for
// instance "QF_UFBVLIA 7117"; an odd seed puts a part in a pushed level).
TEST(AllSatCombinationOracleCase, DISABLED_OneCase) {
    const char* text = std::getenv("QORV_ALLSAT_COMBINATION_CASE");
    char name[32] = {0};
    unsigned seed = 0;
    ASSERT_TRUE(text != nullptr && std::sscanf(text, "%31s %u", name, &seed) == 2);
    for (const OracleLogic& L : logics_with_functions())
        if (std::string(L.name) == name) return run_cases_of(L, {seed});
    FAIL() << "no logic with functions named " << name;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
