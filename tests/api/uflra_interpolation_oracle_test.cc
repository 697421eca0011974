// Random unsatisfiable problems of uninterpreted functions over linear real
// arithmetic under delayed combination, in 2 or 3 interpolation groups with
// variables local to each group beside shared ones: applications of a
// shared f to local arguments make interface equalities between A-local
// and B-local terms, which interpolation splits through a common term. For
// every split into A and B, an interpolant must be implied by A and refute
// B (z3 and the solver itself) and use only symbols common to A and B; a
// request that cannot be split soundly answers the null term.
#include <cstdio>
#include <random>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

class UfLraGen {
public:
    UfLraGen(ApiEnv& a, std::mt19937& rng, int groups) : a(a), rng(rng) {
        for (int i = 0; i < 2; i++) shared.push_back(var("s" + std::to_string(i)));
        for (int g = 0; g < groups; g++) {
            local.emplace_back();
            for (int i = 0; i < 2; i++) local.back().push_back(var("l" + std::to_string(g) + "_" + std::to_string(i)));
        }
        qorv_type real = QORV_REAL;
        f = qorv_declare_uif(a.e, "f", QORV_REAL, 1, &real);
        decls += "(declare-fun f (Real) Real)\n";
    }
    qorv_term var(const std::string& name) {
        decls += "(declare-fun " + name + " () Real)";
        return a.var(name.c_str(), QORV_REAL);
    }
    // Mostly locals and applications to locals: the arithmetic of each
    // side equates its locals with shared terms, EUF then meets f(a) and
    // f(b) of A-local a and B-local b.
    qorv_term term(int group) {
        const unsigned r = rng() % 10;
        qorv_term v = r % 3 == 0 ? shared[rng() % shared.size()] : local[size_t(group)][rng() % 2];
        if (r < 6) return v;
        return qorv_make_uif(a.e, f, &v);
    }
    qorv_term atom(int group) {
        qorv_term x = term(group), y = term(group);
        qorv_term k = a.num(std::to_string(int(rng() % 5) - 2).c_str());
        switch (rng() % 7) {
            case 0:
            case 1: return a.eq(x, y);
            case 2: return a.lnot(a.eq(x, y));
            case 3: return qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), k);
            case 4: return qorv_make_lt(a.e, qorv_make_minus(a.e, x, y), k);
            case 5: return qorv_make_geq(a.e, qorv_make_plus(a.e, x, qorv_make_times(a.e, a.num("2"), y)), k);
            default: return a.eq(x, k);
        }
    }
    qorv_term clause(int group) {
        qorv_term c = atom(group);
        if (rng() % 4 == 0) c = a.lor(c, atom(group));
        return c;
    }

    ApiEnv& a;
    std::mt19937& rng;
    std::vector<qorv_term> shared;
    std::vector<std::vector<qorv_term>> local;
    qorv_decl f;
    std::string decls;
};

Term* conjunction(Formula* f, const std::vector<Term*>& parts) {
    Term* c = f->make_true();
    for (Term* t : parts) c = f->make_and(c, t);
    return c;
}

