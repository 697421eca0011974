// Random formulas of EUF alone, of EUF with each arithmetic theory and with
// bit-vectors, and of those theories alone, each solved without a
// combination mode, with Ackermann expansion and with delayed combination:
// every answer against z3, every satisfiable answer's model through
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
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum class Theory { UF, LIA, LRA, IDL, BV };

struct OracleLogic {
    const char* name;
    std::vector<qorv_theory> theories;
    Theory theory;
    qorv_type sort;
    bool functions;
};

constexpr unsigned kWidth = 6;
const OracleLogic kOracleLogics[] = {
    {"QF_UF", {QORV_UF}, Theory::UF, QORV_OTHER, true},
    {"QF_UFLIA", {QORV_UF, QORV_LIA}, Theory::LIA, QORV_INT, true},
    {"QF_UFLRA", {QORV_UF, QORV_LRA}, Theory::LRA, QORV_REAL, true},
    {"QF_UFIDL", {QORV_UF, QORV_IDL}, Theory::IDL, QORV_INT, true},
    {"QF_UFBV", {QORV_UF, QORV_WORD}, Theory::BV, qorv_type(QORV_BV + kWidth), true},
    {"QF_LIA", {QORV_LIA}, Theory::LIA, QORV_INT, false},
    {"QF_LRA", {QORV_LRA}, Theory::LRA, QORV_REAL, false},
    {"QF_IDL", {QORV_IDL}, Theory::IDL, QORV_INT, false},
    {"QF_BV", {QORV_WORD}, Theory::BV, qorv_type(QORV_BV + kWidth), false},
};
const int kCombinations[] = {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC};
const char* const kCombinationNames[] = {"none", "ack", "dtc"};

// One random formula of a logic, built the same for a seed in every
// environment: `roots` are asserted one by one.
class ModelGen {
public:
    ModelGen(ApiEnv& a, const OracleLogic& logic, uint32_t seed) : a(a), L(logic), rng(seed) {
        const int nvars = 3 + below(3);
        for (int i = 0; i < nvars; i++) vars.push_back(a.var(("x" + std::to_string(i)).c_str(), L.sort));
        for (int i = 0; i < 2; i++) bools.push_back(a.var(("b" + std::to_string(i)).c_str(), QORV_BOOL));
        if (L.functions) {
            qorv_type one[] = {L.sort}, two[] = {L.sort, L.sort}, mixed[] = {L.sort, QORV_BOOL};
            f = qorv_declare_uif(a.e, "f", L.sort, 1, one);
            g = qorv_declare_uif(a.e, "g", L.sort, 2, two);
            p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, one);
            q = qorv_declare_uif(a.e, "q", QORV_BOOL, 2, mixed);
        }
        const int n = 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    bool words() const { return L.theory == Theory::BV; }

