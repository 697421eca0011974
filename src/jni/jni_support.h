// Conversions between the Java side of NativeApi and the C API: handles
// travel as their whole number in a Java long, unread (the C functions
// check them); strings and arrays are borrowed from the virtual machine for
// the duration of one C call and always given back, on every path. An
// array that comes with a count must hold that many elements. Nothing here
// throws: memory is taken with malloc and a failure becomes the method's
// error value.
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

// An array of `length` elements (`present`: not null) fits a count when it
// holds at least that many; a null array fits a count of 0 or less.
inline bool fits_count(bool present, jint length, jint count) {
    return present ? count <= length : count <= 0;
}

// The elements of a Java int[] handed to C in place, with the caller's
// count. ok() is false when the array is shorter than the count (a null
// array holds none) and when the virtual machine cannot supply the
// elements.
class IntElements {
public:
    IntElements(JNIEnv* jenv, jintArray a, jint count) : jenv(jenv), array(a), n(count) {
        fits = fits_count(a != nullptr, a != nullptr ? jenv->GetArrayLength(a) : 0, count);
        if (fits && a != nullptr) elems = jenv->GetIntArrayElements(a, nullptr);
    }
    ~IntElements() {
        if (elems != nullptr) jenv->ReleaseIntArrayElements(array, elems, 0);
    }
    IntElements(const IntElements&) = delete;
    IntElements& operator=(const IntElements&) = delete;

    bool ok() const { return fits && (array == nullptr || elems != nullptr); }
    int* data() const { return reinterpret_cast<int*>(elems); }
    int count() const { return n; }

private:
    JNIEnv* jenv;
    jintArray array;
    jint* elems = nullptr;
    jint n;
    bool fits = false;
};

// A malloc'd copy of a Java long[] of term handles. A null array is an
// empty copy with a null data pointer; ok() is false when the elements or
// the copy cannot be had, and, given a count, when the array is shorter
// than the count (then size() is the count).
class TermCopy {
public:
    explicit TermCopy(JNIEnv* jenv, jlongArray a);
    TermCopy(JNIEnv* jenv, jlongArray a, jint count);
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
