// Answers and models whatever theories stand beside the ones a formula
// needs and whatever order they were added in: a second arithmetic solver
// beside the one that reads every atom (difference logic or UTVPI beside
// linear arithmetic, the real relaxation beside the integer solver), the
// bit-vector solver beside arithmetic and functions, words meeting real
// arithmetic as they meet integer arithmetic. Every case runs with no
// combination, Ackermann expansion and delayed combination, under each
// dual_rail value, in a child process: the answer is the reference one
// (no combination may leave it unknown by its rule; Ackermann expansion with
// interpolation on refuses the formulas and leaves it unknown), every
// satisfiable answer's model makes each asserted formula true through the
// API values, and nothing is written on standard output.
#include <algorithm>
#include <string>
#include <vector>

#include "api_kit.h"
#include "cube_log.h"
#include "model_check.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// One solve after asserting the formulas of SMT-LIB 1 benchmarks, each on
// its own.
struct Check {
    std::vector<std::string> benchmarks;
    int answer;  // the reference solver's
};

struct Case {
    std::string name;
    std::vector<qorv_theory> theories;  // in the order added
    std::vector<std::pair<const char*, const char*>> options;
    bool interpolation = false;  // two groups, everything in group 0
    std::vector<Check> checks;
};

const char* const kCombinations[] = {"none", "ack", "dtc"};
const char* const kRails[] = {"off", "cnf", "circuit"};

// Runs a case; answers one line per failure.
std::string run_case(const Case& c, int combination, const char* rail) {
    std::string failures;
    ApiEnv a;
    for (qorv_theory t : c.theories) qorv_add_theory(a.e, t);
    qorv_set_theory_combination(a.e, combination);
    qorv_set_option(a.e, "dual_rail", rail);
    for (const auto& [name, value] : c.options) qorv_set_option(a.e, name, value);
    if (c.interpolation) {
        qorv_init_interpolation(a.e);
        qorv_create_itp_group(a.e);
        qorv_create_itp_group(a.e);
        qorv_set_itp_group(a.e, 0);
    }
    const bool refusing = c.interpolation && combination == QORV_COMB_ACK;
    for (size_t i = 0; i < c.checks.size(); i++) {
        const std::string at = "check " + std::to_string(i + 1) + ": ";
        for (const std::string& b : c.checks[i].benchmarks) {
            const qorv_term f = qorv_from_smt(a.e, b.c_str());
            if (QORV_ERROR_TERM(f)) return failures + at + "a benchmark does not parse\n";
            if (a.assert_(f) != (refusing ? -1 : 0)) failures += at + "the assertion's answer\n";
        }
        const int answer = a.solve();
        const bool open = answer == QORV_UNKNOWN && (combination == QORV_COMB_NONE || refusing);
        if (answer != c.checks[i].answer && !open)
            failures += at + "answer " + std::to_string(answer) + ", expected " +
                        std::to_string(c.checks[i].answer) + "\n";
        if (answer != QORV_SAT) continue;
        int n = 0;
        qorv_term* asserted = qorv_get_asserted_formulas(a.e, &n);
        for (int k = 0; k < n; k++) {
            ApiModelCheck model(a.e);
            if (!model.holds(asserted[k])) failures += at + "the model falsifies " + repr(asserted[k]) + "\n";
            for (const std::string& p : model.problems()) failures += at + p + "\n";
        }
        std::free(asserted);
    }
    return failures;
}

