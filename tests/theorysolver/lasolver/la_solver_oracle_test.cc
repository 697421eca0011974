// The simplex against z3 on random sparse systems under random push, check
// and pop sequences (popping back to the last true check after a false one,
// as callers must). Every answer is compared with z3; every true check's
// assignment is checked against the rows and asserted bounds in mpq_class;
// every conflict set must be infeasible alone in a fresh solver, and every
// conflict proof must replay to a contradiction. A twin solver on Bland's
// rule from the first iteration must give the same answers.
//
// Then the same with disequalities, at deduction levels 0 to 3 in lockstep
// (propagation changes speed, never answers): every implied atom, with its
// negation, must be infeasible alone and, with proof logging, its proof must
// replay; every implied equality, with the variables' difference kept off 0,
// must be infeasible alone; after every true check the model must satisfy
// the rows and pushed bounds exactly, and a disequality test must leave the
// values and bounds as it found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/la_solver_kit.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

using kit::Atom;
using kit::Row;
using kit::System;

struct Shape {
    int max_vars = 6;
    int max_rows = 5;
    bool big_numbers = false;
    bool diseqs = false;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : rng(seed) {}

    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    mpq_class coefficient(bool big) {
        if (big) {
            // Products and sums of these leave the 32-bit form at once.
            static const long magnitudes[] = {2147483647L, 2147483646L, 1073741825L, 65537L, 3L};
            const long den = chance(50) ? 1 : magnitudes[below(5)];
            mpq_class c(magnitudes[below(5)], den);
            c.canonicalize();
            return chance(50) ? mpq_class(-c) : c;
        }
        int a = below(7) - 3;
        if (a == 0) a = 1;
        mpq_class c(a, chance(30) ? 2 + below(3) : 1);
        c.canonicalize();
        return c;
    }
    // A bound constant in [lo, hi], sometimes halved.
    mpq_class constant(bool big, int lo, int hi) {
        if (big && chance(50)) {
            const long den = 1 + long(rng() % 1000000u);
            mpq_class c(long(rng() % 2000000000u) - 1000000000L, den);
            c.canonicalize();
            return c;
        }
        const int den = chance(25) ? 2 : 1;
        mpq_class c(lo + below(hi - lo + 1), den);
        c.canonicalize();
        return c;
    }

    System system(const Shape& shape) {
        System sys;
        sys.num_vars = 2 + below(shape.max_vars - 1);
        const int m = 1 + below(shape.max_rows);
        for (int i = 0; i < m; i++) {
            Row r{sys.num_vars + 1 + i, {}};
            const int k = 1 + below(std::min(sys.num_vars, 3));
            std::vector<int> vars;
            for (int v = 1; v <= sys.num_vars; v++) vars.push_back(v);
            std::shuffle(vars.begin(), vars.end(), rng);
            vars.resize(size_t(k));
            std::sort(vars.begin(), vars.end());
            for (int v : vars) r.terms.emplace_back(coefficient(shape.big_numbers), v);
            sys.rows.push_back(r);
        }
        // Bounds sit near a hidden point, a little to either side, so that
        // conflicts come from combinations more often than from two bounds
        // of one variable.
        std::vector<mpq_class> point(size_t(sys.num_vars + m + 1));
        for (int v = 1; v <= sys.num_vars; v++) point[size_t(v)] = below(5) - 2;
        for (const Row& r : sys.rows)
            for (const auto& [c, v] : r.terms) point[size_t(r.basic)] += c * point[size_t(v)];
        const int total_vars = sys.num_vars + m;
        const int atoms = 2 + below(2 * total_vars);
        for (int id = 1; id <= atoms; id++) {
            const int var = chance(65) ? sys.num_vars + 1 + below(m) : 1 + below(sys.num_vars);
            const int k = below(shape.diseqs ? 13 : 10);
            const int kind = k < 9    ? (k % 2 ? RangeConstraint::LOWER : RangeConstraint::UPPER)
                             : k < 10 ? RangeConstraint::EQUAL
                                      : RangeConstraint::DISEQ;
            if (kind == RangeConstraint::DISEQ) {
                // Often right at the hidden point, where the search tends to
                // put the variable.
                const mpq_class off = chance(50) ? mpq_class(0) : constant(false, -1, 1);
                sys.atoms.push_back(Atom{id, var, kind, point[size_t(var)] + off});
                continue;
            }
            const int lo = kind == RangeConstraint::LOWER ? -2 : -1;
            const int hi = kind == RangeConstraint::UPPER ? 2 : 1;
            Atom a{id, var, kind, point[size_t(var)] + constant(shape.big_numbers, lo, hi)};
            if (a.kind != RangeConstraint::EQUAL && chance(30)) a.delta = a.kind == RangeConstraint::LOWER ? 1 : -1;
            sys.atoms.push_back(a);
        }
        return sys;
    }