// The parts are asserted one by one.
int solve_in_shared_env(qorv_env owner, const std::vector<Term*>& parts) {
    ApiEnv s(qorv_create_shared_env(owner));
    qorv_add_theory(s.e, QORV_UF);
    qorv_add_theory(s.e, QORV_LRA);
    qorv_set_theory_combination(s.e, QORV_COMB_DTC);
    for (Term* t : parts) s.assert_(handle_of(s.e, t));
    return s.solve();
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

TEST(UfLraInterpolationOracle, MixedInterfaceEqualitiesSplitThroughCommonTerms) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    OurAnswers ours(kBounds, "QF_UFLRA dtc");
    std::mt19937 rng(3401);
    const int wanted = scaled(200);
    int problems = 0, attempts = 0, interpolants = 0, nulls = 0, split_answers = 0, failures = 0;
    std::vector<std::string> scripts, what;
    auto fail = [&](const std::string& msg) {
        if (failures++ < 5) ADD_FAILURE() << msg;
    };
    while (problems < wanted && attempts < 40 * wanted) {
        attempts++;
        if (!begin_case(attempts)) continue;
        rng.seed(3401u + uint32_t(attempts));
        ApiEnv a;
        ASSERT_EQ(qorv_init_interpolation(a.e), 0);
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_LRA);
        qorv_set_theory_combination(a.e, QORV_COMB_DTC);
        const int k = 2 + int(rng() % 2);
        UfLraGen gen(a, rng, k);
        std::vector<std::vector<Term*>> groups(static_cast<size_t>(k));
        for (int g = 0; g < k; g++) {
            qorv_set_itp_group(a.e, g);
            for (int i = 3 + int(rng() % 3); i > 0; i--) {
                qorv_term c = gen.clause(g);
                a.assert_(c);
                groups[size_t(g)].push_back(T(c));
            }
        }
        note_case(smt2_script(gen.decls + "\n", groups));
        const int answer = a.solve();
        ours.count(answer);
        if (answer != QORV_UNSAT) continue;
        problems++;
        Formula* f = a.env().formula;
        for (int mask = 1; mask < (1 << k) - 1; mask++) {
            std::vector<int> named;
            std::vector<Term*> a_parts, b_parts;
            for (int g = 0; g < k; g++) {
                if (mask & (1 << g)) named.push_back(g);
                auto& side = (mask & (1 << g)) ? a_parts : b_parts;
                side.insert(side.end(), groups[size_t(g)].begin(), groups[size_t(g)].end());
            }
            qorv_term itp = qorv_get_interpolant(a.e, named.data(), int(named.size()));
            interp::MixedTermSplitter* sp = a.env().classifier->splitter;
            const bool split = sp != nullptr && !sp->splits.empty();
            if (itp.repr == nullptr) {
                nulls++;
                continue;
            }
            interpolants++;
            if (split) split_answers++;
            Term* A = conjunction(f, a_parts);
            Term* B = conjunction(f, b_parts);
            Term* I = T(itp);
            const std::string tag = "problem " + std::to_string(problems) + " mask " + std::to_string(mask) +
                                    ": " + repr(itp) + "\nA: " + repr(A) + "\nB: " + repr(B);
            for (const Symbol* s : uncommon_symbols(A, B, I))
                fail(std::string(s->get_name()) + " is not common, " + tag);
            std::vector<Term*> a_not_i(a_parts), i_b(b_parts);
            a_not_i.push_back(f->make_not(I));
            i_b.push_back(I);
            const int implied = solve_in_shared_env(a.e, a_not_i);
            if (implied != QORV_UNSAT) fail("the solver (" + std::to_string(implied) + "): A does not imply I, " + tag);
            const int refutes = solve_in_shared_env(a.e, i_b);
            if (refutes != QORV_UNSAT) fail("the solver (" + std::to_string(refutes) + "): I and B, " + tag);
            const auto checks = interpolant_scripts(gen.decls + "\n", A, B, I);
            scripts.push_back(checks.first);
            scripts.push_back(checks.second);
            what.push_back("z3: A does not imply I, " + tag);
            what.push_back("z3: I and B are satisfiable, " + tag);
        }
    }
    EXPECT_EQ(problems, wanted) << "too few unsatisfiable problems in " << attempts << " attempts";
    const std::vector<std::string> answers = z3_check(scripts, kBounds, "QF_UFLRA");
    ASSERT_EQ(answers.size(), scripts.size());
    for (size_t i = 0; i < answers.size(); i++)
        if (!agrees("unsat", answers[i])) fail(what[i] + " (z3: " + answers[i] + ")");
    EXPECT_EQ(failures, 0);
    ours.check();
    std::printf("QF_UFLRA interpolation oracle: %d problems, %d interpolants (%d through split terms), "
                "%d null answers, %d failures\n",
                problems, interpolants, split_answers, nulls, failures);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
