// Random unsatisfiable EUF + Boolean problems split into 2 to 4
// interpolation groups: for every split of the groups into A and B the
// interpolant must be implied by A, refute B (both checked by z3) and use
// only symbols common to A and B. Half of the problems also hold a group
// popped with its backtrack point (neither side, even when named as A) and
// assert their last group inside an open backtrack point.
#include <random>

#include "api_kit.h"
#include "drawn_cases.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Heads every z3 script. The names, arities and sorts must match what the Problem constructor
// declares through the C API: five integers x0 to x4 and two Booleans b0 and b1. A symbol added
// there has to be added here too.
const char* const kDecls =
    "(declare-fun x0 () Int) (declare-fun x1 () Int) (declare-fun x2 () Int) (declare-fun x3 () Int)"
    " (declare-fun x4 () Int) (declare-fun f (Int) Int) (declare-fun g (Int Int) Int)"
    " (declare-fun p (Int) Bool) (declare-fun b0 () Bool) (declare-fun b1 () Bool)\n";

// Draws random clauses as C API terms. It holds only references, so the environment and the
// generator must outlive it. The order and number of draws decide the clauses a seed gives.
class Problem {
public:
    Problem(ApiEnv& a, std::mt19937& rng) : a(a), rng(rng) {
        qorv_type i1 = QORV_INT, i2[2] = {QORV_INT, QORV_INT};
        f = qorv_declare_uif(a.e, "f", QORV_INT, 1, &i1);
        g = qorv_declare_uif(a.e, "g", QORV_INT, 2, i2);
        p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, &i1);
        for (int i = 0; i < 5; i++) xs.push_back(a.var(("x" + std::to_string(i)).c_str(), QORV_INT));
        for (int i = 0; i < 2; i++) bs.push_back(a.var(("b" + std::to_string(i)).c_str()));
    }
    // The roll is taken before the depth test, so a term at depth 0 still uses two draws. Above
    // depth 0, six rolls in ten give a variable, two give f and two give g. With depth 1, as
    // literal() calls it, the arguments are plain variables.
    qorv_term term(int depth) {
        const unsigned r = rng() % 10;
        if (depth == 0 || r < 6) return xs[rng() % xs.size()];
        if (r < 8) {
            qorv_term x = term(depth - 1);
            return qorv_make_uif(a.e, f, &x);
        }
        // A braced list evaluates its elements from left to right, so the two draws keep a fixed
        // order, which function arguments would not.
        qorv_term args[2] = {term(depth - 1), term(depth - 1)};
        return qorv_make_uif(a.e, g, args);
    }
    // One roll in ten gives a Boolean variable, one gives p of a term and eight give an equality,
    // whose two sides may be the same term. A third of the literals are negated.
    qorv_term literal() {
        const unsigned r = rng() % 10;
        qorv_term atom;
        if (r < 1) {
            atom = bs[rng() % bs.size()];
        } else if (r < 2) {
            qorv_term x = term(1);
            atom = qorv_make_uif(a.e, p, &x);
        } else {
            const qorv_term y = term(1), x = term(1);
            atom = a.eq(x, y);
        }
        return rng() % 3 == 0 ? a.lnot(atom) : atom;
    }
    // One literal, or two in a third of the cases. Short clauses make unsatisfiable problems more
    // likely.
    qorv_term clause() {
        qorv_term c = literal();
        for (unsigned k = rng() % 3 == 0 ? 1 : 0; k > 0; k--) c = a.lor(c, literal());
        return c;
    }

    ApiEnv& a;
    std::mt19937& rng;
    qorv_decl f, g, p;
    std::vector<qorv_term> xs, bs;
};

