// Theory combination on incremental scripts of deep if-then-else terms over
// 4-bit words, integers and functions between them (QF_UFBVLIA): f: word ->
// Int, h: Int -> Int, w: Int -> word, m: word -> word, p: Int -> Bool,
// sel: Bool x Int -> word. Such scripts put more 4-bit words in EUF than a
// nibble has values, so under delayed combination they are interface terms
// and the word solver hears which of them are equal.
//
// Each seeded script (assertions, solves, backtrack points) runs in a child
// process under a CPU-time limit in four settings: no combination ("none"),
// Ackermann expansion ("ack"), delayed combination ("dtc") and delayed
// combination under interpolation with two groups, the Nelson-Oppen
// emulation ("emu"). Per setting it prints the scripts answered in full,
// those past the limit, the total CPU time over the scripts every setting
// answered and its ratio to "none", and the median and worst per-script
// ratio to "none"; then the solves where two settings answered sat and
// unsat (a wrong answer: exit status 1).
//
// Usage: deep_word_scripts [count] [limit_sec] [seed]   (defaults 100 12 1)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorvex"

namespace {

using qorv::bench::Rng;

enum Setting { NONE, ACK, DTC, EMU, NUM_SETTINGS };
const char* const kNames[NUM_SETTINGS] = {"none", "ack", "dtc", "emu"};

// One script, built term by term through the API from a seed.
class Script {
public:
    Script(qorv_env e, uint64_t seed) : e(e), rng{seed} {
        const qorv_type word = qorv_type(QORV_BV + 4), integer = QORV_INT, boolean = QORV_BOOL;
        a = var("a", word);
        b = var("b", word);
        i = var("i", integer);
        j = var("j", integer);
        c0 = var("c0", boolean);
        c1 = var("c1", boolean);
        qorv_type wt = word, it = integer, sel_args[] = {boolean, integer};
        f = qorv_declare_uif(e, "f", integer, 1, &wt);
        h = qorv_declare_uif(e, "h", integer, 1, &it);
        w = qorv_declare_uif(e, "w", word, 1, &it);
        m = qorv_declare_uif(e, "m", word, 1, &wt);
        p = qorv_declare_uif(e, "p", boolean, 1, &it);
        sel = qorv_declare_uif(e, "sel", word, 2, sel_args);
    }

    // Runs the script; writes one letter per solve (s, u, ?) to `out`.
    void run(bool itp, std::string* out) {
        int depth = 0;
        const int steps = 6 + (int)rng.below(9);
        for (int k = 0; k <= steps; k++) {
            const uint32_t r = k == steps ? 60 : rng.below(100);
            if (r < 55) {
                // Drawn in every setting: the settings run the same script.
                const int group = (int)rng.below(2);
                if (itp) qorv_set_itp_group(e, group);
                qorv_assert_formula(e, clause());
            } else if (r < 75 || k == steps) {
                const int answer = qorv_solve(e);
                *out += answer == QORV_SAT ? 's' : answer == QORV_UNSAT ? 'u' : '?';
            } else if (r < 87) {
                qorv_push_backtrack_point(e);
                depth++;
            } else if (depth > 0) {
                qorv_pop_backtrack_point(e);
                depth--;
            }
        }
    }

private:
    qorv_term var(const char* name, qorv_type t) { return qorv_make_variable(e, qorv_declare_variable(e, name, t)); }
    qorv_term app(qorv_decl d, qorv_term x) { return qorv_make_uif(e, d, &x); }
    qorv_term num(int v) { return qorv_make_number(e, std::to_string(v).c_str()); }
    qorv_term nibble() { return qorv_make_number(e, ("0d4_" + std::to_string(rng.below(16))).c_str()); }
    qorv_term small() { return num((int)rng.below(7) - 3); }
    qorv_term pick(qorv_term x, qorv_term y) { return rng.below(2) ? x : y; }
    bool leaf(int d, uint32_t percent) { return d <= 0 || rng.below(100) < percent; }

