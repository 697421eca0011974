// Integer polynomes and constraints: the monome store (order, lookup,
// removal), normalisation and rounding, truncating division, the Euler
// step, substitution, Fourier-Motzkin combination, comparisons, printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ih_kit.h"
#include "support/child_process.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

// Checks the exact rational arithmetic of IhPolynome and IhConstraint, mostly by building small
// polynomes with IhKit, applying one operation and comparing the full text. That text includes the
// tracking monomes and depends on monome order, so a changed order fails a test even when the sum
// is the same. Polynomes point to variables that the kit owns, which is why a test using the kit
// declares it first and so destroys it last. Polynomes made by the kit, copied or returned by an
// operation belong to the caller and are held in unique_ptr.
mpq_class q(const char* text) { return mpq_class(text); }

// A coefficient that becomes zero by cancelling removes its monome, but adding a zero coefficient
// for an absent variable stores one. So contains() and count() do not prove that a coefficient is
// nonzero.
TEST(IhPolynome, MonomesCancelAndZeroCoefficientsStay) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{3, k.x(1)}, {-3, k.x(1)}}));
    EXPECT_EQ(p->count(IhPolynome::KIND_STANDARD), 0);
    p->it_init();
    EXPECT_EQ(p->it_this(), nullptr);
    EXPECT_FALSE(p->contains(k.x(1)));
    p->add_monome(0, k.x(1));
    ASSERT_TRUE(p->contains(k.x(1)));
    EXPECT_EQ(p->get_coefficient(k.x(1)), 0);
    EXPECT_EQ(p->count(IhPolynome::KIND_STANDARD), 1);
}

// The kinds come in the order standard, auxiliary, slack, tracking. Within a kind insertion
// decides and not the id, so x5 stays ahead of x2.
TEST(IhPolynome, IterationGoesByKindThenInsertion) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{1, k.z(2)}, {1, k.x(5)}, {1, k.s(1)}, {1, k.a(3)}, {1, k.x(2)}}));
    std::vector<IhVariable*> seen;
    for (p->it_init(); p->it_this() != nullptr; p->it_next()) seen.push_back(p->it_this()->var);
    EXPECT_EQ(seen, (std::vector<IhVariable*>{k.x(5), k.x(2), k.a(3), k.s(1), k.z(2)}));
}

// The store against a plain list: random insertions, cancellations and
// removals over ids spread wide, through the short (scanned) and long
// (indexed) forms; order and contents must match after every step.
TEST(IhPolynome, MonomeStoreMatchesAPlainList) {
    IhKit k;
    std::mt19937 rng(7);
    for (int round = 0; round < 40; round++) {
        IhPolynome p;
        std::vector<std::pair<unsigned, int>> model;  // (id, coefficient) in order
        // With 20 ids most steps meet an id again, so merging and removal are frequent and the
        // list stays short. With 100000 nearly every step brings a new id, and the list grows
        // towards 400.
        const unsigned spread = round % 2 ? 20 : 100000;
        for (int step = 0; step < 400; step++) {
            const unsigned id = 1 + rng() % spread;
            auto it = std::find_if(model.begin(), model.end(), [id](auto& e) { return e.first == id; });
            const int op = rng() % 4;
            if (op == 0 && it != model.end()) {
                p.remove_monome(*k.x(id));
                model.erase(it);
            } else if (op == 1 && it != model.end()) {
                // Adding the exact negative must drop the monome just as remove_monome does.
                p.add_monome(-it->second, k.x(id));
                model.erase(it);
            } else {
                // The added coefficients are 1 to 5 and the stored ones stay positive, so this
                // branch can never cancel a monome and the model need not look for a zero.
                const int c = 1 + (int)(rng() % 5);
                p.add_monome(c, k.x(id));
                if (it == model.end())
                    model.emplace_back(id, c);
                else
                    it->second += c;
            }
            ASSERT_EQ(p.count(IhPolynome::KIND_STANDARD), (int)model.size());
        }
        std::vector<std::pair<unsigned, int>> got;
        // The numerator alone is enough, since the sums here are whole numbers.
        p.for_each([&got](const IhMonome& m) { got.emplace_back(m.var->id, (int)m.coeff.get_num().get_si()); });
        EXPECT_EQ(got, model);
        // Looks each id up by variable, a different path from the iteration above.
        for (auto& [id, c] : model) EXPECT_EQ(p.get_coefficient(k.x(id)), c);
        std::unique_ptr<IhPolynome> copy(p.dup());
        EXPECT_EQ(full_text(*copy), full_text(p));
    }
}

