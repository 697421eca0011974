// The all-sat native methods: the important atoms are the first n elements
// of the Java array (a shorter array, or null with n > 0, is refused) and
// each model reaches the Java callback through the bridge. A null atom
// array asks for the atoms of the previous enumeration; a null callback
// only counts.
#include "jni/all_sat_bridge.h"
#include "jni/jni_support.h"

using namespace qorv::jni;

namespace {

using AllSatFunction = int (*)(qorv_env, qorv_term*, int, qorv_all_sat_model_callback, void*);

jint all_sat(AllSatFunction f, JNIEnv* jenv, jlong e, jlongArray important, jint n, jobject callback) {
    TermCopy atoms(jenv, important, n);
    if (!atoms.ok()) return -1;
    if (callback == nullptr) return f(env_h(e), atoms.data(), atoms.size(), nullptr, nullptr);
    AllSatBridge bridge(jenv, callback);
    return f(env_h(e), atoms.data(), atoms.size(), java_all_sat_callback, &bridge);
}

}  // namespace

QJ_METHOD(jint, qorv_1all_1sat)(JNIEnv* jenv, jclass, jlong e, jlongArray important, jint n,
                                jobject callback) noexcept {
    return all_sat(qorv_all_sat, jenv, e, important, n, callback);
}

QJ_METHOD(jint, qorv_1tcc_1all_1sat)(JNIEnv* jenv, jclass, jlong e, jlongArray important, jint n,
                                     jobject callback) noexcept {
    return all_sat(qorv_tcc_all_sat, jenv, e, important, n, callback);
}
