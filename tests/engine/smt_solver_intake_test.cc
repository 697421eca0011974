// Clause intake: lemmas and inputs at level 0, the formula's clause list,
// the dual-rail encodings and the ghost-filter registration.
#include <gtest/gtest.h>

#include "engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

std::vector<int> codes(const Clause* c) {
    std::vector<int> v;
    for (int i = 0; i < c->size(); i++) v.push_back(toInt((*c)[i]));
    return v;
}

TEST(Intake, LemmaAtLevelZeroKeepsFalseLiteralsAndNewAtomsAreNotDecided) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    Term* c = kit.boolv("c");
    e.add_clause({kit.neg(a)}, false, true);
    e.add_clause({a, b, c}, true, false);
    ASSERT_EQ(e.theory_clauses.size(), 1);
    Clause* lemma = e.theory_clauses[0];
    EXPECT_TRUE(lemma->learnt() && lemma->theory());
    EXPECT_EQ(lemma->activity(), 0.0f);
    EXPECT_EQ(lemma->size(), 3);  // a is false and stays
    EXPECT_EQ(e.nClauses(), 0);
    EXPECT_FALSE(e.is_decision[e.atom_to_var(b)]);
    // The same as an input lemma keeps its new atoms decidable.
    Term* d = kit.boolv("d");
    e.add_clause({d, b}, true, true);
    EXPECT_TRUE(e.is_decision[e.atom_to_var(d)]);
    std::vector<Term*> lemmas;
    EXPECT_EQ(e.get_theory_lemmas(&lemmas), 2);
    // The disjunction of the clause's literals, in clause order.
    Term* expected = nullptr;
    for (int i = 0; i < lemma->size(); i++) {
        Term* t = e.var_to_atom[var((*lemma)[i])];
        expected = expected ? kit.f.make_or(expected, t) : t;
    }
    EXPECT_EQ(lemmas[0], expected);
}

// The constants are no atoms: a literal true by kind satisfies its clause,
// one false by kind drops out; a clause of false literals only refutes.
TEST(Intake, BooleanConstantsActByTheirValue) {
    struct Case {
        const char* name;
        int dual_rail;
        bool lemma;
    };
    for (const Case& c : {Case{"plain", 0, false}, Case{"lemma", 0, true}, Case{"dual rail", 1, false}}) {
        SCOPED_TRACE(c.name);
        EngineKit kit;
        kit.options.dual_rail = c.dual_rail;
        kit.options.print_model = true;
        SmtSolver& e = kit.make_engine();
        Term* a = kit.boolv("a");
        Term* t = kit.f.make_true();
        Term* f = kit.f.make_false();
        // (a or false), (not a or not true or not not false): a must hold and
        // then the second clause is false: unsat, whatever the constants.
        e.add_clause({a, f}, c.lemma, true);
        EXPECT_TRUE(e.solve({}));
        EXPECT_EQ(e.get_model_value(a), t);
        e.add_clause({kit.neg(a), kit.neg(t), kit.neg(kit.neg(f))}, c.lemma, true);
        EXPECT_FALSE(e.solve({}));
        EXPECT_EQ(e.atom_table.find(t), nullptr);
        EXPECT_EQ(e.atom_table.find(f), nullptr);
    }
    // A true literal leaves nothing to add; a clause of false ones refutes.
    for (int dual_rail : {0, 1}) {
        EngineKit kit;
        kit.options.dual_rail = dual_rail;
        SmtSolver& e = kit.make_engine();
        e.add_clause({kit.boolv("b"), kit.f.make_true()}, false, true);
        EXPECT_EQ(e.nClauses() + e.theory_clauses.size(), 0);
        EXPECT_TRUE(e.solve({}));
        e.add_clause({kit.f.make_false(), kit.neg(kit.f.make_true())}, false, true);
        EXPECT_FALSE(e.solve({})) << "dual rail " << dual_rail;
    }
}

