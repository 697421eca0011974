// Random unsatisfiable difference-logic and UTVPI problems (integer and
// real, strict and non-strict atoms and bounds, equalities and
// disequalities, Boolean structure) in 2 to
// 4 interpolation groups, each group with local variables beside shared
// ones. For every split of the groups into A and B the interpolant must be
// implied by A and refute B (z3, and the solver itself on a shared
// environment) and use only symbols common to A and B. Problems cycle over
// the deduction levels 0, 2, 3 and the explanation thresholds 0, 1, so both
// conflict and implication lemmas are interpolated. Half of the problems
// pop a group with its backtrack point and assert the last group inside an
// open one (in the "popped" families the popped group's atoms relate locals
// of the first and the last group, and half the time it is solved before
// its pop); every problem is solved once more after its interpolants.
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "api_kit.h"
#include "drawn_cases.h"
#include "arith_itp_kit.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"
#include "theorysolver/utvpisolver/utvpi_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Family {
    const char* name;
    qorv_theory theory;
    bool integer;
    bool utvpi;   // sums and negated variables besides differences
    bool parity;  // odd constants on sums: integer-infeasible relaxations
    // The popped group's atoms relate the locals of the first and the last
    // group (on opposite sides for most splits), and half the problems
    // solve with the level open before popping it.
    bool across = false;
};

// What the UTVPI interpolators of a family's problems did.
struct BranchTotals {
    long lemmas = 0, parity = 0;
    long plain = 0, path1_local = 0, path2_summary = 0, with_premise = 0, from_minus = 0;
    void add(ApiEnv& a) {
        for (TheorySolver* t : a.env().solver->theory_solvers) {
            auto* u = dynamic_cast<UtvpiSolverInterface*>(t);
            if (u == nullptr || !u->interpolator) continue;
            const auto& b = u->interpolator->branches;
            lemmas += b.lemmas;
            plain += b.plain;
            path1_local += b.path1_local;
            path2_summary += b.path2_summary;
            with_premise += b.with_premise;
            from_minus += b.from_minus;
            parity += b.plain + b.path1_local + b.path2_summary + b.with_premise + b.from_minus;
        }
    }
};

