import static org.tarn_grp.lumenprobe.util.predicates.quorvex.NativeApi.*;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.tarn_grp.lumenprobe.util.predicates.quorvex.NativeApi;

/**
 * The Java binding in a real virtual machine: every native method links,
 * solving and models, backtrack points, all-sat enumeration through the
 * callback, the tcc functions, construction and inspection of terms, text,
 * and the error values that reach Java. Run with -Xcheck:jni; and
 * interpolation. Exits non-zero on the first failed check.
 */
public final class NativeApiTest {
    static final int BOOL = 0, INT = 2, REAL = 3, BV = 4;
    static final int UF = 0, RDL = 2;

    static void check(boolean ok, String what) {
        if (!ok) {
            throw new AssertionError(what);
        }
    }

    static long boolVar(long env, String name) {
        long v = qorv_make_variable(env, qorv_declare_variable(env, name, BOOL));
        check(v != 0, "variable " + name);
        return v;
    }

    /** The (variable, value) of a model atom: v or (not v). */
    static boolean atomValue(long atom) {
        return qorv_term_is_not(atom) == 0;
    }

    static long atomVariable(long atom) {
        return qorv_term_is_not(atom) == 0 ? atom : qorv_term_get_arg(atom, 0);
    }

    public static void main(String[] args) throws Exception {
        everyNativeMethodLinks();
        solvesAndReadsTheModel();
        backtrackPointsSwitchAssertionsOff();
        allSatReportsEachModelOnce();
        allSatEnumeratesManyModels();
        callbackExceptionStopsTheCallbacks();
        constructsAndInspectsTerms();
        readsAndPrintsText();
        incrementalTheoryChecks();
        errorValuesReachJava();
        staleHandlesAndCallsFromCallbacks();
        staleModelIterators();
        handlesOfAnotherKindNameNothing();
        arraysHoldTheirCount();
        interpolantsAndCores();
        System.out.println("NativeApiTest: all checks passed");
    }

