// vec<T>: the growable array of the CDCL core (literals, values, watch lists,
// clause lists). Grows by half again: capacities 2, 3, 5, 8, 12, 18, ...
// Trivially copyable elements and vecs (a pointer and two counts, nothing
// that points into the object itself) are relocated with realloc, so a large
// vec of watch lists grows in place or by remapping pages rather than by a
// copy into fresh memory; other element types are moved one by one.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qorv {

namespace detail {
// Prints a message on standard error and aborts: the core cannot go on
// without the memory it asked for.
[[noreturn]] void sat_out_of_memory(size_t bytes);
}  // namespace detail

template <class T>
class vec;

// Element types whose bytes may move to another address unchanged.
template <class T>
struct relocatable : std::is_trivially_copyable<T> {};
template <class T>
struct relocatable<vec<T>> : std::true_type {};

template <class T>
class vec {
    static constexpr bool kRaw = relocatable<T>::value;

public:
    vec() = default;
    explicit vec(int n) { growTo(n); }
    vec(int n, const T& pad) { growTo(n, pad); }
    ~vec() { clear(true); }

    vec(const vec&) = delete;
    vec& operator=(const vec&) = delete;
    vec(vec&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = 0;
    }
    vec& operator=(vec&& o) noexcept {
        if (this != &o) {
            clear(true);
            std::swap(data_, o.data_);
            std::swap(size_, o.size_);
            std::swap(capacity_, o.capacity_);
        }
        return *this;
    }

    int size() const { return size_; }
    int capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T& last() { return data_[size_ - 1]; }
    const T& last() const { return data_[size_ - 1]; }

    void push(const T& e) {
        if (size_ == capacity_) {
            T copy(e);  // e may live in the storage about to move
            grow_once();
            new (&data_[size_]) T(std::move(copy));
        } else {
            new (&data_[size_]) T(e);
        }
        size_++;
    }
    void push() {
        if (size_ == capacity_) grow_once();
        new (&data_[size_]) T();
        size_++;
    }
    // Append without a capacity check; the caller made room.
    void push_(const T& e) { new (&data_[size_++]) T(e); }
    void pop() { data_[--size_].~T(); }
    void shrink(int k) {
        for (int i = 0; i < k; i++) pop();
    }
    // Size 0; with dealloc the storage goes back too. Does nothing on a vector
    // that never allocated.
    void clear(bool dealloc = false) {
        if (data_ == nullptr) return;
        while (size_ > 0) pop();
        if (dealloc) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
        }
    }
    // Enlarge to n elements, the new ones set to pad.
    void growTo(int n, const T& pad) {
        if (size_ >= n) return;
        reserve_for(n);
        for (int i = size_; i < n; i++) new (&data_[i]) T(pad);
        size_ = n;
    }
    void growTo(int n) {
        if (size_ >= n) return;
        reserve_for(n);
        for (int i = size_; i < n; i++) new (&data_[i]) T();
        size_ = n;
    }
    void copyTo(vec<T>& out) const {
        out.clear();
        out.growTo(size_);
        for (int i = 0; i < size_; i++) out[i] = data_[i];
    }

private:
    static int next_capacity(int cap) {
        long long c = ((long long)cap * 3 + 1) / 2;
        if (c < 2) c = 2;
        if (c > 0x7fffffff / 2) {
            // Past this the byte count or the int size would overflow.
            if (cap >= 0x7fffffff / 2) detail::sat_out_of_memory((size_t)-1);
            c = 0x7fffffff / 2;
        }
        return (int)c;
    }
    void grow_once() { set_capacity(next_capacity(capacity_)); }
    void reserve_for(int n) {
        if (capacity_ >= n) return;
        if (capacity_ == 0) {
            set_capacity(n < 2 ? 2 : n);
            return;
        }
        int cap = capacity_;
        while (cap < n) cap = next_capacity(cap);
        set_capacity(cap);
    }
    void set_capacity(int cap) {
        const size_t bytes = (size_t)cap * sizeof(T);
        if (kRaw) {
            void* p = std::realloc(static_cast<void*>(data_), bytes);
            if (p == nullptr) detail::sat_out_of_memory(bytes);
            data_ = static_cast<T*>(p);
        } else {
            T* p = static_cast<T*>(std::malloc(bytes));
            if (p == nullptr) detail::sat_out_of_memory(bytes);
            for (int i = 0; i < size_; i++) {
                new (&p[i]) T(std::move(data_[i]));
                data_[i].~T();
            }
            std::free(data_);
            data_ = p;
        }
        capacity_ = cap;
    }

    T* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
};

}  // namespace qorv