TEST(IhPolynome, Normalize) {
    IhKit k;
    struct Case {
        Terms in;
        mpq_class constant;
        // The expected return value, which reports division by a gcd above one and not scaling.
        // The first row is multiplied by 6 to clear its denominators and still returns false.
        bool divided;
        const char* expected;
    };
    // The constant is scaled along but has no say in the gcd: 4, 6 and constant 3 are divided by 2
    // and leave 3/2. Signs are kept, so -6 becomes -1.
    const std::vector<Case> cases = {
        {{{q("1/2"), k.x(1)}, {q("1/3"), k.x(2)}}, q("1/6"), false, "3*x1 2*x2 | 1"},
        {{{4, k.x(1)}, {6, k.x(2)}}, 3, true, "2*x1 3*x2 | 3/2"},
        {{{-2, k.x(1)}, {4, k.z(3)}}, 0, true, "-1*x1 2*z3 | 0"},
        {{{-6, k.x(1)}}, 4, true, "-1*x1 | 2/3"},
        // Auxiliary coefficients enter the gcd, not the lcm.
        {{{2, k.x(1)}, {4, k.a(1)}}, 2, true, "1*x1 2*a1 | 1"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IhPolynome> p(IhKit::poly(c.in, c.constant));
        EXPECT_EQ(p->normalize(), c.divided) << c.expected;
        EXPECT_EQ(full_text(*p), c.expected);
    }
}

TEST(IhConstraint, TightenRoundsIntoTheIntegerBound) {
    IhKit k;
    struct Case {
        mpq_class constant;
        IhRelation rel;
        bool changed;
        mpq_class after;
    };
    // With p for the variable part, p + 3/2 <= 0 means p <= -3/2, hence p <= -2 and the constant
    // rises to 2. For >= the constant is rounded down, to 1. This holds only while p takes integer
    // values. An equality keeps its fraction, because rounding would change its solutions.
    const std::vector<Case> cases = {
        {q("3/2"), IH_REL_LEQ, true, 2}, {q("3/2"), IH_REL_GEQ, true, 1},   {3, IH_REL_LEQ, false, 3},
        {q("3/2"), IH_REL_EQ, false, q("3/2")}, {q("-3/2"), IH_REL_LEQ, true, -1}, {q("-3/2"), IH_REL_GEQ, true, -2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IhConstraint> con(IhKit::constraint({{2, k.x(1)}}, c.constant, c.rel, 1));
        EXPECT_EQ(con->tighten(), c.changed);
        EXPECT_EQ(con->poly->constant, c.after);
    }
}

// The quotient is cut towards zero and the remainder takes the sign of the dividend: -7 / 2 gives
// -3 and -1, where rounding down would give -4 and 1. In each row a = q * b + r.
TEST(IhPolynome, IntegerDivisionTruncates) {
    struct Case {
        int a, b, q, r;
    };
    for (const Case& c : std::vector<Case>{{-7, 2, -3, -1}, {7, -2, -3, 1}, {7, 2, 3, 1}, {-7, -2, 3, -1}, {6, 3, 2, 0}}) {
        mpq_class quotient, remainder;
        IhPolynome::_integer_division(c.a, c.b, quotient, remainder);
        EXPECT_EQ(quotient, c.q) << c.a << " / " << c.b;
        EXPECT_EQ(remainder, c.r) << c.a << " / " << c.b;
    }
}

// Size is compared without the sign, so -3 and 3 tie and the earlier x2 wins. The tracking monome
// is passed over although its coefficient 1 is smaller, and a polynome with no other monome yields
// null.
TEST(IhPolynome, LowestCoefficientIsTheFirstOnTies) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{5, k.x(1)}, {-3, k.x(2)}, {3, k.a(1)}, {1, k.z(1)}}));
    EXPECT_EQ(p->_get_mon_with_lowest_coeff()->var, k.x(2));
    std::unique_ptr<IhPolynome> none(IhKit::poly({{1, k.z(1)}}, 4));
    EXPECT_EQ(none->_get_mon_with_lowest_coeff(), nullptr);
}

