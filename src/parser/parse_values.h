// Semantic values of the generated parsers: token texts, name lists, term
// lists and types live in process-wide recycling pools instead of one heap
// object each. A value is taken with get() and given back with put() by the
// rule that consumes it; reclaim() at the start of every parse takes back
// whatever a parse cut short left behind, so nothing leaks and the steady
// state allocates nothing. Also the parser stack allocator, which keeps the
// one grown stack reachable for the same reason.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/data_type.h"

namespace qorv {

class Term;

template <class T>
class ValuePool {
public:
    ValuePool() = default;
    ValuePool(const ValuePool&) = delete;
    ValuePool& operator=(const ValuePool&) = delete;
    ~ValuePool() {
        for (T* v : all) delete v;
    }

    // An empty value owned by the pool.
    T* get() {
        if (free_list.empty()) {
            all.push_back(new T());
            return all.back();
        }
        T* v = free_list.back();
        free_list.pop_back();
        return v;
    }
    // Gives `v` (from get) back; its contents are cleared.
    void put(T* v) {
        clear_value(*v);
        free_list.push_back(v);
    }
    // Every value counts as given back.
    void reclaim() {
        for (T* v : all) clear_value(*v);
        free_list = all;
    }

private:
    static void clear_value(std::string& s) { s.clear(); }
    template <class E>
    static void clear_value(std::vector<E>& v) {
        v.clear();
    }
    static void clear_value(DataType& t) { t.reset(); }

    std::vector<T*> all;
    std::vector<T*> free_list;
};

struct ParseValues {
    ValuePool<std::string> strings;
    ValuePool<std::vector<std::string>> names;
    ValuePool<std::vector<Term*>> terms;
    ValuePool<DataType> types;

    void reclaim();
};

// The process-wide pools (built on first use, never destroyed).
ParseValues& parse_values();

// Allocator of the generated parsers' grown stacks (bison's YYMALLOC and
// YYFREE, also behind the lookahead check's stack): every block handed out
// stays reachable until it is freed or the next parse starts.
void* parser_stack_alloc(std::size_t size);
void parser_stack_free(void* block);

// Saturating decimal reading of a digit string (token texts of numerals).
unsigned long long read_decimal(const std::string& digits);
// The same, clamped to the unsigned range.
unsigned read_unsigned(const std::string& digits);

}  // namespace qorv
