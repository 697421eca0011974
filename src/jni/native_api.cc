// The native methods of NativeApi: each converts its Java arguments, calls
// the C function of the same name once and converts the result back (see
// jni_support.h). The binding keeps no state between calls. The all-sat
// methods and the interpolation functions live in their own files.
#include "jni/jni_support.h"

using namespace qorv::jni;

// Shapes of the methods that only convert handles and ints, named after
// their Java signature (results first).
#define QJ_TO_ENV_0(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass) noexcept { return to_java(f()); }
// In these macros m is the mangled Java name and f the C function. The virtual machine finds a
// method by its exported symbol, so a wrong m still compiles and shows up as an
// UnsatisfiedLinkError when Java first calls the method.
#define QJ_ENV_TO_ENV(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e) noexcept { return to_java(f(env_h(e))); }
// The macros mark their functions noexcept: a C++ exception that got this far would end the
// process instead of unwinding through the virtual machine's frames.
#define QJ_ENV_INT_TO_ENV(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jint i) noexcept { return to_java(f(env_h(e), i)); }
// The handle arrives by value, so after a destroy function the Java caller still holds the old
// number and has to stop using it.
#define QJ_VOID_ENV(m, f) \
    QJ_METHOD(void, m)(JNIEnv*, jclass, jlong e) noexcept { f(env_h(e)); }
// The C result reaches Java as a bare int with no translation, so the Java side has to compare it
// with the same numbers the C API uses.
#define QJ_INT_ENV(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong e) noexcept { return f(env_h(e)); }
// The int is passed on as it came; judging whether it is a legal setting is left to the C
// function.
#define QJ_INT_ENV_INT(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong e, jint i) noexcept { return f(env_h(e), i); }
// The cast only changes the type and does not check the number, so the theory constants on the
// Java side must keep the numbering of qorv_theory.
#define QJ_INT_ENV_THEORY(m, f)                                              \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong e, jint t) noexcept {          \
        return f(env_h(e), static_cast<qorv_theory>(t));                     \
    }
// Environment and term are both a jlong here, and the exported symbol does not encode parameter
// types. Neither the compiler nor the linker notices a Java declaration with another order, so the
// two have to be kept in step by hand; env_h and term_h give the numbers their types back.
#define QJ_INT_ENV_TERM(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong e, jlong t) noexcept { return f(env_h(e), term_h(t)); }
// This expands to the same body as QJ_ENV_TO_ENV. The to_java template takes the repr of whichever
// handle type f returns, and the macro name records that the long is an iterator, to be given back
// only to the iterator shapes below.
#define QJ_ENV_TO_ITER(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e) noexcept { return to_java(f(env_h(e))); }
// An iterator is passed without its environment, so Java has to keep the iterator's own long for
// as long as it steps through the model.
#define QJ_INT_ITER(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong i) noexcept { return f(iter_h(i)); }
// As with environments, the caller's copy of the number survives the call and must not be passed
// in again after the iterator is destroyed.
#define QJ_VOID_ITER(m, f) \
    QJ_METHOD(void, m)(JNIEnv*, jclass, jlong i) noexcept { f(iter_h(i)); }
// A result whose repr is null becomes 0 in Java, so 0 is the value to test for before using a
// returned term.
#define QJ_ENV_TO_TERM(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e) noexcept { return to_java(f(env_h(e))); }
// The long d must come from a method that returns a declaration: decl_h wraps the number as it
// stands and cannot tell a term's number from a declaration's.
#define QJ_ENV_DECL_TO_TERM(m, f)                                            \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong d) noexcept {        \
        return to_java(f(env_h(e), decl_h(d)));                              \
    }
#define QJ_ENV_TERM_TO_TERM(m, f)                                            \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong a) noexcept {        \
        return to_java(f(env_h(e), term_h(a)));                              \
    }
// The operands keep the order of the Java call. That is harmless to mix up for a symmetric
// operation such as and, but not for lt, minus, implies or concat, which share this shape.
#define QJ_ENV_TERM_TERM_TO_TERM(m, f)                                          \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong a, jlong b) noexcept {  \
        return to_java(f(env_h(e), term_h(a), term_h(b)));                      \
    }
