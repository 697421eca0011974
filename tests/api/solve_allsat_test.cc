// Solving and all-sat enumeration through the C API: answers without the
// engine, the all-sat protocol with its selector variables, enumeration
// inside a level, and the counts against brute force on random formulas.
#include <random>

#include "api_kit.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

TEST(Solve, AnswersFromTheRecordedFormulasAlone) {
    ApiEnv a;
    EXPECT_EQ(a.solve(), QORV_SAT);
    a.assert_(a.f());
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    EXPECT_EQ(a.env().solver->nVars(), 0);  // the engine never saw anything
}

TEST(AllSat, ProtocolOfTheSelectorVariables) {
    ApiEnv a;
    ModelLog log;
    EXPECT_EQ(qorv_all_sat(a.e, nullptr, 0, &ModelLog::callback, &log), -2);
    qorv_term x = a.var("x"), y = a.var("y");
    a.assert_(a.lor(x, y));
    qorv_term atoms[] = {x, y};
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, &ModelLog::callback, &log), 3);
    ASSERT_EQ(log.models.size(), 3u);
    std::set<std::vector<std::string>> distinct;
    for (std::vector<std::string> m : log.models) {
        ASSERT_EQ(m.size(), 2u);
        std::sort(m.begin(), m.end());
        distinct.insert(m);
    }
    EXPECT_EQ(distinct, (std::set<std::vector<std::string>>{{"!(y)", "x"}, {"!(x)", "y"}, {"x", "y"}}));
    // A second enumeration reports them all again: the first one's blocking
    // clauses are switched off by its selector.
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), 3);
    // A null list takes the atoms of the last enumeration.
    log.models.clear();
    EXPECT_EQ(qorv_all_sat(a.e, nullptr, 0, &ModelLog::callback, &log), 3);
    EXPECT_EQ(log.models.size(), 3u);
    EXPECT_EQ(a.solve(), QORV_SAT);
    // An empty list: one model of no atoms (the selector is hidden).
    log.models.clear();
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 0, &ModelLog::callback, &log), 1);
    ASSERT_EQ(log.models.size(), 1u);
    EXPECT_TRUE(log.models[0].empty());
    EXPECT_EQ(a.env().solver->allsat_hook, nullptr);  // uninstalled
    EXPECT_FALSE(a.env().options.allsat);
    a.assert_(a.f());
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), 0);
}

TEST(AllSat, RefusesNullAtoms) {
    ApiEnv a;
    qorv_term x = a.var("x");
    a.assert_(x);
    qorv_term atoms[] = {x, qorv_null_term};
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), -1);
    EXPECT_EQ(qorv_all_sat(a.e, atoms, -1, nullptr, nullptr), -1);
}

TEST(AllSat, WithoutAListEveryAtomCountsAndLaterSolvesAreFree) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y");
    a.assert_(a.lor(x, y));
    EXPECT_EQ(qorv_all_sat(a.e, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(qorv_all_sat(a.e, nullptr, 0, nullptr, nullptr), 3);
}

TEST(AllSat, RespectsTheActivationAndAssumptionsOfALevel) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y"), z = a.var("z");
    a.assert_(a.lor(x, a.lor(y, z)));
    qorv_push_backtrack_point(a.e);
    a.assert_(a.lnot(x));          // a unit assumption of the level
    a.assert_(a.lor(a.lnot(y), z));  // a clause of the level
    qorv_term atoms[] = {x, y, z};
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 3, nullptr, nullptr), 2);  // !x, z with y either way
    qorv_pop_backtrack_point(a.e);
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 3, nullptr, nullptr), 7);
}

