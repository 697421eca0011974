// The integer solver with its handler over the arithmetic simplex, against
// z3, on random integer systems pushed and popped in stack order with a
// full check (level 2) after every step:
//  - every conflict names live constraints only and is unsatisfiable alone;
//  - whenever the answer rests on an integral model (the relaxation's, or
//    any values when no inequality is left to decide), that model carried
//    through the substitutions satisfies every live constraint exactly;
//  - the families built to need the integer reasoning (parity and gcd
//    equalities, strips, pairs the elimination must combine) get conflicts
//    from the solver itself, not only from a later search.
// Checks the solver leaves open (elimination without result) are counted
// against z3's answer for the record.
#include <gtest/gtest.h>

#include <random>

#include "ih_probe.h"
#include "ih_run.h"
#include "ih_system.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

enum Family { BOUNDED, INTEGRAL_GAP, EQUALITY_HEAVY, FAMILIES };
const char* const family_names[FAMILIES] = {"bounded", "integral gap", "equality heavy"};

Row make_row(int vars, bool equality, std::vector<std::pair<int, int>> terms, int constant) {
    Row row;
    row.equality = equality;
    row.coeffs.assign((size_t)vars, 0);
    for (const auto& [v, c] : terms) row.coeffs[(size_t)v] += c;
    row.constant = constant;
    return row;
}

int pick(std::mt19937& rng, int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); }

// Random rows over `vars` variables: `width` terms with coefficients up to
// +-span.
Row random_row(std::mt19937& rng, int vars, bool equality, int span, int max_width) {
    std::vector<std::pair<int, int>> terms;
    const int width = pick(rng, 1, std::min(vars, max_width));
    for (int t = 0; t < width; t++) {
        const int coeff = pick(rng, -span, span);
        terms.emplace_back(pick(rng, 0, vars - 1), coeff);
    }
    return make_row(vars, equality, terms, pick(rng, -40, 40));
}

// Systems whose rational relaxation tends to be feasible while no integer
// point exists: even equalities with an odd side, strips
// 1 <= k(u - v) <= k - 1, and the elimination pattern u - k v <= 0,
// -u + k w + 1 <= 0, k v - k w + t - 1 <= 0 with t >= 0.
void add_integral_gap(std::mt19937& rng, System& s) {
    const int n = s.vars;
    auto var = [&] { return pick(rng, 0, n - 1); };
    switch (rng() % 3) {
        case 0: {
            std::vector<std::pair<int, int>> terms;
            for (int t = pick(rng, 2, 4); t > 0; t--) {
                const int coeff = 2 * pick(rng, -3, 3);
                terms.emplace_back(var(), coeff);
            }
            s.rows.push_back(make_row(n, true, terms, 2 * pick(rng, -5, 5) + 1));
            break;
        }
        case 1: {
            const int k = pick(rng, 2, 4), u = var(), v = (u + 1) % n, extra = (u + 2) % n;
            const int e = n > 2 ? k * pick(rng, -1, 1) : 0;
            s.rows.push_back(make_row(n, false, {{u, -k}, {v, k}, {extra, e}}, 1));       // k(u - v) + e x >= 1
            s.rows.push_back(make_row(n, false, {{u, k}, {v, -k}, {extra, -e}}, 1 - k));  // ... <= k - 1
            break;
        }
        default: {
            if (n < 4) return;
            const int k = pick(rng, 2, 3), u = var(), v = (u + 1) % n, w = (u + 2) % n, t = (u + 3) % n;
            s.rows.push_back(make_row(n, false, {{u, 1}, {v, -k}}, 0));
            s.rows.push_back(make_row(n, false, {{u, -1}, {w, k}}, 1));
            s.rows.push_back(make_row(n, false, {{v, k}, {w, -k}, {t, 1}}, -1));
            s.rows.push_back(make_row(n, false, {{t, -1}}, 0));
            break;
        }
    }
}