class Problem {
public:
    Problem(ApiEnv& a, std::mt19937& rng, const Family& fam, int groups) : a(a), rng(rng), fam(fam) {
        const qorv_type type = fam.integer ? QORV_INT : QORV_REAL;
        for (int i = 0; i < 3; i++) shared.push_back(var("s" + std::to_string(i), type));
        for (int g = 0; g <= groups; g++) {
            local.emplace_back();
            for (int i = 0; i < 2; i++) local.back().push_back(var("l" + std::to_string(g) + "_" + std::to_string(i), type));
        }
        flag = var("b", QORV_BOOL);
        popped = groups;
    }
    qorv_term var(const std::string& name, qorv_type type) {
        decls += "(declare-fun " + name + " () " +
                 (type == QORV_BOOL ? "Bool" : type == QORV_INT ? "Int" : "Real") + ")";
        return a.var(name.c_str(), type);
    }
    qorv_term pick(int group) {
        // Across: a local of the first group, then one of the last.
        if (fam.across && group == popped) {
            across_turn = !across_turn;
            return local[across_turn ? 0 : size_t(popped) - 1][rng() % 2];
        }
        return rng() % 2 == 0 ? shared[rng() % shared.size()] : local[size_t(group)][rng() % 2];
    }
    qorv_term constant() {
        int v = int(rng() % 9) - 4;
        if (!fam.integer && rng() % 4 == 0) return a.num((std::to_string(2 * v + 1) + "/2").c_str());
        return a.num(std::to_string(v).c_str());
    }
    // Atoms true in a hidden rational point where most variables are odd
    // halves: x + y = 1 and x - y = 0 hold at x = y = 1/2 only, so the
    // relaxation stays feasible and the integers fail by parity.
    qorv_term parity_atom(int group) {
        qorv_term x = pick(group), y = pick(group);
        for (int tries = 0; tries < 4 && (x.repr == y.repr || !same_parity(x, y)); tries++) y = pick(group);
        const unsigned shape = rng() % 3;
        qorv_term lhs = shape == 0   ? qorv_make_plus(a.e, x, y)
                        : shape == 1 ? qorv_make_minus(a.e, x, y)
                                     : qorv_make_minus(a.e, qorv_make_negate(a.e, x), y);
        const int hx = half(x), hy = half(y);
        const int twice = shape == 0 ? hx + hy : shape == 1 ? hx - hy : -hx - hy;
        // Rounded down: the exact sum unless the parities differ.
        const int c = (twice - (twice & 1)) / 2;
        qorv_term k = a.num(std::to_string(c).c_str());
        const unsigned rel = rng() % 10;
        if (rel < 5) {
            const qorv_term above = qorv_make_geq(a.e, lhs, k);
            return a.land(qorv_make_leq(a.e, lhs, k), above);
        }
        if (rel < 8) return qorv_make_leq(a.e, lhs, k);
        return qorv_make_geq(a.e, lhs, a.num(std::to_string(c - int(rng() % 2)).c_str()));
    }
    // Twice the hidden value of a variable: odd for three in four.
    int half(qorv_term v) {
        auto it = hidden.find(v.repr);
        if (it == hidden.end()) {
            const int h = int(rng() % 5) - 2;
            it = hidden.emplace(v.repr, rng() % 4 != 0 ? 2 * h + 1 : 2 * h).first;
        }
        return it->second;
    }
    bool odd(qorv_term v) { return (half(v) & 1) != 0; }
    bool same_parity(qorv_term x, qorv_term y) {
        const bool ox = odd(x);
        return ox == odd(y);
    }
    qorv_term atom(int group) {
        if (fam.parity) return parity_atom(group);
        qorv_term x = pick(group), y = pick(group);
        qorv_term lhs;
        const unsigned shape = rng() % 10;
        if (shape < 2) {
            lhs = x;  // a bound
        } else if (fam.utvpi && shape < 4) {
            lhs = qorv_make_plus(a.e, x, y);
        } else if (fam.utvpi && shape < 5) {
            lhs = qorv_make_minus(a.e, qorv_make_negate(a.e, x), y);
        } else if (fam.utvpi && shape < 6) {
            lhs = qorv_make_negate(a.e, x);
        } else {
            lhs = qorv_make_minus(a.e, x, y);
        }
        qorv_term c = constant();
        switch (rng() % 6) {
            case 0: return qorv_make_lt(a.e, lhs, c);
            case 1: return qorv_make_gt(a.e, lhs, c);
            case 2: return qorv_make_geq(a.e, lhs, c);
            case 3: return a.eq(lhs, c);
            default: return qorv_make_leq(a.e, lhs, c);
        }
    }
    qorv_term literal(int group) {
        qorv_term t = rng() % 12 == 0 ? flag : atom(group);
        return rng() % 4 == 0 ? a.lnot(t) : t;
    }
    qorv_term clause(int group) {
        qorv_term c = literal(group);
        for (unsigned k = rng() % 4 == 0 ? 1 + rng() % 2 : 0; k > 0; k--) c = a.lor(c, literal(group));
        return c;
    }

    ApiEnv& a;
    std::mt19937& rng;
    const Family& fam;
    std::string decls;
    std::vector<qorv_term> shared;
    std::vector<std::vector<qorv_term>> local;
    qorv_term flag;
    std::map<void*, int> hidden;
    int popped = 0;  // the group of the popped level
    bool across_turn = false;
};

Term* conjunction(Formula* f, const std::vector<Term*>& parts) {
    Term* c = f->make_true();
    for (Term* t : parts) c = f->make_and(c, t);
    return c;
}

// The clauses of a few problems of every family, for the draws'
// fingerprint.
std::string drawn_problems() {
    const Family families[] = {{"QF_IDL", QORV_IDL, true, false, false},
                               {"UTVPI real", QORV_UTVPI, false, true, false},
                               {"UTVPI parity", QORV_UTVPI, true, true, true},
                               {"UTVPI parity popped", QORV_UTVPI, true, true, true, true}};
    std::string t;
    for (const Family& fam : families)
        for (uint32_t seed = 1; seed <= 6; seed++) {
            ApiEnv a;
            std::mt19937 rng(seed);
            Problem gen(a, rng, fam, 3);
            for (int i = 0; i < 12; i++) t += repr(gen.clause(i % 4)) + "\n";
        }
    return t;
}
const RegisterDrawnCases kDrawnProblems("arithmetic interpolation oracle (Problem)", 0xdacf4df4ee805347ull,
                                        drawn_problems);

