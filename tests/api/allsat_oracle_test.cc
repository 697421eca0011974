// All-sat over random formulas of 3 to 8 theory atoms against a brute-force
// count: each assignment of the important atoms is decided with the formula
// by a plain solve in a second environment (no filter, no dual rail), and
// the cubes of the enumeration must cover exactly the satisfiable ones,
// each once, with a model read inside the callback that makes the formula
// and the cube true. Under every dual_rail value, with the options the
// setup takes from the logic's preset and with the filters of the guessed
// presets on top; each enumeration runs twice on the same environment, and
// half of the formulas put a part inside a pushed level, which is popped
// and the rest enumerated again.
#include <random>

#include "api_kit.h"
#include "cube_log.h"
#include "support/oracle_bounds.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum class Shape { LINEAR, DIFF, UTVPI, WORD };

struct Logic {
    const char* name;
    qorv_theory theory;
    qorv_type sort;
    Shape shape;
    int cases;
};

const char* const kRails[] = {"off", "cnf", "circuit"};

// Our unknown answers: none, but "laz" may give up on an integer search.
const OracleBounds kBounds = OracleBounds::decided(1).allow(Unknown::integer_budget, 0.02);

class AllSatCase {
public:
    AllSatCase(const Logic& logic, uint32_t seed) : logic(logic), rng(seed) {}

    void run(OurAnswers& ours, int index) {
        const char* rail = kRails[index % 3];
        const bool filters = index / 3 % 2 != 0;
        const bool pushed = index / 6 % 2 != 0;
        ApiEnv a;
        qorv_add_theory(a.e, logic.theory);
        qorv_set_option(a.e, "dual_rail", rail);
        if (filters) {
            qorv_set_option(a.e, "pure_literal_filter", "true");
            qorv_set_option(a.e, "ghost_filter", "true");
        }
        make_vars(a);
        make_atoms(a);
        const qorv_term base = formula(a, 3), level = pushed ? formula(a, 2) : a.t();
        const qorv_term whole = a.land(base, level);
        if (T(whole)->is_boolean_constant()) return;
        note_case("(all-sat case " + std::to_string(index) + ", " + rail + (filters ? ", filters" : "") + ") " +
                  repr(whole));
        SCOPED_TRACE(std::string(logic.name) + " case " + std::to_string(index) + ", rail " + rail +
                     (filters ? ", filters on" : "") + (pushed ? ", pushed" : "") + ": " + repr(whole));
        ASSERT_EQ(a.assert_(base), 0);
        if (pushed) {
            qorv_push_backtrack_point(a.e);
            ASSERT_EQ(a.assert_(level), 0);
        }
        enumerate(a, ours, whole, 2);
        if (pushed && !T(base)->is_boolean_constant()) {
            qorv_pop_backtrack_point(a.e);
            enumerate(a, ours, base, 1);
        }
    }

private:
    int below(int n) { return int(rng() % unsigned(n)); }

    void make_vars(ApiEnv& a) {
        for (int i = 0; i < 3; i++) vars.push_back(a.var(("x" + std::to_string(i)).c_str(), logic.sort));
        bools = {a.var("b0"), a.var("b1")};
    }

    qorv_term number(ApiEnv& a, int v) {
        if (logic.shape == Shape::WORD) return a.num(("0d3_" + std::to_string(v & 7)).c_str());
        return a.num(std::to_string(v).c_str());
    }

    // x_i - x_j, or s x_i + t x_j with unit signs, or a short sum.
    qorv_term sum(ApiEnv& a) {
        const int i = below(3), j = (i + 1 + below(2)) % 3;
        switch (logic.shape) {
            case Shape::DIFF: return qorv_make_minus(a.e, vars[i], vars[j]);
            case Shape::UTVPI: {
                const qorv_term u = below(2) ? qorv_make_negate(a.e, vars[i]) : vars[i];
                const qorv_term v = below(2) ? qorv_make_negate(a.e, vars[j]) : vars[j];
                return below(4) ? qorv_make_plus(a.e, u, v) : u;
            }
            default: {
                qorv_term s = qorv_make_times(a.e, number(a, 1 + below(3) * (below(2) ? 1 : -1)), vars[i]);
                if (below(3))
                    s = qorv_make_plus(a.e, s, qorv_make_times(a.e, number(a, below(2) ? 1 : -2), vars[j]));
                return s;
            }
        }
    }

    qorv_term atom(ApiEnv& a) {
        if (logic.shape == Shape::WORD) {
            const qorv_term u = vars[size_t(below(3))], v = below(2) ? vars[size_t(below(3))] : number(a, below(8));
            switch (below(5)) {
                case 0: return qorv_make_bv_ult(a.e, u, v);
                case 1: return qorv_make_bv_uleq(a.e, u, v);
                case 2: return qorv_make_bv_slt(a.e, u, v);
                case 3: return qorv_make_bv_sleq(a.e, u, v);
                default: return a.eq(u, v);
            }
        }
        const qorv_term s = sum(a), c = number(a, below(9) - 4);
        switch (below(6)) {
            case 0: return a.eq(s, c);
            case 1: return qorv_make_lt(a.e, s, c);
            default: return qorv_make_leq(a.e, s, c);
        }
    }

