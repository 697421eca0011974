// The engine's atom table and the small utilities the theory-solver contract
// rests on: variables of atoms (dual rail included), marks, polarities,
// trail queries, the hand-over record, the checked enqueue and the sort step.
#include <gtest/gtest.h>

#include "core/term_properties.h"
#include "engine/sort.h"
#include "support/child_process.h"
#include "engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Marks a term as a CNF variable, as the CNF converter does.
class CnfMark : public TermProperties {
public:
    bool has_flag(const std::string& n) const override { return n == "cnfvar"; }
};

TEST(EngineAtoms, NewThenKnown) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* p = kit.boolv("p");
    Term* q = kit.boolv("q");
    int v = -1, w = -1;
    EXPECT_TRUE(e.add_atom(p, &v));
    EXPECT_FALSE(e.add_atom(p, &w));
    EXPECT_EQ(v, w);
    EXPECT_EQ(e.nVars(), 1);
    EXPECT_TRUE(e.add_atom(q, &w));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(e.var_to_atom[1], q);
    EXPECT_EQ(e.atom_to_var(q), 1);
    EXPECT_EQ(e.find_atom_var(kit.boolv("r")), -1);
    EXPECT_EQ(e.atom_table.find(q)->var(), 1);
}

// The split flag also needs the engine's own split: a Formula's mark may
// come from another engine over it, which alone holds the split's clauses.
TEST(EngineAtoms, MarksComeFromTermProperties) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* c = kit.boolv("c");
    Term* s = kit.boolv("s");
    Term* other = kit.boolv("o");
    kit.f.set_term_properties(c, new CnfMark());
    kit.f.set_term_properties(s, new SplittedEqProperties());
    kit.f.set_term_properties(other, new SplittedEqProperties());
    e.note_split_equality(s, s, s);
    const int vc = kit.var_of(c), vs = kit.var_of(s);
    EXPECT_TRUE(e.is_cnf_var(vc));
    EXPECT_FALSE(e.is_cnf_var(vs));
    EXPECT_TRUE(e.atom_table.find(s)->splittedeqvar());
    EXPECT_FALSE(e.atom_table.find(c)->splittedeqvar());
    kit.var_of(other);
    EXPECT_FALSE(e.atom_table.find(other)->splittedeqvar());
}

// The atom records and the live marks sit in arrays by term id: a term of
// another formula with the same id is not the atom, a term newer than the
// arrays is unknown, and a popped level's marks go while the base's stay.
TEST(EngineAtoms, RecordsAndLiveMarksBelongToTheTermNotToItsId) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    EngineKit other;
    std::vector<Term*> mine, theirs;
    for (int i = 0; i < 40; i++) {
        mine.push_back(kit.boolv("p" + std::to_string(i)));
        theirs.push_back(other.boolv("q" + std::to_string(i)));
    }
    e.open_atom_level();  // the base level
    e.hold_atoms({mine[0], kit.neg(mine[1])});
    e.open_atom_level();
    e.hold_atoms({mine[2], mine[39]});
    for (Term* a : {mine[0], mine[1], mine[2], mine[39]}) kit.var_of(a);
    for (int i : {0, 1, 2, 39}) {
        ASSERT_EQ(theirs[i]->get_id(), mine[i]->get_id());
        EXPECT_NE(e.atom_table.find(mine[i]), nullptr) << i;
        EXPECT_EQ(e.atom_table.find(theirs[i]), nullptr) << i;
        EXPECT_TRUE(e.is_live_atom(mine[i])) << i;
        EXPECT_FALSE(e.is_live_atom(theirs[i])) << i;
    }
    Term* newer = kit.boolv("newer");
    EXPECT_EQ(e.atom_table.find(newer), nullptr);
    EXPECT_FALSE(e.is_live_atom(newer));
    EXPECT_FALSE(e.is_live_atom(mine[3]));

    e.close_atom_level();
    EXPECT_TRUE(e.is_live_atom(mine[0]));
    EXPECT_TRUE(e.is_live_atom(mine[1]));
    EXPECT_FALSE(e.is_live_atom(mine[2]));
    EXPECT_FALSE(e.is_live_atom(mine[39]));
    // Held again on a new level, live again; the record never left.
    e.open_atom_level();
    e.hold_atoms({kit.neg(mine[39])});
    EXPECT_TRUE(e.is_live_atom(mine[39]));
    EXPECT_EQ(e.find_atom_var(mine[39]), e.atom_table.find(mine[39])->var());
}