struct Checks {
    std::vector<std::string> scripts;
    std::vector<std::string> what;
    int failures = 0;
    int interpolants = 0;
};

// Checks one interpolant of the current problem; z3 scripts are queued.
void check_interpolant(ApiEnv& a, qorv_theory theory, const std::string& decls, Term* A, Term* B, Term* I,
                       const std::string& tag, Checks& out) {
    Formula* f = a.env().formula;
    out.interpolants++;
    for (const Symbol* s : uncommon_symbols(A, B, I))
        if (out.failures++ < 5)
            ADD_FAILURE() << s->get_name() << " is not common in " << repr(I) << ", " << tag;
    if (self_solve(a, theory, f->make_and(A, f->make_not(I))) != QORV_UNSAT && out.failures++ < 5)
        ADD_FAILURE() << "the solver: A does not imply I, " << repr(I) << ", " << tag;
    if (self_solve(a, theory, f->make_and(I, B)) != QORV_UNSAT && out.failures++ < 5)
        ADD_FAILURE() << "the solver: I and B are satisfiable, " << repr(I) << ", " << tag;
    const auto scripts = interpolant_scripts(decls + "\n", A, B, I);
    out.scripts.push_back(scripts.first);
    out.scripts.push_back(scripts.second);
    out.what.push_back("A does not imply I: " + repr(I) + ", " + tag);
    out.what.push_back("I and B are satisfiable: " + repr(I) + ", " + tag);
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

// The queued scripts go to z3 in batches of about this many, between the
// problems: the test's memory stays flat in its number of problems.
constexpr size_t kZ3Batch = 4000;

// z3 on the queued scripts, outside the cases' cap: every one must be
// unsatisfiable. The queue is emptied.
void z3_checks_queued(Checks& checks) {
    end_cases();
    const std::vector<std::string> answers = z3_check(checks.scripts, kBounds, "ALL");
    ASSERT_EQ(answers.size(), checks.scripts.size());
    for (size_t i = 0; i < answers.size(); i++)
        if (!agrees("unsat", answers[i]) && checks.failures++ < 5)
            ADD_FAILURE() << checks.what[i] << " (z3: " << answers[i] << ")";
    checks.scripts.clear();
    checks.what.clear();
}

// z3 on the scripts still queued; no failure in the whole run.
void z3_confirms(Checks& checks) {
    z3_checks_queued(checks);
    EXPECT_EQ(checks.failures, 0);
}

void run_family(const Family& fam, int wanted, uint32_t seed, BranchTotals* totals = nullptr) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(seed);
    int problems = 0, attempts = 0;
    Checks checks;
    OurAnswers ours(kBounds, fam.name);
    while (problems < wanted && attempts < 40 * wanted) {
        attempts++;
        if (!begin_case(attempts)) continue;
        rng.seed(seed + uint32_t(attempts));
        ApiEnv a;
        ASSERT_EQ(qorv_init_interpolation(a.e), 0);
        qorv_add_theory(a.e, fam.theory);
        static const int deduction[] = {0, 2, 3};
        const std::string level = std::to_string(deduction[attempts % 3]);
        const std::string threshold = std::to_string((attempts / 3) % 2);
        qorv_set_option(a.e, "deduction", level.c_str());
        qorv_set_option(a.e, "impl_expl_threshold", threshold.c_str());
        const int k = 2 + int(rng() % 3);
        Problem gen(a, rng, fam, k);
        const bool with_levels = rng() % 2 == 0 || fam.across;
        // Solved inside its level: learnt clauses and lemmas over its atoms.
        const bool solve_popped = fam.across && rng() % 2 == 0;
        std::vector<std::vector<Term*>> groups(static_cast<size_t>(k));
        auto popped_level = [&] {
            qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, k);
            for (int i = 0; i < 3; i++) a.assert_(gen.clause(k));
            if (solve_popped) a.solve();
            qorv_pop_backtrack_point(a.e);
        };
        if (with_levels && !solve_popped) popped_level();
        for (int gi = 0; gi < k; gi++) {
            if (solve_popped && gi == k - 1) popped_level();
            if (with_levels && gi == k - 1) qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, gi);
            const int n = 3 + int(rng() % 4);
            for (int i = 0; i < n; i++) {
                qorv_term c = gen.clause(gi);
                a.assert_(c);
                groups[size_t(gi)].push_back(T(c));
            }
        }
        note_case(smt2_script(gen.decls + "\n", groups));
        const int answer = a.solve();
        ours.count(answer);
        if (answer != QORV_UNSAT) continue;
        problems++;
        Formula* f = a.env().formula;
        const std::string config = " (deduction " + level + ", threshold " + threshold + ")";
        const int ids = with_levels ? k + 1 : k;
        for (int round = 0; round < 2; round++) {
            // The second round solves again and takes one interpolant more.
            if (round == 1 && a.solve() != QORV_UNSAT) {
                ADD_FAILURE() << "no longer unsatisfiable after interpolation";
                break;
            }
            for (int mask = round == 0 ? 0 : 1; mask < (round == 0 ? 1 << ids : 2); mask++) {
                std::vector<int> named;
                std::vector<Term*> a_parts, b_parts;
                for (int gi = 0; gi < ids; gi++) {
                    if (mask & (1 << gi)) named.push_back(gi);
                    if (gi >= k) continue;
                    auto& side = (mask & (1 << gi)) ? a_parts : b_parts;
                    side.insert(side.end(), groups[size_t(gi)].begin(), groups[size_t(gi)].end());
                }
                qorv_term itp = qorv_get_interpolant(a.e, named.data(), int(named.size()));
                Term* A = conjunction(f, a_parts);
                Term* B = conjunction(f, b_parts);
                const std::string tag = std::string(fam.name) + " problem " + std::to_string(problems) + " mask " +
                                        std::to_string(mask) + config + "\nA: " + repr(A) +
                                        "\nB: " + repr(B);
                if (itp.repr == nullptr) {
                    if (checks.failures++ < 5) ADD_FAILURE() << "no interpolant, " << tag;
                    continue;
                }
                check_interpolant(a, fam.theory, gen.decls, A, B, T(itp), tag, checks);
            }
        }
        if (totals != nullptr) totals->add(a);
        if (checks.scripts.size() >= kZ3Batch) z3_checks_queued(checks);
    }
    EXPECT_EQ(problems, wanted) << "too few unsatisfiable problems in " << attempts << " attempts";
    z3_confirms(checks);
    ours.check();
    std::printf("%s interpolation oracle: %d problems, %d interpolants, %d failures\n", fam.name, problems,
                checks.interpolants, checks.failures);
}

