// Linear forms of arithmetic atoms, constraint ids, variable ids and the
// cache of the linear-term mapper.
#include "engine/linear_term_mapper.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/child_process.h"
#include "engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Runs the mapper over a real engine: an atom first gets its SAT variable through var_of, map_term
// turns the atom and a polarity into a constraint id, and linear_term returns the form behind that
// id. A mapper numbers arithmetic variables as it meets them, so the x1, x2 in the expected texts
// depend on the order of calls on that mapper. Calls that break a precondition end the process and
// so run in a child.
struct MapperFixture : ::testing::Test {
    EngineKit kit;
    void SetUp() override { kit.make_engine(); }
    Formula& f() { return kit.f; }
    // The printed form of `atom` (registered first) in the given polarity.
    std::string form(LinearTermMapper& m, Term* atom, bool negated) {
        // Must come before map_term, which ends in an internal error for an atom without a SAT
        // variable.
        kit.var_of(atom);
        return m.linear_term(m.map_term(atom, negated)).to_str();
    }
};

// Variables gather on the left and constants on the right: 3 <= 2*x becomes -2*x1 <= -3, and u - w
// > -u becomes 2*x3 + -1*x4 > 0. Over integers x < y tightens to x - y <= -1.
TEST_F(MapperFixture, FormsOfThePartTable) {
    Term* xi = kit.intv("x");
    Term* yi = kit.intv("y");
    Term* xr = kit.realv("u");
    Term* yr = kit.realv("w");
    Term* two_x = f().make_times(kit.num("2"), xi);
    const struct {
        Term* atom;
        bool negated;
        const char* text;
    } cases[] = {
        {f().make_lt(xi, yi), false, "1*x1 + -1*x2 <= -1"},  // integers: strict made weak
        {f().make_lt(xi, yi), true, "1*x1 + -1*x2 >= 0"},
        {f().make_lt(xr, yr), false, "1*x3 + -1*x4 < 0"},    // reals: stays strict
        {f().make_leq(kit.num("3"), two_x), false, "-2*x1 <= -3"},
        {f().make_equal(xi, kit.num("3")), true, "!(1*x1 = 3)"},
        {f().make_gt(f().make_minus(xr, yr), f().make_negate(xr)), false, "2*x3 + -1*x4 > 0"},
        {f().make_geq(f().make_plus(xi, f().make_times(yi, kit.num("1/2"))), kit.num("1")), false,
         "1*x1 + 1/2*x2 >= 1"},
        // A product scales a compound factor (it is no variable of its own).
        {f().make_binary_operator(Term::TERM_EQUAL,
                                  f().make_binary_operator(Term::TERM_TIMES, f().make_negate(xi), kit.num("-1"),
                                                           SimpleDataType::TYPE_INTEGER, 0),
                                  xi, SimpleDataType::TYPE_BOOLEAN, 0),
         false, "0*x1 = 0"},
        {f().make_binary_operator(Term::TERM_LEQ,
                                  f().make_binary_operator(Term::TERM_TIMES, kit.num("3"),
                                                           f().make_minus(xi, f().make_times(kit.num("2"), yi)),
                                                           SimpleDataType::TYPE_INTEGER, 0),
                                  kit.num("4"), SimpleDataType::TYPE_BOOLEAN, 0),
         false, "3*x1 + -6*x2 <= 4"},
    };
    // One mapper serves all rows, so x, y, u and w keep ids 1 to 4 in the order the rows first use
    // them; moving a row can change the expected texts of others.
    LinearTermMapper m(*kit.engine);
    for (const auto& c : cases) EXPECT_EQ(form(m, c.atom, c.negated), c.text) << c.atom;
}

// x + 1 <= x + 2 leaves 1 - 1 = 0 for x and 2 - 1 = 1 on the right; the zero entry is kept, not
// dropped.
TEST_F(MapperFixture, ZeroCoefficientStays) {
    Term* x = kit.intv("x");
    Term* one = kit.num("1");
    Term* atom = f().make_binary_operator(Term::TERM_LEQ, f().make_plus(x, one),
                                          f().make_plus(x, kit.num("2")),
                                          SimpleDataType::TYPE_BOOLEAN, 0);
    LinearTermMapper m(*kit.engine);
    EXPECT_EQ(form(m, atom, false), "0*x1 <= 1");
    LinearTerm& t = m.linear_term(m.map_term(atom, false));
    EXPECT_EQ(t.coeffs.size(), 1u);
    // An id without an entry in the form reads as coefficient 0.
    EXPECT_EQ(t.get_coeff(7), 0);
    EXPECT_EQ(t.atom, atom);
    EXPECT_FALSE(t.negated);
}