    // Operands are made left to right (the script follows the seed alone,
    // not the compiler's order of evaluating arguments).
    using Make = qorv_term (*)(qorv_env, qorv_term, qorv_term);
    template <class L, class R>
    qorv_term both(Make make, L&& left, R&& right) {
        const qorv_term x = left();
        const qorv_term y = right();
        return make(e, x, y);
    }
    template <class C, class T, class F>
    qorv_term ite(C&& c, T&& t, F&& f) {
        const qorv_term x = c();
        const qorv_term y = t();
        const qorv_term z = f();
        return qorv_make_ite(e, x, y, z);
    }
    qorv_term boolean(int d) {
        auto I = [this, d] { return integer(d - 1); };
        auto W = [this, d] { return word(d - 1); };
        if (leaf(d, 15)) {
            switch (rng.below(6)) {
            case 0: return pick(c0, c1);
            case 1: return app(p, integer(0));
            case 2: {
                const qorv_term x = pick(i, j);
                return qorv_make_leq(e, x, rng.below(3) ? pick(i, j) : small());
            }
            case 3: {
                const qorv_term x = pick(a, b);
                return qorv_make_equal(e, x, rng.below(3) ? pick(a, b) : nibble());
            }
            default: {
                const qorv_term x = pick(a, b);
                return qorv_make_bv_ult(e, x, rng.below(3) ? pick(a, b) : nibble());
            }
            }
        }
        switch (rng.below(6)) {
        case 0: return app(p, I());
        case 1: return both(qorv_make_leq, I, I);
        case 2: return both(qorv_make_lt, I, I);
        case 3: return both(qorv_make_equal, W, W);
        case 4: return both(qorv_make_bv_ult, W, W);
        default: return both(qorv_make_equal, I, I);
        }
    }

    qorv_term integer(int d) {
        if (leaf(d, 20)) return rng.below(5) < 4 ? pick(i, j) : small();
        auto I = [this, d] { return integer(d - 1); };
        auto B = [this, d] { return boolean(d - 1); };
        auto W = [this, d] { return word(d - 1); };
        switch (rng.below(6)) {
        case 0: return ite(B, I, I);
        case 1: return both(qorv_make_plus, I, I);
        case 2: return app(f, W());
        case 3: return app(h, I());
        case 4: return ite([this] { return boolean(1); }, [this] { return pick(i, j); }, I);
        default: return both(qorv_make_minus, I, [this] { return rng.below(3) ? pick(i, j) : small(); });
        }
    }

    qorv_term word(int d) {
        if (leaf(d, 20)) return rng.below(5) < 4 ? pick(a, b) : nibble();
        auto I = [this, d] { return integer(d - 1); };
        auto B = [this, d] { return boolean(d - 1); };
        auto W = [this, d] { return word(d - 1); };
        switch (rng.below(6)) {
        case 0: return ite(B, W, W);
        case 1: return both(qorv_make_bv_plus, W, W);
        case 2: return app(w, I());
        case 3: return app(m, W());
        case 4: {
            const qorv_term c = B();
            qorv_term args[] = {c, I()};
            return qorv_make_uif(e, sel, args);
        }
        default: return ite([this] { return boolean(1); }, [this] { return pick(a, b); }, W);
        }
    }

    qorv_term clause() {
        const int n = 1 + (int)rng.below(3);
        qorv_term all = qorv_make_false(e);
        for (int k = 0; k < n; k++) {
            const int d = 2 + (int)rng.below(4);
            auto I = [this, d] { return integer(d); };
            auto W = [this, d] { return word(d); };
            qorv_term l;
            switch (rng.below(4)) {
            case 0: l = both(qorv_make_equal, I, I); break;
            case 1: l = both(qorv_make_leq, I, I); break;
            case 2: l = both(qorv_make_equal, W, W); break;
            default: l = app(p, I()); break;
            }
            if (rng.below(10) < 4) l = qorv_make_not(e, l);
            all = qorv_make_or(e, all, l);
        }
        return all;
    }