// The three terms go through in the order a, b, c. As all of them are longs, exchanging two would
// compile and build a different term.
#define QJ_ENV_TERM_TERM_TERM_TO_TERM(m, f)                                              \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong a, jlong b, jlong c) noexcept {  \
        return to_java(f(env_h(e), term_h(a), term_h(b), term_h(c)));                    \
    }
// Java has no unsigned int, so the count arrives signed and is converted modulo 2 to the 32nd: 8
// stays 8, while -1 reaches the C function as 4294967295.
#define QJ_ENV_TERM_UINT_TO_TERM(m, f)                                         \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong a, jint n) noexcept {  \
        return to_java(f(env_h(e), term_h(a), static_cast<unsigned>(n)));      \
    }
// Two environments take part: e is the first C argument and src the last, with the term between
// them. Both are longs, so an exchange would go unnoticed by the compiler.
#define QJ_ENV_TERM_ENV_TO_TERM(m, f)                                             \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong e, jlong a, jlong src) noexcept {  \
        return to_java(f(env_h(e), term_h(a), env_h(src)));                       \
    }
// Yes or no answers also travel as jint. The Java methods must therefore be declared int and not
// boolean, because a jboolean is only 8 bits wide.
#define QJ_INT_TERM(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong t) noexcept { return f(term_h(t)); }
// The index is not compared with the term's arity here; it goes to the C function unchanged.
#define QJ_TERM_INT_TO_TERM(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong t, jint i) noexcept { return to_java(f(term_h(t), i)); }
// The returned long names a declaration and not a term, so it belongs with the methods that unwrap
// their argument through decl_h.
#define QJ_TERM_TO_DECL(m, f) \
    QJ_METHOD(jlong, m)(JNIEnv*, jclass, jlong t) noexcept { return to_java(f(term_h(t))); }
#define QJ_INT_DECL(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong d) noexcept { return f(decl_h(d)); }
// The index is handed on unchanged, as in QJ_TERM_INT_TO_TERM.
#define QJ_INT_DECL_INT(m, f) \
    QJ_METHOD(jint, m)(JNIEnv*, jclass, jlong d, jint i) noexcept { return f(decl_h(d), i); }

// Methods with a string result (freed after the copy into Java).
#define QJ_ENV_TERM_TO_STR(m, f)                                                \
    QJ_METHOD(jstring, m)(JNIEnv* jenv, jclass, jlong e, jlong t) noexcept {    \
        return take_string(jenv, f(env_h(e), term_h(t)));                       \
    }
// take_string releases the text with free, so f has to return memory from malloc that nobody else
// keeps. A NULL result becomes a null Java string. The environment pointer is named in the string
// shapes because creating a Java string needs it.
#define QJ_TERM_TO_STR(m, f)                                                    \
    QJ_METHOD(jstring, m)(JNIEnv* jenv, jclass, jlong t) noexcept {             \
        return take_string(jenv, f(term_h(t)));                                 \
    }
// Same ownership rule as above: a function that returned a pointer into the declaration itself
// could not be bound with this shape.
#define QJ_DECL_TO_STR(m, f)                                                    \
    QJ_METHOD(jstring, m)(JNIEnv* jenv, jclass, jlong d) noexcept {             \
        return take_string(jenv, f(decl_h(d)));                                 \
    }

// Methods with a string argument: the null handle, without the call, when
// the string is null or its characters cannot be had.
#define QJ_ENV_STR_TO_TERM(m, f)                                                   \
    QJ_METHOD(jlong, m)(JNIEnv* jenv, jclass, jlong e, jstring s) noexcept {       \
        Utf8 text(jenv, s);                                                        \
        return text.get() == nullptr ? 0 : to_java(f(env_h(e), text.get()));       \
    }
// The macro also takes the environment, although its name leaves it out. The characters are
// released when name goes out of scope, after f has returned, so f may read them during the call
// but must copy whatever it wants to keep.
#define QJ_STR_INT_TO_DECL(m, f)                                                       \
    QJ_METHOD(jlong, m)(JNIEnv* jenv, jclass, jlong e, jstring s, jint t) noexcept {   \
        Utf8 name(jenv, s);                                                            \
        return name.get() == nullptr ? 0 : to_java(f(env_h(e), name.get(), t));        \
    }

