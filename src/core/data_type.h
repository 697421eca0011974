// Data types: SimpleDataType packs one sort in a 32-bit word (class bit in the
// high half, word width in the low half); DataType lists the sorts of a
// symbol (one element, or argument types then the result for a function).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class SimpleDataType {
public:
    enum type_t : uint32_t {
        TYPE_BOOLEAN = 0x10000,
        TYPE_INTEGER = 0x20000,
        TYPE_REAL = 0x40000,
        TYPE_WORD = 0x80000,
        TYPE_OBJECT = 0x100000,
        TYPE_ARRAY = 0x200000,
    };
    static constexpr int32_t MAX_WIDTH = 0xFFFF;

    SimpleDataType() = default;
    SimpleDataType(type_t t, int32_t width) { set_type(t, width); }

    // A width outside 0..65535 does not fit the word: a fatal user error.
    void set_type(type_t t, int32_t width);
    void reset() { word = 0; }

    uint32_t get_class() const { return word & 0xFFFF0000u; }
    uint32_t get_width() const { return word & 0xFFFFu; }
    uint32_t get_word() const { return word; }
    bool is_empty() const { return word == 0; }
    bool is_boolean() const { return get_class() == TYPE_BOOLEAN; }
    bool is_integer() const { return get_class() == TYPE_INTEGER; }
    bool is_real() const { return get_class() == TYPE_REAL; }
    bool is_word() const { return get_class() == TYPE_WORD; }
    bool is_object() const { return get_class() == TYPE_OBJECT; }
    bool is_array() const { return get_class() == TYPE_ARRAY; }

    std::string to_string() const;
    static bool check_word_size(int32_t width) { return static_cast<uint32_t>(width) <= 0xFFFFu; }

    bool operator==(const SimpleDataType& o) const { return word == o.word; }
    bool operator!=(const SimpleDataType& o) const { return word != o.word; }

private:
    uint32_t word = 0;
};

class DataType {
public:
    using type_t = SimpleDataType::type_t;

    DataType() = default;
    explicit DataType(const SimpleDataType& t) : types{t} {}
    DataType(type_t t, int32_t width) : types{SimpleDataType(t, width)} {}

    void reset() { types.clear(); }
    void set_type(type_t t, int32_t width) {
        types.clear();
        types.emplace_back(t, width);
    }
    void add_type(type_t t, int32_t width) { types.emplace_back(t, width); }
    // Appends the first element of `other` (callers pass one-element types).
    void add_type(const DataType& other);

    // The last element; the empty type for an empty list.
    const SimpleDataType& get_output_type() const;

    size_t size() const { return types.size(); }
    const SimpleDataType& operator[](size_t i) const { return types[i]; }

    bool operator==(const DataType& o) const { return types == o.types; }
    bool operator!=(const DataType& o) const { return !(*this == o); }

    // "integer", "integer -> real", "integer * integer -> real".
    std::string to_string() const;

    std::vector<SimpleDataType> types;
};

}  // namespace qorv
