// Scale of the congruence closure. Two families, each at doubling sizes so
// that the time per merge shows whether the closure stays near-linear:
//
//  chain n:  a, f(a), ..., f^n(a), constants c_1..c_n and the disequalities
//            f^i(a) != c_i (every class has disequalities to carry); then
//            f^n(a) = a and f^(n-1)(a) = a, which collapse the whole chain
//            by congruence; then f^k(a) != a, a conflict to explain; then
//            the backtrack. Told atoms and deduction level 2, as the theory
//            solver runs it.
//  random m: m random equalities between 5m/4 terms (variables and nested
//            applications of f and g), asserted one by one; then explanations
//            of random equal pairs; then the backtrack.
//
// Each line gives the merges (TERM classes joined: nodes minus classes), the
// time per merge, and the other phases, in CPU time. With z3 on PATH, the
// chain instance is also written as SMT-LIB 2 and z3's CPU time (parsing
// included) is
// printed beside ours (building included) as a reference (sizes up to
// 5,000: z3 takes seconds there already).
//
// --hash n...: the pair tables at n keys (node-id pairs as the hash-consing
// table sees them, half of them leaves (head, nil)): the open-addressing
// U64Map of the solver against a chained table with prime buckets hashing a
// pair as a * 65536 + b in 32 bits, which gives all leaves one of 32,768
// hash values.
//
// usage: eqsolver_scale [chain sizes...] [--random m...] [--hash n...] [--no-z3]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/formula.h"
#include "core/hash_table.h"
#include "core/os.h"
#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace {

using qorv::DataType;
using qorv::Formula;
using qorv::SimpleDataType;
using qorv::Term;
// CPU seconds of this process (user and system): the machine may be shared,
// and wall time then measures the neighbours.
double now_sec() { return qorv::get_cpu_time_sec(); }

// CPU seconds of the finished children.
double children_cpu_sec() {
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6 + double(ru.ru_stime.tv_sec) +
           double(ru.ru_stime.tv_usec) * 1e-6;
}
using qorv::eqsolver::EqSolver;