void expect_in_every_mode(const Case& c) {
    for (int combination : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
        for (const char* rail : kRails) {
            const ChildResult r = run_in_child([&] { std::fputs(run_case(c, combination, rail).c_str(), stderr); });
            const std::string where = c.name + ", combination " + kCombinations[combination] + ", dual_rail " + rail;
            EXPECT_TRUE(r.exited && r.status == 0) << where << ": the process ended\n" << r.err;
            EXPECT_EQ(r.out, "") << where << ": standard output";
            // The library's own warnings go to standard error too.
            std::string failures;
            for (size_t at = 0; at < r.err.size();) {
                const size_t end = std::min(r.err.find('\n', at), r.err.size());
                const std::string line = r.err.substr(at, end - at);
                if (line.rfind("check ", 0) == 0) failures += line + "\n";
                at = end + 1;
            }
            EXPECT_EQ(failures, "") << where;
        }
}

// A benchmark of the declarations and formula given.
std::string bench(const char* logic, const char* funs, const char* formula) {
    return std::string("(benchmark b :logic ") + logic + " " + funs + "\n:formula " + formula + ")";
}

const char* const kWordsRealFuns =
    ":extrafuns ((a BitVec[1])) :extrafuns ((b BitVec[1])) :extrafuns ((c BitVec[1])) :extrafuns ((i0 Real))\n"
    ":extrafuns ((i1 Real)) :extrafuns ((f BitVec[1] BitVec[1])) :extrafuns ((k BitVec[1] Real))";

TEST(ExtraTheories, WordsBesideRealArithmetic) {
    const char* const uf_words_reals = "QF_UFBVLRA";
    const std::vector<qorv_theory> all{QORV_UF, QORV_LRA, QORV_WORD};
    std::vector<Case> cases = {
        // An if-then-else of two word constants became a real variable:
        // a word and a real were interface terms of each other.
        {"k(c) > 0 & ITE(i0 = 1, 1, 0) = c", all, {}, false,
         {{{bench(uf_words_reals, kWordsRealFuns, "(and (> (k c) 0) (= (ite (= i0 1) bv1[1] bv0[1]) c))")}, 1}}},
        {"k(c) > i1 & ITE(i0 = i1, 1, 0) = c", all, {}, false,
         {{{bench(uf_words_reals, kWordsRealFuns, "(and (> (k c) i1) (= (ite (= i0 i1) bv1[1] bv0[1]) c))")}, 1}}},
        {"word arguments of a real-valued function", all, {}, false,
         {{{bench(uf_words_reals,
                 ":extrafuns ((a BitVec[6])) :extrafuns ((b BitVec[6])) :extrafuns ((c BitVec[6]))\n"
                 ":extrafuns ((f BitVec[6] BitVec[6])) :extrafuns ((k BitVec[6] Real))",
                 "(and (distinct (ite (= a b) a (f b)) c (f (f b)))\n"
                 "     (<= (k (ite (bvule c bv17[6]) bv53[6] bv23[6])) (k c)))")},
           1}}},
        {"word operators over if-then-else terms", all, {}, false,
         {{{bench(uf_words_reals, kWordsRealFuns,
                 "(and (> (- (k c) 3) i1)\n"
                 "  (or (not (distinct (bvsub (bvmul bv1[1] a) (ite (= i0 i1) bv1[1] bv0[1])) c (bvadd b b)))\n"
                 "      (not (distinct (bvsub (bvor c c) (ite (= i1 i1) b b)) (bvor (f b) (bvor a c))\n"
                 "                     (bvxor (bvadd c a) (ite (distinct a c c) c b))))))")},
           1}}},
    };
    // Words and reals without functions; splitting equalities made an
    // inequality of a word and a real (the process ended).
    const std::string no_functions =
        bench("QF_BVLRA", ":extrafuns ((c BitVec[3])) :extrafuns ((i1 Real))",
              "(distinct (ite (= 0 i1) bv5[3] bv7[3]) c)");
    cases.push_back({"ITE(0 = i1, 5, 7) != c", {QORV_LRA, QORV_WORD}, {}, false, {{{no_functions}, 1}}});
    cases.push_back({"ITE(0 = i1, 5, 7) != c, split_eq", {QORV_LRA, QORV_WORD}, {{"split_eq", "true"}}, false,
                     {{{no_functions}, 1}}});
    for (const Case& c : cases) expect_in_every_mode(c);
}

// The emulation of delayed combination under interpolation: a lemma the
// integer solver made in one emulation engine (the split of the false
// interface equality x + 4 = -4, which p(x + 4) beside !p(-4) asks for)
// stays when a later check builds a new engine (new interface terms): the
// solver never splits an equality twice, and without the split the new
// engine found x = -8 consistent.
TEST(ExtraTheories, LemmasOfTheEmulationOutliveItsEngine) {
    const char* const pq = ":extrafuns ((x Int)) :extrafuns ((y Int)) :extrapreds ((p Int)) :extrapreds ((q Int))";
    auto uflia = [&](const char* formula) { return bench("QF_UFLIA", pq, formula); };
    // The script (UF + LIA with words beside, split_eq off).
    const char* const funs =
        ":extrafuns ((x0 Int)) :extrafuns ((x1 Int)) :extrafuns ((x2 Int)) :extrapreds ((b0)) :extrapreds ((b1))\n"
        ":extrafuns ((g Int Int Int)) :extrapreds ((p Int))";
    auto script = [&](const char* formula) { return bench("QF_UFLIA", funs, formula); };
    const std::vector<Case> cases = {
        {"p(x + 4) & !p(-4), then x = -8",
         {QORV_UF, QORV_LIA},
         {{"split_eq", "false"}},
         true,
         {{{uflia("(p (+ x 4))"), uflia("(not (p (~ 4)))")}, 1},
          {{uflia("(q y)"), uflia("(<= y 3)"), uflia("(<= x (~ 8))"), uflia("(>= x (~ 8))")}, 0}}},
        {"p(x0 + 4) & !p(ITE(p(-4), x2 - 1, -1)), then more",
         {QORV_UF, QORV_LIA, QORV_WORD},
         {{"split_eq", "false"}},
         true,
         {{{script("(or (p 2) (not b1) (not (>= (+ (~ 1) x0) x2)))"), script("(p (+ x0 4))"),
            script("(not (p (ite (p (~ 4)) (+ (~ 1) x2) (~ 1))))")},
           1},
          {{script("(or (= (* 2 (+ x2 (~ 1))) (g x0 (ite (p x2) x0 x1))) (not b0))"),
            script("(not (<= x1 (ite (= (* 2 (~ 3)) x0) (g x0 x2) (~ 1))))")},
           1}}},
    };
    for (const Case& c : cases) expect_in_every_mode(c);
}

// Every order of the theories, with arithmetic solvers beside the one that
// reads every atom: a graph solver's values (or the relaxation's) hold only
// for the atoms it reads, and the integer solver decides integrality alone.
TEST(ExtraTheories, AnyOrderAndAnySecondArithmeticSolver) {
    struct Formula {
        const char* name;
        const char* logic;
        const char* funs;
        const char* formula;
        int answer;
        std::vector<qorv_theory> needed;
        std::vector<std::vector<qorv_theory>> extras;
    };
    const char* const ints =
        ":extrafuns ((x Int)) :extrafuns ((y Int)) :extrafuns ((z Int)) :extrafuns ((f Int Int))";
    const char* const reals =
        ":extrafuns ((x Real)) :extrafuns ((y Real)) :extrafuns ((z Real)) :extrafuns ((f Real Real))";
    const Formula formulas[] = {
        // x - y <= 2 and x >= 3 are differences; the sum is not.
        {"difference atoms beside a sum", "QF_UFLIA", ints,
         "(and (<= (- x y) 2) (= (+ x (+ y z)) 7) (<= z 1) (>= x 3) (= (f x) z))", 1, {QORV_UF, QORV_LIA},
         {{QORV_IDL}, {QORV_UTVPI}, {QORV_LRA}, {QORV_RDL, QORV_WORD}, {QORV_IDL, QORV_UTVPI, QORV_LRA}}},
        // The relaxation's point is fractional.
        {"2x + 3y = 7 over the integers", "QF_UFLIA", ints,
         "(and (= (+ (* 2 x) (* 3 y)) 7) (>= x 0) (>= y 0) (= (f x) y) (<= (+ x y) 3))", 1, {QORV_UF, QORV_LIA},
         {{QORV_LRA}, {QORV_LRA, QORV_IDL}}},
        {"2x + 3y = 7, y >= 2 over the integers", "QF_UFLIA", ints,
         "(and (= (+ (* 2 x) (* 3 y)) 7) (>= x 0) (>= y 2) (= (f x) y))", 0, {QORV_UF, QORV_LIA},
         {{QORV_LRA}}},
        {"difference atoms beside a sum, reals", "QF_UFLRA", reals,
         "(and (<= (- x y) 2) (= (+ x (+ y z)) 7) (<= z 1) (>= x 3) (= (f x) z) (< (f y) (- x y)))", 1,
         {QORV_UF, QORV_LRA},
         {{QORV_RDL}, {QORV_UTVPI}, {QORV_LIA}, {QORV_RDL, QORV_WORD}, {QORV_IDL, QORV_UTVPI, QORV_LIA}}},
    };
    for (const Formula& fm : formulas)
        for (const std::vector<qorv_theory>& extra : fm.extras) {
            std::vector<qorv_theory> theories = fm.needed;
            theories.insert(theories.end(), extra.begin(), extra.end());
            std::sort(theories.begin(), theories.end());
            // Every order for up to three theories; rotations beyond.
            std::vector<std::vector<qorv_theory>> orders;
            if (theories.size() <= 3) {
                do orders.push_back(theories);
                while (std::next_permutation(theories.begin(), theories.end()));
            } else {
                for (size_t r = 0; r < theories.size(); r++) {
                    orders.push_back(theories);
                    std::rotate(theories.begin(), theories.begin() + 1, theories.end());
                }
                std::reverse(theories.begin(), theories.end());
                orders.push_back(theories);
            }
            for (const std::vector<qorv_theory>& order : orders) {
                std::string name = fm.name + std::string(", theories");
                for (qorv_theory t : order) name += " " + std::to_string(t);
                expect_in_every_mode({name, order, {}, false, {{{bench(fm.logic, fm.funs, fm.formula)}, fm.answer}}});
            }
        }
}

// Linear arithmetic beside a graph solver over the integers: the
// relaxation's point may be fractional where the graph solver, which holds
// every constraint, decides them integrally. The enumeration met such
// points (121 models over the integers, -1 with QORV_LRA added); the
// solve's and every cube's model must be integral and make the formula
// true. QORV_LRA alone over integer variables stays open by its rule.
TEST(ExtraTheories, RealSolverBesideAnIntegerGraphSolver) {
    const char* const formula =
        "(benchmark b :logic QF_LIA :extrafuns ((x0 Int) (x1 Int) (x2 Int) (x3 Int) (x4 Int)) :formula (and"
        " (or (<= (+ x4 x3) (~ 2)) (or (not (<= 1 (+ x3 x0))) (<= (+ x2 x0) 2)))"
        " (or (= x1 1) (or (= (+ x4 x3) 2) (not (<= 1 (- x3 x4)))))"
        " (or (not (= x2 (~ 3))) (not (<= (- x0 x2) 3)))"
        " (not (<= (~ 2) (- x0 x3)))))";
    const std::vector<std::vector<qorv_theory>> sets = {
        {QORV_UTVPI, QORV_LRA}, {QORV_IDL, QORV_LRA, QORV_UTVPI}, {QORV_LRA, QORV_RDL, QORV_UTVPI}};
    for (std::vector<qorv_theory> theories : sets) {
        std::sort(theories.begin(), theories.end());
        do
            for (const char* rail : kRails) {
                std::string where = std::string("dual_rail ") + rail + ", theories";
                for (qorv_theory t : theories) where += " " + std::to_string(t);
                const ChildResult r = run_in_child([&] {
                    ApiEnv a;
                    for (qorv_theory t : theories) qorv_add_theory(a.e, t);
                    qorv_set_option(a.e, "dual_rail", rail);
                    const qorv_term f = qorv_from_smt(a.e, formula);
                    if (QORV_ERROR_TERM(f) || a.assert_(f) != 0) return (void)std::fputs("no formula\n", stderr);
                    if (a.solve() != QORV_SAT) std::fputs("the solve is not sat\n", stderr);
                    ApiModelCheck model(a.e);
                    if (!model.holds(f) || !model.problems().empty())
                        std::fputs(("the model: " + model.report() + "\n").c_str(), stderr);
                    CubeLog log;
                    std::string problems;
                    log.inside = [&](const CubeLog::Cube& cube) {
                        problems += CubeLog::model_of_cube_problems(a.e, f, cube);
                    };
                    const int n = qorv_all_sat(a.e, nullptr, 0, &CubeLog::callback, &log);
                    std::fprintf(stderr, "%s%d models\n", problems.c_str(), n);
                });
                EXPECT_TRUE(r.exited && r.status == 0) << where << "\n" << r.err;
                EXPECT_EQ(r.err, "121 models\n") << where;
            }
        while (std::next_permutation(theories.begin(), theories.end()));
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