TEST(EngineAtoms, DualRailTakesTwoVariablesThatExcludeEachOther) {
    EngineKit kit;
    kit.options.dual_rail = 1;
    SmtSolver& e = kit.make_engine();
    Term* p = kit.boolv("p");
    const int v = kit.var_of(p);
    EXPECT_EQ(e.nVars(), 2);
    EXPECT_EQ(e.var_to_atom[v], p);
    EXPECT_EQ(e.var_to_atom[v + 1], p);
    EXPECT_EQ(e.nClauses(), 1);
    // Above level 0 the rail clause is attached directly.
    e.newDecisionLevel();
    e.uncheckedEnqueue(Lit(v), nullptr);
    const int w = kit.var_of(kit.boolv("q"));
    EXPECT_EQ(e.nClauses(), 2);
    e.uncheckedEnqueue(Lit(w), nullptr);
    EXPECT_EQ(e.propagate(), nullptr);
    EXPECT_EQ(e.value(Lit(w + 1)), l_False);
}

// With proof logging every clause that can be a reason has a proof leaf:
// also the rail clause of an atom made during the search.
TEST(EngineAtoms, DualRailClauseMadeInSearchHasAProof) {
    for (const int rail : {1, 2}) {
        EngineKit kit;
        kit.options.dual_rail = rail;
        kit.options.use_proof_logging = 1;
        SmtSolver& e = kit.make_engine();
        kit.var_of(kit.boolv("p"));
        e.newDecisionLevel();
        kit.var_of(kit.boolv("q"));
        ASSERT_EQ(e.clauses.size(), 2);
        for (const Clause* c : e.clauses) EXPECT_NE(e.get_proof_of(c), nullptr) << c;
    }
}

TEST(EngineAtoms, UserPolarityFromThePolarityMap) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    PolarityMap map;
    Term* n = kit.boolv("n");
    Term* b = kit.boolv("b");
    map[n] = NEG;
    map[b] = BOTH;
    EXPECT_EQ(e.polarity_of(n), UNKNOWN);  // no map yet
    e.polarity_map = &map;
    Term* fresh = kit.boolv("fresh");
    EXPECT_EQ(e.polarity_of(fresh), UNKNOWN);
    EXPECT_EQ(map.find(fresh), nullptr);  // read, not entered
    EXPECT_EQ(e.user_polarity[kit.var_of(n)], 0);
    EXPECT_EQ(e.user_polarity[kit.var_of(b)], 1);
    EXPECT_EQ(e.user_polarity[kit.var_of(kit.boolv("other"))], 1);
}

TEST(EngineAtoms, TrailQueries) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    const int a = kit.var_of(kit.boolv("a"));
    const int b = kit.var_of(kit.boolv("b"));
    EXPECT_TRUE(e.before_in_trail(a, 0));  // unassigned counts as before
    e.newDecisionLevel();
    e.uncheckedEnqueue(Lit(b), nullptr);
    e.uncheckedEnqueue(Lit(a, true), nullptr);
    EXPECT_EQ(e.pos_in_trail(b), 0);
    EXPECT_EQ(e.pos_in_trail(a), 1);
    EXPECT_TRUE(e.before_in_trail(b, 1));
    EXPECT_FALSE(e.before_in_trail(a, 1));
    EXPECT_FALSE(e.is_interface_var(a));
    // The checked enqueue changes nothing for assigned literals.
    EXPECT_FALSE(e.enqueue(Lit(a), nullptr));
    EXPECT_TRUE(e.enqueue(Lit(b), nullptr));
    EXPECT_EQ(e.nAssigns(), 2);
}

TEST(EngineAtoms, UnknownAtomIsAnInternalError) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* p = kit.boolv("p");
    auto r = run_in_child([&] { e.atom_to_var(p); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : internal error: atom without a SAT variable: p.\n");
}

TEST(EngineUtilities, HandOverRecordStartsAtZero) {
    SmtSolver::TSGiveHelper h;
    EXPECT_EQ(h.given, 0u);
    ASSERT_EQ(h.levels.size(), 1u);
    EXPECT_EQ(h.levels.front(), 0u);
}

TEST(EngineUtilities, SortStepLeavesShortRangesAlone) {
    int a[15] = {9, 3, 7, 1, 8, 2, 6, 4, 5, 0, 14, 13, 12, 11, 10};
    int copy[15];
    std::copy(a, a + 15, copy);
    do_sort(a, 15, LessThan_default<int>());
    EXPECT_TRUE(std::equal(a, a + 15, copy));
    unsigned u[40];
    for (unsigned i = 0; i < 40; i++) u[i] = (i * 17) % 40;
    do_sort(u, 40, LessThan_default<unsigned>());
    insertion_sort(u, 40, LessThan_default<unsigned>());
    for (unsigned i = 0; i < 40; i++) EXPECT_EQ(u[i], i);
}

TEST(EngineUtilities, ClauseNewAbstraction) {
    const Lit lits[] = {Lit(1), Lit(33, true)};
    Clause* c = Clause_new(5, lits, 2, false, true);
    EXPECT_EQ(c->abstraction(), 2u);
    EXPECT_EQ(c->size_and_flags, (2u << 4) | 8u);
    clause_unref(c);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
