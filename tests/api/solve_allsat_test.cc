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

// The models an enumeration reported, as cubes over the atoms named (an
// atom a cube leaves out takes either value), expanded to the total
// assignments they cover: each is a bit set over `names`. False when two
// cubes share an assignment.
bool expand_cubes(const ModelLog& log, const std::vector<std::string>& names, std::multiset<unsigned>* out) {
    for (const std::vector<std::string>& cube : log.models) {
        unsigned fixed = 0, value = 0;
        for (const std::string& lit : cube) {
            const bool neg = lit.rfind("!(", 0) == 0;
            const std::string name = neg ? lit.substr(2, lit.size() - 3) : lit;
            const size_t i = size_t(std::find(names.begin(), names.end(), name) - names.begin());
            if (i == names.size()) return false;
            fixed |= 1u << i;
            if (!neg) value |= 1u << i;
        }
        for (unsigned m = 0; m < (1u << names.size()); m++)
            if ((m & fixed) == value) out->insert(m);
    }
    for (unsigned m : *out)
        if (out->count(m) > 1) return false;
    return true;
}

// Under dual rail a model may leave an atom out (both of its rails false):
// the models reported are cubes, and they must not overlap, so that the
// count and the callback's list cover each total model once.
TEST(AllSat, DualRailCubesAreDisjointAndCoverEveryModel) {
    for (const char* rail : {"off", "cnf", "circuit"}) {
        SCOPED_TRACE(rail);
        ApiEnv a;
        qorv_set_option(a.e, "dual_rail", rail);
        const std::vector<std::string> names = {"a", "b", "c", "d"};
        std::vector<qorv_term> v;
        for (const std::string& n : names) v.push_back(a.var(n.c_str()));
        a.assert_(a.land(a.lor(v[0], a.lor(v[1], v[2])), a.lor(a.lnot(v[0]), a.lnot(v[3]))));
        ModelLog log;
        const int count = qorv_all_sat(a.e, v.data(), 4, &ModelLog::callback, &log);
        EXPECT_EQ(count, int(log.models.size()));
        std::multiset<unsigned> covered;
        EXPECT_TRUE(expand_cubes(log, names, &covered)) << "overlapping cubes";
        EXPECT_EQ(covered.size(), 10u);
        for (unsigned m : covered) EXPECT_TRUE((m & 7u) != 0 && (m & 9u) != 9u) << m;
    }
}

// An enumeration never changes a later answer: its blocking clauses are
// switched off under dual rail as without it, also inside a level.
TEST(AllSat, DualRailEnumerationsLeaveLaterAnswersAlone) {
    for (const char* rail : {"cnf", "circuit"}) {
        SCOPED_TRACE(rail);
        ApiEnv a;
        qorv_set_option(a.e, "dual_rail", rail);
        qorv_term x = a.var("x"), y = a.var("y");
        a.assert_(a.lor(x, y));
        qorv_term atoms[] = {x, y};
        for (int round = 0; round < 2; round++) {
            ModelLog log;
            EXPECT_GE(qorv_all_sat(a.e, atoms, 2, &ModelLog::callback, &log), 1);
            std::multiset<unsigned> covered;
            EXPECT_TRUE(expand_cubes(log, {"x", "y"}, &covered));
            EXPECT_EQ(covered, (std::multiset<unsigned>{1, 2, 3}));
            EXPECT_EQ(a.solve(), QORV_SAT);
        }
        qorv_push_backtrack_point(a.e);
        a.assert_(a.lnot(x));
        ModelLog log;
        EXPECT_EQ(qorv_all_sat(a.e, atoms, 2, &ModelLog::callback, &log), 1);
        std::multiset<unsigned> covered;
        EXPECT_TRUE(expand_cubes(log, {"x", "y"}, &covered));
        EXPECT_EQ(covered, (std::multiset<unsigned>{2}));
        qorv_pop_backtrack_point(a.e);
        EXPECT_EQ(a.solve(), QORV_SAT);
        EXPECT_GE(qorv_all_sat(a.e, nullptr, 0, nullptr, nullptr), 1);
    }
}