// ---- environments --------------------------------------------------------------------

QJ_TO_ENV_0(qorv_1create_1env, qorv_create_env)
QJ_ENV_TO_ENV(qorv_1create_1shared_1env, qorv_create_shared_env)
QJ_ENV_INT_TO_ENV(qorv_1create_1tcc_1env, qorv_create_tcc_env)
QJ_VOID_ENV(qorv_1destroy_1env, qorv_destroy_env)
QJ_VOID_ENV(qorv_1destroy_1tcc_1env, qorv_destroy_tcc_env)
QJ_VOID_ENV(qorv_1reset_1env, qorv_reset_env)

// ---- configuration, assertions, backtrack points, solving ----------------------------

QJ_INT_ENV_THEORY(qorv_1add_1theory, qorv_add_theory)
QJ_INT_ENV_INT(qorv_1set_1theory_1combination, qorv_set_theory_combination)
QJ_INT_ENV_TERM(qorv_1assert_1formula, qorv_assert_formula)
QJ_INT_ENV(qorv_1push_1backtrack_1point, qorv_push_backtrack_point)
QJ_INT_ENV(qorv_1pop_1backtrack_1point, qorv_pop_backtrack_point)
QJ_INT_ENV(qorv_1solve, qorv_solve)

// ---- models --------------------------------------------------------------------------

QJ_ENV_TERM_TO_TERM(qorv_1get_1model_1value, qorv_get_model_value)
QJ_ENV_TO_ITER(qorv_1create_1model_1iterator, qorv_create_model_iterator)
QJ_INT_ITER(qorv_1model_1iterator_1has_1next, qorv_model_iterator_has_next)
QJ_VOID_ITER(qorv_1destroy_1model_1iterator, qorv_destroy_model_iterator)

// ---- declarations and term construction ----------------------------------------------

QJ_STR_INT_TO_DECL(qorv_1declare_1variable, qorv_declare_variable)
QJ_ENV_TO_TERM(qorv_1make_1true, qorv_make_true)
QJ_ENV_TO_TERM(qorv_1make_1false, qorv_make_false)
QJ_ENV_DECL_TO_TERM(qorv_1make_1variable, qorv_make_variable)
QJ_ENV_TERM_TO_TERM(qorv_1make_1not, qorv_make_not)
QJ_ENV_TERM_TO_TERM(qorv_1make_1negate, qorv_make_negate)
QJ_ENV_TERM_TO_TERM(qorv_1make_1bv_1not, qorv_make_bv_not)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1and, qorv_make_and)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1or, qorv_make_or)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1iff, qorv_make_iff)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1implies, qorv_make_implies)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1xor, qorv_make_xor)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1equal, qorv_make_equal)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1lt, qorv_make_lt)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1leq, qorv_make_leq)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1gt, qorv_make_gt)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1geq, qorv_make_geq)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1plus, qorv_make_plus)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1minus, qorv_make_minus)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1times, qorv_make_times)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1concat, qorv_make_bv_concat)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1or, qorv_make_bv_or)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1xor, qorv_make_bv_xor)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1and, qorv_make_bv_and)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1lsl, qorv_make_bv_lsl)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1lsr, qorv_make_bv_lsr)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1asr, qorv_make_bv_asr)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1plus, qorv_make_bv_plus)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1minus, qorv_make_bv_minus)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1times, qorv_make_bv_times)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1udiv, qorv_make_bv_udiv)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1urem, qorv_make_bv_urem)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1sdiv, qorv_make_bv_sdiv)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1srem, qorv_make_bv_srem)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1smod, qorv_make_bv_smod)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1ult, qorv_make_bv_ult)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1uleq, qorv_make_bv_uleq)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1ugt, qorv_make_bv_ugt)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1ugeq, qorv_make_bv_ugeq)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1slt, qorv_make_bv_slt)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1sleq, qorv_make_bv_sleq)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1sgt, qorv_make_bv_sgt)
QJ_ENV_TERM_TERM_TO_TERM(qorv_1make_1bv_1sgeq, qorv_make_bv_sgeq)
QJ_ENV_TERM_TERM_TERM_TO_TERM(qorv_1make_1ite, qorv_make_ite)
QJ_ENV_TERM_UINT_TO_TERM(qorv_1make_1bv_1zext, qorv_make_bv_zext)
QJ_ENV_TERM_UINT_TO_TERM(qorv_1make_1bv_1sext, qorv_make_bv_sext)
QJ_ENV_TERM_ENV_TO_TERM(qorv_1make_1copy_1from, qorv_make_copy_from)
QJ_ENV_STR_TO_TERM(qorv_1make_1number, qorv_make_number)

