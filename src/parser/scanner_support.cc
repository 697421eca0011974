/*
 * Ends the process on a scanner's internal failure and copies token texts into strings taken from
 * the parser's pool.
 */
#include "parser/scanner_support.h"

#include <cstdio>

#include "core/os.h"
#include "parser/parse_values.h"

namespace qorv {

void scanner_fatal_error(const char* msg) {
    std::fprintf(stderr, "%s\n", msg);
    os::exit_process(2);
}

std::string* token_text(const char* text, int len) {
    std::string* s = parse_values().strings.get();
    s->assign(text, static_cast<size_t>(len));
    return s;
}

std::string* quoted_name_text(const char* text, int len) {
    std::string* s = parse_values().strings.get();
    s->clear();
    // Runs from 1 to len - 2 and so leaves out both quotes; a token of two quotes gives the empty
    // name.
    for (int i = 1; i + 1 < len; ++i) {
        if (text[i] == '\\') ++i;
        *s += text[i];
    }
    return s;
}

}  // namespace qorv
