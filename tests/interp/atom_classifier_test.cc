// The atom classifier's sides, symbol sets and term statuses, and the
// mixed-term splitter's records and substitution.
#include <gtest/gtest.h>

#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"

namespace qorv::interp {
namespace {
namespace QORV_UNITY_ID {

// Gives each test its own formula, an engine over it and a classifier that works on that engine's
// atoms. The order of the members matters: they are constructed top to bottom and engine is
// initialized from options and the address of f, so both must stay above it.
struct Fixture {
    Formula f;
    SmtOptions options;
    SmtSolver engine{options, &f};
    AtomClassifier c;
    Fixture() {
        DataType integer(SimpleDataType::TYPE_INTEGER, 0);
        for (const char* n : {"x", "y", "z", "w"}) f.declare_variable(n, integer);
        DataType fun;
        // The type is built from two integers, argument then result, so g and h are unary; app()
        // passes exactly one argument to match.
        fun.add_type(SimpleDataType::TYPE_INTEGER, 0);
        fun.add_type(SimpleDataType::TYPE_INTEGER, 0);
        for (const char* n : {"g", "h"}) f.declare_variable(n, fun);
        c.solver = &engine;
        c.current_group = 0;
    }
    Term* v(const char* n) { return f.make_variable(n); }
    Term* app(const char* name, Term* a) {
        std::vector<Term*> args{a};
        return f.make_UIF(name, args);
    }
    int atom(Term* t) {
        int var = -1;
        engine.add_atom(t, &var);
        return var;
    }
    // The caller holds one reference to the clause returned and must release it with clause_unref.
    Clause* clause(int id, std::vector<int> vars) {
        std::vector<Lit> lits;
        for (int x : vars) lits.push_back(Lit(x));
        return Clause_new(id, lits.data(), static_cast<int>(lits.size()), false, false);
    }
};

TEST(AtomClassifier, NoGroupsMeansNoSides) {
    Fixture fx;
    const int a = fx.atom(fx.f.make_equal(fx.v("x"), fx.v("y")));
    EXPECT_FALSE(fx.c.atom_is_of_A(a));
    EXPECT_FALSE(fx.c.atom_is_of_B(a));
    // A-local means "not of B" rather than "of A", so an atom in no group is A-local although it
    // has no side.
    EXPECT_TRUE(fx.c.atom_is_A_local(a));
    Clause* cl = fx.clause(1, {a});
    EXPECT_FALSE(fx.c.is_of_A(cl));
    EXPECT_FALSE(fx.c.is_of_B(cl));
    clause_unref(cl);
}

TEST(AtomClassifier, SidesOfAtomsAndClauses) {
    Fixture fx;
    const int xy = fx.atom(fx.f.make_equal(fx.v("x"), fx.v("y")));
    const int yz = fx.atom(fx.f.make_equal(fx.v("y"), fx.v("z")));
    fx.c.add_atom(xy, 0);
    fx.c.add_atom(xy, 1);
    fx.c.add_atom(yz, 1);
    Clause* cl = fx.clause(7, {xy});
    fx.c.add_clause(cl, 0);
    // The clause takes the atom's groups, not the reverse: cl, put in group 0 above, joins group
    // 1, while yz stays out of group 0. With A = {0} that makes cl of both sides and yz of B
    // alone.
    fx.c.add_to_same(yz, cl);  // now in group 1 too
    std::vector<int> a{0};
    fx.c.set_A_groups(a.begin(), a.end());
    struct Case {
        int atom;
        bool of_a, of_b;
    };
    for (const Case& k : {Case{xy, true, true}, Case{yz, false, true}}) {
        EXPECT_EQ(fx.c.atom_is_of_A(k.atom), k.of_a);
        EXPECT_EQ(fx.c.atom_is_of_B(k.atom), k.of_b);
        EXPECT_EQ(fx.c.lit_is_A_local(~Lit(k.atom)), !k.of_b);
    }
    EXPECT_TRUE(fx.c.is_of_A(cl));
    EXPECT_TRUE(fx.c.is_of_B(cl));
    clause_unref(cl);
}

TEST(AtomClassifier, ClauseReferencesAreTakenAndReleased) {
    Fixture fx;
    Clause* cl = fx.clause(3, {fx.atom(fx.f.make_equal(fx.v("x"), fx.v("y")))});
    {
        AtomClassifier c;
        c.current_group = 2;
        // Group -1 stands for current_group, here 2. The second call adds no second entry to the
        // group's set.
        c.add_clause(cl, -1);
        c.add_clause(cl, -1);
        // One reference is the test's own, two are the classifier's; its destructor at the end of
        // this scope must give both back, which leaves 1.
        EXPECT_EQ(cl->ref_count, 3);
        EXPECT_EQ(c.group_clauses[2].size(), 1u);
        // Using group 2 lengthens the atom table to indices 0 to 2, although no atom was added.
        EXPECT_EQ(c.group_atoms.size(), 3u);
    }
    EXPECT_EQ(cl->ref_count, 1);
    clause_unref(cl);
}

TEST(AtomClassifier, SymbolSetsAndTermStatus) {
    Fixture fx;
    Term *x = fx.v("x"), *y = fx.v("y"), *z = fx.v("z");
    fx.c.add_atom(fx.atom(fx.f.make_equal(x, y)), 0);
    fx.c.add_atom(fx.atom(fx.f.make_equal(y, fx.app("g", z))), 1);
    std::vector<int> a{0};
    fx.c.set_A_groups(a.begin(), a.end());
    // Function symbols count, equality does not: group 0 gives {x, y} and group 1 gives {y, g, z},
    // so only y is common.
    EXPECT_EQ(fx.c.a_symbols.size(), 2u);
    EXPECT_EQ(fx.c.b_symbols.size(), 3u);
    EXPECT_TRUE(fx.c.symbol_is_common(y->get_symbol()));
    EXPECT_FALSE(fx.c.symbol_is_common(x->get_symbol()));
    struct Case {
        Term* t;
        int status;
    };
    // Status 0 is A-local, 1 is B or common, 2 is mixed. g(y) is 1 because g and y are both B
    // symbols, and a number is 1 since it has no symbols at all. h occurs in no group, so h(y) is
    // 2 even though y is common.
    for (const Case& k : {Case{fx.f.make_equal(x, y), 0}, Case{y, 1}, Case{fx.f.make_equal(x, z), 2},
                          Case{fx.app("h", y), 2}, Case{fx.f.make_number("4"), 1}, Case{fx.app("g", y), 1}})
        EXPECT_EQ(fx.c.get_term_status(k.t), k.status) << k.t;
    EXPECT_FALSE(fx.c.term_is_AB_mixed(x));
    EXPECT_TRUE(fx.c.term_is_AB_mixed(fx.f.make_equal(x, z)));
}

TEST(AtomClassifier, ExcludedGroupsCountAsNeitherSide) {
    Fixture fx;
    Term *x = fx.v("x"), *y = fx.v("y"), *w = fx.v("w");
    const int xy = fx.atom(fx.f.make_equal(x, y));
    const int xw = fx.atom(fx.f.make_equal(x, fx.app("g", w)));
    fx.c.add_atom(xy, 0);
    fx.c.add_atom(xw, 1);
    fx.c.add_atom(xy, 2);
    // Exclusion wins over being named in A: xw is only in group 1, so it loses its side and w
    // drops out of both symbol sets. xy is still of B through group 2.
    fx.c.excluded_groups.insert(1);
    std::vector<int> a{0, 1};
    fx.c.set_A_groups(a.begin(), a.end());
    EXPECT_FALSE(fx.c.atom_is_of_A(xw));
    EXPECT_TRUE(fx.c.atom_is_of_B(xy));
    EXPECT_EQ(fx.c.a_symbols.count(w->get_symbol()), 0u);
    EXPECT_EQ(fx.c.b_symbols.count(w->get_symbol()), 0u);
    // A naming a group never used lengthens the tables.
    std::vector<int> far{9};
    // Index 9 needs ten entries. The symbol sets are rebuilt on each call, not added to, so an A
    // without atoms leaves a_symbols empty.
    fx.c.set_A_groups(far.begin(), far.end());
    EXPECT_EQ(fx.c.group_atoms.size(), 10u);
    EXPECT_EQ(fx.c.group_clauses.size(), 10u);
    EXPECT_TRUE(fx.c.a_symbols.empty());
}

TEST(AtomClassifier, CommonGroups) {
    Fixture fx;
    for (int g : {2, 5, 6}) fx.c.add_atom(10, g);
    for (int g : {1, 2, 5}) fx.c.add_atom(11, g);
    fx.c.add_atom(12, 0);
    // The stale 42 shows that the output is cleared first. A single atom agrees with itself, and
    // its groups are not reported.
    std::set<int> out{42};
    EXPECT_TRUE(fx.c.check_same_groups({10}, out));
    EXPECT_TRUE(out.empty());
    // {2, 5, 6} and {1, 2, 5} share {2, 5}; atom 12, only in group 0, shares nothing with atom 10,
    // which makes the later call false.
    EXPECT_TRUE(fx.c.check_same_groups({10, 11}, out));
    EXPECT_EQ(out, (std::set<int>{2, 5}));
    EXPECT_FALSE(fx.c.check_same_groups({10, 12}, out));
    EXPECT_TRUE(out.empty());
}

TEST(MixedTermSplitter, SidesNamesAndSubstitution) {
    Fixture fx;
    Term *x = fx.v("x"), *y = fx.v("y"), *z = fx.v("z"), *w = fx.v("w");
    fx.c.add_atom(fx.atom(fx.f.make_equal(x, y)), 0);
    fx.c.add_atom(fx.atom(fx.f.make_equal(y, z)), 1);
    std::vector<int> a{0};
    fx.c.set_A_groups(a.begin(), a.end());
    fx.c.splitter = new MixedTermSplitter(&fx.f, &fx.c);
    MixedTermSplitter& s = *fx.c.splitter;
    Term* xz = fx.f.make_equal(x, z);
    ASSERT_TRUE(s.split_term(xz, y));
    Term *ap, *bp, *fake, *common;
    ASSERT_TRUE(s.is_splitted(xz, &ap, &bp, &fake, &common));
    EXPECT_EQ(ap, x);
    EXPECT_EQ(bp, z);
    EXPECT_EQ(common, y);
    EXPECT_NE(std::string(fake->get_symbol()->get_name()).find("#itp_fake_var_1"), std::string::npos);
    EXPECT_EQ(fx.c.get_term_status(fake), 1);
    // The sides follow the status, not the position: a common first operand is the B part.
    Term* yx = fx.f.make_equal(y, x);
    // y = x is not mixed itself; the split looks at its operands, y with status 1 and x with
    // status 0. Passing the first fake as the common term builds the chain fake2, fake, y that
    // substitute() has to follow below.
    ASSERT_TRUE(s.split_term(yx, fake));
    ASSERT_TRUE(s.is_splitted(yx, &ap, &bp, nullptr, nullptr));
    EXPECT_EQ(ap, x);
    EXPECT_EQ(bp, y);
    EXPECT_TRUE(s.is_splitted(yx, nullptr, nullptr, nullptr, nullptr));
    Term* fake2;
    s.is_splitted(yx, nullptr, nullptr, &fake2, nullptr);
    // A chain of fakes is followed to its end; terms without fakes stay.
    Term* t = fx.f.make_equal(fake2, w);
    // Comparing pointers is enough here because the formula returns the same term for the same
    // equality.
    EXPECT_EQ(s.substitute(t), fx.f.make_equal(y, w));
    EXPECT_EQ(s.get_subst(t), fx.f.make_equal(y, w));
    EXPECT_EQ(s.substitute(fx.f.make_equal(x, w)), fx.f.make_equal(x, w));
    s.reset();
    EXPECT_FALSE(s.is_splitted(xz, nullptr, nullptr, nullptr, nullptr));
    // reset() drops the split records but still knows the old fakes, and the numbering goes on:
    // two were made before, so the next is 3 and cannot share a name with them.
    EXPECT_TRUE(s.is_fake_var(fake));
    ASSERT_TRUE(s.split_term(xz, y));
    s.is_splitted(xz, nullptr, nullptr, &fake, nullptr);
    EXPECT_NE(std::string(fake->get_symbol()->get_name()).find("#itp_fake_var_3"), std::string::npos);
    // A mixed first operand cannot be split: refused, nothing recorded.
    Term* mixed = fx.f.make_equal(fx.app("h", x), fx.app("h", z));
    EXPECT_FALSE(s.split_term(mixed, y));
    EXPECT_FALSE(s.is_splitted(mixed, nullptr, nullptr, nullptr, nullptr));
}

TEST(MixedTermSplitter, PrintsAnEmptyMap) {
    Formula f;
    AtomClassifier c;
    MixedTermSplitter s(&f, &c);
    std::ostringstream out;
    s.print_fakes(out);
    EXPECT_EQ(out.str(), "FAKES SUBSTITUTION MAP:\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::interp