System random_family_system(std::mt19937& rng, Family family) {
    System s;
    switch (family) {
        case BOUNDED: {
            s.vars = pick(rng, 2, 6);
            for (int v = 0; v < s.vars; v++) {
                const int b = pick(rng, 0, 6);
                s.rows.push_back(make_row(s.vars, false, {{v, 1}}, -b));
                s.rows.push_back(make_row(s.vars, false, {{v, -1}}, -pick(rng, 0, 6)));
            }
            for (int r = pick(rng, 1, 5); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, rng() % 4 == 0, 6, 3));
            break;
        }
        case INTEGRAL_GAP: {
            s.vars = pick(rng, 3, 7);
            for (int g = pick(rng, 1, 2); g > 0; g--) add_integral_gap(rng, s);
            for (int r = pick(rng, 0, 4); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, rng() % 3 == 0, 5, 3));
            break;
        }
        default: {
            s.vars = pick(rng, 4, 12);
            for (int r = pick(rng, 3, 8); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, true, 30, 4));
            for (int r = pick(rng, 0, 5); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, false, 8, 3));
            break;
        }
    }
    std::shuffle(s.rows.begin(), s.rows.end(), rng);
    for (size_t i = 0; i < s.rows.size(); i++) s.rows[i].id = (unsigned)i + 1;
    return s;
}

struct Script {
    std::string text;
    enum Kind { CONFLICT, LEFT_OPEN, ANSWERED_SAT } kind;
    Family family;
};

// z3's budget per check (its work count: about 200 ms of CPU time).
constexpr unsigned kZ3Budget = 200 * qorv::test::kZ3RlimitPerMs;
// z3 decides 99.8% of these scripts within this budget today (99.0% of the
// sanitizer build's smaller count).
const qorv::test::OracleBounds kBounds = qorv::test::OracleBounds::decided(0.95);

struct Tally {
    int checks = 0, conflicts = 0, models = 0;
    qorv::test::OurAnswers ours{kBounds, "ProbeLA checks"};
    int conflicts_by_family[FAMILIES] = {};
    int elimination_conflicts = 0, relaxation_conflicts = 0;
};

struct LaRun : SystemRun<ProbeLA> {
    Family family;
    std::vector<Script>& scripts;
    Tally& tally;

    LaRun(const System& s, Family f, std::mt19937& r, std::vector<Script>& sc, Tally& t)
        : SystemRun(s, r), family(f), scripts(sc), tally(t) {}

    void check() {
        qorv::test::note_case(sys.script(stack));
        tally.checks++;
        const uint64_t integral_before = solver.stats.integral_models;
        const int runs_before = solver.runs_seen;
        int level = 2;
        const int result = solver.solve(level, 0, 0);
        tally.ours.count(result == 2 ? -1 : result);
        if (result == 2) return;
        if (result == 0) {
            tally.conflicts++;
            tally.conflicts_by_family[family]++;
            std::vector<int> eqs, ineqs;
            solver.get_conflict(eqs, ineqs);
            std::vector<unsigned> ids(eqs.begin(), eqs.end());
            ids.insert(ids.end(), ineqs.begin(), ineqs.end());
            for (unsigned id : ids) ASSERT_TRUE(solver.is_present((int)id)) << "conflict names an inactive " << id;
            scripts.push_back({sys.script(ids), Script::CONFLICT, family});
            return;
        }
        const bool integral = solver.stats.integral_models > integral_before;
        const bool nothing_left = solver.runs_seen == runs_before;
        if (!integral && !nothing_left) {
            scripts.push_back({sys.script(stack), Script::LEFT_OPEN, family});
            return;
        }
        scripts.push_back({sys.script(stack), Script::ANSWERED_SAT, family});
        expect_model(nothing_left);
    }

