// Splitting an EUF conflict at a mixed interface equality: the common term
// found, the two halves with their conflicts, the fake variable made once,
// and the halves' interpolants checked by their three conditions (z3).
#include <set>

#include "api_kit.h"
#include "combination_kit.h"
#include "core/formula.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "theorysolver/eqsolver/eq_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Groups 0 (A) and 1 (B) of equalities over integer constants and unary
// f; the EUF solver and the classifier of an interpolating environment
// under delayed combination.
struct SplitFixture {
    SplitFixture(const std::vector<std::pair<std::string, std::string>>& a,
                 const std::vector<std::pair<std::string, std::string>>& b) {
        EXPECT_EQ(qorv_init_interpolation(env.e), 0);
        qorv_add_theory(env.e, QORV_UF);
        qorv_add_theory(env.e, QORV_IDL);
        qorv_set_theory_combination(env.e, QORV_COMB_DTC);
        qorv_type i1 = QORV_INT;
        fn = qorv_declare_uif(env.e, "f", QORV_INT, 1, &i1);
        for (int g = 0; g < 2; g++) {
            qorv_set_itp_group(env.e, g);
            for (const auto& [l, r] : g == 0 ? a : b) {
                qorv_term eq = env.eq(term(l), term(r));
                atoms.push_back(T(eq));
                env.assert_(eq);
            }
        }
        EXPECT_EQ(env.solve(), QORV_SAT);
        SmtSolver& s = *env.env().solver;
        for (TheorySolver* t : s.theory_solvers)
            if (auto* e = dynamic_cast<EqSolverInterface*>(t)) euf = e;
        classifier = env.env().classifier.get();
        if (classifier->splitter == nullptr)
            classifier->splitter = new interp::MixedTermSplitter(env.env().formula, classifier);
        const std::vector<unsigned> a_groups{0};
        classifier->set_A_groups(a_groups);
    }
    // "x" names a constant, "f(x)" an application.
    qorv_term term(const std::string& s) {
        if (s.rfind("f(", 0) == 0) {
            qorv_term arg = term(s.substr(2, s.size() - 3));
            return qorv_make_uif(env.e, fn, &arg);
        }
        auto it = vars.find(s);
        if (it == vars.end()) it = vars.emplace(s, env.var(s.c_str(), QORV_INT)).first;
        return it->second;
    }
    // Splits the conflict (the atoms, not (lhs = rhs)) at lhs = rhs.
    Term* split(const std::string& lhs, const std::string& rhs, bool append = false) {
        Formula* f = env.env().formula;
        Term* eq = T(env.eq(term(lhs), term(rhs)));
        int v;
        env.env().solver->add_atom(eq, &v);
        std::vector<Term*> lits(atoms);
        lits.insert(lits.begin(), f->make_not(eq));
        auto* p = new eqsolver::EqConflictProof(&euf->eqsolver, lits);
        for (auto& c : conflicts)
            if (!append) c.clear();
        for (proof::InferenceRule*& q : proofs) {
            if (q != nullptr) q->unref();
            q = nullptr;
        }
        Term* c = euf->split_mixed_terms(classifier, eq, p, halves, proofs, conflicts);
        p->unref();
        return c;
    }
    ~SplitFixture() {
        for (proof::InferenceRule* p : proofs)
            if (p != nullptr) p->unref();
    }

