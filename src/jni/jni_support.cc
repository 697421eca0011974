#include "jni/jni_support.h"

namespace qorv::jni {

TermCopy::TermCopy(JNIEnv* jenv, jlongArray a) {
    if (a == nullptr) {
        good = true;
        return;
    }
    n = jenv->GetArrayLength(a);
    jlong* elems = jenv->GetLongArrayElements(a, nullptr);
    if (elems == nullptr) return;
    // One slot at least, so that an empty array is not mistaken for a null one.
    terms = static_cast<qorv_term*>(std::malloc(sizeof(qorv_term) * (n > 0 ? n : 1)));
    if (terms != nullptr) {
        for (int i = 0; i < n; i++) terms[i] = term_h(elems[i]);
        good = true;
    }
    // Nothing was changed: no copy back.
    jenv->ReleaseLongArrayElements(a, elems, JNI_ABORT);
}

TermCopy::TermCopy(JNIEnv* jenv, jlongArray a, jint count) : TermCopy(jenv, a) {
    if (!fits_count(a != nullptr, n, count)) good = false;
    // The first `count` elements (none for a count below 0).
    n = count;
}

jlongArray term_array(JNIEnv* jenv, const qorv_term* terms, int n) {
    jlongArray array = jenv->NewLongArray(n > 0 ? n : 0);
    if (array == nullptr || n <= 0) return array;
    jlong* elems = jenv->GetLongArrayElements(array, nullptr);
    if (elems == nullptr) {
        jenv->DeleteLocalRef(array);
        return nullptr;
    }
    for (int i = 0; i < n; i++) elems[i] = to_java(terms[i]);
    jenv->ReleaseLongArrayElements(array, elems, 0);
    return array;
}

void store_slot(JNIEnv* jenv, jlongArray slot, qorv_term t) {
    if (slot == nullptr || jenv->GetArrayLength(slot) < 1) return;
    const jlong value = to_java(t);
    jenv->SetLongArrayRegion(slot, 0, 1, &value);
}

jstring take_string(JNIEnv* jenv, char* text) {
    if (text == nullptr) return nullptr;
    jstring s = jenv->NewStringUTF(text);
    std::free(text);
    return s;
}

}  // namespace qorv::jni
