/*
 * Packs sorts into words and writes sorts and signatures as text.
 */
#include "core/data_type.h"

#include "core/error_manager.h"

namespace qorv {

void SimpleDataType::set_type(type_t t, int32_t width) {
    // A negative width becomes a huge unsigned value in the check and is refused too.
    if (!check_word_size(width)) {
        post_error(AGENT_FORMULA,
                   "invalid word width " + std::to_string(width) + " (the largest is 65535)");
    }
    word = (static_cast<uint32_t>(t) & 0xFFFF0000u) | static_cast<uint32_t>(width);
}

std::string SimpleDataType::to_string() const {
    switch (get_class()) {
        case TYPE_BOOLEAN: return "boolean";
        case TYPE_INTEGER: return "integer";
        case TYPE_REAL: return "real";
        case TYPE_OBJECT: return "object";
        case TYPE_WORD: return "word[" + std::to_string(get_width()) + "]";
        default: return "unknown";
    }
}

void DataType::add_type(const DataType& other) {
    if (!other.types.empty()) types.push_back(other.types.front());
}

const SimpleDataType& DataType::get_output_type() const {
    // Static, so the returned reference stays valid after the call.
    static const SimpleDataType empty;
    return types.empty() ? empty : types.back();
}

std::string DataType::to_string() const {
    std::string s;
    const size_t n = types.size();
    for (size_t i = 0; i < n; ++i) {
        s += types[i].to_string();
        // With three sorts, i = 0 adds " * ", i = 1 adds " -> " and i = 2 adds nothing; writing i
        // + 2 avoids an unsigned underflow of n - 2.
        if (i + 2 < n)
            s += " * ";
        else if (i + 2 == n)
            s += " -> ";
    }
    return s;
}

}  // namespace qorv
