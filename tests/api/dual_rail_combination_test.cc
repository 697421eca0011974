// Delayed theory combination under every dual-rail encoding: a problem of
// functions over 64-bit words that splitting on interface equalities must
// not turn into a word refutation without end, interface equalities whose
// values must reach both theories (an input atom, a split half the input
// wants one way only), and random formulas of functions over 64-bit words
// and incremental integer scripts, each answer against z3 and each model
// through the API.
#include <random>
#include <string>
#include <vector>

#include "api_kit.h"
#include "drawn_cases.h"
#include "model_check.h"
#include "model_gen.h"
#include "support/case_cap.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const char* const kRails[] = {"off", "cnf", "circuit"};

// An environment of EUF and `arith` under delayed combination with a rail.
void set_up(ApiEnv& a, qorv_theory arith, const char* rail) {
    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    ASSERT_EQ(qorv_add_theory(a.e, arith), 0);
    ASSERT_EQ(qorv_set_theory_combination(a.e, QORV_COMB_DTC), 0);
    ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
}

std::string script_of(const std::vector<qorv_term>& roots) {
    std::vector<Term*> terms;
    for (qorv_term r : roots) terms.push_back(T(r));
    return smt2_roots_script(terms);
}

// Whether the model read through the API makes every root true (a failure
// names the setting and shows the model otherwise).
void expect_model(qorv_env e, const std::vector<qorv_term>& roots, const std::string& setting) {
    ApiModelCheck check(e);
    qorv_term all = qorv_make_true(e);
    for (qorv_term r : roots) all = qorv_make_and(e, all, r);
    const bool holds = check.holds(all);
    EXPECT_TRUE(holds && check.problems().empty())
        << setting << (holds ? ": the model has holes\n" : ": the model falsifies the formula\n") << check.report()
        << check.listing() << script_of(roots);
}

// Six assertions over 64-bit words with functions H, G and K, built as an
// SMT-LIB 2 client builds them (every argument before its parent, left to
// right). Splitting on interface equalities that tries them true asks the
// word solver to refute H(a + b) = a * -1 = K(!c) < 0 with a > 2^63: a
// 64-bit product it does not finish.
std::vector<qorv_term> six_word_assertions(ApiEnv& a) {
    const qorv_type w64 = qorv_type(QORV_BV + 64), w1 = qorv_type(QORV_BV + 1);
    qorv_term va = a.var("a", w64), vb = a.var("b", w64), vc = a.var("c", w1);
    qorv_type h_args[] = {w64}, g_args[] = {w64, w1}, k_args[] = {w1};
    qorv_decl H = qorv_declare_uif(a.e, "H", w64, 1, h_args);
    qorv_decl G = qorv_declare_uif(a.e, "G", w1, 2, g_args);
    qorv_decl K = qorv_declare_uif(a.e, "K", w64, 1, k_args);
    auto h = [&](qorv_term x) { return qorv_make_uif(a.e, H, &x); };
    auto k = [&](qorv_term x) { return qorv_make_uif(a.e, K, &x); };
    auto g = [&](qorv_term x, qorv_term y) {
        qorv_term args[] = {x, y};
        return qorv_make_uif(a.e, G, args);
    };
    std::vector<qorv_term> roots;
    {
        qorv_term sum = qorv_make_bv_plus(a.e, va, vb);
        qorv_term left = h(sum);
        qorv_term ones = a.num("0d64_18446744073709551615");
        roots.push_back(a.eq(left, qorv_make_bv_times(a.e, va, ones)));
    }
    roots.push_back(qorv_make_bv_ugt(a.e, va, a.num("0d64_9223372036854775808")));
    {
        qorv_term ha = h(va);
        roots.push_back(a.lnot(a.eq(ha, h(vb))));
    }
    {
        qorv_term ha = h(va);
        qorv_term left = g(ha, vc);
        qorv_term shifted = qorv_make_bv_lsr(a.e, va, a.num("0d64_63"));
        qorv_term right = qorv_make_bv_not(a.e, g(shifted, vc));
        roots.push_back(a.eq(left, right));
    }
    {
        qorv_term hb = h(vb);
        qorv_term left = k(qorv_make_bv_select(a.e, hb, 63, 63));
        qorv_term kc = k(vc);
        qorv_term hk = h(kc);
        roots.push_back(a.eq(left, qorv_make_bv_asr(a.e, hk, a.num("0d64_1"))));
    }
    {
        qorv_term nc = qorv_make_bv_not(a.e, vc);
        qorv_term left = k(nc);
        roots.push_back(qorv_make_bv_slt(a.e, left, a.num("0d64_0")));
    }
    return roots;
}

