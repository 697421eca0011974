// ClTermMap<T>: the terms of a linear expression, a map from variable to
// coefficient in handle order, kept as one sorted array of (variable,
// coefficient) pairs. Rows of the tableau are rewritten term by term on every
// pivot; an array keeps that walk linear and cache-friendly and allocates only
// for coefficients that are new.
//
// The array is grown and shifted by copying bytes: the coefficient type must
// be trivially relocatable (mpq_class is: a GMP number holds no pointer to
// itself). Changing the map invalidates its iterators.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "theorysolver/eulersolver/constraint_simplex/cl_variable.h"

template <class T>
class ClTermMap {
public:
    typedef std::pair<ClVariable, T> value_type;
    typedef value_type* iterator;
    typedef const value_type* const_iterator;

    ClTermMap() = default;
    ClTermMap(const ClTermMap& other) {
        Reserve(other.count_);
        for (size_t i = 0; i < other.count_; i++) new (data_ + i) value_type(other.data_[i]);
        count_ = other.count_;
    }
    ClTermMap(ClTermMap&& other) noexcept { swap(other); }
    ClTermMap& operator=(const ClTermMap& other) {
        if (this != &other) {
            ClTermMap copy(other);
            swap(copy);
        }
        return *this;
    }
    ClTermMap& operator=(ClTermMap&& other) noexcept {
        swap(other);
        return *this;
    }
    ~ClTermMap() {
        clear();
        std::free(data_);
    }
    void swap(ClTermMap& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    iterator begin() { return data_; }
    iterator end() { return data_ + count_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    iterator lower_bound(ClVariable v) {
        return std::lower_bound(begin(), end(), v,
                                [](const value_type& t, ClVariable x) { return t.first < x; });
    }
    const_iterator lower_bound(ClVariable v) const {
        return const_cast<ClTermMap*>(this)->lower_bound(v);
    }
    iterator find(ClVariable v) {
        iterator it = lower_bound(v);
        return it != end() && it->first == v ? it : end();
    }
    const_iterator find(ClVariable v) const { return const_cast<ClTermMap*>(this)->find(v); }
    size_t count(ClVariable v) const { return find(v) != end() ? 1 : 0; }

    // v's coefficient, created as 0 when absent.
    T& operator[](ClVariable v) {
        iterator it = lower_bound(v);
        if (it == end() || it->first != v) it = insert_at(it, v, T(0));
        return it->second;
    }
    // Inserts (v, c) unless v is present; answers v's term and whether it is new.
    std::pair<iterator, bool> emplace(ClVariable v, const T& c) {
        iterator it = lower_bound(v);
        if (it != end() && it->first == v) return {it, false};
        return {insert_at(it, v, c), true};
    }
    // Inserts (v, c) at pos, which must be lower_bound(v) with v absent.
    iterator insert_at(iterator pos, ClVariable v, const T& c) {
        size_t index = pos - data_;
        Reserve(count_ + 1);
        pos = data_ + index;
        Move(pos + 1, pos, count_ - index);
        new (pos) value_type(v, c);
        ++count_;
        return pos;
    }
    iterator erase(iterator pos) {
        pos->~value_type();
        Move(pos, pos + 1, end() - pos - 1);
        --count_;
        return pos;
    }
    size_t erase(ClVariable v) {
        iterator it = find(v);
        if (it == end()) return 0;
        erase(it);
        return 1;
    }
    void clear() {
        for (size_t i = 0; i < count_; i++) data_[i].~value_type();
        count_ = 0;
    }

    // Adds the terms of `other` to this map in one merge, both in handle
    // order. For each term o of `other`, in order: when o's variable has a
    // term t here, update(t, o) changes it and answers false when t must go;
    // otherwise a new term is made with a zero coefficient, create(c, o) sets
    // that coefficient c, and added(o.first) is called.
    template <class Update, class Create, class Added>
    void Merge(const ClTermMap& other, Update update, Create create, Added added) {
        size_t missing = 0;
        for (const_iterator r = begin(), o = other.begin(); o != other.end(); ++o) {
            while (r != end() && r->first < o->first) ++r;
            if (r == end() || r->first != o->first) ++missing;
        }
        // Without new terms the merge runs in place (the write cursor never
        // passes the read cursor); otherwise into a fresh array.
        value_type* out = data_;
        size_t out_capacity = capacity_;
        if (missing) {
            if (count_ + missing > capacity_)
                out_capacity = std::max(count_ + missing, 2 * capacity_);
            out = static_cast<value_type*>(std::malloc(out_capacity * sizeof(value_type)));
            if (!out) throw std::bad_alloc();
        }
        value_type* w = out;
        value_type* r = data_;
        value_type* const r_end = data_ + count_;
        for (const_iterator o = other.begin(); o != other.end(); ++o) {
            for (; r != r_end && r->first < o->first; ++r, ++w) Move(w, r, 1);
            if (r != r_end && r->first == o->first) {
                if (update(*r, *o)) {
                    Move(w, r, 1);
                    ++w;
                } else {
                    r->~value_type();
                }
                ++r;
            } else {
                new (w) value_type(std::piecewise_construct, std::forward_as_tuple(o->first),
                                   std::forward_as_tuple());
                create(w->second, *o);
                ++w;
                added(o->first);
            }
        }
        for (; r != r_end; ++r, ++w) Move(w, r, 1);
        count_ = w - out;
        if (out != data_) {
            std::free(data_);  // its terms were all moved or destroyed
            data_ = out;
            capacity_ = out_capacity;
        }
    }

    friend bool operator==(const ClTermMap& a, const ClTermMap& b) {
        return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const ClTermMap& a, const ClTermMap& b) { return !(a == b); }

private:
    // Relocates n terms by copying their bytes (see the note on T above).
    static void Move(value_type* to, const value_type* from, size_t n) {
        if (n && to != from)
            std::memmove(static_cast<void*>(to), static_cast<const void*>(from),
                         n * sizeof(value_type));
    }
    void Reserve(size_t want) {
        if (want <= capacity_) return;
        size_t capacity = std::max<size_t>(want, std::max<size_t>(4, 2 * capacity_));
        void* grown = std::realloc(static_cast<void*>(data_), capacity * sizeof(value_type));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<value_type*>(grown);
        capacity_ = capacity;
    }

    value_type* data_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};
