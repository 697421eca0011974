// DIMACS CNF reader: a hand-written scanner over the whole input held in
// memory. Clauses become disjunctions of literals over Boolean variables
// named x<k>, conjoined into the root of the ParserManager's formula.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/data_type.h"
#include "core/formula.h"
#include "core/os.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"

namespace qorv {

namespace {

// Variable number -> its term. Numbers up to a bound that follows the count
// of variables seen index a flat vector; larger ones go to a hash map, so a
// huge number costs one entry, not a table as long as the number.
class VariableTable {
public:
    Term* find(uint32_t k) const {
        if (k <= dense.size() && dense[k - 1]) return dense[k - 1];
        if (sparse.empty()) return nullptr;
        auto it = sparse.find(k);
        return it == sparse.end() ? nullptr : it->second;
    }
    void store(uint32_t k, Term* t) {
        ++count;
        if (k > dense.size() && k <= dense_limit()) dense.resize(k, nullptr);
        if (k <= dense.size())
            dense[k - 1] = t;
        else
            sparse.emplace(k, t);
    }

private:
    size_t dense_limit() const { return 4 * count + 65536; }

    std::vector<Term*> dense;
    std::unordered_map<uint32_t, Term*> sparse;
    size_t count = 0;
};

[[noreturn]] void unexpected_char(char c) {
    std::fprintf(stderr, "PARSE ERROR! Unexpected char: %c\n", c);
    os::exit_process(1);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// The variable x<k>, declared Boolean on first use.
Term* variable(Formula& f, VariableTable& vars, uint32_t k) {
    if (Term* t = vars.find(k)) return t;
    const std::string name = "x" + std::to_string(k);
    DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
    f.declare_variable(name, boolean);
    Term* t = f.make_variable(name);
    vars.store(k, t);
    return t;
}

// Reads one clause starting at p, up to and including its 0. A clause with
// no literal is false.
Term* read_clause(Formula& f, VariableTable& vars, const char*& p) {
    Term* clause = nullptr;
    for (;;) {
        p = skip_blanks(p);
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (!is_digit(*p)) unexpected_char(*p);
        uint64_t k = 0;
        for (; is_digit(*p); ++p) {
            k = k * 10 + static_cast<uint64_t>(*p - '0');
            if (k > static_cast<uint64_t>(INT_MAX)) unexpected_char(*p);  // not an int
        }
        if (k == 0) return clause ? clause : f.make_false();
        Term* v = variable(f, vars, static_cast<uint32_t>(k));
        Term* literal = negative ? f.make_not(v) : v;
        clause = clause ? f.make_or(clause, literal) : literal;
    }
}

int read_error() {
    std::fprintf(stderr, "PARSE ERROR! Read error: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

bool dimacs_scan(const char* text) { return dimacs_scan(text, std::strlen(text)); }

bool dimacs_scan(const char* text, size_t length) {
    Formula* f = the_parser_manager().formula;
    if (!f) return false;
    VariableTable vars;
    const char* p = text;
    const char* const end = text + length;
    for (;;) {
        p = skip_blanks(p);
        if (p == end) break;
        // A NUL before the end is a character of the input, not its end:
        // reading on past it, or stopping there, would change the formula.
        if (*p == '\0') unexpected_char(*p);
        if (*p == 'c' || *p == 'p') {  // comment and problem lines
            while (p != end && *p != '\n') ++p;
            if (p != end) ++p;
            continue;
        }
        Term* clause = read_clause(*f, vars, p);
        Term* root = f->get_root_term();
        f->set_root_term(root ? f->make_and(root, clause) : clause);
    }
    return true;
}

int dimacs_parse(FILE* in) {
    constexpr size_t BLOCK = 65536;
    std::vector<char> buffer(BLOCK);
    size_t used = 0;
    for (;;) {
        if (buffer.size() - used < BLOCK) buffer.resize(buffer.size() * 2);
        const size_t n = std::fread(buffer.data() + used, 1, BLOCK, in);
        used += n;
        if (n < BLOCK) {
            if (std::ferror(in)) return read_error();
            if (std::feof(in)) break;
        }
    }
    buffer.resize(used + 1);
    buffer[used] = '\0';
    return dimacs_scan(buffer.data(), used) ? 0 : 1;
}

int dimacs_parse(std::istream& in) {
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return read_error();
    return dimacs_scan(text.c_str(), text.size()) ? 0 : 1;
}

}  // namespace qorv