struct Vocabulary {
    Formula f;
    Term* var(const std::string& name) {
        DataType t(SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
    Term* app(const std::string& name, std::vector<Term*> args) {
        DataType t;
        for (size_t i = 0; i <= args.size(); ++i) t.add_type(SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
        return f.make_UIF(name, args);
    }
    Term* eq(Term* a, Term* b) { return f.make_equal(a, b); }
};

// Nodes minus classes over the terms: the merges of TERM classes.
size_t term_merges(EqSolver& s, const std::vector<Term*>& terms) {
    std::vector<Term*> reps;
    s.get_all_representatives(&reps);
    size_t with_node = 0;
    for (Term* t : terms) with_node += s.find_node(t) != nullptr;
    return with_node - reps.size();
}

bool have_z3() { return std::system("command -v z3 > /dev/null 2>&1") == 0; }

// CPU seconds z3 takes on the chain instance, or -1.
double z3_chain(int n, int k) {
    const std::string path = qorv::os::temp_dir() + "/eqsolver_chain_" + std::to_string(n) + ".smt2";
    {
        std::ofstream out(path);
        out << "(set-logic QF_UF)\n(declare-sort U 0)\n(declare-fun f (U) U)\n(declare-fun a () U)\n";
        for (int i = 1; i <= n; ++i) out << "(declare-fun c" << i << " () U)\n";
        out << "(define-fun t0 () U a)\n";
        for (int i = 1; i <= n; ++i) out << "(define-fun t" << i << " () U (f t" << i - 1 << "))\n";
        for (int i = 1; i <= n; ++i) out << "(assert (not (= t" << i << " c" << i << ")))\n";
        out << "(assert (= t" << n << " a))\n(assert (= t" << n - 1 << " a))\n";
        out << "(assert (not (= t" << k << " a)))\n(check-sat)\n";
    }
    const double t0 = children_cpu_sec();
    const int status = std::system(("z3 -T:60 " + path + " > /dev/null 2>&1").c_str());
    const double t = children_cpu_sec() - t0;
    std::remove(path.c_str());
    return status == 0 ? t : -1;
}

void chain(int n, bool z3) {
    Vocabulary v;
    Term* a = v.var("a");
    std::vector<Term*> tower{a};
    for (int i = 1; i <= n; ++i) tower.push_back(v.app("f", {tower.back()}));
    std::vector<Term*> diseqs;
    std::vector<Term*> terms = tower;
    for (int i = 1; i <= n; ++i) {
        Term* c = v.var("c" + std::to_string(i));
        terms.push_back(c);
        diseqs.push_back(v.eq(tower[size_t(i)], c));
    }
    Term* loop_n = v.eq(tower[size_t(n)], a);
    Term* loop_n1 = v.eq(tower[size_t(n - 1)], a);
    const int k = n / 2 + 1;
    Term* clash = v.eq(tower[size_t(k)], a);

    const double t0 = now_sec();
    EqSolver s(&v.f, 2);
    for (Term* d : diseqs) s.tell_atom(d, 0);
    for (Term* t : {loop_n, loop_n1, clash}) s.tell_atom(t, 0);
    const double t1 = now_sec();
    s.push_checkpoint();
    for (Term* d : diseqs) s.push_constraint(d, false);
    const double t2 = now_sec();
    s.push_checkpoint();
    s.push_constraint(loop_n, true);
    s.push_constraint(loop_n1, true);
    const double t3 = now_sec();
    const size_t merges = term_merges(s, terms);
    const double t4 = now_sec();
    const bool ok = s.push_constraint(clash, false);
    std::vector<Term*> conflict;
    bool first_negated;
    s.get_conflict(conflict, first_negated);
    const double t5 = now_sec();
    s.backtrack();
    s.backtrack();
    const double t6 = now_sec();
    const double ours = (t3 - t0) + (t6 - t4);
    std::printf("chain n=%d: merges %zu, collapse %.2f ms (%.0f ns/merge), build %.2f ms, "
                "%d disequalities %.2f ms, conflict %s explained by %zu atoms in %.2f ms, "
                "backtrack %.2f ms, total %.2f ms",
                n, merges, (t3 - t2) * 1e3, (t3 - t2) * 1e9 / double(merges ? merges : 1), (t1 - t0) * 1e3,
                n, (t2 - t1) * 1e3, ok ? "MISSED" : "found", conflict.size(), (t5 - t4) * 1e3,
                (t6 - t5) * 1e3, ours * 1e3);
    if (z3 && n <= 5000) {
        const double theirs = z3_chain(n, k);
        if (theirs > 0) std::printf(", z3 %.2f ms (%.1f times ours)", theirs * 1e3, theirs / ours);
    }
    std::printf("\n");
}

void random_equalities(int m) {
    qorv::bench::Rng rng{uint64_t(m) * 7919 + 1};
    Vocabulary v;
    std::vector<Term*> terms;
    const int vars = m / 4;
    for (int i = 0; i < vars; ++i) terms.push_back(v.var("x" + std::to_string(i)));
    for (int i = 0; i < m; ++i) {
        Term* x = terms[rng.below(uint32_t(terms.size()))];
        if (rng.below(2) == 0)
            terms.push_back(v.app("f", {x}));
        else
            terms.push_back(v.app("g", {x, terms[rng.below(uint32_t(terms.size()))]}));
    }
    std::vector<Term*> equalities;
    while (int(equalities.size()) < m) {
        Term* x = terms[rng.below(uint32_t(terms.size()))];
        Term* y = terms[rng.below(uint32_t(terms.size()))];
        if (x != y) equalities.push_back(v.eq(x, y));
    }
    const double t0 = now_sec();
    EqSolver s(&v.f, 0);
    for (Term* e : equalities) s.tell_atom(e, 0);
    for (Term* t : terms) s.node_of_term(t, true, false);
    const double t1 = now_sec();
    s.push_checkpoint();
    for (Term* e : equalities) s.push_constraint(e, true);
    const double t2 = now_sec();
    const size_t merges = term_merges(s, terms);
    // Explanations of equal pairs.
    const int queries = 1000;
    size_t atoms = 0;
    int asked = 0;
    const double t3 = now_sec();
    for (int i = 0; i < queries * 10 && asked < queries; ++i) {
        Term* x = terms[rng.below(uint32_t(terms.size()))];
        Term* y = terms[rng.below(uint32_t(terms.size()))];
        if (x == y || s.get_representative(x) != s.get_representative(y)) continue;
        std::vector<Term*> reason;
        s.get_congruence_reason(x, y, reason);
        atoms += reason.size();
        ++asked;
    }
    const double t4 = now_sec();
    s.backtrack();
    const double t5 = now_sec();
    std::printf("random m=%d: %zu terms, merges %zu, %.2f ms (%.0f ns/merge, %.0f ns/equality), "
                "build %.2f ms, %d explanations of %.1f atoms each in %.2f ms, backtrack %.2f ms\n",
                m, terms.size(), merges, (t2 - t1) * 1e3, (t2 - t1) * 1e9 / double(merges ? merges : 1),
                (t2 - t1) * 1e9 / m, (t1 - t0) * 1e3, asked, asked ? double(atoms) / asked : 0.0,
                (t4 - t3) * 1e3, (t5 - t4) * 1e3);
}

struct PairTimesHash {
    uint32_t operator()(uint64_t k) const { return uint32_t(k >> 32) * 65536u + uint32_t(k); }
};

void hash_tables(int n) {
    qorv::bench::Rng rng{uint64_t(n)};
    std::vector<uint64_t> keys;
    keys.reserve(size_t(n));
    // Half leaves (a symbol's head, nil), half chain links (any node, a
    // recent node), as the hash-consing table holds them.
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) {
            keys.push_back(qorv::eqsolver::pair_key(-2 * (i / 2 + 1), 0));
        } else {
            const uint32_t left = rng.below(uint32_t(2 * n)) + 1;
            const uint32_t right = uint32_t(i) + rng.below(64) + 1;
            keys.push_back(qorv::eqsolver::pair_key(int32_t(left), int32_t(right)));
        }
    }
    auto run = [&](auto& table, const char* name) {
        const double t0 = now_sec();
        for (uint64_t k : keys) table.insert(k, 1);
        const double t1 = now_sec();
        long found = 0;
        for (uint64_t k : keys) found += table.find(k) != nullptr;
        const double t2 = now_sec();
        std::printf("hash n=%d %s: insert %.0f ns, find %.0f ns (%ld found)\n", n, name,
                    (t1 - t0) * 1e9 / n, (t2 - t1) * 1e9 / n, found);
    };
    {
        qorv::eqsolver::U64Map<int> mixed;
        run(mixed, "open addressing, 64-bit mixer");
    }
    {
        qorv::ChainedHashMap<uint64_t, int, PairTimesHash> chained;
        run(chained, "chained, a*65536+b");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> chains, randoms, hashes;
    std::vector<int>* sizes = &chains;
    bool z3 = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-z3")
            z3 = false;
        else if (arg == "--random")
            sizes = &randoms;
        else if (arg == "--hash")
            sizes = &hashes;
        else
            sizes->push_back(std::atoi(arg.c_str()));
    }
    if (chains.empty() && randoms.empty() && hashes.empty()) {
        chains = {5000, 10000, 20000, 40000};
        randoms = {25000, 50000, 100000, 200000};
        hashes = {1000000, 10000000};
    }
    z3 = z3 && have_z3();
    for (int n : chains)
        if (n >= 2) chain(n, z3);
    for (int m : randoms)
        if (m >= 4) random_equalities(m);
    for (int n : hashes)
        if (n > 0) hash_tables(n);
    return 0;
}
