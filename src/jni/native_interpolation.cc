// The native methods of interpolation groups, interpolants, unsat cores and
// theory lemmas.

#include "jni/jni_support.h"

using namespace qorv::jni;

QJ_METHOD(jint, qorv_1init_1interpolation)(JNIEnv*, jclass, jlong e) noexcept {
    return qorv_init_interpolation(env_h(e));
}

QJ_METHOD(jint, qorv_1create_1itp_1group)(JNIEnv*, jclass, jlong e) noexcept {
    return qorv_create_itp_group(env_h(e));
}

QJ_METHOD(jint, qorv_1set_1itp_1group)(JNIEnv*, jclass, jlong e, jint g) noexcept {
    return qorv_set_itp_group(env_h(e), g);
}

QJ_METHOD(jlong, qorv_1get_1unsat_1core)(JNIEnv*, jclass, jlong e) noexcept {
    return to_java(qorv_get_unsat_core(env_h(e)));
}

// The groups are the first n elements; a shorter array (or null with n > 0)
// is refused.
QJ_METHOD(jlong, qorv_1get_1interpolant)(JNIEnv* jenv, jclass, jlong e, jintArray groups, jint n) noexcept {
    IntElements a(jenv, groups, n);
    if (!a.ok()) return 0;
    return to_java(qorv_get_interpolant(env_h(e), a.data(), a.count()));
}

// Always an array (empty without lemmas); null only when the virtual
// machine is out of memory (its exception is then pending).
QJ_METHOD(jlongArray, qorv_1get_1theory_1lemmas)(JNIEnv* jenv, jclass, jlong e) noexcept {
    qorv_term* lemmas = nullptr;
    const int n = qorv_get_theory_lemmas(env_h(e), &lemmas);
    jlongArray result = term_array(jenv, lemmas, n);
    std::free(lemmas);
    return result;
}

