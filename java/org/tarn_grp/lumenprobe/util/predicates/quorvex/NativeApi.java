package org.tarn_grp.lumenprobe.util.predicates.quorvex;

/**
 * The quorvex SMT solver through its C interface: one static native method
 * per C function, with the same name and meaning (see the C header
 * "quorvex"). Environments, terms, declarations and model iterators are
 * handles held in a long; they live as long as the C objects, so
 * environments and iterators must be destroyed explicitly. Error values
 * are the C ones: a 0 handle, -1, a null string.
 *
 * Arrays: a long[] of terms passes all its elements (a term array shorter
 * than the arity a constructor needs gives a 0 handle); an array given
 * with a count passes its first count elements, and one shorter than its
 * count (or null with a positive count) is refused with the error value;
 * a one-element long[]
 * result slot receives a term in element 0 (0 when none was written). The
 * all-sat methods call the callback once per model, on the calling
 * thread; an exception thrown there ends the calls for that enumeration and
 * stays pending for the caller. The methods must not run concurrently.
 */
public final class NativeApi {
    static {
        System.loadLibrary("quorvexj");
    }

    private NativeApi() {}

    /** Receives each model of an all-sat enumeration: its atoms, negated where false. */
    public interface AllSatModelCallback {
        void callback(long[] model);
    }

