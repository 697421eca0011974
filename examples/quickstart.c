/*
 * Quick tour of the C API: declare symbols, build and assert a formula over
 * uninterpreted functions, solve, read the model, work inside a backtrack
 * point and enumerate the models over two atoms with all-sat.
 */
#include <stdio.h>
#include <stdlib.h>

#include "quorvex"

static void print_term(const char *label, qorv_term t) {
    char *text = qorv_term_repr(t);
    printf("%s%s\n", label, text != NULL ? text : "(none)");
    free(text);
}

static void print_value(qorv_env e, const char *name, qorv_term t) {
    qorv_term v = qorv_get_model_value(e, t);
    printf("  %s = ", name);
    print_term("", v);
}

static const char *answer(int r) {
    return r == QORV_SAT ? "sat" : r == QORV_UNSAT ? "unsat" : "unknown";
}

static void print_model(qorv_term *model, int size, void *user_data) {
    int *count = (int *)user_data;
    printf("  model %d:", ++*count);
    for (int i = 0; i < size; i++) {
        char *text = qorv_term_repr(model[i]);
        printf(" %s", text);
        free(text);
    }
    printf("\n");
}

int main(void) {
    char *version = qorv_get_version();
    printf("%s\n", version);
    free(version);

    qorv_env e = qorv_create_env();
    qorv_add_theory(e, QORV_UF);

    /* Booleans p, q; integers x, y; a function f : int -> int. */
    qorv_type int_arg[] = {QORV_INT};
    qorv_term p = qorv_make_variable(e, qorv_declare_variable(e, "p", QORV_BOOL));
    qorv_term q = qorv_make_variable(e, qorv_declare_variable(e, "q", QORV_BOOL));
    qorv_term x = qorv_make_variable(e, qorv_declare_variable(e, "x", QORV_INT));
    qorv_term y = qorv_make_variable(e, qorv_declare_variable(e, "y", QORV_INT));
    qorv_decl f = qorv_declare_uif(e, "f", QORV_INT, 1, int_arg);
    qorv_term fx = qorv_make_uif(e, f, &x);
    qorv_term fy = qorv_make_uif(e, f, &y);

    /* (p or q) and (p -> x = y) and f(x) != f(y) */
    qorv_term phi = qorv_make_and(e, qorv_make_or(e, p, q),
                                  qorv_make_and(e, qorv_make_implies(e, p, qorv_make_equal(e, x, y)),
                                                qorv_make_not(e, qorv_make_equal(e, fx, fy))));
    print_term("formula: ", phi);
    qorv_assert_formula(e, phi);
    int r = qorv_solve(e);
    printf("solve: %s\n", answer(r));
    if (r == QORV_SAT) {
        print_value(e, "p", p);
        print_value(e, "q", q);
        print_value(e, "x", x);
        print_value(e, "y", y);
        /* Every pair of the model, function-table entries included. */
        qorv_model_iterator it = qorv_create_model_iterator(e);
        qorv_term t, v;
        printf("model:\n");
        while (qorv_model_iterator_next(it, &t, &v) == 0) {
            char *ts = qorv_term_repr(t), *vs = qorv_term_repr(v);
            printf("  %s -> %s\n", ts, vs);
            free(ts);
            free(vs);
        }
        qorv_destroy_model_iterator(it);
    }

    /* Inside a backtrack point q is false too: no model is left. */
    qorv_push_backtrack_point(e);
    qorv_assert_formula(e, qorv_make_not(e, q));
    printf("after push and asserting !q: %s\n", answer(qorv_solve(e)));
    qorv_pop_backtrack_point(e);
    printf("after pop: %s\n", answer(qorv_solve(e)));

    /* The models over p and q. */
    qorv_term important[] = {p, q};
    int count = 0;
    printf("all-sat over p, q:\n");
    int n = qorv_all_sat(e, important, 2, print_model, &count);
    printf("%d models\n", n);

    qorv_destroy_env(e);
    return r == QORV_SAT && n == 1 ? 0 : 1;
}