    // The relaxation's values for the variables the substitutions leave
    // free (0 when nothing was left to decide), carried through them.
    void expect_model(bool zeros) {
        tally.models++;
        for (int i = 1; i <= sys.vars; i++) {
            const bool eliminated = (size_t)i < solver.std_substitutions.size() && solver.std_substitutions[i];
            if (!eliminated) k.x((unsigned)i)->value = zeros ? mpq_class(0) : solver.value_of(k.x((unsigned)i));
        }
        for (size_t a = 1; a < solver.aux_vars.size(); a++) {
            const bool eliminated = a < solver.aux_substitutions.size() && solver.aux_substitutions[a];
            if (!eliminated) solver.aux_vars[a]->value = zeros ? mpq_class(0) : solver.value_of(solver.aux_vars[a]);
        }
        solver._store_solution();
        for (int i = 1; i <= sys.vars; i++)
            ASSERT_EQ(mpz_cmp_ui(k.x((unsigned)i)->value.get_den_mpz_t(), 1), 0) << "x" << i << " not integral";
        for (unsigned id : stack) {
            const mpq_class v = sys.rows[id - 1].value(k);
            if (sys.rows[id - 1].equality)
                ASSERT_EQ(v, 0) << "equality " << id << " violated by the model";
            else
                ASSERT_LE(v, 0) << "inequality " << id << " violated by the model";
        }
    }

    void play(int steps) {
        SystemRun::play(steps, 4, [this] { check(); });
    }
};

TEST(IhSolverLAOracle, RandomSystemsAgainstZ3) {
    std::mt19937 rng(20261214);
    std::vector<Script> scripts;
    Tally tally;
    const int count = qorv::test::scaled(300);
    for (int n = 0; n < count; n++) {
        if (!qorv::test::begin_case(n)) continue;
        rng.seed(20261214u + uint32_t(n));
        const Family family = (Family)(n % FAMILIES);
        const System sys = random_family_system(rng, family);
        LaRun run(sys, family, rng, scripts, tally);
        run.play(2 * (int)sys.rows.size());
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "system " << n;
        tally.relaxation_conflicts += (int)run.solver.stats.relaxation_conflicts;
        tally.elimination_conflicts += (int)run.solver.stats.elimination_conflicts;
    }
    std::vector<std::string> texts;
    for (const Script& s : scripts) texts.push_back(s.text);
    const std::vector<std::string> answers = qorv::test::z3_check(texts, kBounds, qorv::test::z3_options("QF_LIA", kZ3Budget));
    ASSERT_EQ(answers.size(), scripts.size());
    int disagreements = 0, unknown = 0, open_sat = 0, open_unsat = 0;
    for (size_t i = 0; i < answers.size(); i++) {
        if (answers[i] == "unknown") {
            unknown++;
            continue;
        }
        const Script& s = scripts[i];
        if (s.kind == Script::LEFT_OPEN) {
            (answers[i] == "sat" ? open_sat : open_unsat)++;
            continue;
        }
        const std::string expected = s.kind == Script::CONFLICT ? "unsat" : "sat";
        if (answers[i] == expected) continue;
        if (++disagreements <= 5) ADD_FAILURE() << "z3 says " << answers[i] << ", expected " << expected << ":\n" << s.text;
    }
    EXPECT_EQ(disagreements, 0);
    tally.ours.check();
    // The integer reasoning itself finds conflicts where the relaxation
    // cannot: elimination conflicts, and conflicts in the gap and equality
    // families.
    EXPECT_GT(tally.elimination_conflicts, 0);
    EXPECT_GT(tally.conflicts_by_family[INTEGRAL_GAP], tally.checks / 30);
    EXPECT_GT(tally.conflicts_by_family[EQUALITY_HEAVY], tally.checks / 30);
    std::cout << count << " systems, " << tally.checks << " checks, " << tally.conflicts << " conflicts ("
              << tally.relaxation_conflicts << " of the relaxation, " << tally.elimination_conflicts
              << " of the elimination; by family:";
    for (int f = 0; f < FAMILIES; f++) std::cout << " " << family_names[f] << " " << tally.conflicts_by_family[f];
    std::cout << "), " << tally.models << " models checked, left open: " << open_sat << " sat, " << open_unsat
              << " unsat, " << unknown << " unknown to z3" << std::endl;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