    qorv_term constant() {
        if (words()) return a.num(("0d" + std::to_string(kWidth) + "_" + std::to_string(below(1 << kWidth))).c_str());
        std::string k = std::to_string(below(7) - 3);
        if (L.theory == Theory::LRA && chance(25)) k += "/2";
        return a.num(k.c_str());
    }
    qorv_term app(int depth) {
        qorv_term x = term(depth - 1);
        if (chance(60)) return qorv_make_uif(a.e, f, &x);
        qorv_term args[2] = {x, term(depth - 1)};
        return qorv_make_uif(a.e, g, args);
    }
    // A word of width kWidth from the word operators.
    qorv_term word_op(int depth) {
        qorv_term x = term(depth - 1);
        const int op = below(14);
        if (op == 0) return qorv_make_bv_not(a.e, x);
        if (op == 1) return qorv_make_bv_neg(a.e, x);
        if (op == 2) {
            // Concatenation of two extractions.
            const unsigned cut = 1 + unsigned(below(int(kWidth) - 1));
            qorv_term hi = qorv_make_bv_select(a.e, x, kWidth - 1, kWidth - cut);
            qorv_term lo = qorv_make_bv_select(a.e, term(depth - 1), kWidth - cut - 1, 0);
            return qorv_make_bv_concat(a.e, hi, lo);
        }
        if (op == 3 || op == 4) {
            const unsigned top = unsigned(below(int(kWidth) - 1));
            qorv_term part = qorv_make_bv_select(a.e, x, top, 0);
            return op == 3 ? qorv_make_bv_zext(a.e, part, kWidth) : qorv_make_bv_sext(a.e, part, kWidth);
        }
        qorv_term y = chance(30) ? constant() : term(depth - 1);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
            qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_udiv, qorv_make_bv_urem,
            qorv_make_bv_and,  qorv_make_bv_or,    qorv_make_bv_lsl,   qorv_make_bv_asr};
        return make[op - 5](a.e, x, y);
    }
    qorv_term arith_op(int depth) {
        qorv_term x = term(depth - 1);
        switch (below(4)) {
        case 0: return qorv_make_plus(a.e, x, term(depth - 1));
        case 1: return qorv_make_minus(a.e, x, term(depth - 1));
        case 2: return qorv_make_negate(a.e, x);
        default: return qorv_make_times(a.e, a.num(std::to_string(below(5) - 2).c_str()), x);
        }
    }
    qorv_term term(int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 40) return vars[size_t(below(int(vars.size())))];
        if (r < 50 && L.theory != Theory::UF) return constant();
        if (r < 70 && L.functions) return app(depth);
        if (r < 80) return qorv_make_ite(a.e, formula(depth - 1), term(depth - 1), term(depth - 1));
        if (words()) return word_op(depth);
        if (L.theory == Theory::LIA || L.theory == Theory::LRA) return arith_op(depth);
        return vars[size_t(below(int(vars.size())))];
    }
    qorv_term comparison(int depth) {
        if (words()) {
            qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                       qorv_make_bv_slt, qorv_make_bv_sleq};
            return make[below(4)](a.e, term(depth), chance(40) ? constant() : term(depth));
        }
        qorv_term x = term(depth), y;
        if (L.theory == Theory::IDL)
            x = chance(70) ? qorv_make_minus(a.e, x, term(depth)) : x;
        y = constant();
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_lt, qorv_make_leq, qorv_make_gt,
                                                                   qorv_make_geq};
        return make[below(4)](a.e, x, y);
    }
    qorv_term atom(int depth) {
        const int r = below(100);
        if (r < 10) return bools[size_t(below(2))];
        if (r < 25 && L.functions) {
            qorv_term x = term(depth);
            if (chance(50)) return qorv_make_uif(a.e, p, &x);
            qorv_term args[2] = {x, bools[size_t(below(2))]};
            return qorv_make_uif(a.e, q, args);
        }
        if (r < 35) {
            // distinct over three terms
            qorv_term t[3] = {term(depth), term(depth), term(depth)};
            qorv_term d = a.t();
            for (int i = 0; i < 3; i++)
                for (int j = i + 1; j < 3; j++) d = a.land(d, a.lnot(a.eq(t[i], t[j])));
            return d;
        }
        if (r < 65 || L.theory == Theory::UF) return a.eq(term(depth), term(depth));
        return comparison(depth);
    }
    qorv_term formula(int depth) {
        if (depth <= 0 || chance(40)) {
            qorv_term x = atom(depth);
            return chance(30) ? a.lnot(x) : x;
        }
        qorv_term x = formula(depth - 1);
        switch (below(6)) {
        case 0: return a.lnot(x);
        case 1: return a.land(x, formula(depth - 1));
        case 2: return a.lor(x, formula(depth - 1));
        case 3: return qorv_make_iff(a.e, x, formula(depth - 1));
        case 4: return qorv_make_ite(a.e, x, formula(depth - 1), formula(depth - 1));
        default: return a.lor(a.lnot(x), formula(depth - 1));
        }
    }

    ApiEnv& a;
    const OracleLogic& L;
    std::mt19937 rng;
    std::vector<qorv_term> vars, bools;
    qorv_decl f{nullptr}, g{nullptr}, p{nullptr}, q{nullptr};
};

struct ModeTally {
    int solves = 0, sat = 0, unsat = 0, disagreements = 0, falsifying = 0, holes = 0;
};