TEST(ArithInterpolationOracle, IntegerDifferenceLogic) {
    run_family({"QF_IDL", QORV_IDL, true, false, false}, scaled(150), 3501);
}

TEST(ArithInterpolationOracle, RealDifferenceLogic) {
    run_family({"QF_RDL", QORV_RDL, false, false, false}, scaled(150), 3502);
}

TEST(ArithInterpolationOracle, RealUtvpi) {
    run_family({"UTVPI real", QORV_UTVPI, false, true, false}, scaled(100), 4201);
}

TEST(ArithInterpolationOracle, IntegerUtvpiWithParityConflicts) {
    run_family({"UTVPI integer", QORV_UTVPI, true, true, false}, scaled(100), 4202);
    BranchTotals t;
    run_family({"UTVPI parity", QORV_UTVPI, true, true, true}, scaled(150), 4203, &t);
    std::printf("UTVPI lemmas %ld, parity %ld: plain %ld, first path A %ld, second path %ld, with premise %ld, "
                "from minus %ld\n",
                t.lemmas, t.parity, t.plain, t.path1_local, t.path2_summary, t.with_premise, t.from_minus);
    // Every branch is shown on hand-built conflicts by the interpolator's
    // own tests; here the family must keep parity conflicts at a tenth or
    // more of the interpolated lemmas.
    EXPECT_GT(t.parity, 0);
    EXPECT_GE(10 * t.parity, t.lemmas);
}

