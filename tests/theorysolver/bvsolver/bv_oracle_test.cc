// Random QF_BV formulas (widths 1 to 16, every operator the clausifier
// encodes, Boolean structure, shared sub-terms, variable divisors),
// clausified a batch at a time into one sink and solved plain, with
// elimination and horizontally: the answers agree with z3 on SMT-LIB 2 the
// test writes and, at widths 1 to 4, with enumeration; every model, read
// from the bits after model extension, satisfies the formula.
#include <gtest/gtest.h>

#include <random>

#include "bv_test_support.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test::bvtest {
namespace {
namespace QORV_UNITY_ID {

using ::qorv::bv::zsolver::minisat_dsink;

// Whether some assignment of the formula's variables satisfies it; -1 when
// there are too many to enumerate.
int enumerate(Term* phi) {
    const std::vector<const Term*> vars = variables(phi);
    unsigned bits = 0;
    for (const Term* v : vars) bits += v->is_word() ? v->get_width() : 1;
    if (bits > 12) return -1;
    for (uint64_t a = 0; a < (1ull << bits); a++) {
        Values values;
        unsigned at = 0;
        for (const Term* v : vars) {
            const unsigned w = v->is_word() ? v->get_width() : 1;
            values[v] = (a >> at) & mask(w);
            at += w;
        }
        if (eval(phi, values)) return 1;
    }
    return 0;
}

struct Outcome {
    Term* phi;
    lbool answers[3];
    int enumerated;
};

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

TEST(BvOracle, RandomFormulasAgreeWithZ3AndEnumeration) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    OurAnswers ours(kBounds, "bit-blasted formulas");
    // 2000 by default (about 25 s); the 10^4 of the acceptance run with
    // QORV_TEST_SCALE=5.
    const int total = scaled(2000);
    const int per_sink = 5;
    std::vector<std::unique_ptr<Formula>> formulas;
    std::vector<Outcome> outcomes;
    std::vector<std::string> scripts;
    int models = 0;
    for (int batch = 0; (int)outcomes.size() < total; batch++) {
        if (!begin_case(batch)) continue;
        formulas.push_back(std::make_unique<Formula>());
        Formula& f = *formulas.back();
        const bool small = batch % 4 == 0;  // widths 1 to 4, also enumerated
        RandomFormulas gen(f, 1000 + batch, 1, small ? 4 : 16, small ? 2 : 3);
        minisat_dsink sink(0);
        word_clausifier wc(&f);
        for (int k = 0; k < per_sink && (int)outcomes.size() < total; k++) {
            // Conjunctions make unsatisfiable formulas common.
            Term* phi = gen.formula(k % 2);
            for (int c = k % 3; c > 0 && !phi->is_boolean_constant(); c--) phi = f.make_and(phi, gen.formula(1));
            if (phi->is_boolean_constant()) continue;
            note_case(to_smt2(phi));
            const l_bool l = wc(phi, &sink);
            Outcome out{phi, {l_Undef, l_Undef, l_Undef}, small ? enumerate(phi) : -1};
            vec<Lit> as;
            if (l.is_literal()) as.push(minisat_dsink::to_lit(l));
            for (int way = 0; way < 3; way++) {
                // plain, with elimination, horizontal
                const lbool r = l == lb_False ? l_False : sink.solve(as, 0, way == 1, -1, way == 2);
                out.answers[way] = r;
                ours.count(r == l_Undef ? -1 : 1);
                if (r != l_True) continue;
                Values values;
                for (const Term* v : variables(phi)) values[v] = model_value(wc, sink, v);
                ASSERT_EQ(eval(phi, values), 1u) << "model of " << phi << " solved " << way;
                models++;
            }
            outcomes.push_back(out);
            scripts.push_back(to_smt2(phi));
        }
    }
    const std::vector<std::string> z3 = z3_check(scripts, kBounds, "QF_BV");
    ASSERT_EQ(z3.size(), outcomes.size());
    int sat = 0, unsat = 0, enumerated = 0, disagreements = 0;
    for (size_t i = 0; i < outcomes.size(); i++) {
        const Outcome& o = outcomes[i];
        if (z3[i] == "unknown") continue;
        const lbool expected = z3[i] == "sat" ? l_True : l_False;
        (expected == l_True ? sat : unsat)++;
        for (int way = 0; way < 3; way++) {
            if (o.answers[way] == expected || o.answers[way] == l_Undef) continue;
            disagreements++;
            ADD_FAILURE() << "solved " << way << ": z3 says " << z3[i] << " for\n" << scripts[i];
        }
        if (o.enumerated >= 0) {
            enumerated++;
            EXPECT_EQ(o.enumerated == 1, expected == l_True) << scripts[i];
        }
    }
    EXPECT_EQ(disagreements, 0);
    ours.check();
    EXPECT_GT(sat, total / 10);
    EXPECT_GT(unsat, total / 10);
    EXPECT_GT(enumerated, total / 20);
    RecordProperty("formulas", (int)outcomes.size());
    RecordProperty("models", models);
    std::printf("%zu formulas (%d sat, %d unsat, %d enumerated), %d models checked\n", outcomes.size(), sat, unsat,
                enumerated, models);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::bvtest
