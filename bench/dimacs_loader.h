// A minimal DIMACS CNF loader for the benchmark drivers, until the library's
// own DIMACS reader is there. Reads "c" comments, the "p cnf" header and
// zero-terminated clauses of signed variable numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qorv::bench {

struct Cnf {
    int num_vars = 0;  // the largest variable used (at most the header's count)
    std::vector<std::vector<int>> clauses;  // DIMACS literals, 1-based, signed
    bool has_empty_clause = false;
};

namespace detail {
const long kMaxVar = 1L << 28;

inline bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads an optionally signed decimal number at text[i]; false when there is
// none or it is beyond kMaxVar.
inline bool read_number(const std::string& text, size_t& i, long& out) {
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        if (v > kMaxVar) return false;
    }
    out = neg ? -v : v;
    return i >= text.size() || is_space(text[i]);
}
}  // namespace detail

// Loads path into out; on failure answers false with a message in error.
inline bool load_dimacs(const char* path, Cnf& out, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        error = std::string("cannot open ") + path;
        return false;
    }
    std::string text;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);

    long header_vars = -1;
    std::vector<int> clause;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (detail::is_space(c)) {
            i++;
        } else if (c == 'c' || c == '%') {
            if (c == '%') break;  // trailer of some SATLIB files
            while (i < text.size() && text[i] != '\n') i++;
        } else if (c == 'p') {
            long declared = 0;
            if (text.compare(i, 6, "p cnf ") != 0) {
                error = "bad problem line";
                return false;
            }
            i += 6;
            while (i < text.size() && detail::is_space(text[i])) i++;
            const bool vars_ok = detail::read_number(text, i, header_vars) && header_vars >= 0;
            while (i < text.size() && detail::is_space(text[i])) i++;
            if (!vars_ok || !detail::read_number(text, i, declared)) {
                error = "bad problem line";
                return false;
            }
        } else {
            long lit = 0;
            const size_t at = i;
            if (!detail::read_number(text, i, lit)) {
                error = "bad literal at byte " + std::to_string(at);
                return false;
            }
            const long v = lit < 0 ? -lit : lit;
            if (header_vars >= 0 && v > header_vars) {
                error = "variable beyond the header at byte " + std::to_string(at);
                return false;
            }
            if (lit == 0) {
                if (clause.empty()) out.has_empty_clause = true;
                out.clauses.push_back(clause);
                clause.clear();
            } else {
                clause.push_back((int)lit);
                if (v > out.num_vars) out.num_vars = (int)v;
            }
        }
    }
    if (!clause.empty()) out.clauses.push_back(clause);  // missing final 0
    return true;
}

}  // namespace qorv::bench
