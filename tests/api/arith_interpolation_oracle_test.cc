// Random unsatisfiable difference-logic and UTVPI problems (integer and
// real, strict and non-strict atoms and bounds, Boolean structure) in 2 to
// 4 interpolation groups, each group with local variables beside shared
// ones. For every split of the groups into A and B the interpolant must be
// implied by A and refute B (z3, and the solver itself on a shared
// environment) and use only symbols common to A and B. Problems cycle over
// the deduction levels 0, 2, 3 and the explanation thresholds 0, 1, so both
// conflict and implication lemmas are interpolated. Half of the problems
// pop a group with its backtrack point and assert the last group inside an
// open one; every problem is solved once more after its interpolants.
#include <cstdio>
#include <random>
#include <set>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "itp_kit.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"
#include "theorysolver/utvpisolver/utvpi_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv::test {
namespace {

struct Family {
    const char* name;
    qorv_theory theory;
    bool integer;
    bool utvpi;   // sums and negated variables besides differences
    bool parity;  // odd constants on sums: integer-infeasible relaxations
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
    }
    qorv_term var(const std::string& name, qorv_type type) {
        decls += "(declare-fun " + name + " () " +
                 (type == QORV_BOOL ? "Bool" : type == QORV_INT ? "Int" : "Real") + ")";
        return a.var(name.c_str(), type);
    }
    qorv_term pick(int group) {
        return rng() % 2 == 0 ? shared[rng() % shared.size()] : local[size_t(group)][rng() % 2];
    }
    qorv_term constant() {
        int v = int(rng() % 9) - 4;
        if (!fam.integer && rng() % 4 == 0) return a.num((std::to_string(2 * v + 1) + "/2").c_str());
        return a.num(std::to_string(v).c_str());
    }
    // Sums with odd and differences with even constants, as both bounds of
    // one term: x + y = 1 and x - y = 0 have the rational solution
    // x = y = 1/2 only.
    qorv_term parity_atom(int group) {
        qorv_term x = pick(group), y = pick(group);
        const int v = rng() % 3 == 0 ? int(rng() % 2) * 2 - 1 : 0;
        const bool sum = rng() % 2 == 0;
        qorv_term lhs = sum ? qorv_make_plus(a.e, x, y) : qorv_make_minus(a.e, x, y);
        qorv_term c = a.num(std::to_string(sum ? 2 * v + (rng() % 2 == 0 ? 1 : -1) : 2 * v).c_str());
        if (rng() % 5 < 2) return rng() % 2 == 0 ? qorv_make_leq(a.e, lhs, c) : qorv_make_geq(a.e, lhs, c);
        return a.land(qorv_make_leq(a.e, lhs, c), qorv_make_geq(a.e, lhs, c));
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
            // UTVPI problems hold no equalities: their splitting makes
            // clauses of no group, which the proof interpolator reads as B
            // even when their equality atom is A's.
            case 3: return fam.utvpi ? qorv_make_leq(a.e, lhs, c) : a.eq(lhs, c);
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
};

Term* conjunction(Formula* f, const std::vector<Term*>& parts) {
    Term* c = f->make_true();
    for (Term* t : parts) c = f->make_and(c, t);
    return c;
}

struct Checks {
    std::vector<std::string> scripts;
    std::vector<std::string> what;
    int failures = 0;
    int interpolants = 0;
};

// Checks one interpolant of the current problem; z3 scripts are queued.
void check_interpolant(ApiEnv& a, const Family& fam, const Problem& gen, Term* A, Term* B, Term* I,
                       const std::string& tag, Checks& out) {
    Formula* f = a.env().formula;
    out.interpolants++;
    std::set<const Symbol*> sa, sb, si;
    symbols_of(A, sa);
    symbols_of(B, sb);
    symbols_of(I, si);
    for (const Symbol* s : si)
        if (!(sa.count(s) && sb.count(s)) && out.failures++ < 5)
            ADD_FAILURE() << s->get_name() << " is not common in " << repr(handle_of(I)) << ", " << tag;
    if (self_solve(a, fam.theory, f->make_and(A, f->make_not(I))) != QORV_UNSAT && out.failures++ < 5)
        ADD_FAILURE() << "the solver: A does not imply I, " << repr(handle_of(I)) << ", " << tag;
    if (self_solve(a, fam.theory, f->make_and(I, B)) != QORV_UNSAT && out.failures++ < 5)
        ADD_FAILURE() << "the solver: I and B are satisfiable, " << repr(handle_of(I)) << ", " << tag;
    ArithSmt2Dag dag;
    const std::string ia = dag.name(A), ii = dag.name(I), ib = dag.name(B);
    out.scripts.push_back(gen.decls + "\n" + dag.text + "(assert " + ia + ")(assert (not " + ii + "))\n");
    out.scripts.push_back(gen.decls + "\n" + dag.text + "(assert " + ii + ")(assert " + ib + ")\n");
    out.what.push_back("A does not imply I: " + repr(handle_of(I)) + ", " + tag);
    out.what.push_back("I and B are satisfiable: " + repr(handle_of(I)) + ", " + tag);
}

void run_family(const Family& fam, int wanted, uint32_t seed, BranchTotals* totals = nullptr) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(seed);
    int problems = 0, attempts = 0;
    Checks checks;
    while (problems < wanted && attempts < 40 * wanted) {
        attempts++;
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
        const bool with_levels = rng() % 2 == 0;
        std::vector<std::vector<Term*>> groups(static_cast<size_t>(k));
        if (with_levels) {
            qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, k);
            for (int i = 0; i < 3; i++) a.assert_(gen.clause(k));
            qorv_pop_backtrack_point(a.e);
        }
        for (int gi = 0; gi < k; gi++) {
            if (with_levels && gi == k - 1) qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, gi);
            const int n = 3 + int(rng() % 4);
            for (int i = 0; i < n; i++) {
                qorv_term c = gen.clause(gi);
                a.assert_(c);
                groups[size_t(gi)].push_back(T(c));
            }
        }
        if (a.solve() != QORV_UNSAT) continue;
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
                                        std::to_string(mask) + config + "\nA: " + repr(handle_of(A)) +
                                        "\nB: " + repr(handle_of(B));
                if (itp.repr == nullptr) {
                    if (checks.failures++ < 5) ADD_FAILURE() << "no interpolant, " << tag;
                    continue;
                }
                check_interpolant(a, fam, gen, A, B, T(itp), tag, checks);
            }
        }
        if (totals != nullptr) totals->add(a);
    }
    EXPECT_EQ(problems, wanted) << "too few unsatisfiable problems in " << attempts << " attempts";
    const std::vector<std::string> answers = z3_check(checks.scripts, "ALL");
    ASSERT_EQ(answers.size(), checks.scripts.size());
    for (size_t i = 0; i < answers.size(); i++)
        if (answers[i] != "unsat" && checks.failures++ < 5)
            ADD_FAILURE() << checks.what[i] << " (z3: " << answers[i] << ")";
    EXPECT_EQ(checks.failures, 0);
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
    // own tests; here parity conflicts must occur and pass the checks.
    EXPECT_GT(t.parity, 0);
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

}  // namespace
}  // namespace qorv::test