    qorv_env e;
    Rng rng;
    qorv_term a, b, i, j, c0, c1;
    qorv_decl f, h, w, m, p, sel;
};

struct Run {
    bool done = false;  // every solve answered within the limit
    double cpu = 0;
    std::string answers;
};

// One script in one setting, in a child under the CPU-time limit.
Run run(Setting s, uint64_t seed, unsigned limit) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    const int status = qorv::bench::run_in_child(limit, [&] {
        close(fds[0]);
        qorv_env e = qorv_create_env();
        qorv_add_theory(e, QORV_UF);
        qorv_add_theory(e, QORV_LIA);
        qorv_add_theory(e, QORV_WORD);
        if (s != NONE) qorv_set_theory_combination(e, s == ACK ? QORV_COMB_ACK : QORV_COMB_DTC);
        if (s == EMU) {
            qorv_init_interpolation(e);
            qorv_create_itp_group(e);
            qorv_create_itp_group(e);
        }
        std::string answers;
        Script script(e, seed);
        const double t0 = qorv::bench::cpu_sec();
        script.run(s == EMU, &answers);
        const std::string line = std::to_string(qorv::bench::cpu_sec() - t0) + " " + answers + "\n";
        // A few bytes: the pipe takes them before the parent reads.
        if (write(fds[1], line.data(), line.size()) != (ssize_t)line.size()) std::_Exit(2);
        close(fds[1]);
    });
    close(fds[1]);
    Run r;
    char buf[256] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (status != 0 || n <= 0) return r;
    char answers[200] = {};
    if (std::sscanf(buf, "%lf %199s", &r.cpu, answers) < 1) return r;
    r.answers = answers;
    r.done = true;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const unsigned limit = argc > 2 ? (unsigned)std::atoi(argv[2]) : 12;
    const uint64_t first = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    std::vector<Run> runs[NUM_SETTINGS];
    int wrong = 0;
    for (int k = 0; k < count; k++) {
        const uint64_t seed = first + (uint64_t)k;
        Run r[NUM_SETTINGS];
        for (int s = 0; s < NUM_SETTINGS; s++) r[s] = run(Setting(s), seed, limit);
        // Solves every setting answered must agree.
        for (int s = 0; s < NUM_SETTINGS; s++)
            for (int t = s + 1; t < NUM_SETTINGS; t++)
                for (size_t q = 0; q < std::min(r[s].answers.size(), r[t].answers.size()); q++) {
                    const char x = r[s].answers[q], y = r[t].answers[q];
                    if (x != '?' && y != '?' && x != y) {
                        std::printf("seed %llu solve %zu: %s says %c, %s says %c\n", (unsigned long long)seed, q + 1,
                                    kNames[s], x, kNames[t], y);
                        wrong++;
                    }
                }
        for (int s = 0; s < NUM_SETTINGS; s++) runs[s].push_back(r[s]);
    }
    std::printf("%d scripts, %u s CPU limit per script and setting\n", count, limit);
    std::printf("%-6s %8s %8s %10s %8s %10s %10s\n", "", "answered", "past", "cpu", "/none", "median/none",
                "worst/none");
    double none_total = 0;
    for (int k = 0; k < count; k++) {
        bool all = true;
        for (int s = 0; s < NUM_SETTINGS; s++) all = all && runs[s][k].done;
        if (all) none_total += runs[NONE][k].cpu;
    }
    for (int s = 0; s < NUM_SETTINGS; s++) {
        int answered = 0;
        double total = 0, worst = 0;
        std::vector<double> ratios;
        for (int k = 0; k < count; k++) {
            if (runs[s][k].done) answered++;
            bool all = true;
            for (int t = 0; t < NUM_SETTINGS; t++) all = all && runs[t][k].done;
            if (!all) continue;
            total += runs[s][k].cpu;
            const double ratio = runs[s][k].cpu / std::max(runs[NONE][k].cpu, 1e-3);
            ratios.push_back(ratio);
            worst = std::max(worst, ratio);
        }
        std::printf("%-6s %8d %8d %10.2f %8.2f %10.2f %10.2f\n", kNames[s], answered, count - answered, total,
                    total / std::max(none_total, 1e-3), median(ratios), worst);
    }
    std::printf("contradicting answers: %d\n", wrong);
    return wrong > 0 ? 1 : 0;
}