    /**
     * Calls every native method once with null handles, null strings and
     * null arrays: each must link and answer its error value.
     */
    static void everyNativeMethodLinks() throws Exception {
        int calls = 0;
        for (Method m : NativeApi.class.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) {
                continue;
            }
            Class<?>[] types = m.getParameterTypes();
            Object[] values = new Object[types.length];
            for (int i = 0; i < types.length; i++) {
                if (types[i] == long.class) {
                    values[i] = 0L;
                } else if (types[i] == int.class) {
                    values[i] = 0;
                }
            }
            Object result;
            try {
                result = m.invoke(null, values);
            } catch (InvocationTargetException e) {
                throw new AssertionError(m.getName() + " failed: " + e.getCause(), e.getCause());
            }
            if (m.getName().equals("qorv_create_env")) {
                qorv_destroy_env((Long) result);
            } else if (m.getReturnType() == long.class) {
                check((Long) result == 0L, m.getName() + " of null handles");
            } else if (m.getReturnType() == String.class) {
                check(result == null, m.getName() + " of null handles");
            }
            calls++;
        }
        check(calls == 160, "native methods: " + calls);
    }

    static void solvesAndReadsTheModel() {
        long env = qorv_create_env();
        check(qorv_add_theory(env, RDL) == 0, "add RDL");
        check(qorv_add_theory(env, RDL) == -1, "RDL twice");
        check(qorv_set_theory_combination(env, 0) == 0, "combination");
        check(qorv_set_option(env, "split_eq", "true") == 0, "option");
        long x = qorv_make_variable(env, qorv_declare_variable(env, "x", REAL));
        long y = qorv_make_variable(env, qorv_declare_variable(env, "y", REAL));
        long p = boolVar(env, "p");
        long q = boolVar(env, "q");
        long three = qorv_make_number(env, "3");
        long one = qorv_make_number(env, "1");
        long f = qorv_make_and(env, qorv_make_leq(env, qorv_make_minus(env, y, x), qorv_make_negate(env, one)),
                qorv_make_and(env, qorv_make_geq(env, qorv_make_minus(env, x, y), one),
                        qorv_make_and(env, qorv_make_equal(env, y, one), qorv_make_lt(env, x, three))));
        f = qorv_make_and(env, f, qorv_make_and(env, qorv_make_or(env, p, q), qorv_make_not(env, p)));
        check(qorv_assert_formula(env, f) == 0, "assert");
        check(qorv_set_option(env, "split_eq", "false") == -1, "option after the first assertion");
        check(qorv_solve(env) == 1, "solve sat");

        check("2".equals(qorv_term_repr(qorv_get_model_value(env, x))), "x = 2");
        check("1".equals(qorv_term_repr(qorv_get_model_value(env, y))), "y = 1");
        check(qorv_term_is_false(qorv_get_model_value(env, p)) == 1, "p false");
        check(qorv_term_is_true(qorv_get_model_value(env, q)) == 1, "q true");

        // The iterator gives every pair, x with 2 among them; at its end
        // both slots carry no term.
        long it = qorv_create_model_iterator(env);
        long[] term = new long[1];
        long[] value = new long[1];
        boolean sawX = false;
        int pairs = 0;
        while (qorv_model_iterator_has_next(it) == 1) {
            check(qorv_model_iterator_next(it, term, value) == 0, "next");
            check(term[0] != 0 && value[0] != 0, "pair written");
            sawX |= term[0] == x && "2".equals(qorv_term_repr(value[0]));
            pairs++;
        }
        check(sawX && pairs >= 4, "iterator pairs: " + pairs);
        term[0] = value[0] = 42;
        check(qorv_model_iterator_next(it, term, value) == -1, "next at the end");
        check(term[0] == 0 && value[0] == 0, "slots at the end");
        qorv_destroy_model_iterator(it);
        qorv_reset_env(env);
        check(qorv_solve(env) == 1, "solve after reset");
        qorv_destroy_env(env);
    }

    static void backtrackPointsSwitchAssertionsOff() {
        long env = qorv_create_env();
        long p = boolVar(env, "p");
        long q = boolVar(env, "q");
        check(qorv_assert_formula(env, qorv_make_or(env, p, q)) == 0, "assert p | q");
        check(qorv_push_backtrack_point(env) == 0, "push");
        check(qorv_assert_formula(env, qorv_make_not(env, p)) == 0, "assert !p");
        check(qorv_assert_formula(env, qorv_make_not(env, q)) == 0, "assert !q");
        check(qorv_solve(env) == 0, "unsat inside the level");
        check(qorv_pop_backtrack_point(env) == 0, "pop");
        check(qorv_pop_backtrack_point(env) == -1, "pop without a level");
        check(qorv_solve(env) == 1, "sat after the pop");
        qorv_destroy_env(env);
    }

    static void allSatReportsEachModelOnce() {
        long env = qorv_create_env();
        long a = boolVar(env, "a");
        long b = boolVar(env, "b");
        check(qorv_all_sat(env, new long[] {a, b}, 2, model -> { }) == -2, "all-sat of nothing");
        check(qorv_assert_formula(env, qorv_make_or(env, a, b)) == 0, "assert a | b");
        List<String> models = new ArrayList<>();
        int n = qorv_all_sat(env, new long[] {a, b}, 2, model -> {
            check(model.length == 2, "model length " + model.length);
            boolean va = false, vb = false;
            for (long atom : model) {
                if (atomVariable(atom) == a) {
                    va = atomValue(atom);
                } else {
                    check(atomVariable(atom) == b, "model atom");
                    vb = atomValue(atom);
                }
            }
            check(va || vb, "model satisfies a | b");
            models.add(va + "," + vb);
        });
        check(n == 3 && models.size() == 3 && new HashSet<>(models).size() == 3, "three models " + models);
        // A null callback only counts; the second enumeration reports all again.
        check(qorv_all_sat(env, new long[] {a, b}, 2, null) == 3, "all-sat without callback");
        // The atoms are the first count elements of the array.
        check(qorv_all_sat(env, new long[] {a, b}, 1, null) == 2, "all-sat over a alone");
        check(qorv_solve(env) == 1, "solve after all-sat");
        qorv_destroy_env(env);
    }

    static void allSatEnumeratesManyModels() {
        long env = qorv_create_env();
        final int vars = 17;
        long[] atoms = new long[vars];
        long clause = 0;
        for (int i = 0; i < vars; i++) {
            atoms[i] = boolVar(env, "v" + i);
            clause = clause == 0 ? atoms[i] : qorv_make_or(env, clause, atoms[i]);
        }
        check(qorv_assert_formula(env, clause) == 0, "assert the clause");
        long[] calls = new long[1];
        int n = qorv_all_sat(env, atoms, vars, model -> {
            check(model.length == vars, "long model length");
            calls[0]++;
        });
        check(n == (1 << vars) - 1 && calls[0] == n, "models: " + n + " calls: " + calls[0]);
        qorv_destroy_env(env);
    }

    static void callbackExceptionStopsTheCallbacks() {
        long env = qorv_create_env();
        long a = boolVar(env, "a");
        long b = boolVar(env, "b");
        check(qorv_assert_formula(env, qorv_make_or(env, a, b)) == 0, "assert");
        int[] calls = new int[1];
        try {
            qorv_all_sat(env, new long[] {a, b}, 2, model -> {
                calls[0]++;
                throw new IllegalStateException("stop");
            });
            check(false, "the callback's exception reaches the caller");
        } catch (IllegalStateException e) {
            check("stop".equals(e.getMessage()), "the same exception");
        }
        check(calls[0] == 1, "no callback after the exception: " + calls[0]);
        check(qorv_solve(env) == 1, "the environment still works");
        qorv_destroy_env(env);
    }

    static void constructsAndInspectsTerms() {
        long env = qorv_create_env();
        long i = qorv_make_variable(env, qorv_declare_variable(env, "i", INT));
        long j = qorv_make_variable(env, qorv_declare_variable(env, "j", INT));
        long p = boolVar(env, "p");
        long q = boolVar(env, "q");
        long two = qorv_make_number(env, "2");
        long u = qorv_make_variable(env, qorv_declare_variable(env, "u", BV + 8));
        long v = qorv_make_variable(env, qorv_declare_variable(env, "v", BV + 8));

        // Each term answers its own test.
        Object[][] cases = {
            {qorv_make_true(env), "true"}, {qorv_make_false(env), "false"},
            {qorv_make_and(env, p, q), "and"}, {qorv_make_or(env, p, q), "or"},
            {qorv_make_not(env, p), "not"}, {p, "variable"}, {p, "boolean_var"},
            {qorv_make_equal(env, i, j), "equal"}, {qorv_make_leq(env, i, j), "atom"},
            {qorv_make_plus(env, i, j), "plus"}, {qorv_make_minus(env, i, j), "minus"},
            {qorv_make_times(env, two, i), "times"}, {qorv_make_negate(env, i), "negate"},
            {two, "number"}, {qorv_make_ite(env, p, i, j), "term_ite"},
            {qorv_make_ite(env, p, q, p), "bool_ite"},
            {qorv_make_bv_concat(env, u, v), "bv_concat"}, {qorv_make_bv_select(env, u, 3, 0), "bv_select"},
            {qorv_make_bv_or(env, u, v), "bv_or"}, {qorv_make_bv_xor(env, u, v), "bv_xor"},
            {qorv_make_bv_and(env, u, v), "bv_and"}, {qorv_make_bv_not(env, u), "bv_not"},
            {qorv_make_bv_lsl(env, u, v), "bv_lsl"}, {qorv_make_bv_lsr(env, u, v), "bv_lsr"},
            {qorv_make_bv_asr(env, u, v), "bv_asr"}, {qorv_make_bv_zext(env, u, 16), "bv_zext"},
            {qorv_make_bv_sext(env, u, 16), "bv_sext"}, {qorv_make_bv_plus(env, u, v), "bv_plus"},
            {qorv_make_bv_minus(env, u, v), "bv_minus"}, {qorv_make_bv_times(env, u, v), "bv_times"},
            {qorv_make_bv_udiv(env, u, v), "bv_udiv"}, {qorv_make_bv_urem(env, u, v), "bv_urem"},
            {qorv_make_bv_sdiv(env, u, v), "bv_sdiv"}, {qorv_make_bv_srem(env, u, v), "bv_srem"},
            {qorv_make_bv_smod(env, u, v), "term_ite"}, {qorv_make_bv_ult(env, u, v), "bv_ult"},
            {qorv_make_bv_uleq(env, u, v), "bv_uleq"}, {qorv_make_bv_ugt(env, u, v), "bv_ult"},
            {qorv_make_bv_ugeq(env, u, v), "bv_uleq"}, {qorv_make_bv_slt(env, u, v), "bv_slt"},
            {qorv_make_bv_sleq(env, u, v), "not"}, {qorv_make_bv_sgt(env, u, v), "bv_slt"},
            {qorv_make_bv_sgeq(env, u, v), "not"},
        };
        for (Object[] c : cases) {
            long t = (Long) c[0];
            check(t != 0, "built: " + c[1]);
            check(termTest((String) c[1], t) == 1, "test " + c[1] + " of " + qorv_term_repr(t));
        }
        // Connectives that are expanded still build their terms.
        check(qorv_make_iff(env, p, q) != 0 && qorv_make_implies(env, p, q) != 0
                && qorv_make_xor(env, p, q) != 0, "expanded connectives");
        // Comparisons are canonized: an atom or its negation.
        for (long t : new long[] {qorv_make_lt(env, i, j), qorv_make_gt(env, i, j), qorv_make_geq(env, i, j)}) {
            check(qorv_term_is_atom(t) == 1 || qorv_term_is_atom(qorv_term_get_arg(t, 0)) == 1,
                    "comparison " + qorv_term_repr(t));
        }
        // The remaining tests answer 0 on a plain variable (signed
        // remainder by the divisor's sign is built from other operators).
        for (String t : new String[] {"iff", "implies", "xor", "uif", "lt", "leq", "gt", "geq", "bv_smod", "bv_ugt", "bv_ugeq", "bv_sleq", "bv_sgt", "bv_sgeq"}) {
            check(termTest(t, i) == 0, "test " + t + " of i");
        }
        check(qorv_term_get_type(u) == BV + 8 && qorv_term_get_type(i) == INT, "types");

        // Declarations: the argument types are the first count elements.
        long f = qorv_declare_uif(env, "f", INT, 1, new int[] {INT, REAL});
        check(qorv_decl_get_arity(f) == 1 && qorv_decl_get_arg_type(f, 0) == INT
                && qorv_decl_get_return_type(f) == INT && "f".equals(qorv_decl_get_name(f)), "f");
        long g = qorv_declare_uif(env, "g", INT, 2, new int[] {INT, INT});
        check(qorv_decl_get_arity(g) == 2, "g of two arguments");
        long fi = qorv_make_uif(env, f, new long[] {i});
        check(qorv_term_is_uif(fi) == 1 && qorv_term_get_decl(fi) == f, "f(i)");
        check(qorv_term_arity(fi) == 1 && qorv_term_get_arg(fi, 0) == i, "argument of f(i)");
        check(qorv_term_get_arg(fi, 1) == 0, "argument out of range");
        check(qorv_make_uif(env, g, new long[] {i}) == 0, "too few arguments");
        long fj = qorv_replace_args(env, fi, new long[] {j});
        check(qorv_term_get_arg(fj, 0) == j && qorv_term_id(fj) != qorv_term_id(fi), "replace_args");
        check(qorv_replace_args(env, fi, new long[0]) == 0, "replace_args with too few");
        check("i".equals(qorv_term_get_name(env, i)), "name of i");
        check(qorv_term_get_name(env, qorv_make_plus(env, i, j)) == null, "a term without a name");

        // Shared environments exchange terms; copies go between formulas.
        long shared = qorv_create_shared_env(env);
        check(qorv_assert_formula(shared, qorv_make_and(env, p, q)) == 0, "assert in shared");
        check(qorv_solve(shared) == 1, "solve shared");
        qorv_destroy_env(shared);
        long other = qorv_create_env();
        long copy = qorv_make_copy_from(other, qorv_make_and(env, p, q), env);
        check(copy != 0 && qorv_term_is_and(copy) == 1, "copy");
        qorv_destroy_env(other);
        qorv_destroy_env(env);
    }

    static int termTest(String name, long t) {
        try {
            return (Integer) NativeApi.class.getMethod("qorv_term_is_" + name, long.class).invoke(null, t);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    static void readsAndPrintsText() {
        long env = qorv_create_env();
        boolVar(env, "p");
        boolVar(env, "q");
        long f = qorv_from_string(env, "p & q");
        check(qorv_term_is_and(f) == 1, "from_string");
        long named = qorv_from_string_and_name(env, "p | q", "both");
        check("both".equals(qorv_term_get_name(env, named)), "from_string_and_name");
        String native_ = qorv_to_qorv(env, f);
        check(native_ != null && qorv_from_qorv(env, native_) == f, "native text reads back: " + native_);
        String smt = qorv_to_smtlib(env, f);
        long other = qorv_create_env();
        long back = qorv_from_smt(other, smt);
        check(back != 0 && qorv_term_is_and(back) == 1, "SMT-LIB text reads back: " + smt);
        check(qorv_term_is_and(qorv_from_foci(other, "& [ a ~b ]")) == 1, "foci");
        qorv_destroy_env(other);
        // Names and texts beyond ASCII travel in modified UTF-8.
        long r = qorv_make_variable(env, qorv_declare_variable(env, "r\u00e9el", BOOL));
        check("r\u00e9el".equals(qorv_term_get_name(env, r)), "non-ASCII name");
        qorv_set_verbosity(0);
        qorv_destroy_env(env);
    }

    static void incrementalTheoryChecks() {
        long env = qorv_create_env();
        long x = qorv_make_variable(env, qorv_declare_variable(env, "x", REAL));
        long tcc = qorv_create_tcc_env(env, 0);
        check(tcc != 0, "tcc environment");
        // Built through the tcc environment: atoms as they stand.
        long lt1 = qorv_make_lt(tcc, x, qorv_make_number(tcc, "1"));
        long gt2 = qorv_make_gt(tcc, x, qorv_make_number(tcc, "2"));
        long lt3 = qorv_make_lt(tcc, x, qorv_make_number(tcc, "3"));
        check(qorv_tcc_add_theory(tcc, RDL) == 0 && qorv_tcc_add_theory(tcc, RDL) == -1, "tcc theory");
        check(qorv_tcc_assert_formula(tcc, qorv_make_or(tcc, lt1, lt3)) == 0, "tcc assert");
        check(qorv_tcc_add_constraint(tcc, lt1) == 0 && qorv_tcc_add_constraint(tcc, gt2) == 0, "constraints");
        check(qorv_tcc_add_constraint(tcc, qorv_make_and(tcc, lt1, gt2)) == -1, "a non-atom");
        qorv_tcc_assume(tcc, lt1, 1);
        check(qorv_tcc_get_value(tcc, lt1) == 1, "assumed true");
        long[] slot = new long[1];
        check(qorv_tcc_check(tcc, 1, slot) == 1, "consistent");
        int implied = qorv_tcc_has_implied(tcc);
        slot[0] = 0;
        check(qorv_tcc_get_implied(tcc, slot) == implied && (implied == 0) == (slot[0] == 0),
                "implied atoms: " + implied);
        if (implied > 0) {
            long[] reason = new long[1];
            check(qorv_tcc_get_reason(tcc, slot[0], reason) == (reason[0] != 0 ? 1 : 0), "reason");
        }
        qorv_tcc_assume(tcc, gt2, 1);
        check(qorv_tcc_check(tcc, 1, slot) == 0 && (slot[0] == lt1 || slot[0] == gt2), "conflict");
        qorv_tcc_undo(tcc, slot[0]);
        check(qorv_tcc_check(tcc, 1, slot) == 1, "consistent after the undo");
        check(qorv_tcc_solve(tcc, slot) == 1, "tcc solve");
        qorv_tcc_undo_all(tcc);
        check(qorv_tcc_get_value(tcc, lt1) == -1, "unassigned after undo_all");
        int[] models = new int[1];
        int n = qorv_tcc_all_sat(tcc, new long[] {lt1, gt2}, 2, model -> models[0]++);
        check(n == models[0] && n >= 1, "tcc all-sat: " + n);
        qorv_destroy_tcc_env(tcc);
        qorv_destroy_env(env);
    }

    static void errorValuesReachJava() {
        long env = qorv_create_env();
        long i = qorv_make_variable(env, qorv_declare_variable(env, "i", INT));
        long p = boolVar(env, "p");
        check(qorv_declare_variable(env, "i", REAL) == 0, "redeclared with another type");
        check(qorv_declare_variable(env, null, INT) == 0, "null name");
        check(qorv_declare_uif(env, "h", INT, 1, null) == 0, "argument types missing");
        check(qorv_make_number(env, null) == 0 && qorv_make_number(env, "1/0x") == 0, "bad numbers");
        check(qorv_make_number(env, "1e") == 0 && qorv_make_number(env, "1/-2") == 0
                && qorv_make_number(env, "1 2") == 0, "numbers outside the grammar");
        check(qorv_set_theory_combination(env, 3) == -1 && qorv_set_theory_combination(env, -1) == -1,
                "codes that are no combination mode");
        check(qorv_make_equal(env, i, p) == 0, "equality of two sorts");
        check(qorv_set_option(env, null, "true") == -1 && qorv_set_option(env, "split_eq", null) == -1,
                "null option texts");
        check(qorv_set_option(env, "no_such_option", "1") == -1, "unknown option");
        check(qorv_from_string_and_name(env, "p", null) == 0, "null name of a definition");
        check(qorv_assert_formula(env, i) == -1, "asserting a non-Boolean term");
        check(qorv_all_sat(env, new long[] {i}, 1, model -> { }) == -1, "all-sat over a non-atom");
        qorv_destroy_env(env);
        // A destroyed environment is no longer one.
        check(qorv_solve(env) == -1 && qorv_make_true(env) == 0, "use after destroy");
    }

    /**
     * A destroyed environment's handle names nothing, also once new ones
     * were made; terms of a destroyed environment are refused; a callback
     * cannot change the environment being enumerated, which goes on.
     */
    static void staleHandlesAndCallsFromCallbacks() {
        long dead = qorv_create_env();
        long deadP = boolVar(dead, "p");
        qorv_destroy_env(dead);
        long env = qorv_create_env();
        check(env != dead, "a handle is given once");
        long p = boolVar(env, "p");
        long q = boolVar(env, "q");
        check(qorv_assert_formula(dead, qorv_make_false(env)) == -1, "assert through a dead handle");
        qorv_destroy_env(dead);
        check(qorv_make_not(env, deadP) == 0, "a term of a destroyed environment");
        check(qorv_term_repr(deadP) == null, "printing a term of a destroyed environment");
        check(qorv_assert_formula(env, qorv_make_or(env, p, q)) == 0, "assert p | q");

        int[] refused = new int[1];
        int n = qorv_all_sat(env, new long[] {p, q}, 2, model -> {
            if (qorv_solve(env) == -1 && qorv_assert_formula(env, qorv_make_not(env, p)) == -1) {
                refused[0]++;
            }
            qorv_destroy_env(env);
        });
        check(n == 3 && refused[0] == 3, "changes from the callback refused: " + n + ", " + refused[0]);
        check(qorv_solve(env) == 1, "alive after the enumeration");

        long tcc = qorv_create_tcc_env(env, 1);
        check(qorv_tcc_assert_formula(tcc, qorv_make_or(env, p, q)) == 0, "tcc assert p | q");
        n = qorv_tcc_all_sat(tcc, new long[] {p, q}, 2, model -> {
            if (qorv_tcc_solve(tcc, new long[1]) == -1) {
                refused[0]++;
            }
            qorv_destroy_env(env);
        });
        check(n == 3 && refused[0] == 6, "tcc changes from the callback refused: " + n + ", " + refused[0]);
        // The blocking clauses stay for good.
        check(qorv_tcc_all_sat(tcc, new long[] {p, q}, 2, model -> { }) == 0, "no model left");
        check(qorv_tcc_solve(tcc, new long[1]) == 0, "tcc unsatisfiable after the enumeration");
        qorv_destroy_tcc_env(tcc);
        qorv_destroy_env(env);
        check(qorv_solve(env) == -1 && qorv_tcc_solve(tcc, new long[1]) == -1, "both destroyed");
    }

    /**
     * A destroyed model iterator's handle names nothing, also once a new
     * iterator was made: it answers the error value, and a second destroy
     * leaves the new iterator alone.
     */
    static void staleModelIterators() {
        long a = qorv_create_env();
        long b = qorv_create_env();
        long p = boolVar(a, "p");
        long q = boolVar(b, "q");
        check(qorv_assert_formula(a, p) == 0 && qorv_assert_formula(b, q) == 0, "assert");
        check(qorv_solve(a) == 1 && qorv_solve(b) == 1, "both sat");
        long ia = qorv_create_model_iterator(a);
        qorv_destroy_model_iterator(ia);
        long ib = qorv_create_model_iterator(b);
        check(ia != ib, "a new iterator has a handle of its own");
        long[] term = {p};
        long[] value = {p};
        check(qorv_model_iterator_has_next(ia) == 0, "has_next of a destroyed iterator");
        check(qorv_model_iterator_next(ia, term, value) == -1, "next of a destroyed iterator");
        qorv_destroy_model_iterator(ia);
        boolean sawQ = false;
        while (qorv_model_iterator_has_next(ib) == 1) {
            check(qorv_model_iterator_next(ib, term, value) == 0, "next of the live iterator");
            sawQ |= term[0] == q;
        }
        check(sawQ, "the live iterator gives its own model");
        qorv_destroy_model_iterator(ib);
        qorv_destroy_env(a);
        qorv_destroy_env(b);
    }

    /**
     * Every native method given a live handle of another kind in its handle
     * parameters (an environment's where a term, declaration or iterator
     * belongs; a term's where an environment belongs; strings null) answers
     * its error value and ends normally: no method reads a handle before
     * the C API has checked it.
     */
    static void handlesOfAnotherKindNameNothing() throws Exception {
        long env = qorv_create_env();
        check(qorv_replace_args(env, env, new long[0]) == 0, "replace_args of an environment handle");
        check(qorv_term_arity(env) == 0 && qorv_term_get_arg(env, 0) == 0, "arity of an environment handle");
        qorv_destroy_env(env);
        for (Method m : NativeApi.class.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) {
                continue;
            }
            for (boolean termInEverySlot : new boolean[] {false, true}) {
                long e = qorv_create_env();
                long h = termInEverySlot ? boolVar(e, "p") : e;
                Class<?>[] types = m.getParameterTypes();
                Object[] values = new Object[types.length];
                int handles = 0;
                for (int i = 0; i < types.length; i++) {
                    if (types[i] == long.class) {
                        values[i] = h;
                        handles++;
                    } else if (types[i] == int.class) {
                        values[i] = 0;
                    } else if (types[i] == String.class) {
                        values[i] = null;
                    } else if (types[i] == long[].class) {
                        values[i] = new long[] {h};
                    } else if (types[i] == int[].class) {
                        values[i] = new int[] {0};
                    } else {
                        values[i] = (NativeApi.AllSatModelCallback) model -> { };
                    }
                }
                Object result;
                try {
                    result = m.invoke(null, values);
                } catch (InvocationTargetException ex) {
                    throw new AssertionError(m.getName() + " failed: " + ex.getCause(), ex.getCause());
                }
                String name = m.getName();
                boolean readsATerm = name.startsWith("qorv_term_") || name.startsWith("qorv_decl_")
                        || (name.startsWith("qorv_make_") && handles >= 2);
                if (!termInEverySlot && readsATerm && m.getReturnType() == long.class) {
                    check((Long) result == 0L, name + " of an environment handle");
                } else if (!termInEverySlot && readsATerm && m.getReturnType() == String.class) {
                    check(result == null, name + " of an environment handle");
                }
                boolean creates = name.startsWith("qorv_create_") && m.getReturnType() == long.class;
                if (termInEverySlot && handles > 0 && creates) {
                    check((Long) result == 0L, name + " of a term handle");
                }
                if (creates) {
                    long made = (Long) result;
                    if (name.equals("qorv_create_model_iterator")) {
                        qorv_destroy_model_iterator(made);
                    } else {
                        qorv_destroy_env(made);
                    }
                }
                qorv_destroy_env(e);
            }
        }
    }

    /**
     * An array given with a count holds at least that many elements: a
     * shorter one, or null with a positive count, is refused with the error
     * value (a function's arity never changes without a word).
     */
    static void arraysHoldTheirCount() {
        long env = qorv_create_env();
        check(qorv_add_theory(env, UF) == 0, "UF");
        check(qorv_declare_uif(env, "f", INT, 1, null) == 0, "null argument types with a count of 1");
        check(qorv_declare_uif(env, "g", INT, 2, new int[] {INT}) == 0, "one argument type with a count of 2");
        long f = qorv_declare_uif(env, "f", INT, 1, new int[] {INT});
        long g = qorv_declare_uif(env, "g", INT, 2, new int[] {INT, INT});
        check(qorv_decl_get_arity(f) == 1 && qorv_decl_get_arity(g) == 2, "arities as declared");
        long x = qorv_make_variable(env, qorv_declare_variable(env, "x", INT));
        long y = qorv_make_variable(env, qorv_declare_variable(env, "y", INT));
        long fx = qorv_make_uif(env, f, new long[] {x});
        long fy = qorv_make_uif(env, f, new long[] {y});
        check(qorv_term_arity(fx) == 1 && qorv_term_arity(qorv_make_uif(env, g, new long[] {x, y})) == 2,
                "applications keep their arguments");
        check(qorv_make_uif(env, g, new long[] {x}) == 0, "too few arguments");
        check(qorv_assert_formula(env, qorv_make_not(env, qorv_make_equal(env, fx, fy))) == 0, "assert");
        check(qorv_solve(env) == 1, "f(x) != f(y) is satisfiable");

        long p = boolVar(env, "p");
        check(qorv_all_sat(env, new long[] {p}, 2, model -> { }) == -1, "all-sat: fewer atoms than the count");
        check(qorv_all_sat(env, null, 1, model -> { }) == -1, "all-sat: no atoms with a count of 1");
        long tcc = qorv_create_tcc_env(env, 1);
        check(qorv_tcc_all_sat(tcc, new long[] {p}, 3, null) == -1, "tcc all-sat: fewer atoms than the count");
        qorv_destroy_tcc_env(tcc);
        check(qorv_get_interpolant(env, null, 1) == 0, "interpolant: no groups with a count of 1");
        qorv_destroy_env(env);
    }

    static void interpolantsAndCores() {
        long env = qorv_create_env();
        long a = boolVar(env, "a");
        long b = boolVar(env, "b");
        long c = boolVar(env, "c");
        check(qorv_create_itp_group(env) == -1, "no groups without interpolation");
        check(qorv_init_interpolation(env) == 0, "interpolation on");
        int ga = qorv_create_itp_group(env);
        int gb = qorv_create_itp_group(env);
        check(ga >= 0 && gb > ga, "groups");
        check(qorv_set_itp_group(env, -1) == -1, "negative group");
        check(qorv_set_itp_group(env, ga) == 0, "group A");
        long partA = qorv_make_and(env, a, qorv_make_or(env, qorv_make_not(env, a), b));
        check(qorv_assert_formula(env, partA) == 0, "assert A");
        check(qorv_set_itp_group(env, gb) == 0, "group B");
        long partB = qorv_make_and(env, qorv_make_not(env, b), c);
        check(qorv_assert_formula(env, partB) == 0, "assert B");
        check(qorv_solve(env) == 0, "unsat");
        check(qorv_get_interpolant(env, new int[] {ga}, 5) == 0, "fewer groups than the count");
        long itp = qorv_get_interpolant(env, new int[] {ga, gb}, 1);
        check(itp != 0, "interpolant");
        check(unsat(env, partA, qorv_make_not(env, itp)), "A implies the interpolant");
        check(unsat(env, partB, itp), "the interpolant contradicts B");
        Set<Long> vars = new HashSet<>();
        collectVariables(itp, vars);
        check(!vars.contains(a) && !vars.contains(c), "the interpolant speaks of b only: " + qorv_term_repr(itp));
        long core = qorv_get_unsat_core(env);
        check(core != 0 && unsat(env, core, qorv_make_true(env)), "the core is unsatisfiable");
        check(qorv_get_theory_lemmas(env) != null, "lemmas are an array");
        qorv_destroy_env(env);
    }

    static void collectVariables(long t, Set<Long> vars) {
        if (qorv_term_is_variable(t) == 1) {
            vars.add(t);
        }
        for (int i = 0; i < qorv_term_arity(t); i++) {
            collectVariables(qorv_term_get_arg(t, i), vars);
        }
    }

    /** Whether f & g is unsatisfiable, decided in an environment over the same terms. */
    static boolean unsat(long env, long f, long g) {
        long check = qorv_create_shared_env(env);
        qorv_assert_formula(check, qorv_make_and(env, f, g));
        int answer = qorv_solve(check);
        qorv_destroy_env(check);
        return answer == 0;
    }
}