    // 3 to 8 distinct atoms (the constructors may fold one to a constant,
    // or two to one term).
    void make_atoms(ApiEnv& a) {
        const size_t n = size_t(3 + below(6));
        for (int tries = 0; atoms.size() < n && tries < 100; tries++) {
            const qorv_term t = atom(a);
            Term* x = T(t);
            if (!x->is_atom() || x->is_boolean_constant()) continue;
            if (std::find(terms.begin(), terms.end(), x) != terms.end()) continue;
            atoms.push_back(t);
            terms.push_back(x);
        }
    }

    // A random formula over the atoms and two Boolean variables; now and
    // then a piece that folds away (p | !p, p => p) and takes its atom out.
    qorv_term formula(ApiEnv& a, int depth) {
        if (depth == 0 || below(4) == 0) {
            const int pick = below(12);
            if (pick == 0) return bools[size_t(below(2))];
            const qorv_term p = atoms[size_t(below(int(atoms.size())))];
            if (pick == 1) return below(2) ? a.lor(p, a.lnot(p)) : qorv_make_implies(a.e, p, p);
            return below(3) ? p : a.lnot(p);
        }
        const qorv_term l = formula(a, depth - 1);
        switch (below(5)) {
            case 0: return a.lnot(formula(a, depth - 1));
            case 1:
            case 2: return a.land(l, formula(a, depth - 1));
            default: return a.lor(l, formula(a, depth - 1));
        }
    }

    // The assignments over the atoms (bit i: atom i) that extend to a model
    // of f, each decided by a plain solve in an environment over the same
    // terms; false when one is undecided.
    bool brute_force(ApiEnv& a, qorv_term f, OurAnswers& ours, std::set<unsigned>* models) {
        ApiEnv o(qorv_create_shared_env(a.e));
        qorv_add_theory(o.e, logic.theory);
        qorv_set_option(o.e, "dual_rail", "off");
        qorv_set_option(o.e, "pure_literal_filter", "false");
        qorv_set_option(o.e, "ghost_filter", "false");
        return models_by_brute_force(o, f, atoms, ours, models);
    }

    void enumerate(ApiEnv& a, OurAnswers& ours, qorv_term f, int rounds) {
        std::set<unsigned> models;
        if (!brute_force(a, f, ours, &models)) return;
        for (int round = 0; round < rounds; round++) {
            SCOPED_TRACE(round == 0 ? "first enumeration" : "second enumeration");
            CubeLog log;
            log.inside = [&](const CubeLog::Cube& cube) { CubeLog::expect_model_of_cube(a.e, f, cube); };
            const int count = qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
            ours.count(count < 0 ? -1 : 1, Unknown::integer_budget);
            if (count < 0) continue;
            EXPECT_EQ(count, int(log.cubes.size()));
            std::string why;
            EXPECT_EQ(log.covered(terms, &why), models) << why;
        }
        EXPECT_EQ(a.solve(), models.empty() ? QORV_UNSAT : QORV_SAT);
    }

    const Logic& logic;
    std::mt19937 rng;
    std::vector<qorv_term> vars, bools, atoms;
    std::vector<Term*> terms;
};

class AllSatOracle : public ::testing::TestWithParam<Logic> {};

TEST_P(AllSatOracle, CubesCoverExactlyTheModelsTwice) {
    const Logic& logic = GetParam();
    OurAnswers ours(kBounds, std::string("all-sat ") + logic.name);
    const int cases = scaled(logic.cases);
    for (int c = 0; c < cases; c++) {
        if (!begin_case(c)) continue;
        AllSatCase(logic, 1000u + uint32_t(c)).run(ours, c);
    }
    end_cases();
    ours.check();
}

INSTANTIATE_TEST_SUITE_P(Logics, AllSatOracle,
                         ::testing::Values(Logic{"LRA", QORV_LRA, QORV_REAL, Shape::LINEAR, 150},
                                           Logic{"LIA", QORV_LIA, QORV_INT, Shape::LINEAR, 150},
                                           Logic{"IDL", QORV_IDL, QORV_INT, Shape::DIFF, 60},
                                           Logic{"RDL", QORV_RDL, QORV_REAL, Shape::DIFF, 60},
                                           Logic{"UTVPI", QORV_UTVPI, QORV_INT, Shape::UTVPI, 60},
                                           Logic{"WORD", QORV_WORD, qorv_type(QORV_BV + 3), Shape::WORD, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
