// Printing throughput and scaling: a chain of nested terms and a wide
// shared DAG, printed in every format into a counting sink at two sizes.
// The ratio of the two times shows whether printing stays linear (2.0 for
// twice the nodes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include "core/formula.h"
#include "printer/writer.h"

namespace {

using namespace qorv;

// Discards the characters and keeps only their number. Flushing costs next to nothing here, as the
// inherited sync does no work.
class CountingBuf : public std::streambuf {
public:
    CountingBuf() { setp(buf, buf + sizeof buf); }
    // Characters still in the buffer have not reached total, so they are added here.
    size_t count() const { return total + size_t(pptr() - pbase()); }

protected:
    // Called when the buffer is full. The character c has no place in it yet, hence the + 1: a
    // full buffer adds 65,537. Resetting the put area drops the contents.
    int_type overflow(int_type c) override {
        total += size_t(pptr() - pbase()) + 1;
        setp(buf, buf + sizeof buf);
        return traits_type::not_eof(c);
    }

private:
    char buf[1 << 16];
    size_t total = 0;
};

Term* variable(Formula& f, const std::string& name, SimpleDataType::type_t type) {
    SymbolTable& st = f.get_symbol_table();
    Symbol* s = st.find_symbol(name);
    // The type counts only when the name is new; a known symbol keeps the type it has.
    if (!s) s = st.add_symbol(name, DataType(type, 0), nullptr);
    Term* t = Term::allocate(Term::TERM_VARIABLE);
    t->set_symbol_ptr(s);
    // Callers must use the term that insert answers, not t.
    return f.get_term_bank().insert(t);
}

// n nested negations over one atom.
void chain(Formula& f, int n) {
    Term* t = f.make_binary_operator(Term::TERM_LEQ, variable(f, "x", SimpleDataType::TYPE_REAL),
                                     variable(f, "y", SimpleDataType::TYPE_REAL),
                                     SimpleDataType::TYPE_BOOLEAN, 0);
    // Depth grows with n: the default sizes nest 500,000 and then 1,000,000 negations over one
    // atom.
    for (int i = 0; i < n; ++i) t = f.make_unary_operator(Term::TERM_NOT, t, SimpleDataType::TYPE_BOOLEAN, 0);
    f.set_root_term(t);
}

// n / 4 clauses of 4 literals over n / 8 variables, as CNF conversion leaves them.
void clauses(Formula& f, int n) {
    std::vector<Term*> vars;
    // Needs n >= 8, or there is no variable to choose from. For n = 500,000 this gives 62,500
    // variables and 125,000 clauses, so a variable occurs eight times on average.
    for (int i = 0; i < n / 8; ++i) vars.push_back(variable(f, "v" + std::to_string(i), SimpleDataType::TYPE_BOOLEAN));
    uint32_t seed = 12345;
    for (int c = 0; c < n / 4; ++c) {
        Formula::Clause cl;
        for (int k = 0; k < 4; ++k) {
            // Unsigned overflow wraps modulo 2^32, as this generator needs. Its lowest bits repeat
            // after a few steps, so the index comes from bit 8 upwards and the sign from bit 4.
            seed = seed * 1103515245u + 12345u;
            Term* v = vars[(seed >> 8) % vars.size()];
            cl.push_back((seed >> 4) & 1 ? f.make_not(v) : v);
        }
        f.get_clauses().push_back(cl);
    }
}

double time_print(const std::function<void(Formula&, int)>& build, int n, int format, size_t& bytes) {
    // A new formula for each measurement, built before the clock starts.
    Formula f;
    build(f, n);
    CountingBuf buf;
    std::ostream os(&buf);
    const auto start = std::chrono::steady_clock::now();
    // Format 5 is this benchmark's own number for dot, which has a separate function; the others
    // are cast to format_t.
    const bool ok = format == 5 ? Writer::print_dot(f, os) : Writer::print(f, os, static_cast<ParserManager::format_t>(format));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = buf.count();
    if (!ok) std::printf("  (printing failed)\n");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    // Indexed by format number, so the order must match the numbers in the lists below.
    const char* names[] = {"", "native", "smtlib", "dimacs", "foci", "dot"};
    struct Shape {
        const char* name;
        std::function<void(Formula&, int)> build;
        std::vector<int> formats;
    };
    // The chain leaves out format 3: DIMACS can hold only propositional clauses, not nested
    // negations over an arithmetic atom.
    const Shape shapes[] = {{"chain", chain, {1, 2, 4, 5}}, {"clauses", clauses, {1, 2, 3, 4, 5}}};
    const int n = argc > 2 ? std::atoi(argv[2]) : 500000;
    std::printf("%-8s %-7s %10s %10s %10s %8s\n", "shape", "format", "t(n) s", "t(2n) s", "MB/s", "ratio");
    for (const Shape& shape : shapes)
        for (int format : shape.formats) {
            // The filter must equal the whole pair, such as clauses-dimacs. It does not apply to
            // the FILE table further down.
            if (!only.empty() && only != std::string(shape.name) + "-" + names[format]) continue;
            size_t b1, b2;
            const double t1 = time_print(shape.build, n, format, b1);
            const double t2 = time_print(shape.build, 2 * n, format, b2);
            std::printf("%-8s %-7s %10.3f %10.3f %10.1f %8.2f\n", shape.name, names[format], t1, t2,
                        double(b2) / 1e6 / t2, t2 / t1);
        }
    // The same through a C FILE (/dev/null): the dot writer flushes after
    // every edge line, so it pays one write per edge there.
    std::printf("\n%-8s %-7s %10s %10s %8s\n", "FILE", "format", "t(n) s", "t(2n) s", "ratio");
    for (int format : {1, 2, 5}) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            Formula f;
            // n << k gives n and then 2n.
            chain(f, n << k);
            FILE* out = std::fopen("/dev/null", "w");
            const auto start = std::chrono::steady_clock::now();
            if (format == 5)
                Writer::print_dot(f, out);
            else
                Writer::print(f, out, static_cast<ParserManager::format_t>(format));
            // Taken before fclose, so output still waiting in the stdio buffer is not part of the
            // time.
            t[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fclose(out);
        }
        std::printf("%-8s %-7s %10.3f %10.3f %8.2f\n", "chain", names[format], t[0], t[1], t[1] / t[0]);
    }
    return 0;
}
