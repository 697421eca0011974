// Random unsatisfiable linear-arithmetic problems (strict and non-strict
// bounds, equalities, disequalities, Boolean structure) in 2 to 4
// interpolation groups: for every split of the groups into A and B the
// interpolant must use only symbols common to A and B, be implied by A and
// refute B, checked by z3 and by a second environment over the same terms.
// Variants: reals, integers (conditions over the integers), the
// coefficient-list mode, and several rounds in one environment, each inside
// its own backtrack point with new variables after the earlier interpolants.
#include <random>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// z3 decides all of these scripts today. Over integer variables "la" leaves
// about a third of the problems undecided (it does not branch).
const OracleBounds kBounds = OracleBounds::decided(0.95);
constexpr double kIntegerRelaxationUnknowns = 0.5;

struct Variant {
    qorv_type sort;
    int la_itp_mode;
    int rounds;  // > 1: each round inside a backtrack point, new variables each
};

struct Tally {
    int problems = 0, interpolants = 0, failures = 0;
};

Term* conjunction(Formula* f, const std::vector<Term*>& parts) {
    Term* c = f->make_true();
    for (Term* t : parts) c = f->make_and(c, t);
    return c;
}

// Whether a fresh environment over the same terms finds the conjunction of
// the parts unsatisfiable.
bool unsat_in_shared_env(qorv_env owner, const std::vector<Term*>& parts) {
    ApiEnv s(qorv_create_shared_env(owner));
    qorv_add_theory(s.e, QORV_LRA);
    for (Term* t : parts) s.assert_(handle_of(s.e, t));
    return s.solve() == QORV_UNSAT;
}

class Oracle {
public:
    explicit Oracle(const Variant& v) : v(v) {}

    // Checks every split of one unsatisfiable round's groups; group ids
    // first .. first + k - 1.
    void check_round(ApiEnv& a, const std::string& decls, int first, const std::vector<std::vector<Term*>>& groups) {
        const int k = static_cast<int>(groups.size());
        Formula* f = a.env().formula;
        for (int mask = 0; mask < (1 << k); mask++) {
            std::vector<int> named;
            std::vector<Term*> a_parts, b_parts;
            for (int gi = 0; gi < k; gi++) {
                const bool in_a = (mask & (1 << gi)) != 0;
                if (in_a) named.push_back(first + gi);
                auto& side = in_a ? a_parts : b_parts;
                side.insert(side.end(), groups[gi].begin(), groups[gi].end());
            }
            qorv_term itp = qorv_get_interpolant(a.e, named.data(), static_cast<int>(named.size()));
            tally.interpolants++;
            const std::string tag = "problem " + std::to_string(tally.problems) + " mask " + std::to_string(mask);
            if (itp.repr == nullptr) {
                fail(tag + ": null interpolant");
                continue;
            }
            Term* I = T(itp);
            Term* A = conjunction(f, a_parts);
            Term* B = conjunction(f, b_parts);
            for (const Symbol* s : uncommon_symbols(A, B, I))
                fail(tag + ": " + s->get_name() + " not common in " + repr(itp));
            if (!unsat_in_shared_env(a.e, {A, f->make_not(I)})) fail(tag + ": A does not imply " + repr(itp));
            if (!unsat_in_shared_env(a.e, {I, B})) fail(tag + ": " + repr(itp) + " does not refute B");
            const auto checks = interpolant_scripts(decls, A, B, I);
            scripts.push_back(checks.first);
            scripts.push_back(checks.second);
            what.push_back("z3: A does not imply I, " + tag + ": " + repr(itp));
            what.push_back("z3: I and B are satisfiable, " + tag + ": " + repr(itp));
        }
    }

    void run(int wanted, uint32_t seed) {
        std::mt19937 rng(seed);
        int attempts = 0;
        for (int c = 0; tally.problems < wanted && attempts < 20 * wanted; c++) {
            if (!begin_case(c)) {
                attempts++;
                continue;
            }
            rng.seed(seed + uint32_t(c));
            ApiEnv a;
            ASSERT_EQ(qorv_init_interpolation(a.e), 0);
            qorv_add_theory(a.e, QORV_LRA);
            a.env().options.la_itp_mode = v.la_itp_mode;
            LinearGen gen(a, rng, v.sort, 0);
            int next_group = 0;
            for (int round = 0; round < v.rounds && tally.problems < wanted; round++) {
                attempts++;
                // New variables each round; earlier ones stay in use.
                for (int i = 0; i < (round == 0 ? 4 : 2); i++)
                    gen.add_var("x" + std::to_string(gen.xs.size()), v.sort);
                if (v.rounds > 1) qorv_push_backtrack_point(a.e);
                const int k = 2 + static_cast<int>(rng() % 3);
                std::vector<std::vector<Term*>> groups(static_cast<size_t>(k));
                for (int gi = 0; gi < k; gi++) {
                    qorv_set_itp_group(a.e, next_group + gi);
                    const int n = 2 + static_cast<int>(rng() % 3);
                    for (int i = 0; i < n; i++) {
                        qorv_term c = gen.clause();
                        a.assert_(c);
                        groups[static_cast<size_t>(gi)].push_back(T(c));
                    }
                }
                note_case(smt2_script(gen.decls(), groups));
                const int answer = a.solve();
                ours.count(answer, v.sort == QORV_INT ? Unknown::integer_relaxation : Unknown::unexplained);
                if (answer == QORV_UNSAT) {
                    tally.problems++;
                    check_round(a, gen.decls(), next_group, groups);
                }
                next_group += k;
                if (v.rounds > 1) qorv_pop_backtrack_point(a.e);
            }
        }
        EXPECT_EQ(tally.problems, wanted) << "too few unsatisfiable problems in " << attempts << " attempts";
        const std::vector<std::string> answers = z3_check(scripts, kBounds, v.sort == QORV_INT ? "ALL" : "QF_LRA");
        ASSERT_EQ(answers.size(), scripts.size());
        for (size_t i = 0; i < answers.size(); i++)
            if (!agrees("unsat", answers[i])) fail(what[i] + " (" + answers[i] + ")");
        EXPECT_EQ(tally.failures, 0);
        ours.check();
        std::printf("LA interpolation oracle (%s, mode %d, %d rounds): %d problems, %d interpolants, %d failures\n",
                    v.sort == QORV_INT ? "integers" : "reals", v.la_itp_mode, v.rounds, tally.problems,
                    tally.interpolants, tally.failures);
    }

private:
    void fail(const std::string& msg) {
        if (tally.failures++ < 5) ADD_FAILURE() << msg;
    }

    Variant v;
    Tally tally;
    OurAnswers ours{v.sort == QORV_INT ? kBounds.allow(Unknown::integer_relaxation, kIntegerRelaxationUnknowns) : kBounds,
                    v.sort == QORV_INT ? "integers under QF_LRA" : "QF_LRA"};
    std::vector<std::string> scripts;
    std::vector<std::string> what;
};

TEST(LaInterpolationOracle, Reals) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Oracle({QORV_REAL, 0, 1}).run(scaled(120), 101);
}

TEST(LaInterpolationOracle, RealsAcrossRoundsInOneEnvironment) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Oracle({QORV_REAL, 0, 4}).run(scaled(40), 202);
}

TEST(LaInterpolationOracle, IntegersUnderLra) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Oracle({QORV_INT, 0, 1}).run(scaled(50), 303);
}

TEST(LaInterpolationOracle, CoefficientListMode) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Oracle({QORV_REAL, 1, 1}).run(scaled(50), 404);
    Oracle({QORV_REAL, 1, 3}).run(scaled(15), 505);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