    ApiEnv env;
    qorv_decl fn;
    std::map<std::string, qorv_term> vars;
    std::vector<Term*> atoms;
    EqSolverInterface* euf = nullptr;
    interp::AtomClassifier* classifier = nullptr;
    Term* halves[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> conflicts[2];
};

TEST(MixedSplit, CommonRootSplitsAtTheConflictsOwnAtoms) {
    SplitFixture s({{"x", "a"}}, {{"a", "y"}});
    Term* c = s.split("x", "y");
    ASSERT_EQ(c, T(s.term("a")));
    SmtSolver& solver = *s.env.env().solver;
    EXPECT_EQ(std::set<Term*>(s.halves, s.halves + 2), std::set<Term*>(s.atoms.begin(), s.atoms.end()));
    for (int k = 0; k < 2; k++) {
        const int v = solver.find_atom_var(s.halves[k]);
        EXPECT_EQ(s.conflicts[k], (std::vector<Lit>{Lit(v, false), Lit(v, true)}));
    }
    // No common term to insert: no fake variable.
    EXPECT_EQ(s.env.env().formula->get_symbol_table().find_symbol("#FAKE EQ VAR#"), nullptr);
}

TEST(MixedSplit, CommonTermRebuiltAndFakeVariableMadeOnce) {
    SplitFixture s({{"x", "f(u)"}, {"u", "c"}}, {{"y", "f(w)"}, {"w", "c"}, {"c", "c2"}});
    Term* c = s.split("x", "y");
    ASSERT_EQ(c, T(s.term("f(c)")));
    Symbol* fake = s.env.env().formula->get_symbol_table().find_symbol("#FAKE EQ VAR#");
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(std::set<Term*>(s.halves, s.halves + 2),
              (std::set<Term*>{T(s.env.eq(s.term("x"), s.term("f(c)"))), T(s.env.eq(s.term("y"), s.term("f(c)")))}));
    // Each reason, then the half negated.
    for (int k = 0; k < 2; k++) {
        ASSERT_GE(s.conflicts[k].size(), 3u);
        EXPECT_EQ(s.conflicts[k].back(), Lit(s.env.env().solver->find_atom_var(s.halves[k]), true));
    }
    const size_t first = s.conflicts[0].size();
    // Later calls reuse the variable; conflicts are appended to.
    EXPECT_EQ(s.split("x", "y", true), c);
    EXPECT_EQ(s.env.env().formula->get_symbol_table().find_symbol("#FAKE EQ VAR#"), fake);
    EXPECT_EQ(s.conflicts[0].size(), 2 * first);
}

TEST(MixedSplit, NoCommonTermIsAFailedSplit) {
    // The other literals do not join x and y.
    SplitFixture s({{"x", "f(u)"}}, {{"y", "f(w)"}});
    EXPECT_EQ(s.split("x", "y"), nullptr);
}

TEST(MixedSplit, ClassWithAnApplicationOfItsMemberEnds) {
    SplitFixture cyclic({{"x", "f(x)"}, {"x", "u"}}, {{"u", "y"}, {"y", "f(y)"}});
    EXPECT_EQ(cyclic.split("x", "y"), T(cyclic.term("u")));
}

// The halves' interpolants: A part of the conflict implies I, I and the B
// part are unsatisfiable, I over common symbols.
TEST(MixedSplit, HalvesInterpolateTheirConflicts) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    SplitFixture s({{"x", "f(u)"}, {"u", "c"}}, {{"y", "f(w)"}, {"w", "c"}});
    ASSERT_NE(s.split("x", "y"), nullptr);
    SmtSolver& solver = *s.env.env().solver;
    Formula* f = s.env.env().formula;
    std::vector<std::string> scripts;
    for (int k = 0; k < 2; k++) {
        Term* itp = s.euf->get_theory_interpolant(s.classifier, s.proofs[k], s.conflicts[k]);
        ASSERT_NE(itp, nullptr);
        Term* a = f->make_true();
        Term* b = f->make_true();
        for (Lit l : s.conflicts[k]) {
            Term* atom = solver.var_to_atom[(size_t)var(l)];
            Term* lit = sign(l) ? f->make_not(atom) : atom;
            if (s.classifier->lit_is_of_B(l))
                b = f->make_and(b, lit);
            else
                a = f->make_and(a, lit);
        }
        for (const Symbol* sym : uncommon_symbols(a, b, itp)) ADD_FAILURE() << sym->get_name() << " is not common";
        const std::string decls =
            "(declare-fun x () Int)(declare-fun y () Int)(declare-fun u () Int)(declare-fun w () Int)"
            "(declare-fun c () Int)(declare-fun f (Int) Int)\n";
        const auto checks = interpolant_scripts(decls, a, b, itp);
        scripts.push_back(checks.first);
        scripts.push_back(checks.second);
    }
    // Four small scripts: z3 decides them all.
    for (const std::string& answer : z3_check(scripts, OracleBounds::decided(1), "QF_UFLIA"))
        EXPECT_TRUE(agrees("unsat", answer));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