// The one normalisation of clauses of literal terms, shared by the intake and
// the definitions of split equalities: constants folded, sorted literals
// without repeats, a complementary pair making a tautology.
TEST(Intake, NormalisedClauses) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    Term* t = kit.f.make_true();
    Term* f = kit.f.make_false();
    using Form = SmtSolver::ClauseForm;
    struct Case {
        std::vector<Term*> clause;
        Form form;
        size_t size;
    };
    const std::vector<Case> cases = {
        {{b, a, f, b, kit.neg(kit.neg(a))}, Form::literals, 2},
        {{a, kit.neg(f)}, Form::satisfied, 0},
        {{kit.neg(t), f}, Form::literals, 0},
        {{a, b, kit.neg(a)}, Form::tautology, 0},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        vec<Lit> lits;
        EXPECT_EQ(e.normalise_clause(cases[i].clause, lits, false, true), cases[i].form);
        if (cases[i].form != Form::literals) continue;
        ASSERT_EQ(size_t(lits.size()), cases[i].size);
        for (int k = 1; k < lits.size(); k++) EXPECT_LT(lits[k - 1], lits[k]);
    }
    EXPECT_EQ(e.atom_table.find(t), nullptr);
    // A lemma that is no input: its new atoms are not decided on.
    Term* c = kit.boolv("c");
    vec<Lit> lits;
    EXPECT_EQ(e.normalise_clause({c, a}, lits, true, false), Form::literals);
    EXPECT_FALSE(e.is_decision[e.atom_to_var(c)]);
    EXPECT_TRUE(e.is_decision[e.atom_to_var(a)]);
}

TEST(Intake, FormulaClausesWithOriginalsAndMarks) {
    EngineKit kit;
    SmtSolver& e = kit.make_engine();
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    auto& list = kit.f.get_clauses();
    list = {{a, b}, {}, {kit.neg(a), b, kit.boolv("c")}, {kit.neg(b), kit.boolv("n")}};
    kit.f.get_clause_flags() = {true, true, true, false};
    kit.f.end_orig_clauses();
    list.push_back({kit.boolv("x"), a});
    kit.f.get_clause_flags().push_back(false);
    e.add_formula_clauses();
    EXPECT_EQ(e.num_input_clauses, 4);
    EXPECT_DOUBLE_EQ(e.avg_clause_len, (2 + 3 + 2 + 2) / 4.0);
    EXPECT_TRUE(kit.f.get_clauses().empty());
    EXPECT_EQ(e.nClauses(), 3);
    EXPECT_EQ(e.theory_clauses.size(), 1);  // the clause after the originals
    EXPECT_TRUE(e.is_decision[e.atom_to_var(kit.boolv("n"))]);
    EXPECT_FALSE(e.is_decision[e.atom_to_var(kit.boolv("x"))]);  // lemma, input mark false
    EXPECT_EQ(e.decision_heap.size(), 5);
    EngineKit empty;
    empty.make_engine().add_formula_clauses();
    EXPECT_EQ(empty.engine->avg_clause_len, -1.0);
}

TEST(Intake, DualRailEncodings) {
    for (int mode : {1, 2}) {
        EngineKit kit;
        kit.options.dual_rail = mode;
        SmtSolver& e = kit.make_engine();
        Term* d = kit.boolv("d");
        Term* a = kit.boolv("a");
        Term* b = kit.boolv("b");
        struct Mark : TermProperties {
            bool has_flag(const std::string& n) const override { return n == "cnfvar"; }
        };
        kit.f.set_term_properties(d, new Mark());
        const int vd = kit.var_of(d), va = kit.var_of(a), vb = kit.var_of(b);
        const int rails = e.nClauses();
        e.add_clause({d, a, kit.neg(b)}, false, true);
        if (mode == 1) {
            ASSERT_EQ(e.nClauses(), rails + 1);
            EXPECT_EQ(codes(e.clauses.last()),
                      (std::vector<int>{toInt(Lit(vd)), toInt(Lit(va)), toInt(Lit(vb + 1))}));
        } else {
            ASSERT_EQ(e.nClauses(), rails + 2);
            EXPECT_EQ(codes(e.clauses[rails]),
                      (std::vector<int>{toInt(Lit(vd + 1, true)), toInt(Lit(va)), toInt(Lit(vb + 1))}));
            EXPECT_EQ(codes(e.clauses[rails + 1]),
                      (std::vector<int>{toInt(Lit(vd)), toInt(Lit(va + 1, true)), toInt(Lit(vb, true))}));
        }
    }
}

TEST(Intake, GhostFilterHearsOfInputClausesOnly) {
    EngineKit kit;
    kit.options.ghost_filter = true;
    SmtSolver& e = kit.make_engine();
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    e.add_clause({a, b}, false, true);
    e.add_clause({kit.neg(a), b}, false, false);
    e.add_clause({a, kit.neg(b)}, true, true);
    EXPECT_EQ(e.clauses[0]->ref_count, 3);  // the core's and one per literal
    EXPECT_EQ(e.clauses[1]->ref_count, 1);
    EXPECT_EQ(e.theory_clauses[0]->ref_count, 1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
