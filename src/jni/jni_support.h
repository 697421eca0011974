// Conversions between the Java side of NativeApi and the C API: handles
// travel as the whole pointer in a Java long; strings and arrays are
// borrowed from the virtual machine for the duration of one C call and
// always given back, on every path. Nothing here throws: memory is taken
// with malloc and a failure becomes the method's error value.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdlib>

#include "quorvex"

// The exported symbol of a native method of NativeApi, given the method
// name with every "_" written "_1" (the JNI mangling).
#define QJ_METHOD(ret, mangled)                                                                    \
    extern "C" JNIEXPORT ret JNICALL                                                               \
        Java_org_tarn_1grp_lumenprobe_util_predicates_quorvex_NativeApi_##mangled

namespace qorv::jni {

inline void* pointer_of(jlong h) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(h)); }
inline jlong java_handle(const void* p) {
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(p));
}

inline qorv_env env_h(jlong h) { return qorv_env{pointer_of(h)}; }
inline qorv_term term_h(jlong h) { return qorv_term{pointer_of(h)}; }
inline qorv_decl decl_h(jlong h) { return qorv_decl{pointer_of(h)}; }
inline qorv_model_iterator iter_h(jlong h) { return qorv_model_iterator{pointer_of(h)}; }
template <class Handle>
jlong to_java(Handle h) {
    return java_handle(h.repr);
}

// The modified UTF-8 characters of a Java string; null for a null string or
// when the virtual machine cannot supply them.
class Utf8 {
public:
    Utf8(JNIEnv* jenv, jstring s) : jenv(jenv), str(s) {
        if (s != nullptr) chars = jenv->GetStringUTFChars(s, nullptr);
    }
    ~Utf8() {
        if (chars != nullptr) jenv->ReleaseStringUTFChars(str, chars);
    }
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;

    const char* get() const { return chars; }

private:
    JNIEnv* jenv;
    jstring str;
    const char* chars = nullptr;
};

// The elements of a Java int[] handed to C in place; count() is the
// caller's count clamped to the array's length (a null array has no
// elements). ok() is false when the virtual machine cannot supply them.
class IntElements {
public:
    IntElements(JNIEnv* jenv, jintArray a, jint requested) : jenv(jenv), array(a) {
        if (a == nullptr) {
            // No elements: a null pointer with no count the caller could use.
            null_array = true;
            n = requested < 0 ? requested : 0;
            return;
        }
        elems = jenv->GetIntArrayElements(a, nullptr);
        const jint length = jenv->GetArrayLength(a);
        n = requested < length ? requested : length;
    }
    ~IntElements() {
        if (elems != nullptr) jenv->ReleaseIntArrayElements(array, elems, 0);
    }
    IntElements(const IntElements&) = delete;
    IntElements& operator=(const IntElements&) = delete;

    bool ok() const { return null_array || elems != nullptr; }
    int* data() const { return reinterpret_cast<int*>(elems); }
    int count() const { return n; }

private:
    JNIEnv* jenv;
    jintArray array;
    jint* elems = nullptr;
    jint n = 0;
    bool null_array = false;
};

// A malloc'd copy of a Java long[] of term handles. A null array is an
// empty copy with a null data pointer; ok() is false when the elements or
// the copy cannot be had.
class TermCopy {
public:
    TermCopy(JNIEnv* jenv, jlongArray a);
    ~TermCopy() { std::free(terms); }
    TermCopy(const TermCopy&) = delete;
    TermCopy& operator=(const TermCopy&) = delete;

    bool ok() const { return good; }
    qorv_term* data() const { return terms; }
    int size() const { return n; }

private:
    qorv_term* terms = nullptr;
    int n = 0;
    bool good = false;
};

// A Java array of the handles of terms[0..n) (empty for n <= 0); null, with
// the virtual machine's exception pending, when it is out of memory.
jlongArray term_array(JNIEnv* jenv, const qorv_term* terms, int n);

// Stores t into element 0 of a result slot (nothing for a null or empty
// array).
void store_slot(JNIEnv* jenv, jlongArray slot, qorv_term t);

// The Java string of a malloc'd C string, which is freed; null for NULL.
jstring take_string(JNIEnv* jenv, char* text);

}  // namespace qorv::jni