// Each rail is a case under the CPU cap: a search that never ends fails
// its case instead of stalling the test.
TEST(DualRailCombination, WordFunctionsAnswerSatWithAModel) {
    for (int k = 0; k < 3; k++) {
        if (!begin_case(k)) continue;
        ApiEnv a;
        set_up(a, QORV_WORD, kRails[k]);
        const std::vector<qorv_term> roots = six_word_assertions(a);
        note_case(script_of(roots));
        for (qorv_term r : roots) ASSERT_EQ(a.assert_(r), 0);
        ASSERT_EQ(a.solve(), QORV_SAT) << kRails[k];
        expect_model(a.e, roots, kRails[k]);
    }
    end_cases();
}

// A satisfiable formula over x, y (of the arithmetic's sort), b and a
// predicate p, solved under delayed combination with every rail; each
// model is read through the API.
void expect_models_in_every_rail(const char* text) {
    for (qorv_theory arith : {QORV_LRA, QORV_LIA})
        for (const char* rail : kRails) {
            const std::string setting = std::string(text) + (arith == QORV_LRA ? " (reals) " : " (integers) ") + rail;
            ApiEnv a;
            set_up(a, arith, rail);
            qorv_type sort = arith == QORV_LRA ? QORV_REAL : QORV_INT;
            a.var("x", sort);
            a.var("y", sort);
            a.var("b", QORV_BOOL);
            qorv_declare_uif(a.e, "p", QORV_BOOL, 1, &sort);
            qorv_term f = qorv_from_string(a.e, text);
            ASSERT_EQ(a.assert_(f), 0);
            ASSERT_EQ(a.solve(), QORV_SAT) << setting;
            expect_model(a.e, {f}, setting);
        }
}

// p(x) & !p(y) needs x != y, and the input atom x = y is that interface
// equality. Under dual rail the search may leave an input atom without a
// value (both rails false): neither theory then hears of x = y, and the
// arithmetic puts x and y at 0 both.
TEST(DualRailCombination, InterfaceEqualityThatIsAnInputAtomTakesAValue) {
    expect_models_in_every_rail("p(x) & !p(y) & ((x = y) | (x <= 0)) & 0 <= x & 0 <= y");
    expect_models_in_every_rail("p(x) & !p(y) & ((x = y) | b) & x = 0 & 0 <= y & y <= 1");
}

// x = 2 is an interface equality (2 is a number of an EUF atom), split into
// x <= 2 and 2 <= x, and x <= 2 is an input atom wanted true only. The
// pure-literal filter kept its false value from the arithmetic: x != 2
// never reached it, and it put x at 2.
TEST(DualRailCombination, HalfOfAnInterfaceEqualityReachesTheArithmeticFalse) {
    expect_models_in_every_rail("p(x) & !p(2) & ((x <= 2) | b) & 2 <= x");
    expect_models_in_every_rail("p(x) & !p(2) & ((x <= 2) | b) & 2 <= x & x <= 3");
}

// After a solve, x2 = 0 is an interface equality (x2 is an argument of f,
// 0 its value) split into x2 <= 0 and 0 <= x2; the next assertion makes the
// half x2 <= 0 an input atom. The combination never heard of that atom, so
// it still took x2 for a term of EUF alone, and the model gave x2 EUF's
// fresh value, not the arithmetic's: x2 <= 0 false. In every rail, with
// interpolation (the Nelson-Oppen emulation) and without.
TEST(DualRailCombination, HalfOfAnInterfaceEqualityAssertedLaterBindsItsTerm) {
    const struct {
        const char* name;
        qorv_theory theory;
        qorv_type sort;
    } theories[] = {{"IDL", QORV_IDL, QORV_INT},
                    {"UTVPI", QORV_UTVPI, QORV_INT},
                    {"LIA", QORV_LIA, QORV_INT},
                    {"LRA", QORV_LRA, QORV_REAL}};
    for (const auto& th : theories)
        for (bool interpolation : {false, true})
            for (const char* rail : kRails) {
                const std::string setting =
                    std::string(th.name) + ", rail " + rail + (interpolation ? ", interpolation" : "");
                ApiEnv a;
                set_up(a, th.theory, rail);
                ASSERT_EQ(qorv_set_option(a.e, "split_eq", "true"), 0);
                if (interpolation) {
                    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
                }
                qorv_type sort = th.sort;
                for (const char* x : {"x0", "x2", "x4"}) a.var(x, sort);
                qorv_declare_uif(a.e, "f", sort, 1, &sort);
                std::vector<qorv_term> roots;
                for (const char* text : {"f(x2) = 0", "(x2 = x0) | (x4 = x0)", "0 <= x0", "solve", "!(x0 <= 0)",
                                         "x2 <= 0", "solve"}) {
                    if (std::string(text) == "solve") {
                        ASSERT_EQ(a.solve(), QORV_SAT) << setting;
                        expect_model(a.e, roots, setting);
                        continue;
                    }
                    roots.push_back(qorv_from_string(a.e, text));
                    ASSERT_EQ(a.assert_(roots.back()), 0) << setting;
                }
            }
}