// ---- term and declaration inspection -------------------------------------------------

QJ_INT_TERM(qorv_1term_1id, qorv_term_id)
QJ_INT_TERM(qorv_1term_1arity, qorv_term_arity)
QJ_INT_TERM(qorv_1term_1get_1type, qorv_term_get_type)
QJ_INT_TERM(qorv_1term_1is_1true, qorv_term_is_true)
QJ_INT_TERM(qorv_1term_1is_1false, qorv_term_is_false)
QJ_INT_TERM(qorv_1term_1is_1and, qorv_term_is_and)
QJ_INT_TERM(qorv_1term_1is_1or, qorv_term_is_or)
QJ_INT_TERM(qorv_1term_1is_1not, qorv_term_is_not)
QJ_INT_TERM(qorv_1term_1is_1iff, qorv_term_is_iff)
QJ_INT_TERM(qorv_1term_1is_1implies, qorv_term_is_implies)
QJ_INT_TERM(qorv_1term_1is_1xor, qorv_term_is_xor)
QJ_INT_TERM(qorv_1term_1is_1variable, qorv_term_is_variable)
QJ_INT_TERM(qorv_1term_1is_1uif, qorv_term_is_uif)
QJ_INT_TERM(qorv_1term_1is_1equal, qorv_term_is_equal)
QJ_INT_TERM(qorv_1term_1is_1lt, qorv_term_is_lt)
QJ_INT_TERM(qorv_1term_1is_1leq, qorv_term_is_leq)
QJ_INT_TERM(qorv_1term_1is_1gt, qorv_term_is_gt)
QJ_INT_TERM(qorv_1term_1is_1geq, qorv_term_is_geq)
QJ_INT_TERM(qorv_1term_1is_1plus, qorv_term_is_plus)
QJ_INT_TERM(qorv_1term_1is_1minus, qorv_term_is_minus)
QJ_INT_TERM(qorv_1term_1is_1times, qorv_term_is_times)
QJ_INT_TERM(qorv_1term_1is_1negate, qorv_term_is_negate)
QJ_INT_TERM(qorv_1term_1is_1number, qorv_term_is_number)
QJ_INT_TERM(qorv_1term_1is_1boolean_1var, qorv_term_is_boolean_var)
QJ_INT_TERM(qorv_1term_1is_1atom, qorv_term_is_atom)
QJ_INT_TERM(qorv_1term_1is_1bool_1ite, qorv_term_is_bool_ite)
QJ_INT_TERM(qorv_1term_1is_1term_1ite, qorv_term_is_term_ite)
QJ_INT_TERM(qorv_1term_1is_1bv_1concat, qorv_term_is_bv_concat)
QJ_INT_TERM(qorv_1term_1is_1bv_1select, qorv_term_is_bv_select)
QJ_INT_TERM(qorv_1term_1is_1bv_1or, qorv_term_is_bv_or)
QJ_INT_TERM(qorv_1term_1is_1bv_1xor, qorv_term_is_bv_xor)
QJ_INT_TERM(qorv_1term_1is_1bv_1and, qorv_term_is_bv_and)
QJ_INT_TERM(qorv_1term_1is_1bv_1not, qorv_term_is_bv_not)
QJ_INT_TERM(qorv_1term_1is_1bv_1lsl, qorv_term_is_bv_lsl)
QJ_INT_TERM(qorv_1term_1is_1bv_1lsr, qorv_term_is_bv_lsr)
QJ_INT_TERM(qorv_1term_1is_1bv_1asr, qorv_term_is_bv_asr)
QJ_INT_TERM(qorv_1term_1is_1bv_1zext, qorv_term_is_bv_zext)
QJ_INT_TERM(qorv_1term_1is_1bv_1sext, qorv_term_is_bv_sext)
QJ_INT_TERM(qorv_1term_1is_1bv_1plus, qorv_term_is_bv_plus)
QJ_INT_TERM(qorv_1term_1is_1bv_1minus, qorv_term_is_bv_minus)
QJ_INT_TERM(qorv_1term_1is_1bv_1times, qorv_term_is_bv_times)
QJ_INT_TERM(qorv_1term_1is_1bv_1udiv, qorv_term_is_bv_udiv)
QJ_INT_TERM(qorv_1term_1is_1bv_1urem, qorv_term_is_bv_urem)
QJ_INT_TERM(qorv_1term_1is_1bv_1sdiv, qorv_term_is_bv_sdiv)
QJ_INT_TERM(qorv_1term_1is_1bv_1srem, qorv_term_is_bv_srem)
QJ_INT_TERM(qorv_1term_1is_1bv_1smod, qorv_term_is_bv_smod)
QJ_INT_TERM(qorv_1term_1is_1bv_1ult, qorv_term_is_bv_ult)
QJ_INT_TERM(qorv_1term_1is_1bv_1uleq, qorv_term_is_bv_uleq)
QJ_INT_TERM(qorv_1term_1is_1bv_1slt, qorv_term_is_bv_slt)
QJ_INT_TERM(qorv_1term_1is_1bv_1sleq, qorv_term_is_bv_sleq)
QJ_INT_TERM(qorv_1term_1is_1bv_1ugt, qorv_term_is_bv_ugt)
QJ_INT_TERM(qorv_1term_1is_1bv_1ugeq, qorv_term_is_bv_ugeq)
QJ_INT_TERM(qorv_1term_1is_1bv_1sgt, qorv_term_is_bv_sgt)
QJ_INT_TERM(qorv_1term_1is_1bv_1sgeq, qorv_term_is_bv_sgeq)
QJ_TERM_INT_TO_TERM(qorv_1term_1get_1arg, qorv_term_get_arg)
QJ_TERM_TO_DECL(qorv_1term_1get_1decl, qorv_term_get_decl)
QJ_ENV_TERM_TO_STR(qorv_1term_1get_1name, qorv_term_get_name)
QJ_TERM_TO_STR(qorv_1term_1repr, qorv_term_repr)
QJ_DECL_TO_STR(qorv_1decl_1get_1name, qorv_decl_get_name)
QJ_INT_DECL(qorv_1decl_1get_1arity, qorv_decl_get_arity)
QJ_INT_DECL(qorv_1decl_1get_1return_1type, qorv_decl_get_return_type)
QJ_INT_DECL_INT(qorv_1decl_1get_1arg_1type, qorv_decl_get_arg_type)

