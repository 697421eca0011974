// The constraint store against z3 on random integer systems: equalities and
// inequalities pushed, popped and pushed again in random orders, a check
// (equality and substitution stages) after every step.
//  - The equality stage is inconsistent exactly when z3 finds the live
//    equalities unsatisfiable; a conflict (its equalities, with the
//    inequality of a substitution-stage conflict) is unsatisfiable alone.
//  - On a consistent check, values drawn at random for the free and
//    auxiliary variables and carried through the substitutions satisfy
//    every live equality, and every substituted copy holds exactly where
//    its inequality holds (no copy is stale).
// Some of these small systems take z3 seconds; each script has a time limit,
// and an equality script z3 leaves open is settled by an exact Diophantine
// elimination written here (a second path, not the Euler reduction).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "ih_kit.h"
#include "ih_run.h"
#include "ih_system.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

System random_system(std::mt19937& rng) {
    System s;
    s.vars = 2 + (int)(rng() % 9);
    const int eqs = 1 + (int)(rng() % 8);
    const int ineqs = (int)(rng() % 6);
    for (int r = 0; r < eqs + ineqs; r++) {
        Row row;
        row.equality = r < eqs;
        row.coeffs.assign((size_t)s.vars, 0);
        const int span = row.equality ? 60 : 12;
        const int width = 1 + (int)(rng() % std::min(s.vars, 4));
        for (int t = 0; t < width; t++) {
            const int coeff = (int)(rng() % (2 * span + 1)) - span;  // drawn before the place
            row.coeffs[rng() % s.vars] = coeff;
        }
        row.constant = (int)(rng() % 121) - 60;
        row.id = (unsigned)s.rows.size() + 1;
        s.rows.push_back(row);
    }
    std::shuffle(s.rows.begin(), s.rows.end(), rng);
    for (size_t i = 0; i < s.rows.size(); i++) s.rows[i].id = (unsigned)i + 1;
    return s;
}

// One run over one system: the store, its constraints and the scripts the
// run asks z3 about with the answers it expects.
struct StoreRun : SystemRun<IhSolver> {
    std::vector<std::string>& scripts;
    std::vector<std::string>& expected;
    std::vector<std::pair<bool, std::vector<unsigned>>> equality_only;  // per script: equalities only?, its ids
    int samples = 0, conflicts = 0;

    StoreRun(const System& s, std::mt19937& r, std::vector<std::string>& sc, std::vector<std::string>& ex)
        : SystemRun(s, r), scripts(sc), expected(ex) {}

    std::vector<unsigned> live(bool equalities) const {
        std::vector<unsigned> out;
        for (unsigned id : stack)
            if (sys.rows[id - 1].equality == equalities) out.push_back(id);
        return out;
    }

    void check() {
        qorv::test::note_case(sys.script(stack));
        int level = 0;
        const int result = solver.solve(level, 0, 0);
        const bool eq_stage_failed = result == 0 && solver.ineq_conflict.empty();
        scripts.push_back(sys.script(live(true)));
        expected.push_back(eq_stage_failed ? "unsat" : "sat");
        equality_only.emplace_back(true, live(true));
        if (result == 0) {
            conflicts++;
            std::vector<int> eqs, ineqs;
            solver.get_conflict(eqs, ineqs);
            std::vector<unsigned> ids(eqs.begin(), eqs.end());
            ids.insert(ids.end(), ineqs.begin(), ineqs.end());
            for (unsigned id : ids) ASSERT_TRUE(solver.is_present((int)id)) << "conflict names an inactive " << id;
            scripts.push_back(sys.script(ids));
            expected.push_back("unsat");
            equality_only.emplace_back(ineqs.empty(), ids);
            return;
        }
        for (int round = 0; round < 4; round++) sample();
    }

    // Random values for the free variables, the rest by the substitutions.
    void sample() {
        samples++;
        for (int i = 1; i <= sys.vars; i++) {
            const bool eliminated = (size_t)i < solver.std_substitutions.size() && solver.std_substitutions[i];
            if (!eliminated) k.x((unsigned)i)->value = (int)(rng() % 61) - 30;
        }
        for (size_t a = 1; a < solver.aux_vars.size(); a++) {
            const bool eliminated = a < solver.aux_substitutions.size() && solver.aux_substitutions[a];
            if (!eliminated) solver.aux_vars[a]->value = (int)(rng() % 61) - 30;
        }
        solver._store_solution();
        for (unsigned id : live(true)) ASSERT_EQ(sys.rows[id - 1].value(k), 0) << "equality " << id;
        for (unsigned id : live(false)) {
            const bool holds = sys.rows[id - 1].value(k) <= 0;
            IhConstraint* copy = solver.substituted_inequalities[id];
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->poly->evaluate() <= 0, holds) << "copy of inequality " << id << ": " << *copy;
        }
    }

    void play(int steps) {
        SystemRun::play(steps, 3, [this] { check(); });
    }
};

// z3's budget per check (its work count: about 100 ms of CPU time).
constexpr unsigned kZ3Budget = 100 * qorv::test::kZ3RlimitPerMs;
// z3 decides 99.5% of these scripts within this budget today (97.3% of the
// sanitizer build's smaller count).
const qorv::test::OracleBounds kBounds = qorv::test::OracleBounds::decided(0.9);

TEST(IhSolverOracle, RandomSystemsAgainstZ3) {
    std::mt19937 rng(20240611);
    std::vector<std::string> scripts, expected;
    // Per script: the system, whether the script has equalities only, its ids.
    std::vector<std::pair<size_t, std::pair<bool, std::vector<unsigned>>>> origin;
    std::vector<System> systems;
    int samples = 0, conflicts = 0;
    const int count = qorv::test::scaled(200);
    for (int n = 0; n < count; n++) {
        if (!qorv::test::begin_case(n)) continue;
        rng.seed(20240611u + uint32_t(n));
        systems.push_back(random_system(rng));
        StoreRun run(systems.back(), rng, scripts, expected);
        run.play(3 * (int)systems.back().rows.size());
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "system " << n;
        samples += run.samples;
        conflicts += run.conflicts;
        for (auto& ids : run.equality_only) origin.emplace_back(systems.size() - 1, ids);
    }
    ASSERT_EQ(origin.size(), scripts.size());
    const std::vector<std::string> answers = qorv::test::z3_check(scripts, kBounds, qorv::test::z3_options("QF_LIA", kZ3Budget));
    ASSERT_EQ(answers.size(), scripts.size());
    int disagreements = 0, settled_here = 0, open = 0;
    for (size_t i = 0; i < answers.size(); i++) {
        std::string answer = answers[i];
        if (origin[i].second.first) {
            const std::string second = systems[origin[i].first].equalities_solvable(origin[i].second.second) ? "sat" : "unsat";
            if (answer == "unknown") {
                answer = second;
                settled_here++;
            } else {
                EXPECT_EQ(second, answer) << "the elimination of this test disagrees with z3:\n" << scripts[i];
            }
        }
        if (answer == "unknown") {
            open++;
            continue;
        }
        if (answer == expected[i]) continue;
        if (++disagreements <= 5) ADD_FAILURE() << "oracle says " << answer << ", expected " << expected[i] << ":\n" << scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(conflicts, count / 4);
    std::cout << count << " systems, " << scripts.size() << " scripts (" << settled_here
              << " left open by z3 settled by elimination, " << open << " open), " << conflicts << " conflicts, "
              << samples << " sampled solutions" << std::endl;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
