// Bit-vector normaliser benchmark. For every SMT-LIB 1 file of a directory
// (default ../shared/bench/smt1/QF_BV): the word atoms of the formula, read
// by our reader, normalised in EVAL_AND_REWRITE mode by one normaliser; and
// in the same run the atoms of the SMT-LIB 2 original beside it (.smt2),
// read through the z3 C API, simplified by z3 in one call. Reading is
// not timed; each side takes the best of several runs on a fresh parse.
// Prints per file the atoms, the nodes before and after on both sides, the
// times, and in the end the time ratio quorvex/z3 (goal: at most 1.0).
// Usage: bv_norm [directory] [runs]
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_util.h"
#include "core/formula.h"
#include "core/term_map.h"
#include "parser/parser_manager.h"
#include "theorysolver/bvsolver/bv_normaliser.h"

#ifdef QORV_HAVE_Z3
#include <z3.h>
#endif

namespace qorv {
namespace {

using bench::now_sec;

size_t dag_size(const std::vector<Term*>& roots) {
    TermMap<bool> seen;
    std::vector<Term*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (seen.find(t)) continue;
        seen.assign(t, true);
        for (unsigned i = 0; i < t->get_arity(); ++i) stack.push_back(t->get_child(i));
    }
    return seen.size();
}

// The distinct word atoms under the root, in the order a walk meets them.
std::vector<Term*> word_atoms(Term* root) {
    std::vector<Term*> atoms;
    TermMap<bool> seen;
    std::vector<Term*> stack{root};
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (seen.find(t)) continue;
        seen.assign(t, true);
        if (t->is_word_atom()) {
            atoms.push_back(t);
            continue;
        }
        for (unsigned i = 0; i < t->get_arity(); ++i) stack.push_back(t->get_child(i));
    }
    return atoms;
}

struct Side {
    size_t atoms = 0, before = 0, after = 0;
    double seconds = 0;
};

Side run_ours(const std::string& path, int runs) {
    Side best;
    best.seconds = 1e30;
    for (int r = 0; r < runs; ++r) {
        std::unique_ptr<Formula> f(
            the_parser_manager().parse_file(path, false, ParserManager::FORMAT_SMTLIB));
        if (!f || !f->get_root_term()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            std::exit(1);
        }
        const std::vector<Term*> atoms = word_atoms(f->get_root_term());
        std::vector<Term*> results;
        results.reserve(atoms.size());
        const double t0 = now_sec();
        {
            bv_normaliser norm(f.get(), bv_normaliser::EVAL_AND_REWRITE, false);
            for (Term* a : atoms) results.push_back(norm(a));
        }
        const double t = now_sec() - t0;
        if (t < best.seconds) {
            best = {atoms.size(), dag_size(atoms), dag_size(results), t};
        }
    }
    return best;
}

#ifdef QORV_HAVE_Z3

size_t z3_dag_size(Z3_context ctx, Z3_ast root) {
    std::unordered_set<unsigned> seen;
    std::vector<Z3_ast> stack{root};
    while (!stack.empty()) {
        Z3_ast a = stack.back();
        stack.pop_back();
        if (!seen.insert(Z3_get_ast_id(ctx, a)).second) continue;
        if (Z3_get_ast_kind(ctx, a) != Z3_APP_AST) continue;
        Z3_app app = Z3_to_app(ctx, a);
        for (unsigned i = 0; i < Z3_get_app_num_args(ctx, app); ++i)
            stack.push_back(Z3_get_app_arg(ctx, app, i));
    }
    return seen.size();
}

