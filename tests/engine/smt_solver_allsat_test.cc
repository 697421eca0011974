// All-sat enumeration: each model once, in variable order, projected on the
// important atoms; the dual-rail variant; counts against brute force on
// random small formulas, also while reductions run during the enumeration
// and with the ghost filter.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine_kit.h"
#include "engine_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

class Recorder : public AllSatModelFoundHook {
public:
    std::vector<std::vector<Term*>> models;
    std::function<void()> also;
    void operator()(const std::vector<Term*>& model) override {
        models.push_back(model);
        if (also) also();
    }
};

// All-sat on x or y, with x and y the important symbols, under a dual-rail
// mode; the reports are in hook.models.
struct OrOfTwo {
    EngineKit kit;
    Term *x, *y;
    Recorder hook;

    explicit OrOfTwo(int dual) {
        kit.options.allsat = true;
        kit.options.dual_rail = dual;
        SmtSolver& e = kit.make_engine();
        x = kit.boolv("x");
        y = kit.boolv("y");
        e.add_clause({x, y}, false, true);
        e.allsat_hook = &hook;
        e.set_all_sat_important_symbols({x, y});
        EXPECT_FALSE(e.solve());
    }
};

TEST(AllSat, OrOfTwoHasThreeModelsInVariableOrder) {
    OrOfTwo run(0);
    ASSERT_EQ(run.hook.models.size(), 3u);
    std::set<std::vector<Term*>> distinct(run.hook.models.begin(), run.hook.models.end());
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_FALSE(distinct.count({run.kit.neg(run.x), run.kit.neg(run.y)}));
    for (const auto& m : run.hook.models) {
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(atom_of(m[0]).first, run.x);  // variable order
        EXPECT_EQ(atom_of(m[1]).first, run.y);
    }
}

// Under dual rail an atom whose two rails are false is left out: the
// reports are partial models whose every completion is a model, and
// together they cover every model once.
TEST(AllSat, DualRailReportsDisjointPartialModels) {
    for (int dual : {1, 2}) {
        OrOfTwo run(dual);
        std::set<std::vector<Term*>> reported(run.hook.models.begin(), run.hook.models.end());
        const std::set<std::vector<Term*>> x_first = {{run.x}, {run.kit.neg(run.x), run.y}};
        const std::set<std::vector<Term*>> y_first = {{run.y}, {run.x, run.kit.neg(run.y)}};
        EXPECT_TRUE(reported == x_first || reported == y_first) << dual;
    }
}

TEST(AllSat, ProjectionAndTheLastModel) {
    EngineKit kit;
    kit.options.allsat = true;
    SmtSolver& e = kit.make_engine();
    Term* x = kit.boolv("x");
    Term* y = kit.boolv("y");
    Term* z = kit.boolv("z");
    e.add_clause({x, y}, false, true);
    e.add_clause({z}, false, true);
    Recorder hook;
    e.allsat_hook = &hook;
    // One important atom: two projections.
    e.set_all_sat_important_symbols({x});
    EXPECT_FALSE(e.solve());
    EXPECT_EQ(hook.models.size(), 2u);
    // An important set without any atom of the engine blocks nothing: the
    // enumeration ends after one report instead of looping.
    EngineKit kit2;
    kit2.options.allsat = true;
    SmtSolver& e2 = kit2.make_engine();
    Term* a = kit2.boolv("a");
    e2.add_clause({a, kit2.neg(kit2.boolv("b"))}, false, true);
    Recorder hook2;
    e2.allsat_hook = &hook2;
    e2.set_all_sat_important_symbols({kit2.boolv("unused")});
    EXPECT_FALSE(e2.solve());
    ASSERT_EQ(hook2.models.size(), 1u);
    EXPECT_TRUE(hook2.models[0].empty());
}