// ---- random formulas -------------------------------------------------------------------------

// Random formulas of functions over 64-bit words, shaped like the problem
// above: H from words to words and F from two words to a word, with
// additions, complements, negations, shifts by constants, top and bottom
// bits, if-then-else, and comparisons with the sign and top bits'
// constants. (Functions over words of a bit or two are the model oracle's;
// products leave the word solver refutations of 64-bit multipliers.)
class WordFunctionGen {
public:
    WordFunctionGen(ApiEnv& a, uint32_t seed) : a(a), rng(seed) {
        for (const char* n : {"a", "b", "d"}) words.push_back(a.var(n, w64));
        c = a.var("c", qorv_type(QORV_BV + 1));
        qorv_type one[] = {w64}, two[] = {w64, w64};
        H = qorv_declare_uif(a.e, "H", w64, 1, one);
        F = qorv_declare_uif(a.e, "F", w64, 2, two);
        const int n = 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    static constexpr qorv_type w64 = qorv_type(QORV_BV + 64);
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    qorv_term constant() {
        const char* const values[] = {"0d64_0", "0d64_1", "0d64_63", "0d64_9223372036854775808",
                                      "0d64_18446744073709551615"};
        return a.num(values[below(5)]);
    }
    qorv_term word(int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 35) return words[size_t(below(int(words.size())))];
        if (r < 45) return constant();
        if (r < 60) {
            qorv_term x = word(depth - 1);
            return qorv_make_uif(a.e, H, &x);
        }
        if (r < 68) {
            qorv_term args[] = {word(depth - 1), word(depth - 1)};
            return qorv_make_uif(a.e, F, args);
        }
        if (r < 74) {
            const qorv_term otherwise = word(depth - 1), then = word(depth - 1), c = formula(depth - 1);
            return qorv_make_ite(a.e, c, then, otherwise);
        }
        qorv_term x = word(depth - 1);
        switch (below(6)) {
        case 0: return qorv_make_bv_plus(a.e, x, word(depth - 1));
        case 1: return qorv_make_bv_not(a.e, x);
        case 2: return qorv_make_bv_lsr(a.e, x, a.num(chance(50) ? "0d64_63" : "0d64_1"));
        case 3: return qorv_make_bv_asr(a.e, x, a.num("0d64_1"));
        case 4: return qorv_make_bv_lsl(a.e, x, a.num("0d64_1"));
        default: return qorv_make_bv_neg(a.e, x);
        }
    }
    // The top or bottom bit of a word, the bit c or its negation.
    qorv_term bit(int depth) {
        if (chance(30)) return chance(50) ? c : qorv_make_bv_not(a.e, c);
        const unsigned at = chance(50) ? 63 : 0;
        return qorv_make_bv_select(a.e, word(depth), at, at);
    }
    qorv_term atom(int depth) {
        const int r = below(100);
        if (r < 40) {
            const qorv_term y = word(depth), x = word(depth);
            return a.eq(x, y);
        }
        if (r < 60) {
            const qorv_term y = chance(50) ? bit(depth) : a.num(chance(50) ? "0d1_0" : "0d1_1"), x = bit(depth);
            return a.eq(x, y);
        }
        if (r < 80) {
            const qorv_term k = constant(), x = word(depth);
            return qorv_make_bv_ugt(a.e, x, k);
        }
        const qorv_term y = chance(50) ? constant() : word(depth), x = word(depth);
        return qorv_make_bv_slt(a.e, x, y);
    }
    qorv_term formula(int depth) {
        qorv_term x = atom(depth);
        if (chance(30)) x = a.lnot(x);
        if (depth <= 0 || chance(60)) return x;
        return chance(50) ? a.lor(x, formula(depth - 1)) : a.land(x, formula(depth - 1));
    }

    ApiEnv& a;
    std::mt19937 rng;
    std::vector<qorv_term> words;
    qorv_term c;
    qorv_decl H{nullptr}, F{nullptr};
};

// The formulas of a few seeds, for the draws' fingerprint.
std::string drawn_word_function_cases() {
    std::string t;
    for (uint32_t seed = 1; seed <= 20; seed++) {
        ApiEnv a;
        for (qorv_term r : WordFunctionGen(a, seed).roots) t += repr(r) + "\n";
    }
    return t;
}
const RegisterDrawnCases kDrawnWordFunctionCases("dual-rail combination test (64-bit WordFunctionGen)",
                                                 0x45afbb0585dcb10eull, drawn_word_function_cases);