// ---- parsing and printing ------------------------------------------------------------

QJ_ENV_STR_TO_TERM(qorv_1from_1string, qorv_from_string)
QJ_ENV_STR_TO_TERM(qorv_1from_1qorv, qorv_from_qorv)
QJ_ENV_STR_TO_TERM(qorv_1from_1smt, qorv_from_smt)
QJ_ENV_STR_TO_TERM(qorv_1from_1foci, qorv_from_foci)
QJ_ENV_TERM_TO_STR(qorv_1to_1qorv, qorv_to_qorv)
QJ_ENV_TERM_TO_STR(qorv_1to_1smtlib, qorv_to_smtlib)

// ---- incremental theory checks -------------------------------------------------------

QJ_INT_ENV_THEORY(qorv_1tcc_1add_1theory, qorv_tcc_add_theory)
QJ_INT_ENV_TERM(qorv_1tcc_1assert_1formula, qorv_tcc_assert_formula)
QJ_INT_ENV_TERM(qorv_1tcc_1add_1constraint, qorv_tcc_add_constraint)
QJ_INT_ENV_TERM(qorv_1tcc_1get_1value, qorv_tcc_get_value)
QJ_INT_ENV(qorv_1tcc_1has_1implied, qorv_tcc_has_implied)

// ---- methods of their own ---------------------------------------------------------------------

QJ_METHOD(void, qorv_1set_1verbosity)(JNIEnv*, jclass, jint level) noexcept { qorv_set_verbosity(level); }

