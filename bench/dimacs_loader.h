// A minimal DIMACS CNF loader for the benchmark drivers, until the library's
// own DIMACS reader is there. Reads "c" comments, the "p cnf" header and
// zero-terminated clauses of signed variable numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qorv::bench {

struct Cnf {
    int num_vars = 0;      // the largest variable used (at most the header's count)
    int num_clauses = 0;
    std::vector<int> lits;  // DIMACS literals, each clause closed by a 0
    bool has_empty_clause = false;
};

namespace detail {

const long kMaxVar = 1L << 28;

// Buffered reading of a FILE one character at a time.
class Reader {
public:
    explicit Reader(FILE* f) : file(f) {}
    int peek() {
        if (pos == len) {
            len = std::fread(buf, 1, sizeof buf, file);
            pos = 0;
            if (len == 0) return EOF;
        }
        return (unsigned char)buf[pos];
    }
    void next() { pos++; }
    void skip_line() {
        for (int c = peek(); c != EOF && c != '\n'; c = peek()) next();
    }
    void skip_blanks() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) next();
    }
    // A signed decimal number of at most kMaxVar; false when there is none.
    bool number(long& out) {
        bool neg = false;
        if (peek() == '-' || peek() == '+') {
            neg = peek() == '-';
            next();
        }
        int c = peek();
        if (c < '0' || c > '9') return false;
        long v = 0;
        for (; c >= '0' && c <= '9'; c = peek()) {
            v = v * 10 + (c - '0');
            if (v > kMaxVar) return false;
            next();
        }
        out = neg ? -v : v;
        return c == EOF || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

private:
    FILE* file;
    char buf[1 << 16];
    size_t pos = 0, len = 0;
};

}  // namespace detail

// Loads path into out; on failure answers false with a message in error.
inline bool load_dimacs(const char* path, Cnf& out, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        error = std::string("cannot open ") + path;
        return false;
    }
    detail::Reader in(f);
    long header_vars = -1;
    bool open_clause = false;
    bool ok = true;
    for (in.skip_blanks(); ok && in.peek() != EOF && in.peek() != '%'; in.skip_blanks()) {
        const int c = in.peek();
        if (c == 'c') {
            in.skip_line();
            continue;
        }
        if (c == 'p') {
            long declared = 0;
            const char* word = "p cnf";
            for (const char* w = word; *w && ok; w++, in.next()) ok = in.peek() == *w;
            in.skip_blanks();
            ok = ok && in.number(header_vars) && header_vars >= 0;
            in.skip_blanks();
            ok = ok && in.number(declared);
            if (!ok) error = "bad problem line";
            continue;
        }
        long lit = 0;
        if (!in.number(lit)) {
            error = "bad literal";
            ok = false;
        } else if (header_vars >= 0 && (lit < 0 ? -lit : lit) > header_vars) {
            error = "variable beyond the header";
            ok = false;
        } else {
            if (lit == 0 && !open_clause) out.has_empty_clause = true;
            open_clause = lit != 0;
            out.lits.push_back((int)lit);
            if (lit == 0) out.num_clauses++;
            const long v = lit < 0 ? -lit : lit;
            if (v > out.num_vars) out.num_vars = (int)v;
        }
    }
    std::fclose(f);
    if (ok && open_clause) {  // missing final 0
        out.lits.push_back(0);
        out.num_clauses++;
    }
    return ok;
}

}  // namespace qorv::bench