// One satisfiability question of a run and our answers to it, by setting.
struct Question {
    std::string script;
    std::vector<std::pair<std::string, int>> answers;
};

// z3 decides every script of both runs today.
void compare_with_z3(const std::vector<Question>& questions, OurAnswers& ours) {
    end_cases();
    std::vector<std::string> scripts;
    for (const Question& q : questions) scripts.push_back(q.script);
    const std::vector<std::string> z3 =
        z3_check(scripts, OracleBounds::decided(0.95), z3_options("ALL", 10000 * kZ3RlimitPerMs));
    ASSERT_EQ(z3.size(), questions.size());
    for (size_t i = 0; i < questions.size(); i++)
        for (const auto& [setting, answer] : questions[i].answers) {
            if (answer == QORV_UNKNOWN || agrees(answer == QORV_SAT ? "sat" : "unsat", z3[i])) continue;
            ADD_FAILURE() << setting << ": " << (answer == QORV_SAT ? "sat" : "unsat") << ", z3 " << z3[i] << "\n"
                          << questions[i].script;
        }
    ours.check();
}

TEST(DualRailCombination, RandomWordFunctionsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    std::vector<Question> questions;
    OurAnswers ours(OracleBounds::decided(0.95), "QF_UFBV dtc, 64-bit words");
    const int formulas = scaled(40);
    for (int k = 0; k < formulas; k++) {
        if (!begin_case(k)) continue;
        Question q;
        for (const char* rail : kRails) {
            ApiEnv a;
            set_up(a, QORV_WORD, rail);
            WordFunctionGen gen(a, 4400 + uint32_t(k));
            if (q.script.empty()) {
                q.script = script_of(gen.roots);
                note_case(q.script);
            }
            for (qorv_term r : gen.roots) ASSERT_EQ(a.assert_(r), 0);
            const int answer = a.solve();
            ours.count(answer);
            const std::string setting = "formula " + std::to_string(k) + " dtc " + rail;
            if (answer == QORV_SAT) expect_model(a.e, gen.roots, setting);
            q.answers.emplace_back(setting, answer);
        }
        questions.push_back(q);
    }
    compare_with_z3(questions, ours);
}

// Scripts of push, assert, pop and solve over one environment per rail: at
// every solve the formulas still on the levels are one question for z3, and
// a satisfiable answer's model makes each of them true.
TEST(DualRailCombination, IncrementalIntegerScriptsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    const OracleLogic& L = kOracleLogics[1];
    ASSERT_EQ(std::string(L.name), "QF_UFLIA");
    // The integer search may give up now and then (unknown).
    OurAnswers ours(OracleBounds::decided(0.95).allow(Unknown::integer_budget, 0.02), "QF_UFLIA dtc, incremental");
    std::vector<Question> questions;
    const int scripts = scaled(10), steps = 25;
    int index = 0;
    for (int s = 0; s < scripts; s++) {
        // The questions of the script, in order; each rail answers them all.
        std::vector<Question> asked;
        for (const char* rail : kRails) {
            if (!begin_case(index++)) continue;
            ApiEnv a;
            set_up(a, QORV_LIA, rail);
            std::mt19937 rng(5300 + uint32_t(s));
            std::vector<std::vector<qorv_term>> levels(1);
            size_t at = 0;
            for (int step = 0; step < steps; step++) {
                const uint32_t op = rng() % 10;
                if (op < 3) {
                    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                    levels.emplace_back();
                } else if (op < 6 && levels.size() > 1) {
                    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                    levels.pop_back();
                }
                // One formula a step: most questions stay satisfiable.
                ModelGen gen(a, L, rng());
                ASSERT_EQ(a.assert_(gen.roots[0]), 0);
                levels.back().push_back(gen.roots[0]);
                std::vector<qorv_term> live;
                for (const auto& level : levels) live.insert(live.end(), level.begin(), level.end());
                if (at == asked.size()) {
                    asked.push_back(Question{script_of(live), {}});
                    note_case(asked.back().script);
                }
                const int answer = a.solve();
                ours.count(answer, Unknown::integer_budget);
                const std::string setting =
                    "script " + std::to_string(s) + " step " + std::to_string(step) + " dtc " + rail;
                if (answer == QORV_SAT) expect_model(a.e, live, setting);
                asked[at++].answers.emplace_back(setting, answer);
            }
        }
        questions.insert(questions.end(), asked.begin(), asked.end());
    }
    compare_with_z3(questions, ours);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