    std::mt19937 rng;
};

struct Tally {
    std::vector<std::string> scripts;
    std::vector<bool> answers;
    int checks = 0, conflicts = 0, proofs = 0, push_conflicts = 0;
};

// One system under one random operation sequence; a twin on Bland's rule
// follows the same sequence.
void run_sequence(const System& sys, Generator& g, bool proofs, Tally& tally) {
    Solver s(proofs, 0), bland(false, 0);
    s.fully_incremental = bland.fully_incremental = true;
    kit::tell(s, sys);
    kit::tell(bland, sys);
    bland.initialize();  // which sets the threshold
    bland.pivot_threshold = 1;
    std::vector<int> pushed;
    size_t sat_height = 0;
    const int steps = 8 + g.below(24);
    for (int step = 0; step < steps; step++) {
        const int op = g.below(20);
        if (op < 14 && pushed.size() < sys.atoms.size()) {
            int id;
            do id = 1 + g.below(int(sys.atoms.size()));
            while (std::find(pushed.begin(), pushed.end(), id) != pushed.end());
            const bool a = s.push_constraint(id), b = bland.push_constraint(id);
            ASSERT_EQ(a, b);
            pushed.push_back(id);
            if (a) continue;
            // A push conflict: two ids, infeasible alone; then pop at least
            // that push, as the engine's backjump does.
            std::vector<int> conflict;
            s.get_conflict_set(&conflict);
            ASSERT_EQ(conflict.size(), 2u);
            ASSERT_EQ(conflict[1], id);
            ASSERT_TRUE(kit::infeasible_alone(sys, conflict)) << kit::smt2(sys, conflict);
            if (proofs) {
                ASSERT_TRUE(kit::proof_refutes(sys, s.get_conflict_proof()));
                tally.proofs++;
            }
            tally.push_conflicts++;
            const size_t target = size_t(g.below(int(pushed.size())));
            while (pushed.size() > target) {
                s.pop_constraint();
                bland.pop_constraint();
                pushed.pop_back();
            }
            sat_height = std::min(sat_height, pushed.size());
        } else if (op < 18 || step == steps - 1) {
            qorv::test::note_case(kit::smt2(sys, pushed));
            const bool ok = s.check();
            ASSERT_EQ(ok, bland.check()) << kit::smt2(sys, pushed);
            tally.scripts.push_back(kit::smt2(sys, pushed));
            tally.answers.push_back(ok);
            tally.checks++;
            if (ok) {
                ASSERT_TRUE(kit::satisfies(s, sys, pushed)) << kit::smt2(sys, pushed);
                sat_height = pushed.size();
                continue;
            }
            tally.conflicts++;
            std::vector<int> conflict;
            s.get_conflict_set(&conflict);
            for (int id : conflict)
                ASSERT_NE(std::find(pushed.begin(), pushed.end(), id), pushed.end()) << "id " << id;
            ASSERT_TRUE(kit::infeasible_alone(sys, conflict)) << kit::smt2(sys, conflict);
            if (proofs) {
                tally.proofs++;
                ASSERT_TRUE(kit::proof_refutes(sys, s.get_conflict_proof())) << kit::smt2(sys, pushed);
            }
            // Back to the last true check, and sometimes further.
            size_t target = sat_height;
            if (target > 0 && g.chance(30)) target -= size_t(1 + g.below(int(target)));
            while (pushed.size() > target) {
                s.pop_constraint();
                bland.pop_constraint();
                pushed.pop_back();
            }
            sat_height = pushed.size();
        } else if (!pushed.empty()) {
            s.pop_constraint();
            bland.pop_constraint();
            pushed.pop_back();
            sat_height = std::min(sat_height, pushed.size());
        }
    }
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const qorv::test::OracleBounds kBounds = qorv::test::OracleBounds::decided(0.95);

void agree_with_z3(const Tally& tally) {
    const std::vector<std::string> z3 = qorv::test::z3_check(tally.scripts, kBounds, "QF_LRA");
    ASSERT_EQ(z3.size(), tally.scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < z3.size(); i++) {
        const std::string mine = tally.answers[i] ? "sat" : "unsat";
        if (!qorv::test::agrees(mine, z3[i]) && disagreements++ < 5)
            ADD_FAILURE() << "z3 says " << z3[i] << ", the simplex " << mine << ":\n" << tally.scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
}

// `systems` random systems of the shape, every other one with proofs, all
// checked against z3 at the end.
Tally run_systems(uint32_t seed, int systems, const Shape& shape) {
    Generator g(seed);
    Tally tally;
    for (int i = 0; i < systems; i++) {
        if (!qorv::test::begin_case(i)) continue;
        g = Generator(seed + uint32_t(i));
        run_sequence(g.system(shape), g, i % 2 == 1, tally);
        if (::testing::Test::HasFatalFailure()) return tally;
    }
    agree_with_z3(tally);
    std::printf("%d systems, %d checks, %d conflicts, %d push conflicts, %d proofs replayed\n", systems,
                tally.checks, tally.conflicts, tally.push_conflicts, tally.proofs);
    return tally;
}

// --- all deduction levels in lockstep --------------------------------------------------

constexpr int kLevels = 4;
constexpr int kNegatedId = 100000;

struct LevelTally {
    Tally base;
    long implied = 0, implied_proofs = 0, equalities = 0, models = 0, diseq_tests = 0;
};

// Values, bound stacks and changed_vars of a solver, compared entry by entry.
struct Snapshot {
    std::vector<kit::Delta> values;
    std::vector<std::tuple<size_t, kit::Delta, kit::Delta>> bounds;
    std::vector<int> changed;

    explicit Snapshot(Solver& s) : changed(s.changed_vars) {
        for (int v = 0; v < s.values.size(); v++) values.push_back(kit::value_of(s, v));
        for (int v = 0; v < s.bounds.size(); v++) {
            const VariableBounds& b = s.bounds[v];
            const auto side = [](const DNumber& d) {
                kit::Delta v = kit::to_delta(d);
                if (d.is_infinite()) v.k = 99;  // ±1 marked as infinite
                return v;
            };
            bounds.emplace_back(b.height(), side(b.lower()), side(b.upper()));
        }
    }
    bool operator==(const Snapshot& o) const {
        return values == o.values && bounds == o.bounds && changed == o.changed;
    }
};

bool is_pushed(const std::vector<int>& pushed, int id) {
    return std::find(pushed.begin(), pushed.end(), id) != pushed.end();
}

// Drains the implication queue: each implied atom follows from its
// explanation (asserted atoms only) and, with proof logging, its proof
// replays.
void verify_implied(Solver& s, const System& sys, const std::vector<int>& pushed, LevelTally& tally) {
    while (const int e = s.get_next_implied()) {
        std::vector<int> why;
        s.get_explanation(&why, -1);
        ASSERT_FALSE(why.empty()) << "atom " << e << " implied by nothing";
        for (int id : why) ASSERT_TRUE(is_pushed(pushed, id)) << "explanation id " << id << " is not asserted";
        System with_negation = sys;
        with_negation.atoms.push_back(kit::negated_atom(sys, e, kNegatedId));
        why.push_back(kNegatedId);
        ASSERT_TRUE(kit::infeasible_alone(with_negation, why))
            << "atom " << e << " does not follow:\n" << kit::smt2(with_negation, why);
        tally.implied++;
        if (!s.proof_logging) continue;
        ASSERT_TRUE(kit::implication_proof_holds(sys, e, s.get_implication_proof(-1)));
        tally.implied_proofs++;
    }
}

// Each recorded equality x = y: its reasons with x - y != 0 are infeasible.
// The list is then emptied, as the adapter does when it reads it.
void verify_equalities(Solver& s, const System& sys, const std::vector<int>& pushed, LevelTally& tally) {
    for (const Solver::ImportantEqImpl& eq : s.important_eqs) {
        ASSERT_LT(eq.smaller_var, eq.larger_var);
        ASSERT_TRUE(s.is_important(eq.smaller_var) && s.is_important(eq.larger_var));
        for (int id : eq.reasons) ASSERT_TRUE(is_pushed(pushed, id)) << "reason " << id << " is not asserted";
        tally.equalities++;
        System with_difference = sys;
        const int diff = sys.num_vars + int(sys.rows.size()) + 1;
        // The row of x - y, over original variables only.
        std::map<int, mpq_class> terms;
        for (const auto& [sign, var] : {std::pair<int, int>{1, eq.larger_var}, {-1, eq.smaller_var}}) {
            if (const Row* r = sys.row_of(var)) {
                for (const auto& [c, v] : r->terms) terms[v] += sign * c;
            } else {
                terms[var] += sign;
            }
        }
        Row difference{diff, {}};
        for (const auto& [v, c] : terms)
            if (c != 0) difference.terms.emplace_back(c, v);
        if (difference.terms.empty()) continue;  // x - y is 0 by the rows alone
        with_difference.rows.push_back(difference);
        with_difference.atoms.push_back(Atom{kNegatedId, diff, RangeConstraint::DISEQ, 0});
        std::vector<int> ids = eq.reasons;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.push_back(kNegatedId);
        ASSERT_TRUE(kit::infeasible_alone(with_difference, ids))
            << "x" << eq.smaller_var << " = x" << eq.larger_var << " does not follow:\n"
            << kit::smt2(with_difference, ids);
    }
    s.important_eqs.clear();
}

void verify_conflict(Solver& s, const System& sys, const std::vector<int>& pushed, Tally& tally) {
    std::vector<int> conflict;
    s.get_conflict_set(&conflict);
    for (int id : conflict) ASSERT_TRUE(is_pushed(pushed, id)) << "conflict id " << id;
    ASSERT_TRUE(kit::infeasible_alone(sys, conflict)) << kit::smt2(sys, conflict);
    if (!s.proof_logging) return;
    ASSERT_TRUE(kit::proof_refutes(sys, s.get_conflict_proof())) << kit::smt2(sys, pushed);
    tally.proofs++;
}

// After a true check: the model satisfies rows and pushed bounds, and a
// second disequality test leaves everything as it was.
void verify_true_check(Solver& s, const System& sys, const std::vector<int>& pushed, LevelTally& tally) {
    ASSERT_TRUE(kit::satisfies(s, sys, pushed)) << kit::smt2(sys, pushed);
    s.build_model();
    ASSERT_TRUE(kit::model_satisfies(s, sys, pushed)) << kit::smt2(sys, pushed);
    tally.models++;
    if (s.pushed_diseqs.empty()) return;
    ASSERT_TRUE(s.do_check(s.values));  // a consistent state: nothing to do
    const Snapshot before(s);
    ASSERT_TRUE(s.do_check_disequalities());
    ASSERT_TRUE(Snapshot(s) == before) << "the disequality test changed the state";
    tally.diseq_tests++;
}

void pop_all(std::vector<std::unique_ptr<Solver>>& solvers, std::vector<int>& pushed, size_t target) {
    if (pushed.size() <= target) return;
    while (pushed.size() > target) {
        for (auto& s : solvers) s->pop_constraint();
        pushed.pop_back();
    }
    for (auto& s : solvers) {
        ASSERT_EQ(s->get_next_implied(), 0);
        ASSERT_TRUE(s->implied_set.empty());
        ASSERT_TRUE(s->important_eqs.empty());
    }
}

// One system under one random sequence, at every deduction level (half the
// variables important at level 3). After a false check the caller pops a
// random number of atoms, possibly none.
void run_levels(const System& sys, Generator& g, bool proofs, LevelTally& tally) {
    std::vector<std::unique_ptr<Solver>> solvers;
    for (int level = 0; level < kLevels; level++) {
        solvers.push_back(std::make_unique<Solver>(proofs, 0));
        solvers.back()->fully_incremental = true;
        solvers.back()->deduction_level = level;
        kit::tell(*solvers.back(), sys);
    }
    for (int v = 1; v <= sys.num_vars + int(sys.rows.size()); v++)
        if (g.chance(50)) solvers.back()->important_vars.insert(v);
    std::vector<int> pushed;
    const int steps = 8 + g.below(24);
    for (int step = 0; step < steps; step++) {
        const int op = g.below(20);
        if (op < 14 && pushed.size() < sys.atoms.size()) {
            int id;
            do id = 1 + g.below(int(sys.atoms.size()));
            while (is_pushed(pushed, id));
            pushed.push_back(id);
            std::vector<bool> ok;
            for (auto& s : solvers) ok.push_back(s->push_constraint(id));
            if (std::all_of(ok.begin(), ok.end(), [](bool b) { return b; })) continue;
            // A push conflict at some level (a level that recorded the
            // atom as implied takes no bound): the set is infeasible, and
            // every other level's check says so.
            for (int level = 0; level < kLevels; level++) {
                if (ok[size_t(level)]) {
                    ASSERT_FALSE(solvers[size_t(level)]->check()) << kit::smt2(sys, pushed);
                }
                verify_conflict(*solvers[size_t(level)], sys, pushed, tally.base);
                if (::testing::Test::HasFatalFailure()) return;
            }
            tally.base.push_conflicts++;
            tally.base.scripts.push_back(kit::smt2(sys, pushed));
            tally.base.answers.push_back(false);
            pop_all(solvers, pushed, size_t(g.below(int(pushed.size()))));
        } else if (op < 18 || step == steps - 1) {
            const bool ok = solvers[0]->check();
            for (int level = 1; level < kLevels; level++)
                ASSERT_EQ(solvers[size_t(level)]->check(), ok) << "level " << level << "\n" << kit::smt2(sys, pushed);
            tally.base.scripts.push_back(kit::smt2(sys, pushed));
            tally.base.answers.push_back(ok);
            tally.base.checks++;
            for (auto& s : solvers) {
                if (ok) {
                    verify_true_check(*s, sys, pushed, tally);
                    verify_implied(*s, sys, pushed, tally);
                    verify_equalities(*s, sys, pushed, tally);
                } else {
                    verify_conflict(*s, sys, pushed, tally.base);
                }
                if (::testing::Test::HasFatalFailure()) return;
            }
            if (ok) continue;
            tally.base.conflicts++;
            pop_all(solvers, pushed, pushed.size() - size_t(g.below(int(pushed.size()) + 1)));
        } else if (!pushed.empty()) {
            pop_all(solvers, pushed, pushed.size() - 1);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(LaSolverOracle, DisequalitiesAndPropagationAtEveryLevel) {
    Generator g(31337);
    LevelTally tally;
    const int systems = qorv::test::scaled(2500);
    for (int i = 0; i < systems; i++) {
        if (!qorv::test::begin_case(i)) continue;
        g = Generator(31337u + uint32_t(i));
        const System sys = g.system(Shape{6, 5, false, true});
        run_levels(sys, g, i % 2 == 1, tally);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "system " << i;
            return;
        }
    }
    agree_with_z3(tally.base);
    std::printf(
        "%d systems at %d levels: %d checks, %d conflicts, %d push conflicts, %d proofs replayed, %ld implied "
        "atoms (%ld proofs), %ld implied equalities, %ld models, %ld disequality tests compared\n",
        systems, kLevels, tally.base.checks, tally.base.conflicts, tally.base.push_conflicts, tally.base.proofs,
        tally.implied, tally.implied_proofs, tally.equalities, tally.models, tally.diseq_tests);
    EXPECT_GT(tally.implied, 0);
    EXPECT_GT(tally.equalities, 0);
    EXPECT_GT(tally.diseq_tests, 0);
}

TEST(LaSolverOracle, RandomSystemsAgreeWithZ3) {
    const Tally tally = run_systems(20240611, qorv::test::scaled(3000), Shape{});
    EXPECT_GT(tally.conflicts, tally.checks / 50);  // the mix tests both answers
    EXPECT_GT(tally.checks - tally.conflicts, tally.checks / 10);
}

TEST(LaSolverOracle, LargerSystems) { run_systems(77, qorv::test::scaled(300), Shape{14, 14, false}); }

TEST(LaSolverOracle, NumbersBeyondThe32BitForm) { run_systems(4242, qorv::test::scaled(500), Shape{5, 4, true}); }

// Many tight bounds meeting at one vertex: x_j >= 1 for every variable and
// every row pinned to its value at (1, ..., 1); one row bound is perturbed
// below the vertex (infeasible) or away from it (feasible).
TEST(LaSolverOracle, DegenerateVertexEnds) {
    Generator g(99);
    Tally tally;
    const int instances = qorv::test::scaled(40);
    for (int i = 0; i < instances; i++) {
        if (!qorv::test::begin_case(i)) continue;
        g = Generator(99u + uint32_t(i));
        System sys;
        sys.num_vars = 8;
        int id = 1;
        for (int v = 1; v <= sys.num_vars; v++) sys.atoms.push_back(Atom{id++, v, RangeConstraint::LOWER, 1});
        for (int r = 0; r < 24; r++) {
            Row row{100 + r, {}};
            mpq_class at_vertex = 0;
            for (int v = 1; v <= sys.num_vars; v++) {
                if (!g.chance(50)) continue;
                const mpq_class c = g.coefficient(false);
                row.terms.emplace_back(c, v);
                at_vertex += c;
            }
            if (row.terms.empty()) {
                row.terms.emplace_back(1, 1 + r % 8);
                at_vertex = 1;
            }
            sys.rows.push_back(row);
            sys.atoms.push_back(Atom{id++, row.basic, RangeConstraint::LOWER, at_vertex});
            sys.atoms.push_back(Atom{id++, row.basic, RangeConstraint::UPPER, at_vertex});
        }
        Atom& perturbed = sys.atoms[size_t(8 + g.below(48))];
        perturbed.delta = perturbed.kind == RangeConstraint::UPPER ? -1 : 1;
        if (i % 2) perturbed.c += perturbed.kind == RangeConstraint::UPPER ? 1 : -1;
        for (bool bland : {false, true}) {
            Solver s(true, 0);
            s.fully_incremental = true;
            kit::tell(s, sys);
            s.initialize();
            EXPECT_EQ(s.pivot_threshold, 8u + 24u);  // the constrained variables
            if (bland) s.pivot_threshold = 1;
            std::vector<int> ids;
            bool ok = true;
            for (const Atom& a : sys.atoms) {
                ids.push_back(a.id);
                ok = s.push_constraint(a.id) && ok;
            }
            ok = s.check() && ok;
            if (!bland) {
                tally.scripts.push_back(kit::smt2(sys, ids));
                tally.answers.push_back(ok);
            } else {
                EXPECT_EQ(ok, bool(tally.answers.back()));
            }
            if (ok) {
                EXPECT_TRUE(kit::satisfies(s, sys, ids));
            } else {
                EXPECT_TRUE(kit::proof_refutes(sys, s.get_conflict_proof()));
            }
        }
    }
    agree_with_z3(tally);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
