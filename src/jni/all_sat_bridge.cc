#include "jni/all_sat_bridge.h"

#include "jni/jni_support.h"

namespace qorv::jni {

namespace {

const char* const CALLBACK_CLASS = "org/tarn_grp/lumenprobe/util/predicates/quorvex/NativeApi$AllSatModelCallback";

}  // namespace

AllSatBridge::~AllSatBridge() {
    if (callback_class != nullptr) jenv->DeleteLocalRef(callback_class);
}

void java_all_sat_callback(qorv_term* model, int size, void* user_data) {
    AllSatBridge& bridge = *static_cast<AllSatBridge*>(user_data);
    JNIEnv* jenv = bridge.jenv;
    if (jenv->ExceptionCheck()) return;
    if (bridge.method == nullptr) {
        // The lookups hold for the whole enumeration: the class stays loaded
        // while the callback object lives.
        bridge.callback_class = jenv->FindClass(CALLBACK_CLASS);
        if (bridge.callback_class == nullptr) return;
        bridge.method = jenv->GetMethodID(bridge.callback_class, "callback", "([J)V");
        if (bridge.method == nullptr) return;
    }
    jlongArray array = term_array(jenv, model, size);
    if (array == nullptr) return;
    jenv->CallVoidMethod(bridge.callback, bridge.method, array);
    // A long enumeration must not fill the local reference table.
    jenv->DeleteLocalRef(array);
}

}  // namespace qorv::jni