// Atoms of a popped level that mix the two sides take no part in later
// searches, whatever theory reads them.
TEST(ArithInterpolationOracle, PoppedAtomsAcrossTheSides) {
    const Family families[] = {
        {"QF_IDL popped", QORV_IDL, true, false, false, true},
        {"QF_RDL popped", QORV_RDL, false, false, false, true},
        {"UTVPI popped", QORV_UTVPI, true, true, false, true},
        {"UTVPI parity popped", QORV_UTVPI, true, true, true, true},
        {"QF_LRA popped", QORV_LRA, false, true, false, true},
    };
    uint32_t seed = 4301;
    for (const Family& fam : families) run_family(fam, scaled(10), seed++);
}

// Disequalities split by the engine during search: the splitting clauses
// belong to no group and hold atoms of no group beside the equality of its
// group. Each case is interpolated for both sides, once with the groups on
// the base level and once with the second group inside a pushed level.
TEST(ArithInterpolation, EngineSplitDisequalitiesInterpolateBySide) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    using Build = std::function<std::vector<std::vector<qorv_term>>(ApiEnv&, const std::vector<qorv_term>&)>;
    auto le = [](ApiEnv& a, qorv_term l, const char* c) { return qorv_make_leq(a.e, l, a.num(c)); };
    auto minus = [](ApiEnv& a, qorv_term x, qorv_term y) { return qorv_make_minus(a.e, x, y); };
    auto plus = [](ApiEnv& a, qorv_term x, qorv_term y) { return qorv_make_plus(a.e, x, y); };
    // Variables x, y shared, z of the first group, w of the second.
    struct Case {
        const char* name;
        bool sums;  // UTVPI only
        Build build;
    };
    const std::vector<Case> cases = {
        {"x != y against x = y by bounds", false,
         [&](ApiEnv& a, const std::vector<qorv_term>& v) {
             return std::vector<std::vector<qorv_term>>{
                 {a.lnot(a.eq(v[0], v[1])), le(a, minus(a, v[0], v[2]), "0"), le(a, minus(a, v[2], v[0]), "0")},
                 {le(a, minus(a, v[0], v[1]), "0"), le(a, minus(a, v[1], v[0]), "0"), le(a, v[3], "2")}};
         }},
        {"x != z with z squeezed to y", false,
         [&](ApiEnv& a, const std::vector<qorv_term>& v) {
             return std::vector<std::vector<qorv_term>>{
                 {a.lnot(a.eq(v[0], v[2])), le(a, minus(a, v[2], v[1]), "0"), le(a, minus(a, v[1], v[2]), "0")},
                 {le(a, minus(a, v[0], v[3]), "0"), le(a, minus(a, v[3], v[0]), "0"), a.eq(v[3], v[1])}};
         }},
        {"x + y != 1 against its two bounds", true,
         [&](ApiEnv& a, const std::vector<qorv_term>& v) {
             return std::vector<std::vector<qorv_term>>{
                 {le(a, plus(a, v[0], v[1]), "1"), le(a, qorv_make_negate(a.e, plus(a, v[0], v[1])), "-1")},
                 {a.lnot(a.eq(plus(a, v[0], v[1]), a.num("1"))), a.lor(a.eq(v[3], v[0]), le(a, v[3], "-3"))}};
         }},
        {"disequalities on both sides", false,
         [&](ApiEnv& a, const std::vector<qorv_term>& v) {
             return std::vector<std::vector<qorv_term>>{
                 {a.lnot(a.eq(v[0], v[1])), le(a, minus(a, v[0], v[2]), "0"), le(a, minus(a, v[2], v[1]), "0")},
                 {a.lnot(a.eq(v[1], v[3])), le(a, minus(a, v[1], v[3]), "0"), le(a, minus(a, v[3], v[0]), "0")}};
         }},
    };
    Checks checks;
    // Real difference logic keeps disequalities in its graph (no split).
    const std::pair<qorv_theory, bool> theories[] = {{QORV_UTVPI, true}, {QORV_UTVPI, false}, {QORV_IDL, true}};
    for (const auto& [theory, integer] : theories)
        for (const Case& c : cases)
            for (const bool pushed : {false, true}) {
                if (c.sums && theory != QORV_UTVPI) continue;
                ApiEnv a;
                ASSERT_EQ(qorv_init_interpolation(a.e), 0);
                qorv_add_theory(a.e, theory);
                qorv_set_option(a.e, "split_eq", "false");
                std::string decls;
                std::vector<qorv_term> v;
                for (const char* n : {"x", "y", "z", "w"}) {
                    v.push_back(a.var(n, integer ? QORV_INT : QORV_REAL));
                    decls += std::string("(declare-fun ") + n + (integer ? " () Int)" : " () Real)");
                }
                const auto groups = c.build(a, v);
                std::vector<Term*> parts[2];
                for (int g = 0; g < 2; g++)
                    for (qorv_term t : groups[size_t(g)]) parts[g].push_back(T(t));
                // Pushed: the second group inside a level, then once more
                // as group 2 after the level (with its split clauses) is gone.
                for (int round = 0; round < (pushed ? 2 : 1); round++) {
                    int ids[2] = {0, 1 + round};
                    for (int g = round; g < 2; g++) {
                        if (pushed && g == 1) qorv_push_backtrack_point(a.e);
                        qorv_set_itp_group(a.e, ids[g]);
                        for (qorv_term t : groups[size_t(g)]) a.assert_(t);
                    }
                    const std::string tag = std::string(c.name) + (pushed ? ", pushed, round " : ", round ") +
                                            std::to_string(round) + ", theory " + std::to_string(int(theory)) +
                                            (integer ? " over the integers" : " over the reals");
                    ASSERT_EQ(a.solve(), QORV_UNSAT) << tag;
                    Formula* f = a.env().formula;
                    for (int side = 0; side < 2; side++) {
                        qorv_term itp = qorv_get_interpolant(a.e, &ids[side], 1);
                        ASSERT_NE(itp.repr, nullptr) << tag;
                        check_interpolant(a, theory, decls, conjunction(f, parts[side]),
                                          conjunction(f, parts[1 - side]), T(itp),
                                          tag + ", A = group " + std::to_string(ids[side]), checks);
                    }
                    if (pushed) qorv_pop_backtrack_point(a.e);
                }
            }
    z3_confirms(checks);
}

