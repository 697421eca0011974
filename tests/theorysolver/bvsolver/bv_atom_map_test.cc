// The atom map between engine literals and sink literals.
#include <gtest/gtest.h>

#include "bv_kit.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using bv::zsolver::atom_map;
using test::bvz::BvKit;

// Twelve distinct atoms x = c over a 4-bit x. The constructor checks that atom c has engine
// variable c, so the tests can write Lit(9, false) for atoms[9].
struct MapKit : BvKit {
    std::vector<Term*> atoms;
    MapKit() {
        Term* x = word("x", 4);
        // Engine variables 0 .. 11 for atoms 0 .. 11.
        for (uint64_t c = 0; c < 12; ++c) {
            atoms.push_back(f.make_equal(x, num(c, 4)));
            EXPECT_EQ(var_of(atoms.back()), (int)c);
        }
    }
};

TEST(BvAtomMap, TranslationsBetweenTheLiteralWorlds) {
    MapKit k;
    atom_map m(k.engine);
    Term* a = k.atoms[9];
    EXPECT_FALSE(m.is_mapped(a));
    EXPECT_FALSE(m.is_mapped(3));
    m.add_atom(a, l_bool(-5));
    // Recording the same pair again is allowed and adds no entry: the size stays 1.
    m.add_atom(a, l_bool(-5));
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.is_mapped(a));
    EXPECT_TRUE(m.is_mapped(3));
    EXPECT_FALSE(m.is_mapped(4));
    // The atom was recorded with -5, the negation of sink variable 3, so a true variable 3 means a
    // false atom. The codes are twice the variable plus the sign: 2*3+0 = 6 and 2*9+1 = 19.
    EXPECT_EQ(m.satlit_to_smtlit(Lit(3, false)), Lit(9, true));  // 6 -> 19
    EXPECT_EQ(m.satlit_to_theorylit(Lit(3, false)), k.f.make_not(a));
    EXPECT_EQ(m.satlit_to_smtlit(Lit(3, true)), Lit(9, false));  // 7 -> 18
    EXPECT_EQ(m.satlit_to_theorylit(Lit(3, true)), a);
    // The way back gives the recorded literal for the plain atom and its opposite, 5, for the
    // negated one.
    EXPECT_EQ(m.smtlit_to_satlit(Lit(9, false)), l_bool(-5));
    EXPECT_EQ(m.smtlit_to_satlit(Lit(9, true)), l_bool(5));
    EXPECT_EQ(m.smtvar_to_satlit(9), l_bool(-5));
    EXPECT_EQ(m.satvar_to_atom(3), a);
    // A constant literal is recorded like any other, as variable -1.
    m.add_atom(k.atoms[2], lb_True);
    EXPECT_TRUE(m.is_mapped(-1));
    EXPECT_EQ(m.satvar_to_atom(-1), k.atoms[2]);
}

TEST(BvAtomMap, ContradictingRecordingsAreInternalErrors) {
    {
        MapKit k;
        // The error ends the process, so it happens in a child; the parent checks for an exit with
        // a nonzero status and for the message.
        const test::ChildResult r = test::run_in_child([&] {
            atom_map m(k.engine);
            m.add_atom(k.atoms[1], l_bool(5));
            m.add_atom(k.atoms[1], l_bool(7));
        });
        EXPECT_TRUE(r.exited);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find("Atom : "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(": already seen with a different clausification\n"), std::string::npos) << r.out;
    }
    {
        MapKit k;
        const test::ChildResult r = test::run_in_child([&] {
            atom_map m(k.engine);
            m.add_atom(k.atoms[1], l_bool(5));
            // The opposite sign does not help: 5 and -5 share sink variable 3, which can stand for
            // one atom only. The message shows them as 3 and ~3.
            m.add_atom(k.atoms[2], l_bool(-5));
        });
        EXPECT_TRUE(r.exited);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out.find("Atoms : "), 0u) << r.out;
        EXPECT_NE(r.out.find(": ~3 and "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" : 3 clausify in the same way\n"), std::string::npos) << r.out;
    }
}

TEST(BvAtomMap, AtomsSharingASinkVariableGetAliases) {
    BvKit k;
    // Both fold to the true constant.
    Term* t1 = k.raw("=", {k.num(3, 4), k.num(3, 4)});
    Term* t2 = k.raw("bvule", {k.num(1, 4), k.num(3, 4)});
    k.options.bv_tier = 4;
    k.tell({t1, t2});
    auto& m = k.inner().atoms;
    EXPECT_EQ(m.literal(t1), lb_True);
    EXPECT_TRUE(m.literal(t2).is_literal());
    // The alias stands for the constant: asserting its negation fails.
    k.assign({k.lit(t2, false)});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.conflict(), std::vector<Lit>{k.lit(t2, false)});
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
