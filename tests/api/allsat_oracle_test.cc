// All-sat over random formulas of 3 to 8 theory atoms and two Boolean
// variables against a brute force that is not the library: each assignment
// of the important atoms is decided by the formula's Boolean structure or
// by z3 (z3_brute_force.h), and the cubes of the enumeration must cover
// exactly the models, each once, with a model read inside the callback
// that makes the formula and the cube true. Each case draws its switches:
// the dual_rail value, the pure-literal and ghost filters (as the preset
// leaves them, on or off), which atoms are important (some of the
// formula's, the Boolean variables at random, atoms the formula does not
// hold; each given as it is, negated or both), and whether a part of the
// formula sits inside a pushed level (popped after, and the rest
// enumerated again). Each enumeration runs twice on the same environment;
// a solve after it answers as the models say.
#include <random>

#include "api_kit.h"
#include "cube_log.h"
#include "drawn_cases.h"
#include "z3_brute_force.h"
#include "support/oracle_bounds.h"
#include "support/run_seed.h"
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
// A filter as the preset leaves it, on, or off.
const char* const kFilterValues[] = {nullptr, "true", "false"};

// z3 decides every script today.
const OracleBounds kZ3Bounds = OracleBounds::decided(0.99);

// Our unknown answers: none, but "laz" may give up on an integer search.
bool integer_search(const Logic& logic) { return logic.theory == QORV_LIA; }
OracleBounds bounds_of(const Logic& logic) {
    const OracleBounds b = OracleBounds::decided(1);
    return integer_search(logic) ? b.allow(Unknown::integer_budget, 0.02) : b;
}

// A solve after an enumeration, to compare with the models once z3 has
// decided them.
struct SolveRecord {
    std::string what;
    size_t query = 0;
    int answer = 0;
};

class AllSatCase {
public:
    AllSatCase(const Logic& logic, uint32_t seed) : logic(logic), rng(seed) {}

    void run(OurAnswers& ours, Z3BruteForce& reference, std::vector<EnumerationRecord>& records,
             std::vector<SolveRecord>& solves, int index) {
        // Half of the cases without dual rail, and half with each filter
        // on: where the filters leave atoms out of a cube.
        const int preset_on_on_off[] = {0, 1, 1, 2};
        const char* rail = kRails[std::max(0, below(4) - 1)];
        const char* pure = kFilterValues[preset_on_on_off[below(4)]];
        const char* ghost = kFilterValues[preset_on_on_off[below(4)]];
        const bool pushed = below(2) != 0;
        ApiEnv a;
        qorv_add_theory(a.e, logic.theory);
        qorv_set_option(a.e, "dual_rail", rail);
        if (pure) qorv_set_option(a.e, "pure_literal_filter", pure);
        if (ghost) qorv_set_option(a.e, "ghost_filter", ghost);
        make_vars(a);
        make_atoms(a);
        const qorv_term base = formula(a, 3), level = pushed ? formula(a, 2) : a.t();
        const qorv_term whole = a.land(base, level);
        if (T(whole)->is_boolean_constant()) return;
        choose_important(a);
        setting = std::string(logic.name) + " case " + std::to_string(index) + ", rail " + rail + ", pure " +
                  (pure ? pure : "preset") + ", ghost " + (ghost ? ghost : "preset") + (pushed ? ", pushed" : "");
        note_case("(" + setting + ") " + repr(whole));
        SCOPED_TRACE(setting + ": " + repr(whole));
        ASSERT_EQ(a.assert_(base), 0);
        if (pushed) {
            qorv_push_backtrack_point(a.e);
            ASSERT_EQ(a.assert_(level), 0);
        }
        enumerate(a, ours, reference, records, solves, whole, 2);
        if (pushed && !T(base)->is_boolean_constant()) {
            qorv_pop_backtrack_point(a.e);
            enumerate(a, ours, reference, records, solves, base, 1);
        }
    }