// Both strings are required: a null name or value gives -1 without reaching the C function.
QJ_METHOD(jint, qorv_1set_1option)(JNIEnv* jenv, jclass, jlong e, jstring name, jstring value) noexcept {
    Utf8 n(jenv, name);
    // This test has to come before the second string is fetched. When the virtual machine cannot
    // supply the characters it leaves an exception pending, and further calls such as
    // GetStringUTFChars are not allowed in that state, whereas the release calls in the
    // destructors are.
    if (n.get() == nullptr) return -1;
    Utf8 v(jenv, value);
    if (v.get() == nullptr) return -1;
    // Both buffers are still held during the call and are given back afterwards, the value first
    // and then the name.
    return qorv_set_option(env_h(e), n.get(), v.get());
}

// A null name does not fall back to parsing the text alone; it gives the null handle, just as a
// null text does.
QJ_METHOD(jlong, qorv_1from_1string_1and_1name)(JNIEnv* jenv, jclass, jlong e, jstring text,
                                                  jstring name) noexcept {
    Utf8 t(jenv, text);
    // Tested before the name is fetched, for the same pending exception reason as in
    // qorv_set_option.
    if (t.get() == nullptr) return 0;
    Utf8 n(jenv, name);
    if (n.get() == nullptr) return 0;
    return to_java(qorv_from_string_and_name(env_h(e), t.get(), n.get()));
}

// The argument types are the first n elements; a shorter array (or null
// with n > 0) is refused.
QJ_METHOD(jlong, qorv_1declare_1uif)(JNIEnv* jenv, jclass, jlong e, jstring name, jint result, jint n,
                                     jintArray args) noexcept {
    // The name is converted and tested before the array is touched, because the IntElements
    // constructor calls into the virtual machine as well.
    Utf8 text(jenv, name);
    if (text.get() == nullptr) return 0;
    // With n = 2 an array of three elements is accepted and its last element ignored, while an
    // array of one is refused. A null array passes for n = 0.
    IntElements types(jenv, args, n);
    if (!types.ok()) return 0;
    // For a null array the data pointer is null, so the C function has to rely on the count. The
    // elements are borrowed and go back to the virtual machine when types is destroyed, after the
    // declaration has been made.
    return to_java(qorv_declare_uif(env_h(e), text.get(), result, types.count(), types.data()));
}

// The upper bit index comes before the lower one, in Java as in C. Both are plain ints, so the
// order is the only thing that tells them apart.
QJ_METHOD(jlong, qorv_1make_1bv_1select)(JNIEnv*, jclass, jlong e, jlong t, jint msb, jint lsb) noexcept {
    return to_java(qorv_make_bv_select(env_h(e), term_h(t), static_cast<unsigned>(msb),
                                       static_cast<unsigned>(lsb)));
}

// The C functions read as many arguments as the declaration or term needs
// (asked of the C API, which checks the handle): a shorter Java array is
// refused with the null handle.
QJ_METHOD(jlong, qorv_1make_1uif)(JNIEnv* jenv, jclass, jlong e, jlong d, jlongArray args) noexcept {
    // No count comes from Java here, so the copy takes the whole array. A null array yields a good
    // copy of size 0, which is enough for a declaration without arguments.
    TermCopy copy(jenv, args);
    // The C function gets no length, so this comparison is what keeps it inside the copy. For an
    // arity of 2, one element is refused and three are accepted, the third being ignored.
    if (!copy.ok() || copy.size() < qorv_decl_get_arity(decl_h(d))) return 0;
    // The copy is freed on return, so the C function may read the array only during this call.
    return to_java(qorv_make_uif(env_h(e), decl_h(d), copy.data()));
}

QJ_METHOD(jlong, qorv_1replace_1args)(JNIEnv* jenv, jclass, jlong e, jlong t, jlongArray args) noexcept {
    TermCopy copy(jenv, args);
    // The required number is the arity of the term being rebuilt, asked from the term itself,
    // where qorv_make_uif asks the declaration.
    if (!copy.ok() || copy.size() < qorv_term_arity(term_h(t))) return 0;
    return to_java(qorv_replace_args(env_h(e), term_h(t), copy.data()));
}

// ---- result slots: element 0 receives the term, the null handle when none was written -------------

