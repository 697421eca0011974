// Constraint-simplex vocabulary: variable names and the process-wide counter,
// the predicate table, printed forms, handle order, and the exception family.
#include "theorysolver/eulersolver/constraint_simplex/cl_variable.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cl_test_support.h"
#include "support/child_process.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"

namespace {
namespace QORV_UNITY_ID {

using cl_test::Str;

TEST(ClVariableNames, CounterNumbersUnnamedVariablesAndCountsEveryConstruction) {
    // The counter belongs to the whole process, so it is reset in a child, where other tests
    // cannot be disturbed and have not moved it yet.
    auto r = qorv::test::run_in_child([] {
        ClAbstractVariable::iVariableNumber = 0;  // as in a freshly loaded library
        ClVariable a, b;
        ClSlackVariable s(1, "s");
        ClVariable c;
        ClObjectiveVariable z("Z");
        // The child's standard output comes back as r.out, which the parent compares.
        std::cout << a->Name() << " " << b->Name() << " " << s.Name() << " " << c->Name() << " "
                  << z.Name() << " " << ClAbstractVariable::iVariableNumber;
        // Only the handles built without a variable own heap objects that need deleting; s and z
        // live on the stack.
        delete a.get_pclv();
        delete b.get_pclv();
        delete c.get_pclv();
    });
    // Stops here unless the child ended normally, because its output would mean nothing; its error
    // text is shown instead.
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The slack is named by its own number but advances the counter too.
    EXPECT_EQ(r.out, "v1 v2 s1 v4 Z 5");
}

TEST(ClVariableNames, NameAndValueConstructorKeepsTheName) {
    ClVariable x("x1", mpq_class(-3, 4));
    EXPECT_EQ(x->Name(), "x1");
    EXPECT_EQ(Str(x), "[x1:-3/4]");
    ClVariable unnamed("", 7);
    // Read from the counter right after construction, since the number depends on how many
    // variables this process has made before.
    EXPECT_EQ(unnamed->Name(), "v" + std::to_string(ClAbstractVariable::iVariableNumber));
    delete x.get_pclv();
    delete unnamed.get_pclv();
}

TEST(ClVariableKinds, PredicateTableValuesAndPrintedForms) {
    ClFloatVariable f("x", 5);
    ClSlackVariable s(2, "s");
    ClDummyVariable d(1, "d");
    ClObjectiveVariable o("Z");
    // One line per kind of variable. The kinds differ in ways that are easy to mix up: a dummy is
    // restricted like a slack but may not be pivoted, and the objective answers false to every
    // predicate here.
    struct Row {
        const ClAbstractVariable* v;
        bool is_float, is_dummy, external, pivotable, restricted;
        const char* printed;
    } rows[] = {
        {&f, true, false, true, false, false, "[x:5]"},
        {&s, false, false, false, true, true, "[s2:slack]"},
        {&d, false, true, false, false, true, "[d1:dummy]"},
        {&o, false, false, false, false, false, "[Z:obj]"},
    };
    for (const Row& r : rows) {
        // The printed form doubles as the label that tells which line of the table failed.
        SCOPED_TRACE(r.printed);
        EXPECT_EQ(r.v->IsFloatVariable(), r.is_float);
        EXPECT_FALSE(r.v->IsFDVariable());
        EXPECT_EQ(r.v->IsDummy(), r.is_dummy);
        EXPECT_EQ(r.v->IsExternal(), r.external);
        EXPECT_EQ(r.v->IsPivotable(), r.pivotable);
        EXPECT_EQ(r.v->IsRestricted(), r.restricted);
        EXPECT_EQ(Str(*r.v), r.printed);
    }
    // Only the client's variable has a value.
    s.SetValue(3);
    s.ChangeValue(3);
    EXPECT_EQ(s.Value(), 0);
    // Compares addresses: the value is a reference to the one shared clZero, not a zero stored in
    // each variable.
    EXPECT_EQ(&s.Value(), &clZero);
    f.ChangeValue(mpq_class(1, 3));
    EXPECT_EQ(f.Value(), mpq_class(1, 3));
}

TEST(ClVariableKinds, ClassWithoutItsOwnPredicatesIsRefused) {
    // Overrides PrintOn only, so the base class versions of the two predicates run. They throw
    // instead of giving a default, which makes a new kind of variable state its own answers before
    // the simplex code can use it.
    struct Bare : ClAbstractVariable {
        std::ostream& PrintOn(std::ostream& out) const override { return out << "bare"; }
    } bare;
    // Each predicate gets its own try block, because the first exception would otherwise hide the
    // second call.
    for (int which = 0; which < 2; which++) {
        try {
            which == 0 ? bare.IsPivotable() : bare.IsRestricted();
            ADD_FAILURE() << "no exception";
        } catch (const ExCLTooDifficultSpecial& e) {
            EXPECT_EQ(e.description(), "Variable not usable inside SimplexSolver");
        }
    }
}

TEST(ClVariableHandles, OrderByCreationAndPrintSetsAndVectors) {
    // The order of the two declarators matters: a is constructed first, and the comparisons below
    // rest on that.
    ClFloatVariable a("a", 1), b("b", 2);
    ClVariable va(&a), vb(&b);
    EXPECT_TRUE(va < vb);
    EXPECT_FALSE(vb < va);
    // Equality looks at the variable pointed to, so a second handle to a is equal to the first.
    EXPECT_EQ(va, ClVariable(&a));
    EXPECT_NE(va, vb);
    EXPECT_EQ(Str(clvNil), "clvNil");
    EXPECT_TRUE(clvNil.IsNil());

    EXPECT_EQ(Str(ClVarSet{}), "{  }");
    // The null handle is given last on purpose; the set has to move it to the front and print it
    // without looking at a variable.
    ClVarSet set{va, vb, clvNil};
    // The null handle sorts first.
    EXPECT_EQ(Str(set), "{ clvNil, [a:1], [b:2] }");
    // A vector keeps its own order and prints its length first, while a set prints in handle order
    // without a length.
    EXPECT_EQ(Str(std::vector<ClVariable>{vb, va}), "2:[ [b:2], [a:1] ]");
    EXPECT_EQ(Str(std::vector<ClVariable>{}), "0:[  ]");
}

TEST(ClErrors, DescriptionsWithAndWithoutText) {
    struct Case {
        std::string plain, with_text;
    };
    // Takes both objects by their base class, so description() must dispatch to the real type.
    // Text() has to return the given text even where the description ignores it, and null when
    // none was given.
    auto check = [](const ExCLError& plain, const ExCLError& texted, const std::string& want_plain,
                    const std::string& want_texted) {
        EXPECT_EQ(plain.description(), want_plain);
        EXPECT_EQ(texted.description(), want_texted);
        EXPECT_STREQ(texted.Text(), "text");
        EXPECT_EQ(plain.Text(), nullptr);
    };
    const std::string req = "(ExCLRequiredFailure) A required constraint cannot be satisfied";
    check(ExCLError(), ExCLError("text"), "(ExCLError) An error has occured in CL",
          "(ExCLError) An error has occured in CL");
    // Here the given text replaces the standard description, as it also does for
    // ExCLTooDifficultSpecial and ExCLInternalError. The other classes in this test keep their
    // standard sentence whatever text they get.
    check(ExCLEditMisuse(), ExCLEditMisuse("text"),
          "(ExCLEditMisuse) Edit protocol usage violation", "text");
    check(ExCLRequiredFailure(), ExCLRequiredFailure("text"), req, req);
    // Its description names the derived class, unlike that of ExCLRequiredFailure, although the
    // rest of the sentence is the same.
    check(ExCLRequiredFailureWithExplanation(), ExCLRequiredFailureWithExplanation("text"),
          "(ExCLRequiredFailureWithExplanation) A required constraint cannot be satisfied",
          "(ExCLRequiredFailureWithExplanation) A required constraint cannot be satisfied");
    check(ExCLTooDifficult(), ExCLTooDifficult("text"),
          "(ExCLTooDifficult) The constraints are too difficult to solve",
          "(ExCLTooDifficult) The constraints are too difficult to solve");
    check(ExCLTooDifficultSpecial(), ExCLTooDifficultSpecial("text"),
          "(ExCLTooDifficultSpecial) Solver requirements are not satisfied", "text");
    check(ExCLStrictInequalityNotAllowed(), ExCLStrictInequalityNotAllowed("text"),
          "(ExCLStrictInequalityNotAllowed) The strict inequality is not permitted by the solver",
          "(ExCLStrictInequalityNotAllowed) The strict inequality is not permitted by the solver");
    check(ExCLReadOnlyNotAllowed(), ExCLReadOnlyNotAllowed("text"),
          "(ExCLReadOnlyNotAllowed) The read-only annotation is not permitted by the solver",
          "(ExCLReadOnlyNotAllowed) The read-only annotation is not permitted by the solver");
    check(ExCLConstraintNotFound(), ExCLConstraintNotFound("text"),
          "(ExCLConstraintNotFound) Tried to remove a constraint that was never added",
          "(ExCLConstraintNotFound) Tried to remove a constraint that was never added");
    check(ExCLInternalError(), ExCLInternalError("text"),
          "(ExCLInternalError) An internal error has occurred", "text");
    check(ExCLNonlinearExpression(), ExCLNonlinearExpression("text"),
          "(ExCLNonlinearExpression) The resulting expression would be nonlinear",
          "(ExCLNonlinearExpression) The resulting expression would be nonlinear");
}

TEST(ClErrors, CatchCategoriesAndExplanationSetCopies) {
    ClFloatVariable x("x");
    const ClLinearInequality first(ClVariable(&x), CN_GREATER_EQUAL, ClLinearExpression(0));
    const ClLinearInequality second(ClVariable(&x), CN_LESS_EQUAL, ClLinearExpression(1));
    const ClConstraint* c1 = &first;
    const ClConstraint* c2 = &second;
    ExCLRequiredFailureWithExplanation e("why");
    // Added out of order and with c2 twice; the explanation is a set, so c1 and c2 each appear
    // once.
    e.AddConstraint(c2);
    e.AddConstraint(c1);
    e.AddConstraint(c2);
    try {
        // Throwing a named object copies it, so the explanation and the text must both survive the
        // copy.
        throw e;
    } catch (const ExCLRequiredFailure& caught) {
        // Code that catches the plain failure can still reach the explanation through this cast.
        auto* copy = dynamic_cast<const ExCLRequiredFailureWithExplanation*>(&caught);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->explanation(), (ClConstraintSet{c1, c2}));
        EXPECT_STREQ(copy->Text(), "why");
    }
    // EXPECT_THROW accepts derived types, so these lines pin the hierarchy that callers rely on:
    // both refusals count as too difficult, and the family can be caught as ExCLError or
    // std::exception.
    EXPECT_THROW(throw ExCLStrictInequalityNotAllowed(), ExCLTooDifficult);
    EXPECT_THROW(throw ExCLReadOnlyNotAllowed(), ExCLTooDifficult);
    EXPECT_THROW(throw ExCLNonlinearExpression(), ExCLError);
    EXPECT_THROW(throw ExCLConstraintNotFound(), std::exception);
}

}  // namespace QORV_UNITY_ID
}  // namespace