// The known reasons for an unknown answer of a setting ("QF_UFLIA dtc"):
// mode 0's rule (each such answer is checked below), and where its values
// could not be completed into a model at all (unsatisfiable formulas that
// fool the search, a few in a hundred); an integer search that gives up (a
// few in a hundred). Any other unknown is a fault: the bit-vector solver
// giving up on an atom over applications (bv_applications) among them.
OracleBounds setting_bounds(const std::string& setting) {
    OracleBounds b = OracleBounds::decided(0.95);
    if (setting.find(" none") != std::string::npos)
        b = b.allow(Unknown::combination_rule, 1).allow(Unknown::combination_no_model, 0.03);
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

class ModelOracle {
public:
    void run(const OracleLogic& L, int formulas, uint32_t seed0, int& index) {
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            const uint32_t seed = seed0 + uint32_t(k);
            Query query{L.name, "", {}};
            for (int m = 0; m < 3; m++) {
                ApiEnv a;
                for (qorv_theory t : L.theories) ASSERT_EQ(qorv_add_theory(a.e, t), 0);
                qorv_set_theory_combination(a.e, kCombinations[m]);
                ModelGen gen(a, L, seed);
                qorv_term all = a.t();
                for (qorv_term r : gen.roots) all = a.land(all, r);
                if (m == 0) {
                    Smt2Dag dag;
                    std::string asserts;
                    for (qorv_term r : gen.roots) asserts += "(assert " + dag.name(T(r)) + ")\n";
                    // Declarations of every root (their conjunction may fold).
                    std::set<std::string> decls;
                    for (qorv_term r : gen.roots) {
                        const std::string text = smt2_declarations(T(r));
                        for (size_t at = 0, end; at < text.size(); at = end + 1) {
                            end = text.find('\n', at);
                            decls.insert(text.substr(at, end - at + 1));
                        }
                    }
                    for (const std::string& d : decls) query.script += d;
                    query.script += dag.text + asserts;
                    note_case(query.script);
                }
                for (qorv_term r : gen.roots) ASSERT_EQ(a.assert_(r), 0);
                std::string log;
                const int answer = solve_logged(a.e, &log);
                query.answers.push_back(answer);
                const std::string setting = std::string(L.name) + " " + kCombinationNames[m];
                ModeTally& t = tally[setting];
                OurAnswers& ours = answers.try_emplace(setting, setting_bounds(setting), setting).first->second;
                if (answer != QORV_UNKNOWN) ours.decided();
                t.solves++;
                t.sat += answer == QORV_SAT;
                t.unsat += answer == QORV_UNSAT;
                if (answer == QORV_UNSAT) continue;
                ApiModelCheck check(a.e);
                if (answer == QORV_UNKNOWN) {
                    const Unknown why = unknown_reason(L, log);
                    // Without a combination mode the answer stays open only
                    // where the model read through the API is no model: it
                    // makes the formula false, or the theories' values could
                    // not be completed into one (no values at all).
                    if (why == Unknown::combination_rule) {
                        if (qorv_get_model_value(a.e, gen.roots[0]).repr == nullptr && log.find("no model") != std::string::npos)
                            ours.unknown(Unknown::combination_no_model);
                        else if (check.holds(all) || !check.problems().empty())
                            ADD_FAILURE() << L.name << " none: unknown, but the API's values make the formula true "
                                          << "or have holes\n" << check.report() << query.script;
                        else
                            ours.unknown(why);
                        continue;
                    }
                    ours.unknown(why);
                    continue;
                }
                const bool holds = check.holds(all);
                if (!holds) t.falsifying++;
                if (!check.problems().empty()) t.holes++;
                if (!holds || !check.problems().empty()) {
                    std::string false_roots;
                    for (size_t i = 0; i < gen.roots.size(); i++)
                        if (!(check.value_of(gen.roots[i]).b)) false_roots += " " + std::to_string(i + 1);
                    ADD_FAILURE() << L.name << " " << kCombinationNames[m]
                                  << (holds ? ": the model has holes\n" : ": the model falsifies the formula\n")
                                  << check.report() << "assertions not true:" << false_roots << "\nthe model:\n"
                                  << check.listing() << query.script;
                }
            }
            queries.push_back(query);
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
            for (int m = 0; m < 3; m++) {
                const int r = queries[i].answers[size_t(m)];
                if (r == QORV_UNKNOWN || !agrees(r == QORV_SAT ? "sat" : "unsat", expected[i])) {
                    if (r == QORV_UNKNOWN) continue;
                    tally[queries[i].logic + " " + kCombinationNames[m]].disagreements++;
                    ADD_FAILURE() << queries[i].logic << " " << kCombinationNames[m] << ": "
                                  << (r == QORV_SAT ? "sat" : "unsat") << ", z3 " << expected[i] << "\n"
                                  << queries[i].script;
                }
            }
        }
        for (const auto& [name, t] : tally) {
            std::printf("%-13s %4d solves: %4d sat %4d unsat, %d disagreements, %d falsifying models, %d models "
                        "with holes\n",
                        name.c_str(), t.solves, t.sat, t.unsat, t.disagreements, t.falsifying, t.holes);
            answers.at(name).check();
        }
    }

private:
    struct Query {
        std::string logic;
        std::string script;
        std::vector<int> answers;  // by combination mode
    };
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