// A level popped before the first solve leaves an atom behind that mixes
// a symbol of A with one of B (s2 <= s0): the search must not reason with
// it, or no side it could be given makes the interpolant valid.
TEST(ArithInterpolation, PoppedAtomsStayOutOfTheProof) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    ApiEnv a;
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    qorv_add_theory(a.e, QORV_UTVPI);
    qorv_set_option(a.e, "deduction", "2");
    qorv_set_option(a.e, "impl_expl_threshold", "1");
    std::string decls;
    for (const char* n : {"s0", "s1", "s2", "l0_0", "l0_1", "l1_0", "l1_1", "l2_0", "l2_1"}) {
        a.var(n, QORV_INT);
        decls += std::string("(declare-fun ") + n + " () Int)";
    }
    const std::vector<std::vector<const char*>> groups = {
        {"s1 + s0 <= -2 & -2 <= s1 + s0", "3 <= l0_0 - l0_1 & l0_0 - l0_1 <= 3",
         "l0_0 + s1 <= 0 & 0 <= l0_0 + s1", "l0_0 + s0 <= -1 & -1 <= l0_0 + s0"},
        {"(-2 <= s1 - l1_1 & s1 - l1_1 <= -2) | l1_0 + s2 <= 0 | (1 <= l1_0 + s1 & l1_0 + s1 <= 1)",
         "-2 <= s2 + s1 & s2 + s1 <= -2", "l1_1 + l1_0 <= 3"},
        {"l2_1 + s1 <= 0 | (l2_0 + s1 <= 2 & 2 <= l2_0 + s1)", "l2_0 + s2 <= 1",
         "(-2 <= s2 - l2_1 & s2 - l2_1 <= -2) | s2 <= s0 | (s2 - l2_0 <= -4 & -4 <= s2 - l2_0)"}};
    std::vector<Term*> parts[2];
    auto assert_group = [&](int g) {
        qorv_set_itp_group(a.e, g);
        for (const char* text : groups[size_t(g)]) {
            qorv_term t = qorv_from_string(a.e, text);
            ASSERT_FALSE(QORV_ERROR_TERM(t)) << text;
            a.assert_(t);
            if (g < 2) parts[g].push_back(T(t));
        }
    };
    qorv_push_backtrack_point(a.e);
    assert_group(2);
    qorv_pop_backtrack_point(a.e);
    assert_group(0);
    qorv_push_backtrack_point(a.e);
    assert_group(1);
    Formula* f = a.env().formula;
    Checks checks;
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        for (std::vector<int> named : {std::vector<int>{0}, {1}, {0, 2}, {1, 2}}) {
            qorv_term itp = qorv_get_interpolant(a.e, named.data(), int(named.size()));
            ASSERT_NE(itp.repr, nullptr);
            const int side = named[0];
            check_interpolant(a, QORV_UTVPI, decls, conjunction(f, parts[side]), conjunction(f, parts[1 - side]),
                              T(itp), "round " + std::to_string(round) + ", A = group " + std::to_string(side),
                              checks);
        }
    }
    z3_confirms(checks);
}

