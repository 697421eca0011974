// Hostile input through the C API: null and destroyed handles, terms and
// declarations of another term manager, environments of the wrong kind,
// ill-sorted operands, bad text and bad sizes. Each answers the function's
// error value and leaves the environment usable; the fatal user errors end
// the process with their message, in a child.
#include <cstdint>
#include <cstdio>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The null handle goes through the same list of calls as a destroyed one, so both kinds of dead
// environment are held to the same answers.
const qorv_env null_env{nullptr};

// Does nothing on purpose: each enumeration it is passed to here must be refused with -1. A real
// callback is still given, so a refusal cannot be put down to a missing one.
void cb(qorv_term*, int, void*) {}

// Every entry that takes an environment, called with `e`: each must answer
// its error value.
void expect_refused_everywhere(qorv_env e, qorv_term t, qorv_decl d) {
    // The trace prints the handle's address, which is 0 in the null run, so a failure shows which
    // of the two handles was in use.
    SCOPED_TRACE("environment " + std::to_string(reinterpret_cast<uintptr_t>(e.repr)));
    // Shared by the tcc calls below that take an output term. It is checked once after them, so a
    // refused call that stored a real term in it is still noticed.
    qorv_term out = qorv_null_term;
    // 7 is a marker: a refused qorv_get_asserted_formulas must not touch the count. If it stored 0
    // along with its null answer, the check at the end would fail.
    int n = 7;
    EXPECT_EQ(qorv_create_shared_env(e).repr, nullptr);
    EXPECT_EQ(qorv_create_tcc_env(e, 1).repr, nullptr);
    // No answer is checked here. What counts is that the call returns and that the calls after it
    // are still refused.
    qorv_reset_env(e);
    EXPECT_EQ(qorv_add_theory(e, QORV_UF), -1);
    EXPECT_EQ(qorv_set_theory_combination(e, 1), -1);
    EXPECT_EQ(qorv_set_option(e, "sl", "1"), -1);
    EXPECT_EQ(qorv_assert_formula(e, t), -1);
    EXPECT_EQ(qorv_push_backtrack_point(e), -1);
    EXPECT_EQ(qorv_pop_backtrack_point(e), -1);
    EXPECT_EQ(qorv_get_asserted_formulas(e, &n), nullptr);
    EXPECT_EQ(qorv_add_preferred_for_branching(e, t), -1);
    EXPECT_EQ(qorv_clear_preferred_for_branching(e), -1);
    EXPECT_EQ(qorv_solve(e), -1);
    EXPECT_EQ(qorv_all_sat(e, &t, 1, cb, nullptr), -1);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_model_value(e, t)));
    EXPECT_EQ(qorv_create_model_iterator(e).repr, nullptr);
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(e, "v", QORV_BOOL)));
    qorv_type arg = QORV_INT;
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_uif(e, "g", QORV_INT, 1, &arg)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_true(e)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_variable(e, d)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_number(e, "1")));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_and(e, t, t)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(e, t, t)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_not(e, t)));
    // The dead handle is both destination and source here; copying from a live environment into a
    // dead one is not covered.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_copy_from(e, t, e)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_from_string(e, "true")));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_from_smt(e, "(benchmark b :formula true)")));
    EXPECT_EQ(qorv_to_qorv(e, t), nullptr);
    EXPECT_EQ(qorv_to_smtlib_file(e, t, stdout), -1);
    EXPECT_EQ(qorv_term_get_name(e, t), nullptr);
    EXPECT_EQ(qorv_tcc_add_theory(e, QORV_UF), -1);
    EXPECT_EQ(qorv_tcc_assert_formula(e, t), -1);
    EXPECT_EQ(qorv_tcc_add_constraint(e, t), -1);
    qorv_tcc_assume(e, t, 1);
    EXPECT_EQ(qorv_tcc_undo(e, t), -1);
    EXPECT_EQ(qorv_tcc_undo_all(e), -1);
    EXPECT_EQ(qorv_tcc_check(e, 1, &out), -1);
    EXPECT_EQ(qorv_tcc_solve(e, &out), -1);
    EXPECT_EQ(qorv_tcc_get_value(e, t), -1);
    EXPECT_EQ(qorv_tcc_has_implied(e), -1);
    EXPECT_EQ(qorv_tcc_get_implied(e, &out), -1);
    EXPECT_EQ(qorv_tcc_get_reason(e, t, &out), -1);
    EXPECT_EQ(qorv_tcc_all_sat(e, &t, 1, cb, nullptr), -1);
    EXPECT_TRUE(QORV_ERROR_TERM(out));
    EXPECT_EQ(n, 7);
    // Destruction comes last, so the refusals above cannot be a result of it. For the destroyed
    // handle this is a repeated destroy, and both destroy functions must return without harm
    // whatever the handle was.
    qorv_destroy_env(e);
    qorv_destroy_tcc_env(e);
}

