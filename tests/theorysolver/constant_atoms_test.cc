// Atoms whose variables cancel (0 rel k once the sides are summed) in every
// arithmetic theory solver, driven through the engine without canonization:
// a true one constrains nothing, a false one is refuted, on the base level
// and when its literal is asserted inside a level (a guard assumed true).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/theory_solver.h"
#include "proof/proof_check.h"
#include "support/arith_engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// One solver configuration to run all atoms through. The flag incremental goes to incr_tsolvers
// and defaults to true, so an entry such as {"dl", true, false} is the integer, non-incremental
// run.
struct Adapter {
    const char* tsolver;
    bool integer;
    bool incremental = true;
};

const Adapter kAdapters[] = {{"la", false},         {"laz", true},     {"lazold", true},
                             {"dl", true},          {"dl", false},     {"dl", true, false},
                             {"dl", false, false},  {"utvpi", true},   {"utvpi", false}};

// A fresh problem for one case: two numeric variables of the adapter's sort and a boolean p. The
// options are filled in before start_engine, and answer uses the engine only after that.
struct ConstantKit : ArithEngineKit {
    Term *x1, *x2, *p;

    ConstantKit(const Adapter& a, bool split_eq, bool proofs) {
        options.tsolver = {a.tsolver};
        options.use_proof_logging = proofs ? 1 : 0;
        options.incr_tsolvers = a.incremental;
        options.split_eq = split_eq;
        options.print_model = true;
        x1 = var("x1", a.integer);
        x2 = var("x2", a.integer);
        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable("p", b);
        p = f.make_variable("p");
        start_engine();
    }
    Term* times(int c, Term* x) { return f.make_times(num(c), x); }
    // 1 sat, 0 unsat, -1 incomplete.
    int answer(const std::vector<Term*>& assumptions = {}) {
        // An incomplete answer becomes -1, which matches neither 0 nor 1, so the comparison in the
        // test fails with its trace instead of an exception ending the test.
        try {
            return engine->solve(assumptions) ? 1 : 0;
        } catch (TheorySolver::ExceptionIncomplete&) {
            return -1;
        }
    }
    // The sum is 0 for every x1, yet it is built as a term over x1, so that the cancelling is left
    // to the theory solver.
    Term* cancelled() { return f.make_plus(x1, times(-1, x1)); }
};

// The atom is stored as a function because its terms belong to the Formula of one kit, and each
// case builds its own kit.
struct Atom {
    const char* text;
    std::function<Term*(ConstantKit&)> make;
    bool value;  // the truth of 0 rel k
};

const std::vector<Atom>& atoms() {
    static const std::vector<Atom> all = {
        {"3*x2 + -4*x2 + 1*x2 < -5",
         [](ConstantKit& k) {
             // The coefficients 3 - 4 + 1 sum to 0, leaving 0 < -5, which is false.
             return k.f.make_lt(k.f.make_plus(k.times(3, k.x2), k.f.make_plus(k.times(-4, k.x2), k.times(1, k.x2))),
                                k.num(-5));
         },
         false},
        {"x2 - x1 + x1 - x2 < 5",
         [](ConstantKit& k) {
             // Both variables cancel across the two differences, leaving 0 < 5, which is true.
             return k.f.make_lt(k.f.make_plus(k.f.make_minus(k.x2, k.x1), k.f.make_minus(k.x1, k.x2)), k.num(5));
         },
         true},
        {"x1 + -1*x1 < 0", [](ConstantKit& k) { return k.f.make_lt(k.cancelled(), k.num(0)); }, false},
        {"x1 + -1*x1 <= 0", [](ConstantKit& k) { return k.f.make_leq(k.cancelled(), k.num(0)); }, true},
        {"x1 + -1*x1 > 0", [](ConstantKit& k) { return k.f.make_gt(k.cancelled(), k.num(0)); }, false},
        {"x1 + -1*x1 >= 1", [](ConstantKit& k) { return k.f.make_geq(k.cancelled(), k.num(1)); }, false},
        {"x1 + -1*x1 = 0", [](ConstantKit& k) { return k.f.make_equal(k.cancelled(), k.num(0)); }, true},
        {"x1 + -1*x1 = 1",
         [](ConstantKit& k) { return k.f.make_equal(k.f.make_plus(k.x1, k.times(-1, k.x1)), k.num(1)); }, false},
        {"x2 - x1 = x2 - x1 + 3",
         [](ConstantKit& k) {
             // The same term d stands on both sides, so the variables cancel only once the sides
             // are brought together, leaving 0 = 3.
             Term* d = k.f.make_minus(k.x2, k.x1);
             return k.f.make_equal(d, k.f.make_plus(d, k.num(3)));
         },
         false},
    };
    return all;
}