// Boolean applications whose first argument is a bit-vector.
std::vector<Z3_ast> z3_word_atoms(Z3_context ctx, Z3_ast_vector assertions) {
    std::vector<Z3_ast> atoms;
    std::unordered_set<unsigned> seen;
    std::vector<Z3_ast> stack;
    for (unsigned i = 0; i < Z3_ast_vector_size(ctx, assertions); ++i)
        stack.push_back(Z3_ast_vector_get(ctx, assertions, i));
    while (!stack.empty()) {
        Z3_ast a = stack.back();
        stack.pop_back();
        if (!seen.insert(Z3_get_ast_id(ctx, a)).second || Z3_get_ast_kind(ctx, a) != Z3_APP_AST) continue;
        Z3_app app = Z3_to_app(ctx, a);
        const unsigned n = Z3_get_app_num_args(ctx, app);
        if (n > 0 && Z3_get_sort_kind(ctx, Z3_get_sort(ctx, a)) == Z3_BOOL_SORT &&
            Z3_get_sort_kind(ctx, Z3_get_sort(ctx, Z3_get_app_arg(ctx, app, 0))) == Z3_BV_SORT) {
            atoms.push_back(a);
            continue;
        }
        for (unsigned i = 0; i < n; ++i) stack.push_back(Z3_get_app_arg(ctx, app, i));
    }
    return atoms;
}

Side run_z3(const std::string& path, int runs) {
    Side best;
    best.seconds = 1e30;
    for (int r = 0; r < runs; ++r) {
        Z3_config cfg = Z3_mk_config();
        Z3_context ctx = Z3_mk_context(cfg);
        Z3_del_config(cfg);
        Z3_ast_vector assertions =
            Z3_parse_smtlib2_file(ctx, path.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
        std::vector<Z3_ast> atoms = z3_word_atoms(ctx, assertions);
        // The atoms as the arguments of one uninterpreted predicate: one call
        // (with one cache) that simplifies each atom on its own.
        const unsigned n = static_cast<unsigned>(atoms.size());
        std::vector<Z3_sort> bools(n, Z3_mk_bool_sort(ctx));
        Z3_func_decl holder =
            Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "atoms"), n, bools.data(), Z3_mk_bool_sort(ctx));
        Z3_ast all = Z3_mk_app(ctx, holder, n, atoms.data());
        const double t0 = now_sec();
        Z3_ast simple = Z3_simplify(ctx, all);
        const double t = now_sec() - t0;
        if (t < best.seconds) {
            best = {atoms.size(), z3_dag_size(ctx, all) - 1, z3_dag_size(ctx, simple) - 1, t};
        }
        Z3_del_context(ctx);
    }
    return best;
}

#endif

}  // namespace
}  // namespace qorv

int main(int argc, char** argv) {
    using namespace qorv;
    const std::string dir = argc > 1 ? argv[1] : "../shared/bench/smt1/QF_BV";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".smt") == 0) files.push_back(name);
        }
        closedir(d);
    }
    if (files.empty()) {
        std::fprintf(stderr, "no .smt files in %s\n", dir.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::printf("%-58s %6s %8s %8s %9s %8s %8s %9s\n", "file", "atoms", "before", "after", "ours ms",
                "z3 bef", "z3 aft", "z3 ms");
    double ours_total = 0;
    [[maybe_unused]] double z3_total = 0;  // read only when z3 is linked in
    size_t before_total = 0, after_total = 0;
    for (const std::string& name : files) {
        const std::string path = dir + "/" + name;
        const Side ours = run_ours(path, runs);
        ours_total += ours.seconds;
        before_total += ours.before;
        after_total += ours.after;
        std::printf("%-58s %6zu %8zu %8zu %9.3f", name.substr(0, 58).c_str(), ours.atoms, ours.before,
                    ours.after, ours.seconds * 1e3);
#ifdef QORV_HAVE_Z3
        const Side z3 = run_z3(path + "2", runs);
        z3_total += z3.seconds;
        std::printf(" %8zu %8zu %9.3f", z3.before, z3.after, z3.seconds * 1e3);
#endif
        std::printf("\n");
    }
    std::printf("nodes: %zu before, %zu after normalisation\n", before_total, after_total);
    std::printf("time: quorvex %.3f ms", ours_total * 1e3);
#ifdef QORV_HAVE_Z3
    std::printf(", z3 simplify %.3f ms; ratio quorvex/z3 = %.2f (goal: at most 1.0)\n", z3_total * 1e3,
                ours_total / z3_total);
#else
    std::printf("; z3 C API not found at configure time: comparison skipped\n");
#endif
    return 0;
}