    public static native long qorv_create_env();
    public static native void qorv_set_verbosity(int level);
    public static native void qorv_destroy_env(long env);
    public static native void qorv_destroy_tcc_env(long env);
    public static native void qorv_destroy_model_iterator(long iterator);
    public static native void qorv_reset_env(long env);
    public static native void qorv_tcc_undo_all(long env);
    public static native void qorv_tcc_undo(long env, long atom);
    public static native void qorv_tcc_assume(long env, long atom, int value);
    public static native long qorv_create_shared_env(long env);
    public static native long qorv_create_model_iterator(long env);
    public static native long qorv_get_unsat_core(long env);
    public static native long qorv_make_true(long env);
    public static native long qorv_make_false(long env);
    public static native long qorv_term_get_decl(long term);
    public static native long qorv_create_tcc_env(long env, int flag);
    public static native long qorv_term_get_arg(long term, int index);
    public static native long qorv_get_model_value(long env, long term);
    public static native long qorv_make_not(long env, long a);
    public static native long qorv_make_negate(long env, long a);
    public static native long qorv_make_variable(long env, long decl);
    public static native long qorv_make_bv_not(long env, long a);
    public static native long qorv_make_and(long env, long a, long b);
    public static native long qorv_make_or(long env, long a, long b);
    public static native long qorv_make_iff(long env, long a, long b);
    public static native long qorv_make_implies(long env, long a, long b);
    public static native long qorv_make_xor(long env, long a, long b);
    public static native long qorv_make_equal(long env, long a, long b);
    public static native long qorv_make_lt(long env, long a, long b);
    public static native long qorv_make_leq(long env, long a, long b);
    public static native long qorv_make_gt(long env, long a, long b);
    public static native long qorv_make_geq(long env, long a, long b);
    public static native long qorv_make_plus(long env, long a, long b);
    public static native long qorv_make_minus(long env, long a, long b);
    public static native long qorv_make_times(long env, long a, long b);
    public static native long qorv_make_copy_from(long env, long term, long src);
    public static native long qorv_make_bv_concat(long env, long a, long b);
    public static native long qorv_make_bv_or(long env, long a, long b);
    public static native long qorv_make_bv_xor(long env, long a, long b);
    public static native long qorv_make_bv_and(long env, long a, long b);
    public static native long qorv_make_bv_lsl(long env, long a, long b);
    public static native long qorv_make_bv_lsr(long env, long a, long b);
    public static native long qorv_make_bv_asr(long env, long a, long b);
    public static native long qorv_make_bv_plus(long env, long a, long b);
    public static native long qorv_make_bv_minus(long env, long a, long b);
    public static native long qorv_make_bv_times(long env, long a, long b);
    public static native long qorv_make_bv_udiv(long env, long a, long b);
    public static native long qorv_make_bv_urem(long env, long a, long b);
    public static native long qorv_make_bv_sdiv(long env, long a, long b);
    public static native long qorv_make_bv_srem(long env, long a, long b);
    public static native long qorv_make_bv_smod(long env, long a, long b);
    public static native long qorv_make_bv_ult(long env, long a, long b);
    public static native long qorv_make_bv_uleq(long env, long a, long b);
    public static native long qorv_make_bv_ugt(long env, long a, long b);
    public static native long qorv_make_bv_ugeq(long env, long a, long b);
    public static native long qorv_make_bv_slt(long env, long a, long b);
    public static native long qorv_make_bv_sleq(long env, long a, long b);
    public static native long qorv_make_bv_sgt(long env, long a, long b);
    public static native long qorv_make_bv_sgeq(long env, long a, long b);
    public static native long qorv_make_ite(long env, long c, long term, long formula);
    public static native long qorv_make_bv_zext(long env, long term, int n);
    public static native long qorv_make_bv_sext(long env, long term, int n);
    public static native long qorv_make_bv_select(long env, long term, int msb, int lsb);
    public static native long qorv_make_uif(long env, long decl, long[] args);
    public static native long qorv_replace_args(long env, long term, long[] args);
    public static native long qorv_make_number(long env, String text);
    public static native long qorv_from_string(long env, String text);
    public static native long qorv_from_qorv(long env, String text);
    public static native long qorv_from_smt(long env, String text);
    public static native long qorv_from_foci(long env, String text);
    public static native long qorv_from_string_and_name(long env, String text, String name);
    public static native long qorv_declare_variable(long env, String name, int type);
    public static native long qorv_declare_uif(long env, String name, int result, int n, int[] args);
    public static native int qorv_set_option(long env, String name, String value);
    public static native long qorv_get_interpolant(long env, int[] groups, int n);
    public static native int qorv_solve(long env);
    public static native int qorv_push_backtrack_point(long env);
    public static native int qorv_pop_backtrack_point(long env);
    public static native int qorv_init_interpolation(long env);
    public static native int qorv_create_itp_group(long env);
    public static native int qorv_model_iterator_has_next(long iterator);
    public static native int qorv_tcc_has_implied(long env);
    public static native int qorv_term_id(long term);
    public static native int qorv_term_arity(long term);
    public static native int qorv_term_get_type(long term);
    public static native int qorv_decl_get_arity(long decl);
    public static native int qorv_decl_get_return_type(long decl);
    public static native int qorv_term_is_true(long term);
    public static native int qorv_term_is_false(long term);
    public static native int qorv_term_is_and(long term);
    public static native int qorv_term_is_or(long term);
    public static native int qorv_term_is_not(long term);
    public static native int qorv_term_is_iff(long term);
    public static native int qorv_term_is_implies(long term);
    public static native int qorv_term_is_xor(long term);
    public static native int qorv_term_is_variable(long term);
    public static native int qorv_term_is_uif(long term);
    public static native int qorv_term_is_equal(long term);
    public static native int qorv_term_is_lt(long term);
    public static native int qorv_term_is_leq(long term);
    public static native int qorv_term_is_gt(long term);
    public static native int qorv_term_is_geq(long term);
    public static native int qorv_term_is_plus(long term);
    public static native int qorv_term_is_minus(long term);
    public static native int qorv_term_is_times(long term);
    public static native int qorv_term_is_negate(long term);
    public static native int qorv_term_is_number(long term);
    public static native int qorv_term_is_boolean_var(long term);
    public static native int qorv_term_is_atom(long term);
    public static native int qorv_term_is_bool_ite(long term);
    public static native int qorv_term_is_term_ite(long term);
    public static native int qorv_term_is_bv_concat(long term);
    public static native int qorv_term_is_bv_select(long term);
    public static native int qorv_term_is_bv_or(long term);
    public static native int qorv_term_is_bv_xor(long term);
    public static native int qorv_term_is_bv_and(long term);
    public static native int qorv_term_is_bv_not(long term);
    public static native int qorv_term_is_bv_lsl(long term);
    public static native int qorv_term_is_bv_lsr(long term);
    public static native int qorv_term_is_bv_asr(long term);
    public static native int qorv_term_is_bv_zext(long term);
    public static native int qorv_term_is_bv_sext(long term);
    public static native int qorv_term_is_bv_plus(long term);
    public static native int qorv_term_is_bv_minus(long term);
    public static native int qorv_term_is_bv_times(long term);
    public static native int qorv_term_is_bv_udiv(long term);
    public static native int qorv_term_is_bv_urem(long term);
    public static native int qorv_term_is_bv_sdiv(long term);
    public static native int qorv_term_is_bv_srem(long term);
    public static native int qorv_term_is_bv_smod(long term);
    public static native int qorv_term_is_bv_ult(long term);
    public static native int qorv_term_is_bv_uleq(long term);
    public static native int qorv_term_is_bv_slt(long term);
    public static native int qorv_term_is_bv_sleq(long term);
    public static native int qorv_term_is_bv_ugt(long term);
    public static native int qorv_term_is_bv_ugeq(long term);
    public static native int qorv_term_is_bv_sgt(long term);
    public static native int qorv_term_is_bv_sgeq(long term);
    public static native int qorv_add_theory(long env, int term);
    public static native int qorv_tcc_add_theory(long env, int term);
    public static native int qorv_set_theory_combination(long env, int c);
    public static native int qorv_set_itp_group(long env, int group);
    public static native int qorv_decl_get_arg_type(long decl, int index);
    public static native int qorv_assert_formula(long env, long term);
    public static native int qorv_tcc_assert_formula(long env, long formula);
    public static native int qorv_tcc_add_constraint(long env, long atom);
    public static native int qorv_tcc_get_value(long env, long atom);
    public static native String qorv_term_repr(long term);
    public static native String qorv_decl_get_name(long decl);
    public static native String qorv_to_qorv(long env, long term);
    public static native String qorv_to_smtlib(long env, long term);
    public static native String qorv_term_get_name(long env, long term);
    public static native int qorv_model_iterator_next(long iterator, long[] termSlot, long[] valueSlot);
    public static native int qorv_tcc_check(long env, int complete, long[] conflictSlot);
    public static native int qorv_tcc_get_reason(long env, long atom, long[] reasonSlot);
    public static native int qorv_tcc_solve(long env, long[] conflictSlot);
    public static native int qorv_tcc_get_implied(long env, long[] firstSlot);
    public static native long[] qorv_get_theory_lemmas(long env);
    public static native int qorv_all_sat(long env, long[] important, int n, AllSatModelCallback callback);
    public static native int qorv_tcc_all_sat(long env, long[] important, int n, AllSatModelCallback callback);
}