// Every completion (over the important atoms) of a reported partial model
// (an atom left out under dual rail, or a ghost variable left undecided) is
// the projection of a model, and every projection of a model completes
// exactly one report.
void check_partial_models(const Problem& p, const std::vector<Term*>& important,
                          const std::vector<std::vector<Term*>>& models,
                          const std::set<std::vector<int>>& projections) {
    std::vector<Term*> imp = important.empty() ? p.atoms : important;
    std::set<std::vector<int>> covered;
    for (const auto& m : models) {
        for (uint32_t c = 0; c < (1u << imp.size()); c++) {
            std::vector<int> proj;
            bool agrees = true;
            for (size_t i = 0; i < imp.size(); i++) {
                const int bit = (c >> i) & 1;
                proj.push_back(bit);
                for (Term* t : m)
                    if (atom_of(t).first == imp[i]) agrees = agrees && bit == (atom_of(t).second ? 0 : 1);
            }
            if (!agrees) continue;
            EXPECT_TRUE(projections.count(proj)) << "a completion that is no model";
            EXPECT_TRUE(covered.insert(proj).second) << "two reports complete to one model";
        }
    }
    EXPECT_EQ(covered, projections);
}

TEST(AllSat, RandomFormulasCountLikeBruteForce) {
    std::mt19937 rng(777);
    const int rounds = scaled(300);
    int total = 0;
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        rng.seed(777u + uint32_t(round));
        EngineKit kit;
        kit.options.allsat = true;
        kit.options.dual_rail = round % 5 == 4 ? 1 + (round / 5) % 2 : 0;
        kit.options.permanent_theory_lemmas = round % 2 == 0;
        kit.options.use_proof_logging = round % 7 == 3 ? 1 : 0;
        // The ghost filter leaves a variable undecided once every clause it
        // occurs in is satisfied: a cube without it, rail or no rail.
        kit.options.ghost_filter = rng() % 2 != 0;
        SmtSolver& e = kit.make_engine();
        Problem p;
        const int n = 3 + (int)(rng() % 6);
        for (int i = 0; i < n; i++) p.atoms.push_back(kit.boolv("v" + std::to_string(i)));
        for (Term* a : p.atoms) kit.var_of(a);
        for (int k = (int)(rng() % (2 * n)); k > 0; k--) {
            TermClause c;
            for (int len = 1 + (int)(rng() % 3); len > 0; len--) {
                Term* a = p.atoms[rng() % n];
                c.push_back(rng() % 2 ? kit.neg(a) : a);
            }
            p.clauses.push_back(c);
            e.add_clause(c, false, true);
        }
        std::vector<Term*> important;
        for (Term* a : p.atoms)
            if (rng() % 3 != 0) important.push_back(a);
        // Brute force: distinct projections of the models.
        std::set<std::vector<int>> expected;
        for (uint32_t m = 0; m < (1u << n); m++) {
            bool ok = true;
            for (const auto& c : p.clauses) {
                bool sat = false;
                for (Term* t : c) {
                    auto [a, neg] = atom_of(t);
                    const size_t i = std::find(p.atoms.begin(), p.atoms.end(), a) - p.atoms.begin();
                    sat = sat || (((m >> i) & 1) != 0) != neg;
                }
                ok = ok && sat;
            }
            if (!ok) continue;
            std::vector<int> proj;
            for (size_t i = 0; i < p.atoms.size(); i++)
                if (important.empty() || std::count(important.begin(), important.end(), p.atoms[i]))
                    proj.push_back((m >> i) & 1);
            expected.insert(proj);
        }
        Recorder hook;
        // Reductions while the enumeration runs never drop its blocking clauses.
        hook.also = [&e] { e.reduceDB(); };
        e.allsat_hook = &hook;
        e.set_all_sat_important_symbols(important);
        EXPECT_FALSE(e.solve());
        SCOPED_TRACE("round " + std::to_string(round) + ", rail " + std::to_string(kit.options.dual_rail) +
                     (kit.options.ghost_filter ? ", ghost filter" : ""));
        check_partial_models(p, important, hook.models, expected);
        total += (int)hook.models.size();
        if (HasFailure()) return;
    }
    EXPECT_GT(total, rounds);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
