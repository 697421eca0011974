// Literals of atoms another theory made: a lemma's new atoms go to the
// solver that made it alone, yet the engine hands their literals to every
// solver. An arithmetic solver leaves an atom that is no arithmetic
// comparison to its theory: a word equality the EUF solver's lemma made
// (dynamic Ackermann expansion over word operators) neither makes a graph
// solver's check incomplete nor reaches the linear solver's split of
// integer disequalities (whose inequalities over words would end the
// process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/theory_solver.h"
#include "support/arith_engine_kit.h"
#include "support/child_process.h"
#include "support/mock_theory_solver.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Adapter {
    const char* tsolver;
    bool integer;
};

const Adapter kAdapters[] = {{"la", false}, {"la", true},    {"laz", true},   {"lazold", true},
                             {"dl", true},  {"dl", false},   {"utvpi", true}, {"utvpi", false}};

// The stand-in EUF solver hands over one lemma, on its first chance, over
// a word equality no other solver was told: the unit (a = b) or its
// negation.
bool solve_beside_foreign_lemma(const Adapter& ad, bool equal) {
    ScopedMockFactory mock("euf", MockScript());
    ArithEngineKit k;
    k.options.tsolver = {"euf", ad.tsolver};
    k.options.incr_tsolvers = true;
    k.options.print_model = true;
    Term* x1 = k.var("x1", ad.integer);
    Term* x2 = k.var("x2", ad.integer);
    DataType word(SimpleDataType::TYPE_WORD, 2);
    k.f.declare_variable("a", word);
    k.f.declare_variable("b", word);
    Term* eq = k.f.make_equal(k.f.make_variable("a"), k.f.make_variable("b"));
    mock->on_create = [&](MockTheorySolver& m) {
        MockTheorySolver::ClauseBatch batch;
        batch.clauses = {{equal ? eq : k.f.make_not(eq)}};
        m.pending_clauses.push_back(batch);
    };
    k.start_engine();
    k.assert_all({k.f.make_leq(k.f.make_minus(x1, x2), k.num(2)), k.f.make_leq(k.num(1), x1)});
    try {
        if (!k.engine->solve()) return false;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return false;
    }
    // The lemma was learnt, with its atom told to its maker alone.
    const int v = k.engine->find_atom_var(eq);
    return v >= 0 && k.engine->model[v] == (equal ? l_True : l_False) && mock->created == 1 &&
           mock.last().told.back() == eq;
}

TEST(ForeignAtoms, ArithmeticSolversLeaveThemToTheirTheory) {
    for (const Adapter& ad : kAdapters)
        for (bool equal : {true, false})
            EXPECT_TRUE(passes_in_child([&] { return solve_beside_foreign_lemma(ad, equal); }))
                << ad.tsolver << (ad.integer ? " over integers" : " over reals") << ": the lemma "
                << (equal ? "a = b" : "!(a = b)");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
