// Writes, as DIMACS files, the clauses the "bv" solver's word clausifier
// makes for bit-vector problems: the SMT-LIB 1 QF_BV benchmarks given on the
// command line, and generated miters (x*y = y*x, (x+y)*z = x*z + y*z and
// x = (x udiv y)*y + (x urem y), each negated, so unsatisfiable) at 8 to 16
// bits. Each file starts with a "c status sat|unsat" line (the benchmark's
// :status), so bench/compare_embedded.py can check answers. Prints the size
// and the clausification time of each.
// usage: bv_cnf OUT_DIR [FILE.smt | DIR]...
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_util.h"
#include "core/formula.h"
#include "parser/parser_manager.h"
#include "parser/readers.h"
#include "theorysolver/bvsolver/direct/word_clausifier.h"

namespace qorv {
namespace {

// Keeps the clauses as DIMACS literals: drops a clause with the true
// constant and leaves out false constants, as the solver's sink does.
struct DimacsSink : DirectSink {
    int vars = 0;
    std::vector<int> lits;  // clauses closed by 0
    int clauses = 0;

    l_bool newAtom(int, construct_t) override { return l_bool::of_var(vars++); }
    void add_clause() override {
        const size_t start = lits.size();
        for (const l_bool l : buffer) {
            if (l == lb_True) {
                lits.resize(start);
                buffer.clear();
                return;
            }
            if (l != lb_False) lits.push_back(l.is_negative() ? -(l.var() + 1) : l.var() + 1);
        }
        lits.push_back(0);
        clauses++;
        buffer.clear();
    }
    bool write(const std::string& path, const char* status) const {
        FILE* out = std::fopen(path.c_str(), "w");
        if (out == nullptr) return false;
        std::fprintf(out, "c status %s\np cnf %d %d\n", status, vars, clauses);
        for (const int l : lits) std::fprintf(out, l == 0 ? "0\n" : "%d ", l);
        return std::fclose(out) == 0;
    }
};

// The connectives the clausifier has no hook for, in terms of those it has:
// exclusive or, nand, disequality and implication (which keeps constant
// operands) go; constants fold on the way. Iterative over the DAG.
Term* expand_connectives(Formula& f, Term* root) {
    std::unordered_map<Term*, Term*> done;
    std::vector<std::pair<Term*, bool>> stack{{root, false}};
    std::vector<Term*> args;
    while (!stack.empty()) {
        auto [t, expanded] = stack.back();
        stack.pop_back();
        if (done.count(t)) continue;
        const unsigned n = t->get_kind() == Term::TERM_ARRAY_READ ? 0 : t->get_arity();
        if (!expanded) {
            stack.push_back({t, true});
            for (unsigned i = 0; i < n; i++) stack.push_back({t->get_child(i), false});
            continue;
        }
        args.clear();
        bool changed = false;
        for (unsigned i = 0; i < n; i++) {
            args.push_back(done.at(t->get_child(i)));
            changed = changed || args.back() != t->get_child(i);
        }
        Term* r = t;
        switch (t->get_kind()) {
            case Term::TERM_XOR: r = f.make_not(f.make_iff(args[0], args[1])); break;
            case Term::TERM_NAND: r = f.make_not(f.make_and(args[0], args[1])); break;
            case Term::TERM_NOT_EQUAL: r = f.make_not(f.make_equal(args[0], args[1])); break;
            case Term::TERM_IMPLIES: r = f.make_or(f.make_not(args[0]), args[1]); break;
            default:
                if (changed) r = f.simplify_term_with_arguments(t, args);
        }
        done[t] = r;
    }
    return done.at(root);
}

// Clausifies root into sink with the unit clause of its literal; false when
// the clausifier refuses a term.
bool clausify(Formula& f, Term* root, DimacsSink& sink) {
    root = expand_connectives(f, root);
    if (root->get_kind() == Term::TERM_TRUE) return true;
    if (root->get_kind() == Term::TERM_FALSE) {
        sink.buffer.clear();
        sink.add_clause();
        return true;
    }
    word_clausifier wc(&f);
    try {
        const l_bool l = wc(root, &sink);
        sink.buffer.clear();
        sink.buffer.push(l);
        sink.add_clause();
    } catch (const bv::UnsupportedTerm& e) {
        std::fprintf(stderr, "bv_cnf: %s\n", e.what());
        return false;
    }
    return true;
}

void report(const std::string& name, const DimacsSink& sink, const char* status, double seconds) {
    std::printf("%-60s %8d vars %9d clauses %6s %8.3f s\n", name.c_str(), sink.vars, sink.clauses, status, seconds);
}

int write_benchmark(const std::string& path, const std::string& out_dir) {
    Formula f;
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        std::fprintf(stderr, "bv_cnf: cannot open %s\n", path.c_str());
        return 1;
    }
    benchmark_status = -1;
    const bool ok = the_parser_manager().parse_file(&f, in, path, ParserManager::FORMAT_SMTLIB);
    std::fclose(in);
    if (!ok || f.get_root_term() == nullptr) {
        std::fprintf(stderr, "bv_cnf: cannot read %s\n", path.c_str());
        return 1;
    }
    const char* status = benchmark_status == 1 ? "sat" : (benchmark_status == 0 ? "unsat" : "unknown");
    DimacsSink sink;
    const double t0 = bench::now_sec();
    if (!clausify(f, f.get_root_term(), sink)) return 1;
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));
    report(name, sink, status, bench::now_sec() - t0);
    return sink.write(out_dir + "/" + name + ".cnf", status) ? 0 : 1;
}