// An empty list gives true, which is side A when no live group is named and side B when all are.
Term* conjunction(Formula* f, const std::vector<Term*>& parts) {
    Term* c = f->make_true();
    for (Term* t : parts) c = f->make_and(c, t);
    return c;
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
// The clauses of a few problems, for the draws' fingerprint.
std::string drawn_problems() {
    std::string t;
    for (uint32_t seed = 1; seed <= 20; seed++) {
        ApiEnv a;
        std::mt19937 rng(seed);
        Problem gen(a, rng);
        for (int i = 0; i < 6; i++) t += repr(gen.clause()) + "\n";
    }
    return t;
}
const RegisterDrawnCases kDrawnProblems("EUF interpolation oracle (Problem)", 0xe337b6465e3f1c0eull, drawn_problems);

const OracleBounds kBounds = OracleBounds::decided(0.95);

// The loop solves problems and collects scripts, and z3 runs over all of them at the end. scripts
// and what grow in step, and each script is expected to be unsat. A problem adds one script for
// itself and two per mask: 9 for two groups without levels, 65 for four groups with a popped one.
TEST(InterpolationOracle, RandomEufSplits) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    OurAnswers ours(kBounds, "QF_UF");
    std::mt19937 rng(20261214);
    const int wanted = scaled(200);
    int problems = 0, interpolants = 0, attempts = 0;
    std::vector<std::string> scripts;
    std::vector<std::string> what;
    std::vector<std::string> descriptions;
    // Satisfiable draws use up attempts without adding a problem, so the limit ends the loop: 200
    // wanted problems allow 8000 attempts.
    while (problems < wanted && attempts < 40 * wanted) {
        attempts++;
        if (!begin_case(attempts)) continue;
        // Seeding from the attempt number makes each attempt's draws independent of those before
        // it, skipped ones included.
        rng.seed(20261214u + uint32_t(attempts));
        ApiEnv a;
        // This must precede assertions and backtrack points, or it is refused.
        ASSERT_EQ(qorv_init_interpolation(a.e), 0);
        qorv_add_theory(a.e, QORV_UF);
        Problem gen(a, rng);
        const int k = 2 + static_cast<int>(rng() % 3);
        const bool with_levels = rng() % 2 == 0;
        std::vector<std::vector<Term*>> groups(static_cast<size_t>(k));
        std::string popped_text;
        if (with_levels) {
            // A popped group: its formulas are gone; its id is k.
            qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, k);
            for (int i = 0; i < 3; i++) {
                qorv_term c = gen.clause();
                a.assert_(c);
                popped_text += " " + repr(c);
            }
            qorv_pop_backtrack_point(a.e);
        }
        for (int gi = 0; gi < k; gi++) {
            // This level stays open through the solve and the interpolant calls.
            if (with_levels && gi == k - 1) qorv_push_backtrack_point(a.e);
            qorv_set_itp_group(a.e, gi);
            const int n = 2 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; i++) {
                qorv_term c = gen.clause();
                a.assert_(c);
                groups[static_cast<size_t>(gi)].push_back(T(c));
            }
        }
        note_case(smt2_script(kDecls, groups));
        const int answer = a.solve();
        ours.count(answer);
        if (answer != QORV_UNSAT) continue;
        problems++;
        std::string desc = with_levels ? "popped:" + popped_text + "\n" : "";
        for (int gi = 0; gi < k; gi++) {
            desc += "  group " + std::to_string(gi) + ":";
            for (Term* t : groups[gi]) desc += " " + repr(t);
            desc += "\n";
        }
        descriptions.push_back(desc);
        {
            std::vector<Term*> all;
            for (auto& gr : groups) all.insert(all.end(), gr.begin(), gr.end());
            Smt2Dag dag;
            // Naming the term before dag.text is read matters: within one expression the order of
            // the two would not be fixed.
            const std::string n = dag.name(conjunction(a.env().formula, all));
            scripts.push_back(kDecls + dag.text + "(assert " + n + ")\n");
            what.push_back("the problem is satisfiable: " + desc);
        }
        const int ids = with_levels ? k + 1 : k;
        Formula* f = a.env().formula;
        // Bit gi of the mask names group gi as part of A. With k = 2 and a popped group, mask 5
        // names ids 0 and 2: A is group 0, B is group 1, and id 2 is passed to the call but has no
        // entry in groups.
        for (int mask = 0; mask < (1 << ids); mask++) {
            std::vector<int> named;
            std::vector<Term*> a_parts, b_parts;
            for (int gi = 0; gi < ids; gi++) {
                if (mask & (1 << gi)) named.push_back(gi);
                if (gi >= k) continue;
                auto& side = (mask & (1 << gi)) ? a_parts : b_parts;
                side.insert(side.end(), groups[gi].begin(), groups[gi].end());
            }
            qorv_term itp = qorv_get_interpolant(a.e, named.data(), static_cast<int>(named.size()));
            ASSERT_NE(itp.repr, nullptr) << "problem " << problems << " mask " << mask;
            interpolants++;
            Term* A = conjunction(f, a_parts);
            Term* B = conjunction(f, b_parts);
            // The z3 checks cannot replace this one: A itself is implied by A and refutes B, yet
            // may hold symbols that B lacks.
            for (const Symbol* s : uncommon_symbols(A, B, T(itp)))
                ADD_FAILURE() << s->get_name() << " is not common in " << repr(itp) << " for mask " << mask;
            const auto checks = interpolant_scripts(kDecls, A, B, T(itp));
            scripts.push_back(checks.first);
            scripts.push_back(checks.second);
            // The messages are kept as text because the environment ends with this iteration,
            // before z3 runs.
            const std::string tag = "problem " + std::to_string(problems) + " mask " + std::to_string(mask) +
                                    ": " + repr(itp) + "\n" + descriptions.back();
            what.push_back("A does not imply I, " + tag);
            what.push_back("I and B are satisfiable, " + tag);
        }
    }
    EXPECT_EQ(problems, wanted) << "too few unsatisfiable problems in " << attempts << " attempts";
    const std::vector<std::string> answers = z3_check(scripts, kBounds, "QF_UFLIA");
    ASSERT_EQ(answers.size(), scripts.size());
    int failures = 0;
    // Every failure is counted, but only the first five are printed in full.
    for (size_t i = 0; i < answers.size(); i++)
        if (!agrees("unsat", answers[i]) && failures++ < 5) ADD_FAILURE() << what[i] << " (z3: " << answers[i] << ")";
    EXPECT_EQ(failures, 0);
    ours.check();
    std::printf("interpolation oracle: %d problems, %d interpolants, %d failures\n", problems, interpolants,
                failures);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
