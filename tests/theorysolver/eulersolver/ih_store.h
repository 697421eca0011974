// Fixture of the integer-solver core tests: a core of kind Core over kit
// variables x1..x12; the constraints belong to the fixture, as they belong
// to the front end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ih_kit.h"

namespace ih_test {

template <class Core>
struct StoreOf : ::testing::Test {
    IhKit k;
    Core s{0};
    std::vector<std::unique_ptr<IhConstraint>> owned;

    void SetUp() override {
        for (unsigned i = 1; i <= 12; i++) {
            s.std_vars.resize(i + 1, nullptr);
            s.std_vars[i] = k.x(i);
        }
    }
    // Destroys the store before the constraints it points to.
    void TearDown() override {
        while (!s.eq_stack.empty()) s.remove_equality((int)s.eq_stack.back());
        while (!s.ineq_stack.empty()) s.remove_inequality((int)s.ineq_stack.back());
    }
    IhConstraint* make(const Terms& t, const mpq_class& c, IhRelation rel, unsigned id) {
        owned.emplace_back(IhKit::constraint(t, c, rel, id));
        return owned.back().get();
    }
    IhConstraint* eq(const Terms& t, const mpq_class& c, unsigned id) {
        IhConstraint* e = make(t, c, IH_REL_EQ, id);
        EXPECT_EQ(s.add_constraint(e), 0);
        return e;
    }
    IhConstraint* le(const Terms& t, const mpq_class& c, unsigned id) {
        IhConstraint* e = make(t, c, IH_REL_LEQ, id);
        EXPECT_EQ(s.add_constraint(e), 0);
        return e;
    }
    std::string subst(unsigned var) { return full_text(*s.std_substitutions.at(var)); }
    std::string copy(unsigned id) { return full_text(*s.substituted_inequalities.at(id)->poly); }
};

}  // namespace ih_test