TEST_F(MapperFixture, ConstraintIdsAreLiteralCodesPlusOne) {
    Term* x = kit.intv("x");
    kit.boolv("p");
    kit.var_of(kit.boolv("p"));  // takes variable 0
    Term* atom = f().make_leq(x, kit.num("4"));
    const int v = kit.var_of(atom);
    ASSERT_EQ(v, 1);
    LinearTermMapper m(*kit.engine);
    // With v = 1 the ids are 3 and 4: the literal code 2 * v + sign, plus one, which keeps 0 from
    // naming a constraint.
    EXPECT_EQ(m.map_term(atom, false), 2 * v + 1);
    EXPECT_EQ(m.map_term(atom, true), 2 * v + 2);
    EXPECT_EQ(LinearTermMapper::constraint_to_lit(2 * v + 1), Lit(v));
    EXPECT_EQ(LinearTermMapper::constraint_to_lit(2 * v + 2), Lit(v, true));
    EXPECT_EQ(LinearTermMapper::lit_to_constraint(Lit(v, true)), 2 * v + 2);
    // The negated form is built from the id's sign when not cached.
    LinearTermMapper fresh(*kit.engine);
    // The id alone is enough: 4 leads back to the negated literal of variable 1 and so to the
    // atom, and not (x <= 4) over integers is x >= 5.
    EXPECT_EQ(fresh.linear_term(2 * v + 2).to_str(), "1*x1 >= 5");
    EXPECT_TRUE(fresh.linear_term(2 * v + 2).negated);
    EXPECT_FALSE(fresh.is_mapped(atom));  // linear_term leaves the atom map alone
}

TEST_F(MapperFixture, VariableIdsAndCache) {
    Term* x = kit.intv("x");
    Term* y = kit.intv("y");
    LinearTermMapper m(*kit.engine);
    // With true the call only looks up: an unknown term gives 0 and uses up no id, so the next one
    // is still 1.
    EXPECT_EQ(m.variable(y, true), 0);
    EXPECT_EQ(m.next_var_id, 1);
    EXPECT_EQ(m.variable(x, false), 1);
    EXPECT_EQ(m.variable(y, false), 2);
    EXPECT_EQ(m.term(2), y);
    EXPECT_EQ(m.term(3), nullptr);
    EXPECT_EQ(m.term(0), nullptr);
    m.next_var_id++;  // an owner takes id 3 for itself
    Term* z = kit.intv("z");
    EXPECT_EQ(m.variable(z, false), 4);
    // The id taken by the owner maps to no term, and z got 4 because numbering goes on from
    // next_var_id.
    EXPECT_EQ(m.term(3), nullptr);

    // The form lists variables by id, not in the order written: z + x <= y prints x1, x2, x4.
    Term* atom = f().make_leq(f().make_plus(z, x), y);
    kit.var_of(atom);
    const int id = m.map_term(atom, false);
    const int nid = m.map_term(atom, true);
    EXPECT_TRUE(m.is_mapped(atom));
    const LinearTerm* cached = &m.linear_term(id);
    // Comparing addresses shows that the second call returns the stored form instead of building
    // an equal one.
    EXPECT_EQ(&m.linear_term(id), cached);
    EXPECT_EQ(cached->to_str(), "1*x1 + -1*x2 + 1*x4 <= 0");
    // Clearing forgets the mapped atoms but not the variable ids. Constraint ids come back the
    // same, even when asked for in the other order, since they derive from the SAT variable.
    m.clear_cache();
    EXPECT_FALSE(m.is_mapped(atom));
    EXPECT_EQ(m.map_term(atom, true), nid);
    EXPECT_EQ(m.map_term(atom, false), id);
    EXPECT_EQ(m.variable(z, true), 4);
}

TEST(LinearTermOps, FlipAndInvert) {
    using L = LinearTerm;
    // Both tables are indexed by the operator's enum value, so reordering the enum breaks them.
    // Flipping swaps the sides: a < b becomes b > a.
    const L::op flip[] = {L::OP_GT, L::OP_GE, L::OP_EQ, L::OP_NE, L::OP_LE, L::OP_LT};
    // Inverting negates the relation: a < b becomes a >= b.
    const L::op inv[] = {L::OP_GE, L::OP_GT, L::OP_NE, L::OP_EQ, L::OP_LT, L::OP_LE};
    for (int o = 0; o < 6; o++) {
        EXPECT_EQ(L::flip_op(L::op(o)), flip[o]) << o;
        EXPECT_EQ(L::invert_op(L::op(o)), inv[o]) << o;
    }
}

TEST_F(MapperFixture, BrokenPreconditionsAreInternalErrors) {
    Term* x = kit.intv("x");
    Term* p = kit.boolv("p");
    Term* product = f().make_binary_operator(Term::TERM_TIMES, x, x, SimpleDataType::TYPE_INTEGER, 0);
    Term* nonlinear = f().make_leq(product, kit.num("1"));
    // Never passed to var_of, so map_term finds no SAT variable for it.
    Term* unregistered = f().make_leq(x, kit.num("9"));
    const struct {
        std::function<void(LinearTermMapper&)> call;
        const char* start;
    } cases[] = {
        {[&](LinearTermMapper& m) { m.make_linear(p, false); },
         "error : internal error: linear-term mapper: not an arithmetic relation: "},
        {[&](LinearTermMapper& m) { m.make_linear(nonlinear, false); },
         "error : internal error: linear-term mapper: product without a numeric factor: "},
        {[&](LinearTermMapper& m) { m.map_term(unregistered, false); },
         "error : internal error: atom without a SAT variable: "},
        {[&](LinearTermMapper& m) { m.linear_term(99); },
         "error : internal error: linear-term mapper: constraint id 99 names no atom"},
    };
    for (const auto& c : cases) {
        // The child takes the exit, so the loop can go on to the next case; its status and output
        // are what remains to check.
        auto r = run_in_child([&] {
            LinearTermMapper m(*kit.engine);
            c.call(m);
        });
        EXPECT_EQ(r.status, 255);
        // rfind from position 0 is a prefix test, which leaves room for the text printed after the
        // message.
        EXPECT_EQ(r.out.rfind(c.start, 0), 0u) << r.out;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