    // What a case draws after its switches (no set-up, no solve), for the
    // draws' fingerprint.
    std::string drawn_text() {
        ApiEnv a;
        for (int i = 0; i < 4; i++) below(4);
        make_vars(a);
        make_atoms(a);
        std::string t = repr(formula(a, 3)) + "\n";
        t += repr(formula(a, 2)) + "\n";
        choose_important(a);
        for (qorv_term x : important) t += " " + repr(x);
        return t + "\n";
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
                const int magnitude = below(3), sign = below(2) ? 1 : -1;
                qorv_term s = qorv_make_times(a.e, number(a, 1 + magnitude * sign), vars[i]);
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
            if (pick < 3) return bools[size_t(below(2))];
            const qorv_term p = atoms[size_t(below(int(atoms.size())))];
            if (pick == 3) return below(2) ? a.lor(p, a.lnot(p)) : qorv_make_implies(a.e, p, p);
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

    // Most theory atoms, each Boolean variable at random and now and then
    // an atom the formula does not hold, each given as it is, negated, or
    // both ways; the brute force runs over the atoms under them.
    void choose_important(ApiEnv& a) {
        important.clear();
        terms.clear();
        auto take = [&](qorv_term t) {
            Term* x = T(t);
            while (x->get_kind() == Term::TERM_NOT) x = x->get_child(0);
            if (x->is_boolean_constant() || std::find(terms.begin(), terms.end(), x) != terms.end()) return;
            terms.push_back(x);
            const int how = below(4);
            if (how != 1) important.push_back(t);
            if (how != 0) important.push_back(a.lnot(t));
        };
        for (qorv_term t : atoms)
            if (below(2) != 0) take(t);
        for (qorv_term b : bools)
            if (below(2)) take(b);
        for (int k = below(3); k > 0; k--) take(atom(a));
        if (terms.empty()) take(atoms[0]);
        std::shuffle(important.begin(), important.end(), rng);
    }

    Unknown unknown_reason() const { return integer_search(logic) ? Unknown::integer_budget : Unknown::unexplained; }

    void enumerate(ApiEnv& a, OurAnswers& ours, Z3BruteForce& reference, std::vector<EnumerationRecord>& records,
                   std::vector<SolveRecord>& solves, qorv_term f, int rounds) {
        EnumerationRecord record;
        record.what = setting + "\nformula " + repr(f) + "\natoms";
        for (Term* t : terms) record.what += " " + repr(t);
        record.query = reference.add(T(f), terms);
        for (int round = 0; round < rounds; round++) {
            SCOPED_TRACE(round == 0 ? "first enumeration" : "second enumeration");
            CubeLog log;
            log.inside = [&](const CubeLog::Cube& cube) { CubeLog::expect_model_of_cube(a.e, f, cube); };
            const int count = qorv_all_sat(a.e, important.data(), int(important.size()), &CubeLog::callback, &log);
            ours.count(count < 0 ? -1 : 1, unknown_reason());
            if (count < 0) continue;
            EXPECT_EQ(count, int(log.cubes.size()));
            std::string why;
            const std::set<unsigned> covered = log.covered(terms, &why);
            EXPECT_EQ(why, "");
            if (why.empty()) record.rounds.push_back(covered);
        }
        records.push_back(record);
        const int answer = a.solve();
        ours.count(answer, unknown_reason());
        solves.push_back({record.what, record.query, answer});
    }

    const Logic& logic;
    std::mt19937 rng;
    std::string setting;
    std::vector<qorv_term> vars, bools, atoms, important;
    std::vector<Term*> terms;  // the atoms of the brute force
};

// After the reference has decided: a solve answers sat exactly when the
// formula has a model.
void expect_solves_agree(const Z3BruteForce& reference, const std::vector<SolveRecord>& solves) {
    for (const SolveRecord& s : solves) {
        std::set<unsigned> models;
        if (s.answer < 0 || !reference.models(s.query, &models)) continue;
        const int expected = models.empty() ? QORV_UNSAT : QORV_SAT;
        if (s.answer != expected)
            ADD_FAILURE() << s.what << "\nthe solve after the enumeration answers "
                          << (s.answer == QORV_SAT ? "sat" : "unsat") << ", the brute force "
                          << (expected == QORV_SAT ? "sat" : "unsat");
    }
}

// The formulas and atoms of a few cases of every shape, for the draws'
// fingerprint.
std::string drawn_allsat_cases() {
    const Logic logics[] = {{"LRA", QORV_LRA, QORV_REAL, Shape::LINEAR, 0}, {"IDL", QORV_IDL, QORV_INT, Shape::DIFF, 0},
                            {"UTVPI", QORV_UTVPI, QORV_INT, Shape::UTVPI, 0},
                            {"WORD", QORV_WORD, qorv_type(QORV_BV + 3), Shape::WORD, 0}};
    std::string t;
    for (const Logic& logic : logics)
        for (uint32_t seed = 1; seed <= 8; seed++) t += AllSatCase(logic, seed).drawn_text();
    return t;
}
const RegisterDrawnCases kDrawnAllSatCases("all-sat oracle (AllSatCase)", 0xdd77b49686183eeaull, drawn_allsat_cases);

// Test parameters print as their name.
void PrintTo(const Logic& logic, std::ostream* out) { *out << logic.name; }

class AllSatOracle : public ::testing::TestWithParam<Logic> {};

TEST_P(AllSatOracle, CubesCoverExactlyTheModelsTwice) {
    const Logic& logic = GetParam();
    OurAnswers ours(bounds_of(logic), std::string("all-sat ") + logic.name);
    Z3BruteForce reference;
    std::vector<EnumerationRecord> records;
    std::vector<SolveRecord> solves;
    const int cases = scaled(logic.cases);
    const uint32_t base = oracle_seed(std::string("AllSatOracle ") + logic.name);
    for (int c = 0; c < cases; c++) {
        if (!begin_case(c)) continue;
        AllSatCase(logic, base + uint32_t(c)).run(ours, reference, records, solves, c);
    }
    end_cases();
    reference.decide(kZ3Bounds);
    expect_cubes_cover_models(reference, records);
    expect_solves_agree(reference, solves);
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