TEST(AllSat, DualRailRefusedInsideALevelAndAfterAnEnumeration) {
    ApiEnv a;
    qorv_set_option(a.e, "dual_rail", "cnf");
    qorv_term x = a.var("x"), y = a.var("y");
    a.assert_(a.lor(x, y));
    qorv_push_backtrack_point(a.e);
    qorv_term atoms[] = {x, y};
    EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), -1);
    EXPECT_FALSE(a.env().options.allsat);
    qorv_pop_backtrack_point(a.e);
    EXPECT_GE(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), 2);
}

// Without a selector (dual rail) the blocking clauses of an enumeration
// stay: once they block every model, searches answer unsatisfiable.
TEST(AllSat, DualRailBlockingClausesStayForGood) {
    for (const char* rail : {"cnf", "circuit"}) {
        SCOPED_TRACE(rail);
        ApiEnv a;
        qorv_set_option(a.e, "dual_rail", rail);
        qorv_term x = a.var("x"), y = a.var("y");
        a.assert_(a.lor(x, y));
        qorv_term atoms[] = {x, y};
        EXPECT_GE(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), 2);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
        EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, nullptr, nullptr), 0);
    }
}

// Random CNF over few variables: the enumeration over a random subset of
// the variables reports each projected model once, as many as brute force
// finds; then solve answers as brute force does.
TEST(AllSat, CountsMatchBruteForceOnRandomFormulas) {
    std::mt19937 rng(7);
    const int cases = scaled(300);
    for (int c = 0; c < cases; c++) {
        if (!begin_case(c)) continue;
        rng.seed(7u + uint32_t(c));
        ApiEnv a;
        const int nv = 2 + static_cast<int>(rng() % 5);
        std::vector<qorv_term> v;
        for (int i = 0; i < nv; i++) v.push_back(a.var(("v" + std::to_string(i)).c_str()));
        std::vector<std::vector<int>> cnf;
        const int nc = static_cast<int>(rng() % 8);
        qorv_term all = a.t();
        for (int k = 0; k < nc; k++) {
            std::vector<int> clause;
            qorv_term disj = a.f();
            for (int j = 0, len = 1 + static_cast<int>(rng() % 3); j < len; j++) {
                const int lit = static_cast<int>(rng() % nv) * 2 + static_cast<int>(rng() % 2);
                clause.push_back(lit);
                qorv_term l = v[lit / 2];
                disj = a.lor(disj, lit % 2 ? a.lnot(l) : l);
            }
            cnf.push_back(clause);
            all = a.land(all, disj);
        }
        a.assert_(all);
        // Important atoms among the variables the engine meets (an atom it
        // never registers has no value to report).
        std::set<int> occurring;
        for (const auto& clause : cnf)
            for (int lit : clause) occurring.insert(lit / 2);
        std::vector<int> chosen;
        std::vector<qorv_term> atoms;
        for (int i = 0; i < nv; i++)
            if (rng() % 2 && occurring.count(i)) {
                chosen.push_back(i);
                atoms.push_back(v[i]);
            }
        std::set<unsigned> projections;
        for (unsigned m = 0; m < (1u << nv); m++) {
            bool sat = true;
            for (const auto& clause : cnf) {
                bool any = false;
                for (int lit : clause) any |= (((m >> (lit / 2)) & 1u) != 0) != (lit % 2 != 0);
                sat &= any;
            }
            if (!sat) continue;
            unsigned p = 0;
            for (size_t i = 0; i < chosen.size(); i++) p |= ((m >> chosen[i]) & 1u) << i;
            projections.insert(p);
        }
        const int expected_solve = projections.empty() ? QORV_UNSAT : QORV_SAT;
        atoms.push_back(qorv_null_term);  // a non-null array also when empty
        const int answer = qorv_all_sat(a.e, atoms.data(), static_cast<int>(atoms.size()) - 1, nullptr, nullptr);
        if (T(all)->get_kind() == Term::TERM_TRUE)
            EXPECT_EQ(answer, -2);
        else
            EXPECT_EQ(answer, static_cast<int>(projections.size())) << c;
        EXPECT_EQ(a.solve(), expected_solve) << c;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
