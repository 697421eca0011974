/*
 * Keeps a table of typed options, fills it from a command line and prints it as aligned help.
 * Options are registered under a key but matched on the command line by their stored name, while
 * the getters look them up by key. parse_args splits each argument into sign, name and value, and
 * store_value checks these against the option's type. The getters report a value only once parsing
 * has marked the option as given.
 */
#include "core/option_parser.h"

#include <algorithm>
#include <climits>

namespace qorv {

namespace {

// The empty string is refused, so an integer option written without a value fails here; so does a
// signed number.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal value of a digit string; false when it exceeds the largest int32.
bool digits_value(const std::string& s, int32_t* out) {
    // The value is at most INT32_MAX before each step, so the 64-bit product cannot overflow
    // however long the string is. 2147483648 is refused at its last digit. Callers must have
    // checked that all characters are digits.
    int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Wraps one piece (no line ends) that is longer than `width` at spaces.
void wrap_words(const std::string& piece, int width, std::vector<std::string>& lines) {
    // Builds lines greedily, collapsing runs of spaces between words to one. Words are never
    // split.
    std::string buffer;
    size_t i = 0;
    while (i < piece.size()) {
        if (piece[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = piece.find(' ', i);
        if (end == std::string::npos) end = piece.size();
        const size_t len = end - i;
        // The space put after each word counts towards the width: with width 10, "alpha " holds 6
        // characters, and adding "beta" with its space would make 11, so "beta" starts a new line.
        // The signed comparison keeps a negative width from turning into a huge unsigned one.
        if (static_cast<long long>(width) < static_cast<long long>(buffer.size() + len + 1)) {
            lines.push_back(buffer);
            buffer.clear();
        }
        buffer.append(piece, i, len);
        buffer += ' ';
        i = end;
    }
    lines.push_back(buffer);
}

}  // namespace

// Line ends in the text are kept as breaks, and only pieces longer than width are wrapped, so
// spacing inside short pieces survives. A text ending in a line end yields a last empty line, and
// an empty text yields one empty line when width is not negative.
std::vector<std::string> wrap_help_text(const std::string& text, int width) {
    std::vector<std::string> lines;
    const bool fits = static_cast<long long>(text.size()) <= width;
    if (fits && text.find('\n') == std::string::npos) {
        lines.push_back(text);
        return lines;
    }
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (static_cast<long long>(piece.size()) <= width)
            lines.push_back(piece);
        else
            wrap_words(piece, width, lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

bool OptionParser::add_option(const std::string& key, const std::string& name, OptionType type,
                              const std::string& help) {
    // A duplicate key leaves the existing option untouched and uses up no registration index.
    if (options.count(key)) return false;
    Option opt;
    opt.name = name;
    opt.type = type;
    opt.help = help;
    opt.index = ++num_registered;
    options.emplace(key, std::move(opt));
    return true;
}

bool OptionParser::del_option(const std::string& key) { return options.erase(key) > 0; }

const Option* OptionParser::find(const std::string& key) const {
    auto it = options.find(key);
    return it == options.end() ? nullptr : &it->second;
}

Option* OptionParser::find_by_name(const std::string& name) {
    // Stored names may differ from keys: scan in key order, first match wins.
    for (auto& [key, opt] : options)
        if (opt.name == name) return &opt;
    return nullptr;
}

// type may be null, and is written only when the option exists.
bool OptionParser::has_option(const std::string& key, OptionType* type) const {
    const Option* opt = find(key);
    if (opt && type) *type = opt->type;
    return opt != nullptr;
}

// A flag stores no value of its own; having been given is its whole state.
bool OptionParser::get_flag_option(const std::string& key) const {
    const Option* opt = find(key);
    return opt && opt->given;
}

// As in the other value getters, out is left untouched when this returns false, so a caller may
// preset it with a default.
bool OptionParser::get_bool_option(const std::string& key, bool* out) const {
    const Option* opt = find(key);
    if (!opt || !opt->given) return false;
    *out = opt->bool_value;
    return true;
}

bool OptionParser::get_int_option(const std::string& key, int* out) const {
    const Option* opt = find(key);
    if (!opt || !opt->given) return false;
    *out = opt->int_value;
    return true;
}

bool OptionParser::get_str_option(const std::string& key, std::string* out) const {
    const Option* opt = find(key);
    if (!opt || !opt->given) return false;
    *out = opt->str_value;
    return true;
}

bool OptionParser::get_list_option(const std::string& key, std::vector<std::string>* out) const {
    const Option* opt = find(key);
    if (!opt || !opt->given) return false;
    *out = opt->list_value;
    return true;
}

const std::string& OptionParser::get_option_help(const std::string& key) const {
    // Static, so that the reference returned for an unknown key stays valid after the call.
    static const std::string empty;
    const Option* opt = find(key);
    return opt ? opt->help : empty;
}

bool OptionParser::set_option_help(const std::string& key, const std::string& help) {
    auto it = options.find(key);
    if (it == options.end()) return false;
    it->second.help = help;
    return true;
}

// Returns false when the sign or value does not suit the type; parse_args then reports the option
// and stops.
bool OptionParser::store_value(Option& opt, bool positive, bool has_value, const std::string& value) {
    switch (opt.type) {
        case OPT_BOOL:
            if (has_value) return false;
            opt.bool_value = positive;
            return true;
        case OPT_INT:
            // A missing value arrives as an empty string, which all_digits refuses, so has_value
            // needs no test. The order matters too: digits_value relies on seeing digits only.
            return positive && all_digits(value) && digits_value(value, &opt.int_value);
        case OPT_STRING:
            if (!positive || value.empty()) return false;
            opt.str_value = value;
            return true;
        case OPT_FLAG:
            return positive && !has_value;
        case OPT_LIST:
            if (!positive || value.empty()) return false;
            // Repeating a list option adds a value, while repeating an integer or string option
            // replaces the earlier one.
            opt.list_value.push_back(value);
            return true;
    }
    return true;  // an unknown type accepts anything
}

// Starts at index 1 to skip the program name. Arguments that are not options go to rest in their
// order. On failure the options already stored and the entries already in rest remain.
bool OptionParser::parse_args(int argc, const char* const* argv, std::vector<std::string>& rest) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        const bool plus = plus_style == 1;
        // In plus style both signs open an option; otherwise an argument starting with + is an
        // ordinary one. A null argv entry counts as empty and goes to rest.
        if (arg.empty() || !(arg[0] == '-' || (plus && arg[0] == '+'))) {
            rest.push_back(arg);
            continue;
        }
        std::string body = arg.substr(1);
        // The prefix is removed before the lookup, so -no_color finds the option named color and,
        // outside plus style, turns it off.
        const bool no_prefix = body.compare(0, 3, "no_") == 0;
        if (no_prefix) body.erase(0, 3);
        std::string name = body, value;
        // Only the first = splits, so -o=a=b gives the name o and the value a=b.
        const size_t eq = body.find('=');
        if (eq != std::string::npos) {
            name = body.substr(0, eq);
            value = body.substr(eq + 1);
        }
        Option* opt = find_by_name(name);
        if (!opt) {
            if (error_handler) error_handler(arg.c_str(), "");
            return false;
        }
        const bool positive = plus ? arg[0] == '+' : !no_prefix;
        if (!store_value(*opt, positive, eq != std::string::npos, value)) {
            if (error_handler) error_handler(opt->name.c_str(), value.c_str());
            return false;
        }
        // Set only after the value was accepted, since the getters take it as proof that a value
        // is there.
        opt->given = true;
    }
    return true;
}

// Returns the width of the option's printed label less the 3 columns print_help adds for the
// leading space, the dash and the trailing space. The constants must match the label text built
// there: " -[no_]", the name and a space take len + 8 columns, hence len + 5 here.
int32_t OptionParser::column_width(const Option& opt) const {
    const int32_t len = static_cast<int32_t>(opt.name.size());
    switch (opt.type) {
        case OPT_BOOL:
            return len + (plus_style == 1 ? 4 : 5);
        case OPT_INT:
        case OPT_STRING:
        case OPT_LIST:
            return len + 4;
        default:
            return len;
    }
}

void OptionParser::print_help(FILE* out, const std::string& header, OptionPrintOrder order) const {
    if (!header.empty()) std::fprintf(out, "%s\n", header.c_str());

    std::vector<const Option*> sorted;
    sorted.reserve(options.size());
    for (const auto& entry : options) sorted.push_back(&entry.second);
    auto by = [order](const Option* a, const Option* b) {
        switch (order) {
            case ORDER_NAME:
                return a->name < b->name;
            case ORDER_TYPE_REGISTRATION:
                return a->type != b->type ? a->type < b->type : a->index < b->index;
            case ORDER_TYPE_NAME:
                return a->type != b->type ? a->type < b->type : a->name < b->name;
            default:
                return a->index < b->index;
        }
    };
    // Being stable, the sort leaves options with equal names in the table's own order.
    std::stable_sort(sorted.begin(), sorted.end(), by);

    int32_t m = 0;
    for (const Option* opt : sorted) m = std::max(m, column_width(*opt));
    // All help text starts in this column, and the lines after an entry's first are indented by
    // it.
    const std::string indent(static_cast<size_t>(m) + 3, ' ');

    for (const Option* opt : sorted) {
        std::string entry;
        if (opt->type == OPT_BOOL)
            entry = plus_style == 1 ? " (+|-)" : " -[no_]";
        else
            entry = " -";
        entry += opt->name;
        if (opt->type == OPT_INT || opt->type == OPT_STRING || opt->type == OPT_LIST)
            entry += "=VAL";
        entry += ' ';
        if (entry.size() < indent.size()) entry.append(indent.size() - entry.size(), ' ');
        // The indent of m + 3 and a text width of 77 - m add up to 80 columns. If the widest label
        // is a boolean named color outside plus style, m is 10, the indent 13 and the text width
        // 67.
        std::vector<std::string> lines = wrap_help_text(opt->help, 77 - m);
        std::fprintf(out, "%s%s\n", entry.c_str(), lines.empty() ? "" : lines[0].c_str());
        for (size_t i = 1; i < lines.size(); ++i)
            std::fprintf(out, "%s%s\n", indent.c_str(), lines[i].c_str());
    }
}

}  // namespace qorv