TEST(IhPolynome, EulerChainOfTwoX1PlusThreeX2PlusOne) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{2, k.x(1)}, {3, k.x(2)}, {1, k.z(7)}}, 1));
    unsigned aux_counter = 0;
    IhVariable* fresh = nullptr;
    // x1 has the smallest coefficient, 2. Dividing 3 by 2 gives 1 remainder 1, and the constant 1
    // gives 0 remainder 1, so x1 = -x2 - a1 - 1/2 z7 with a1 standing for (x2 + 1) / 2. The
    // tracking part is divided exactly and gets no remainder.
    auto [v1, p1] = p->get_subs_equality(aux_counter, &fresh);
    std::unique_ptr<IhVariable> a1(fresh);
    std::unique_ptr<IhPolynome> own1(p1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->id, 1u);
    EXPECT_EQ(fresh->type, IH_VAR_AUXILIARY);
    EXPECT_EQ(aux_counter, 1u);
    EXPECT_EQ(v1, k.x(1));
    EXPECT_EQ(full_text(*p1), "-1*x2 -1*a1 -1/2*z7 | 0");
    // The definition of a1, rearranged as x2 - 2 a1 + 1 = 0, is what the next call works on.
    EXPECT_EQ(full_text(*p->rest), "1*x2 -2*a1 | 1");
    EXPECT_FALSE(p->euler_done);

    // Cleared so that the check below can tell that the second call made no variable.
    fresh = nullptr;
    auto [v2, p2] = p->get_subs_equality(aux_counter, &fresh);
    std::unique_ptr<IhPolynome> own2(p2);
    EXPECT_EQ(fresh, nullptr);
    // x2 has coefficient 1 in the rest, so it is solved directly as 2 a1 - 1 and the chain ends.
    // With a1 = 0 this gives x2 = -1 and x1 = 1, and 2 - 3 + 1 = 0.
    EXPECT_EQ(v2, k.x(2));
    EXPECT_EQ(full_text(*p2), "2*a1 | -1");
    EXPECT_TRUE(p->euler_done);

    auto [v3, p3] = p->get_subs_equality(aux_counter, &fresh);
    EXPECT_EQ(v3, nullptr);
    EXPECT_EQ(p3, nullptr);
    // The equation itself is untouched.
    EXPECT_EQ(full_text(*p), "2*x1 3*x2 1*z7 | 1");
}

TEST(IhPolynome, SubstituteOut) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{1, k.x(1)}, {1, k.x(2)}}));
    std::unique_ptr<IhPolynome> absent(IhKit::poly({{5, k.x(9)}}, 1));
    EXPECT_FALSE(p->substitute_out(k.x(3), absent.get()));
    EXPECT_EQ(full_text(*p), "1*x1 1*x2 | 0");
    std::unique_ptr<IhPolynome> by(IhKit::poly({{-1, k.x(2)}, {-1, k.a(1)}, {q("-1/2"), k.z(7)}}));
    // x1 is replaced by -x2 - a1 - 1/2 z7, so the x2 already in p cancels and its monome
    // disappears.
    EXPECT_TRUE(p->substitute_out(k.x(1), by.get()));
    EXPECT_EQ(full_text(*p), "-1*a1 -1/2*z7 | 0");
    // A substitution that mentions its own variable leaves c x p's share.
    std::unique_ptr<IhPolynome> self(IhKit::poly({{2, k.x(4)}}, 1));
    std::unique_ptr<IhPolynome> r(IhKit::poly({{3, k.x(4)}, {1, k.x(5)}}));
    EXPECT_TRUE(r->substitute_out(k.x(4), self.get()));
    // 3 * (2 x4 + 1) + x5 is x5 + 6 x4 + 3. The old x4 is removed before the new one is added,
    // which puts it behind x5.
    EXPECT_EQ(full_text(*r), "1*x5 6*x4 | 3");
}

TEST(IhPolynome, FourierMotzkinSteps) {
    IhKit k;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{2, k.x(1)}, {1, k.x(2)}}));
    std::unique_ptr<IhPolynome> lower(IhKit::poly({{-3, k.x(1)}, {1, k.x(3)}}));
    // The coefficients of x1 are 2 and -3. Multiplying p by 3 and the other by 2 makes them
    // cancel, and both factors must be positive for an inequality to keep its direction.
    p->FME_step(k.x(1), lower.get());
    EXPECT_EQ(full_text(*p), "3*x2 2*x3 | 0");

    std::unique_ptr<IhPolynome> r(IhKit::poly({{4, k.x(1)}, {1, k.x(2)}}, 1));
    std::unique_ptr<IhPolynome> bound(IhKit::poly({{-1, k.x(1)}}, 2));
    // The bound has coefficient -1, so r is not scaled: four times the bound is added, and the
    // constant becomes 1 + 4 * 2 = 9.
    r->FME_range_step(k.x(1), bound.get());
    EXPECT_EQ(full_text(*r), "1*x2 | 9");
}