// Interpolation re-derives on a solver of its own: the theory solver keeps
// its constraints, and a level asserted again after a pop is refuted again.
TEST(DifferenceLogicInterpolation, InterpolantsLeaveTheTheorySolverAlone) {
    ApiEnv a;
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    qorv_add_theory(a.e, QORV_IDL);
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT);
    qorv_set_itp_group(a.e, 0);
    a.assert_(qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), a.num("0")));
    for (int round = 0; round < 2; round++) {
        qorv_push_backtrack_point(a.e);
        qorv_set_itp_group(a.e, 1 + round);  // a popped group stays on neither side
        a.assert_(qorv_make_leq(a.e, qorv_make_minus(a.e, y, x), a.num("-1")));
        ASSERT_EQ(a.solve(), QORV_UNSAT) << "round " << round;
        int g = 0;
        qorv_term itp = qorv_get_interpolant(a.e, &g, 1);
        ASSERT_NE(itp.repr, nullptr);
        EXPECT_EQ(repr(itp), "(x <= y)");
        qorv_pop_backtrack_point(a.e);
    }
}

// With proof logging every deduction is eager, whatever the threshold, so
// each implication lemma has its proof.
TEST(DifferenceLogicInterpolation, ProofLoggingKeepsDeductionsEager) {
    ApiEnv a;
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    qorv_add_theory(a.e, QORV_IDL);
    qorv_set_option(a.e, "impl_expl_threshold", "1");
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT), z = a.var("z", QORV_INT);
    a.assert_(qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), a.num("1")));
    a.assert_(a.lor(qorv_make_leq(a.e, qorv_make_minus(a.e, y, z), a.num("1")),
                    qorv_make_leq(a.e, qorv_make_minus(a.e, x, z), a.num("5"))));
    ASSERT_EQ(a.solve(), QORV_SAT);
    for (TheorySolver* t : a.env().solver->theory_solvers)
        if (auto* dl = dynamic_cast<DlSolverInterface*>(t)) {
            ASSERT_NE(dl->dl_solver, nullptr);
            EXPECT_FALSE(static_cast<DlSolver<QNumber>*>(dl->dl_solver)->lazy_explanation);
        }
}

// A disequality's proof covers one of its two cycles: no interpolant
// (not the unsound false).
TEST(DifferenceLogicInterpolation, DisequalityConflictHasNoInterpolant) {
    ApiEnv a;
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    qorv_add_theory(a.e, QORV_RDL);
    qorv_set_option(a.e, "split_eq", "false");
    qorv_term x = a.var("x", QORV_REAL), y = a.var("y", QORV_REAL);
    qorv_set_itp_group(a.e, 0);
    a.assert_(a.lnot(a.eq(x, y)));
    a.assert_(qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), a.num("0")));
    qorv_set_itp_group(a.e, 1);
    a.assert_(qorv_make_leq(a.e, qorv_make_minus(a.e, y, x), a.num("0")));
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    int g = 0;
    EXPECT_EQ(qorv_get_interpolant(a.e, &g, 1).repr, nullptr);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
