// The all-sat bridge: turns each model that qorv_all_sat or
// qorv_tcc_all_sat reports into a call of the Java callback
// NativeApi.AllSatModelCallback.callback(long[]).
#pragma once

#include <jni.h>

#include "quorvex"

namespace qorv::jni {

// The user data of one enumeration: it lives on the native method's stack.
struct AllSatBridge {
    JNIEnv* jenv;
    jobject callback;             // the Java callback object (not null)
    jclass callback_class = nullptr;  // looked up at the first model
    jmethodID method = nullptr;

    AllSatBridge(JNIEnv* jenv, jobject callback) : jenv(jenv), callback(callback) {}
    ~AllSatBridge();
    AllSatBridge(const AllSatBridge&) = delete;
    AllSatBridge& operator=(const AllSatBridge&) = delete;
};

// The C callback; user_data is an AllSatBridge. Once a Java exception is
// pending (thrown by the callback, or by the virtual machine for lack of
// memory), the remaining models of the enumeration reach Java no more and
// the exception stays pending for the caller of the native method.
void java_all_sat_callback(qorv_term* model, int size, void* user_data);

}  // namespace qorv::jni