int write_miters(const std::string& out_dir) {
    int errors = 0;
    for (unsigned w = 8; w <= 16; w += 2) {
        for (int kind = 0; kind < 3; kind++) {
            Formula f;
            DataType word(SimpleDataType::TYPE_WORD, (int32_t)w);
            for (const char* v : {"x", "y", "z"}) f.declare_variable(v, word);
            Term* x = f.make_variable("x");
            Term* y = f.make_variable("y");
            Term* z = f.make_variable("z");
            Term* lhs;
            Term* rhs;
            const char* name;
            if (kind == 0) {
                name = "miter-mul-commutes";
                lhs = f.make_word_mul(x, y);
                rhs = f.make_word_mul(y, x);
            } else if (kind == 1) {
                name = "miter-mul-distributes";
                lhs = f.make_word_mul(f.make_word_add(x, y), z);
                rhs = f.make_word_add(f.make_word_mul(x, z), f.make_word_mul(y, z));
            } else {
                name = "miter-divrem";
                lhs = x;
                rhs = f.make_word_add(f.make_word_mul(f.make_word_udiv(x, y), y), f.make_word_urem(x, y));
            }
            DimacsSink sink;
            const double t0 = bench::now_sec();
            if (!clausify(f, f.make_not(f.make_equal(lhs, rhs)), sink)) {
                errors++;
                continue;
            }
            const std::string file = std::string(name) + "-" + std::to_string(w);
            report(file, sink, "unsat", bench::now_sec() - t0);
            if (!sink.write(out_dir + "/" + file + ".cnf", "unsat")) errors++;
        }
    }
    return errors;
}

std::vector<std::string> smt_files(const std::string& path) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".smt") == 0) files.push_back(path + "/" + n);
        }
        closedir(dir);
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    return files;
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bv_cnf OUT_DIR [FILE.smt | DIR]...\n");
        return 1;
    }
    const std::string out_dir = argv[1];
    int errors = 0;
    for (int i = 2; i < argc; i++)
        for (const std::string& file : qorv::smt_files(argv[i])) errors += qorv::write_benchmark(file, out_dir);
    errors += qorv::write_miters(out_dir);
    return errors == 0 ? 0 : 1;
}