// BASE_WITH_PROOFS asserts the same clauses as BASE but with proof logging on. INSIDE_LEVEL makes
// the literal depend on an assumed guard.
enum Where { BASE, BASE_WITH_PROOFS, INSIDE_LEVEL };

// Each atom in both polarities, alone and beside a satisfiable bound, on
// the base level and inside a level; after the level the problem without
// the literal is satisfiable again.
TEST(ConstantAtoms, DecidedByTheirTruthInEveryArithmeticSolver) {
    // Nine adapters, two split_eq settings, nine atoms, two polarities and three places give 972
    // cases, each with its own kit so that no solver state carries over.
    for (const Adapter& ad : kAdapters)
        for (bool split_eq : {false, true})
            for (const Atom& atom : atoms())
                for (bool negated : {false, true})
                    for (int where : {BASE, BASE_WITH_PROOFS, INSIDE_LEVEL}) {
                        const bool inside_level = where == INSIDE_LEVEL;
                        SCOPED_TRACE(std::string(ad.tsolver) + (ad.integer ? " int " : " real ") +
                                     (ad.incremental ? "" : "non-incremental ") +
                                     (split_eq ? "split_eq " : "") + (negated ? "!(" : "(") + atom.text + ")" +
                                     (inside_level ? " inside a level" : " on the base level") +
                                     (where == BASE_WITH_PROOFS ? " with proofs" : ""));
                        ConstantKit k(ad, split_eq, where == BASE_WITH_PROOFS);
                        Term* a = atom.make(k);
                        // If the constructors folded the atom to true or false, the theory solver
                        // would have nothing to decide and the case would test nothing.
                        ASSERT_FALSE(a->is_boolean_constant());
                        Term* lit = negated ? k.f.make_not(a) : a;
                        // Negation flips the truth value: x1 + -1*x1 < 0 is false, so its negation
                        // is expected to be satisfiable, and answer must give 1.
                        const bool expected = atom.value != negated;
                        // The bound x1 - x2 <= 2 can be satisfied on its own, so the expected
                        // answer depends on the literal alone while the solver still has a real
                        // constraint to hold.
                        Term* bound = k.f.make_leq(k.f.make_minus(k.x1, k.x2), k.num(2));
                        k.assert_all({bound});
                        if (!inside_level) {
                            k.engine->add_clause({lit}, false, true);
                            EXPECT_EQ(k.answer(), int(expected));
                            // A proof is expected only for a refutation; a satisfiable case has
                            // none to check.
                            if (where == BASE_WITH_PROOFS && !expected) {
                                EXPECT_NE(k.engine->unsat_proof, nullptr);
                                EXPECT_TRUE(proof::check(k.engine->unsat_proof, nullptr, k.engine.get()));
                            }
                            continue;
                        }
                        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
                        k.f.declare_variable("guard", b);
                        Term* guard = k.f.make_variable("guard");
                        // The literal comes in a clause with p, then p is made false.
                        k.engine->add_clause({lit, k.p, k.f.make_not(guard)}, false, true);
                        // Under a true guard this clause forces p false, and the clause before it
                        // then leaves only the literal. The literal is thus propagated inside the
                        // level rather than given as a unit or an assumption.
                        k.engine->add_clause({k.f.make_not(k.p), k.f.make_not(guard)}, false, true);
                        EXPECT_EQ(k.answer({guard}), int(expected));
                        // A false guard satisfies both clauses, so only the bound remains and the
                        // answer is 1 even for a literal that is false.
                        EXPECT_EQ(k.answer({k.f.make_not(guard)}), 1);
                        // Asking again shows that neither the earlier refutation nor the
                        // satisfiable solve in between changes the answer under the guard.
                        EXPECT_EQ(k.answer({guard}), int(expected));
                    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