TEST(Hostile, NullAndDestroyedEnvironments) {
    ApiEnv keep;  // a live environment next to the dead ones
    qorv_term p = keep.var("p");
    qorv_decl d = keep.decl("p", QORV_BOOL);
    // p and d belong to the live environment, so a refusal can only be due to the environment
    // argument.
    expect_refused_everywhere(null_env, p, d);

    qorv_env dead = qorv_create_env();
    // Gives the environment a declaration and a term of its own before it is destroyed, so the
    // handle tested next is one that has been in use.
    qorv_term q = qorv_make_variable(dead, qorv_declare_variable(dead, "q", QORV_BOOL));
    qorv_destroy_env(dead);
    expect_refused_everywhere(dead, p, d);
    (void)q;

    // Nothing of the above touched the live environment.
    ASSERT_EQ(keep.assert_(p), 0);
    EXPECT_EQ(keep.solve(), QORV_SAT);
}

TEST(Hostile, TermsAndDeclarationsOfAnotherTermManager) {
    ApiEnv a, b;
    // Both managers get a Boolean named p, so pa and pb differ only in their owner. A check by
    // name or sort alone would let pa through.
    qorv_term pa = a.var("p"), xa = a.var("x", QORV_INT);
    qorv_decl da = a.decl("p", QORV_BOOL);
    qorv_term pb = b.var("p");
    EXPECT_EQ(b.assert_(pa), -1);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_and(b.e, pa, pb)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_not(b.e, pa)));
    // Both operands are the same integer term, so the sorts agree and only the foreign owner is
    // left as a reason to refuse.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(b.e, xa, xa)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_variable(b.e, da)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_model_value(b.e, pa)));
    EXPECT_EQ(qorv_all_sat(b.e, &pa, 1, cb, nullptr), -1);
    EXPECT_EQ(qorv_add_preferred_for_branching(b.e, pa), -1);
    EXPECT_EQ(qorv_to_qorv(b.e, pa), nullptr);
    // Mixes owners inside one call: the term to rebuild comes from a, its new argument from b.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_replace_args(b.e, qorv_make_not(a.e, pa), &pb)));
    // Copying is the way across.
    qorv_term copy = qorv_make_copy_from(b.e, pa, a.e);
    // The copy is not merely an equal term: b already has a variable p, and the copy must be that
    // very term.
    EXPECT_EQ(copy.repr, pb.repr);
    // The source is named as b, but pa belongs to a, so the stated source does not match the term.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_copy_from(b.e, pa, b.e)));

    // A shared environment takes the terms of its owner.
    ApiEnv shared(qorv_create_shared_env(a.e));
    EXPECT_EQ(shared.assert_(pa), 0);
    EXPECT_EQ(shared.solve(), QORV_SAT);
}

TEST(Hostile, EnvironmentsOfTheWrongKind) {
    ApiEnv a;
    qorv_term p = a.var("p");
    qorv_term out = qorv_null_term;
    EXPECT_EQ(qorv_tcc_add_theory(a.e, QORV_UF), -1);
    EXPECT_EQ(qorv_tcc_assert_formula(a.e, p), -1);
    EXPECT_EQ(qorv_tcc_check(a.e, 1, &out), -1);
    EXPECT_EQ(qorv_tcc_all_sat(a.e, &p, 1, cb, nullptr), -1);

    // Built on a, so p is a usable term here too, and the refusals below are about the kind of
    // environment, not the term.
    ApiEnv tcc(qorv_create_tcc_env(a.e, 0));
    EXPECT_EQ(qorv_add_theory(tcc.e, QORV_UF), -1);
    EXPECT_EQ(qorv_assert_formula(tcc.e, p), -1);
    EXPECT_EQ(qorv_push_backtrack_point(tcc.e), -1);
    EXPECT_EQ(qorv_solve(tcc.e), -1);
    EXPECT_EQ(qorv_all_sat(tcc.e, &p, 1, cb, nullptr), -1);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_model_value(tcc.e, p)));
    EXPECT_EQ(qorv_create_model_iterator(tcc.e).repr, nullptr);
    // Its own functions still work afterwards.
    EXPECT_EQ(qorv_tcc_add_constraint(tcc.e, p), 0);
    // p is the only constraint, since the refused qorv_assert_formula added nothing. One Boolean
    // variable cannot conflict with itself, so the answer is 1.
    EXPECT_EQ(qorv_tcc_check(tcc.e, 1, &out), 1);
}