QJ_METHOD(jint, qorv_1model_1iterator_1next)(JNIEnv* jenv, jclass, jlong i, jlongArray term_slot,
                                             jlongArray value_slot) noexcept {
    // Both start as the null handle because they are stored whatever the call returns; a slot then
    // reads 0 instead of an undefined number when the C function writes nothing.
    qorv_term t = qorv_null_term, v = qorv_null_term;
    const int res = qorv_model_iterator_next(iter_h(i), &t, &v);
    // The term is stored after the value, so if Java passes one array for both slots, the term is
    // what remains in it. A null slot is skipped, which lets a caller ask for only one of the two.
    store_slot(jenv, value_slot, v);
    store_slot(jenv, term_slot, t);
    return res;
}

// The complete flag goes to the C function as a plain int. The result code and the conflict are
// separate answers: the code is returned, the conflict goes through the slot.
QJ_METHOD(jint, qorv_1tcc_1check)(JNIEnv* jenv, jclass, jlong e, jint complete, jlongArray slot) noexcept {
    qorv_term conflict = qorv_null_term;
    const int res = qorv_tcc_check(env_h(e), complete, &conflict);
    // Stored without looking at res, so a conflict left in the slot by an earlier check is
    // overwritten and cannot be taken for a new one.
    store_slot(jenv, slot, conflict);
    return res;
}

// Handles its slot like qorv_tcc_check, but has no complete flag to pass.
QJ_METHOD(jint, qorv_1tcc_1solve)(JNIEnv* jenv, jclass, jlong e, jlongArray slot) noexcept {
    qorv_term conflict = qorv_null_term;
    const int res = qorv_tcc_solve(env_h(e), &conflict);
    store_slot(jenv, slot, conflict);
    return res;
}

// The atom is an input handle and the slot is the output; on the Java side the first is a long and
// the second a long array.
QJ_METHOD(jint, qorv_1tcc_1get_1reason)(JNIEnv* jenv, jclass, jlong e, jlong atom, jlongArray slot) noexcept {
    qorv_term reason = qorv_null_term;
    const int res = qorv_tcc_get_reason(env_h(e), term_h(atom), &reason);
    store_slot(jenv, slot, reason);
    return res;
}

// The count of implied atoms and the first of them in element 0; the C
// array is sized by qorv_tcc_has_implied. -1 when it cannot be allocated.
QJ_METHOD(jint, qorv_1tcc_1get_1implied)(JNIEnv* jenv, jclass, jlong e, jlongArray slot) noexcept {
    // This count fixes the size of the buffer filled below, so nothing may change the implied
    // atoms of the environment between the two calls.
    const int n = qorv_tcc_has_implied(env_h(e));
    // At least one element is allocated because element 0 is written and read even when nothing is
    // implied: n = 0 gives room for one handle, n = 5 for five.
    auto* implied = static_cast<qorv_term*>(std::malloc(sizeof(qorv_term) * (n > 0 ? n : 1)));
    // Leaving here does not touch the slot, so after -1 it still holds what Java had put there.
    if (implied == nullptr) return -1;
    // malloc does not clear its memory, so element 0 needs a value in case the C function writes
    // no atom.
    implied[0] = qorv_null_term;
    const int res = qorv_tcc_get_implied(env_h(e), implied);
    // Only the first handle is carried over, and it has to be read before the buffer is freed; the
    // others are dropped with it.
    store_slot(jenv, slot, implied[0]);
    std::free(implied);
    return res;
}

// ---- incremental theory checks without a result ---------------------------------------------------

QJ_METHOD(void, qorv_1tcc_1assume)(JNIEnv*, jclass, jlong e, jlong atom, jint value) noexcept {
    // The truth value travels as an int and is not normalised to 0 or 1 on the way.
    qorv_tcc_assume(env_h(e), term_h(atom), value);
}

// Names the atom to take back; the next method takes only the environment.
QJ_METHOD(void, qorv_1tcc_1undo)(JNIEnv*, jclass, jlong e, jlong atom) noexcept {
    qorv_tcc_undo(env_h(e), term_h(atom));
}

// Nothing is reported back to Java by this method or the two before it, so a caller learns the
// state of the environment only through other calls such as qorv_tcc_check.
QJ_METHOD(void, qorv_1tcc_1undo_1all)(JNIEnv*, jclass, jlong e) noexcept { qorv_tcc_undo_all(env_h(e)); }