// A conjunction of many atoms has one model. Its blocking clause holds every
// atom (at level 0) and the selector (the one literal above it, last in
// variable order): the model comes once with every atom true, and the
// enumeration leaves a later solve and enumeration as they were.
TEST(AllSat, OneModelOverALargeConjunction) {
    ApiEnv a;
    const int n = 20000;
    std::vector<qorv_term> atoms;
    qorv_term all = a.t();
    for (int i = 0; i < n; i++) {
        atoms.push_back(a.var(("a" + std::to_string(i)).c_str()));
        all = a.land(all, atoms.back());
    }
    a.assert_(all);
    ModelLog log;
    EXPECT_EQ(qorv_all_sat(a.e, atoms.data(), n, &ModelLog::callback, &log), 1);
    ASSERT_EQ(log.models.size(), 1u);
    std::vector<std::string> want;
    for (qorv_term t : atoms) want.push_back(repr(t));
    std::vector<std::string> got = log.models[0];
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(qorv_all_sat(a.e, atoms.data(), n, nullptr, nullptr), 1);
}

// Random CNF over few variables, under each dual_rail value and with the
// ghost and pure-literal filters drawn: the enumeration over a random
// subset of the variables reports each projected model once (in disjoint
// cubes that cover them, where dual rail or the ghost filter leaves a
// variable out), as many as brute force finds without them; then solve
// answers as brute force does.
TEST(AllSat, CountsMatchBruteForceOnRandomFormulas) {
    std::mt19937 rng(7);
    const int cases = scaled(300);
    for (int c = 0; c < cases; c++) {
        if (!begin_case(c)) continue;
        rng.seed(7u + uint32_t(c));
        ApiEnv a;
        const char* rail = c % 3 == 0 ? "off" : c % 3 == 1 ? "cnf" : "circuit";
        qorv_set_option(a.e, "dual_rail", rail);
        // The ghost filter leaves a variable undecided once its clauses are
        // satisfied: a cube without it, rail or no rail.
        const bool ghost = rng() % 2 != 0, pure = rng() % 2 != 0;
        qorv_set_option(a.e, "ghost_filter", ghost ? "true" : "false");
        qorv_set_option(a.e, "pure_literal_filter", pure ? "true" : "false");
        SCOPED_TRACE(std::string("case ") + std::to_string(c) + ", rail " + rail + (ghost ? ", ghost filter" : "") +
                     (pure ? ", pure-literal filter" : ""));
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
                const int var = static_cast<int>(rng() % nv);
                const int lit = var * 2 + static_cast<int>(rng() % 2);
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
        std::vector<std::string> names;
        for (qorv_term t : atoms) names.push_back(repr(t));
        atoms.push_back(qorv_null_term);  // a non-null array also when empty
        ModelLog log;
        const int answer =
            qorv_all_sat(a.e, atoms.data(), static_cast<int>(atoms.size()) - 1, &ModelLog::callback, &log);
        if (T(all)->get_kind() == Term::TERM_TRUE) {
            EXPECT_EQ(answer, -2);
        } else {
            EXPECT_EQ(answer, static_cast<int>(log.models.size())) << c << " " << rail;
            std::multiset<unsigned> covered;
            EXPECT_TRUE(expand_cubes(log, names, &covered)) << c << " " << rail << ": overlapping cubes";
            EXPECT_EQ(std::set<unsigned>(covered.begin(), covered.end()), projections) << c << " " << rail;
            if (rail[0] == 'o' && !ghost) {
                EXPECT_EQ(answer, static_cast<int>(projections.size())) << c;
            }
        }
        EXPECT_EQ(a.solve(), expected_solve) << c << " " << rail;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