TEST(Hostile, BadValuesSizesAndText) {
    ApiEnv a;
    qorv_term p = a.var("p"), x = a.var("x", QORV_INT), w = a.var("w", QORV_BV + 8);
    // Codes, names and sizes.
    for (int code : {-1, 7, 1 << 30, -(1 << 30)}) EXPECT_EQ(qorv_add_theory(a.e, static_cast<qorv_theory>(code)), -1);
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, nullptr, QORV_BOOL)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, "", QORV_BOOL)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, "v", -5)));
    // The width is added into the type code, so an excessive width arrives as just another integer
    // and has to be caught by its range.
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, "v", QORV_BV + 70000)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_uif(a.e, "g", QORV_INT, 2, nullptr)));
    // p is already declared as a Boolean above, so the same name with an integer type is a
    // conflict.
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, "p", QORV_INT)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_variable(a.e, qorv_error_decl)));
    EXPECT_EQ(qorv_set_option(a.e, "no such option", "1"), -1);
    EXPECT_EQ(qorv_set_option(a.e, nullptr, nullptr), -1);
    EXPECT_EQ(qorv_all_sat(a.e, &p, -3, cb, nullptr), -1);
    EXPECT_EQ(qorv_all_sat(a.e, &x, 1, cb, nullptr), -1);  // not a Boolean atom
    EXPECT_EQ(qorv_get_asserted_formulas(a.e, nullptr), nullptr);
    // Ill-sorted operands of the checked constructors.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(a.e, p, x)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_plus(a.e, w, x)));
    // w has 8 bits, numbered 0 to 7, so bit 8 is the first one past the top.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(a.e, w, 8, 0)));
    // The last argument is the width of the result, not the number of bits to add: 4 is narrower
    // than w's 8 and cannot be an extension.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(a.e, w, 4)));
    // A null operand gives an error term, while a conjunction with an integer ends the process.
    // That case therefore has to run in a child, in the last test.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_and(a.e, p, qorv_null_term)));
    EXPECT_EQ(a.assert_(x), -1);
    EXPECT_EQ(a.assert_(qorv_null_term), -1);
    // Inspection of null handles and bounds.
    EXPECT_EQ(qorv_term_arity(qorv_null_term), 0);
    // A negation has one argument, at index 0; 1 and -1 are the nearest indices outside on either
    // side.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_term_get_arg(qorv_make_not(a.e, p), 1)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_term_get_arg(qorv_make_not(a.e, p), -1)));
    EXPECT_EQ(qorv_term_repr(qorv_null_term), nullptr);
    EXPECT_EQ(qorv_decl_get_name(qorv_error_decl), nullptr);
    // Malformed text.
    for (const char* text : {"", "1x", "--1", "1/0", "0b4_10102", "0h2_fff", "0d8_256", "0q8_1", "e5"})
        EXPECT_TRUE(QORV_ERROR_TERM(a.num(text))) << text;
    EXPECT_TRUE(QORV_ERROR_TERM(a.num(nullptr)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_from_string(a.e, nullptr)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_from_smt_file(a.e, nullptr)));
    EXPECT_EQ(qorv_to_qorv_file(a.e, p, nullptr), -1);
    // Model iterators that are not ones.
    qorv_term t, v;
    EXPECT_EQ(qorv_model_iterator_has_next(qorv_model_iterator{nullptr}), 0);
    // The handle points at a local term that was never set. It is not null, so a null check is not
    // enough, and nothing meaningful can be read through it.
    EXPECT_EQ(qorv_model_iterator_next(qorv_model_iterator{&t}, &t, &v), -1);
    // The pointer is to a stack variable, so destroying it must not free anything.
    qorv_destroy_model_iterator(qorv_model_iterator{&t});

    // Still usable (with a theory that reads x = 2).
    ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
    ASSERT_EQ(a.assert_(a.land(p, a.eq(x, a.num("2")))), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
}

// Operands of the wrong sort for a Boolean or arithmetic operator, and
// syntax errors, are fatal user errors with their message.
TEST(Hostile, FatalUserErrorsEndTheProcessWithTheirMessage) {
    // Each body gets a new environment inside the child, so the cases cannot affect each other or
    // the test process.
    struct Case {
        const char* name;
        std::function<void(ApiEnv&)> body;
    } cases[] = {
        {"and of an integer", [](ApiEnv& a) { a.land(a.var("p"), a.var("x", QORV_INT)); }},
        {"plus of a Boolean", [](ApiEnv& a) { qorv_make_plus(a.e, a.var("p"), a.var("x", QORV_INT)); }},
        {"syntax error", [](ApiEnv& a) { qorv_from_string(a.e, "(p & "); }},
    };
    for (const Case& c : cases) {
        ChildResult r = run_in_child([&] {
            ApiEnv a;
            c.body(a);
        });
        EXPECT_TRUE(r.exited) << c.name;
        // A body that simply returned would not count as a fatal error; the status must be nonzero
        // as well as the exit being orderly.
        EXPECT_NE(r.status, 0) << c.name;
        // The message may be on either stream, and its wording is not compared: the check fails
        // only when both are empty.
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << c.name;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