TEST(IhPolynome, Comparisons) {
    IhKit k;
    std::unique_ptr<IhPolynome> a(IhKit::poly({{1, k.x(1)}, {-1, k.x(2)}}, 1));
    std::unique_ptr<IhPolynome> b(IhKit::poly({{-1, k.x(1)}, {1, k.x(3)}}));
    std::unique_ptr<IhPolynome> c(IhKit::poly({{-1, k.x(1)}, {1, k.x(2)}}));
    std::unique_ptr<IhPolynome> d(IhKit::poly({{-1, k.x(2)}, {1, k.x(1)}, {5, k.z(3)}}, 2));
    // is_quasi_equal ignores the constant, the order and the tracking monomes. is_equal ignores
    // the last two as well but compares the constant, so d passes once its constant is 1, even
    // with 5 z3 still in it.
    EXPECT_TRUE(a->one_variable_different(b.get()));
    EXPECT_FALSE(a->one_variable_different(c.get()));
    EXPECT_TRUE(a->is_quasi_equal(d.get()));
    EXPECT_FALSE(a->is_equal(d.get()));
    d->constant = 1;
    EXPECT_TRUE(a->is_equal(d.get()));
    EXPECT_FALSE(a->is_quasi_equal(c.get()));
}

TEST(IhPolynome, EvaluateStoresProducts) {
    IhKit k;
    k.x(1)->value = 3;
    k.a(1)->value = -2;
    std::unique_ptr<IhPolynome> p(IhKit::poly({{2, k.x(1)}, {q("1/2"), k.a(1)}, {7, k.z(1)}}, 1));
    // 2 * 3 + 1/2 * -2 + 1 = 6. The tracking monome adds nothing, and each product is left in its
    // monome, as the -1 for a1 shows.
    EXPECT_EQ(p->evaluate(), 6);
    EXPECT_EQ(p->find(k.a(1))->product, -1);
}

TEST(IhPolynome, Printing) {
    IhKit k;
    struct Case {
        Terms terms;
        mpq_class constant;
        const char* text;
    };
    // Tracking monomes are left out, a negative coefficient still follows a plus sign, and a zero
    // constant is printed only when nothing else is.
    const std::vector<Case> cases = {
        {{}, 0, "0"},
        {{{1, k.x(1)}, {1, k.z(4)}}, 0, "1*x1"},
        {{{2, k.x(1)}, {-1, k.x(3)}}, 5, "2*x1 + -1*x3 + 5"},
        {{{1, k.x(4)}, {1, k.a(2)}}, 0, "1*x4 + 1*a2"},
        {{}, q("-7/2"), "-7/2"},
        {{{q("-1/2"), k.s(3)}, {2, k.z(1)}}, q("1/3"), "-1/2*s3 + 1/3"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IhPolynome> p(IhKit::poly(c.terms, c.constant));
        EXPECT_EQ(text(*p), c.text);
    }
    std::unique_ptr<IhConstraint> le(IhKit::constraint({{-1, k.a(1)}, {q("-1/2"), k.z(7)}}, 0, IH_REL_LEQ, 9));
    EXPECT_EQ(text(*le), "-1*a1 <= 0");
    std::unique_ptr<IhConstraint> ge(IhKit::constraint({{3, k.x(12)}}, 0, IH_REL_GEQ, 1));
    EXPECT_EQ(text(*ge), "3*x12 >= 0");
}

TEST(IhVariable, UnknownKindIsFatal) {
    // Printing a kind outside the enumeration ends the process, hence the child. The message is
    // matched in pieces because the address between them varies.
    const auto r = qorv::test::run_in_child([] {
        IhVariable v(3, static_cast<IhVarType>(7));
        std::ostringstream out;
        v.print(out);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Arisolver fatal error: variable at address "), std::string::npos);
    EXPECT_NE(r.out.find(" has type 7"), std::string::npos);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
