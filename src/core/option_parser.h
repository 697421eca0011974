// OptionParser: a table of named, typed options with help texts and a parser
// for command-line style arguments (-name, -no_name, -name=value). It knows
// nothing of the solver; core/options.h registers the solver's vocabulary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qorv {

enum OptionType : int32_t {
    OPT_BOOL = 0,    // -name (true) or -no_name (false)
    OPT_INT = 1,     // -name=N, decimal digits only, at most INT32_MAX
    OPT_STRING = 2,  // -name=text
    OPT_FLAG = 3,    // -name, no value
    OPT_LIST = 4     // -name=text, repeatable; values kept in order
};

// Sort order of print_help; any other value means registration order.
enum OptionPrintOrder : int32_t {
    ORDER_REGISTRATION = 0,
    ORDER_NAME = 1,
    ORDER_TYPE_REGISTRATION = 2,
    ORDER_TYPE_NAME = 3
};

struct Option {
    std::string name;
    OptionType type = OPT_FLAG;
    std::string help;
    bool given = false;  // accepted in a parsed argument list
    int32_t index = 0;   // registration index, from 1
    // The values below mean something only once the option was given.
    bool bool_value = false;
    int32_t int_value = 0;
    std::string str_value;
    std::vector<std::string> list_value;
};

// Splits a help text into lines no wider than `width` where words allow.
// Lines broken at spaces keep a trailing space; explicit line ends are kept,
// an empty last piece included.
std::vector<std::string> wrap_help_text(const std::string& text, int width);

class OptionParser {
public:
    // Called with (argument or option name, value) for a rejected argument.
    using ErrorHandler = void (*)(const char* name, const char* value);

    // Keyed by option key (byte-wise order); parse_args matches stored names.
    std::map<std::string, Option> options;
    int32_t plus_style = 0;  // 1: "+name" is positive, "-name" negated
    int32_t num_registered = 0;
    ErrorHandler error_handler = nullptr;

    // Registers a new option; false (and no change) when the key exists.
    bool add_option(const std::string& key, const std::string& name, OptionType type,
                    const std::string& help);
    bool add_option(const std::string& name, OptionType type, const std::string& help) {
        return add_option(name, name, type, help);
    }
    // Removes an option; other indexes and the counter stay as they are.
    bool del_option(const std::string& key);

    bool has_option(const std::string& key, OptionType* type = nullptr) const;
    // Whether the option was given (any type); false for an unknown key.
    bool get_flag_option(const std::string& key) const;
    // The value getters answer false and leave `out` alone when the key is
    // unknown or the option was not given. The type is not checked.
    bool get_bool_option(const std::string& key, bool* out) const;
    bool get_int_option(const std::string& key, int* out) const;
    bool get_str_option(const std::string& key, std::string* out) const;
    bool get_list_option(const std::string& key, std::vector<std::string>* out) const;

    const std::string& get_option_help(const std::string& key) const;
    bool set_option_help(const std::string& key, const std::string& help);
    void set_error_handler(ErrorHandler handler) { error_handler = handler; }

    // Parses argv[1..argc-1]. Non-option arguments are appended to `rest`.
    // Stops at the first bad argument: reports it through the error handler
    // (when set) and answers false; options accepted before it keep their
    // values. Answers true when every argument was accepted.
    bool parse_args(int argc, const char* const* argv, std::vector<std::string>& rest);

    // Prints the header line (when not empty) and one entry per option with
    // its help text wrapped to the width left beside the widest entry.
    void print_help(FILE* out, const std::string& header, OptionPrintOrder order) const;

private:
    const Option* find(const std::string& key) const;
    Option* find_by_name(const std::string& name);
    // Stores the value into `opt` when it fits its type; false otherwise.
    // `has_value`: the argument had "=" (also with nothing after it), which
    // an option without a value (bool, flag) does not take.
    static bool store_value(Option& opt, bool positive, bool has_value, const std::string& value);
    int32_t column_width(const Option& opt) const;
};

}  // namespace qorv
