// Random formula generators for the model oracles: formulas of EUF alone,
// of EUF with each arithmetic theory and with bit-vectors, and of those
// theories alone, with term-level and Boolean if-then-else, distinct,
// predicates, nested applications and the word operators (extraction,
// concatenation, extension, shifts, division), and Boolean arguments of
// predicates and of functions of the theory's sort; and formulas over words
// of widths 1, 2 and 4 whose functions take and give the small ones (with
// extraction, shifts, arithmetic, if-then-else and distinct inside their
// arguments), where three terms of width 1 already outnumber its values;
// and formulas over words with functions from words to numbers and back. A
// seed builds the same formula in every environment.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "api_kit.h"

namespace qorv::test {

enum class Theory { UF, LIA, LRA, IDL, BV };

struct OracleLogic {
    const char* name;
    std::vector<qorv_theory> theories;
    Theory theory;
    qorv_type sort;
    bool functions;
    // Words of widths 1, 2 and 4 (SmallWordGen) rather than of `sort` alone.
    bool small_words = false;
    // QORV_INT or QORV_REAL: words of one width with functions from words
    // to numbers and back (WordNumberGen).
    qorv_type numbers = QORV_OTHER;
};

// Test parameters print as their name.
inline void PrintTo(const OracleLogic& L, std::ostream* out) { *out << L.name; }

constexpr unsigned kWidth = 6;
inline const OracleLogic kOracleLogics[] = {
    {"QF_UF", {QORV_UF}, Theory::UF, QORV_OTHER, true},
    {"QF_UFLIA", {QORV_UF, QORV_LIA}, Theory::LIA, QORV_INT, true},
    {"QF_UFLRA", {QORV_UF, QORV_LRA}, Theory::LRA, QORV_REAL, true},
    {"QF_UFIDL", {QORV_UF, QORV_IDL}, Theory::IDL, QORV_INT, true},
    {"QF_UFBV", {QORV_UF, QORV_WORD}, Theory::BV, qorv_type(QORV_BV + kWidth), true},
    {"QF_LIA", {QORV_LIA}, Theory::LIA, QORV_INT, false},
    {"QF_LRA", {QORV_LRA}, Theory::LRA, QORV_REAL, false},
    {"QF_IDL", {QORV_IDL}, Theory::IDL, QORV_INT, false},
    {"QF_BV", {QORV_WORD}, Theory::BV, qorv_type(QORV_BV + kWidth), false},
    {"QF_UFBV124", {QORV_UF, QORV_WORD}, Theory::BV, qorv_type(QORV_BV + 4), true, true},
    {"QF_UFBVLIA", {QORV_WORD, QORV_UF, QORV_LIA}, Theory::BV, QORV_OTHER, true, false, QORV_INT},
    {"QF_UFBVLRA", {QORV_WORD, QORV_UF, QORV_LRA}, Theory::BV, QORV_OTHER, true, false, QORV_REAL},
};
inline const int kCombinations[] = {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC};
inline const char* const kCombinationNames[] = {"none", "ack", "dtc"};

// The Boolean structure both generators put over their atoms.
class ShapeGen {
public:
    virtual ~ShapeGen() = default;

protected:
    ShapeGen(ApiEnv& a, uint32_t seed) : a(a), rng(seed) {}

    // The draws and the new terms of one expression come one statement at a
    // time, the last argument first: the order the gcc build took when the
    // seeds in use were found (within one expression the compiler picks it;
    // DrawnCases.SameInEveryBuild checks that every build draws alike).
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    virtual qorv_term atom(int depth) = 0;
    qorv_term formula(int depth) {
        if (depth <= 0 || chance(40)) {
            qorv_term x = atom(depth);
            return chance(30) ? a.lnot(x) : x;
        }
        qorv_term x = formula(depth - 1);
        switch (below(6)) {
        case 0: return a.lnot(x);
        case 1: return a.land(x, formula(depth - 1));
        case 2: return a.lor(x, formula(depth - 1));
        case 3: return qorv_make_iff(a.e, x, formula(depth - 1));
        case 4: {
            const qorv_term otherwise = formula(depth - 1), then = formula(depth - 1);
            return qorv_make_ite(a.e, x, then, otherwise);
        }
        default: {
            const qorv_term y = formula(depth - 1);
            return a.lor(a.lnot(x), y);
        }
        }
    }
    // Pairwise different, over three terms.
    qorv_term distinct(qorv_term x, qorv_term y, qorv_term z) {
        const qorv_term t[3] = {x, y, z};
        qorv_term d = a.t();
        for (int i = 0; i < 3; i++)
            for (int j = i + 1; j < 3; j++) d = a.land(d, a.lnot(a.eq(t[i], t[j])));
        return d;
    }

    ApiEnv& a;
    std::mt19937 rng;
};

// One random formula of a logic (not of small words), built the same for a
// seed in every environment: `roots` are asserted one by one.
class ModelGen : public ShapeGen {
public:
    // count: the number of roots (0: two to five, drawn).
    ModelGen(ApiEnv& a, const OracleLogic& logic, uint32_t seed, int count = 0) : ShapeGen(a, seed), L(logic) {
        const int nvars = 3 + below(3);
        for (int i = 0; i < nvars; i++) vars.push_back(a.var(("x" + std::to_string(i)).c_str(), L.sort));
        for (int i = 0; i < 2; i++) bools.push_back(a.var(("b" + std::to_string(i)).c_str(), QORV_BOOL));
        if (L.functions) {
            qorv_type one[] = {L.sort}, two[] = {L.sort, L.sort}, mixed[] = {L.sort, QORV_BOOL};
            f = qorv_declare_uif(a.e, "f", L.sort, 1, one);
            g = qorv_declare_uif(a.e, "g", L.sort, 2, two);
            p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, one);
            q = qorv_declare_uif(a.e, "q", QORV_BOOL, 2, mixed);
            h = qorv_declare_uif(a.e, "h", L.sort, 2, mixed);
        }
        const int n = count > 0 ? count : 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    bool words() const { return L.theory == Theory::BV; }

    qorv_term constant() {
        if (words()) return a.num(("0d" + std::to_string(kWidth) + "_" + std::to_string(below(1 << kWidth))).c_str());
        std::string k = std::to_string(below(7) - 3);
        if (L.theory == Theory::LRA && chance(25)) k += "/2";
        return a.num(k.c_str());
    }
    qorv_term app(int depth) {
        qorv_term x = term(depth - 1);
        const int r = below(100);
        if (r < 50) return qorv_make_uif(a.e, f, &x);
        if (r < 80) {
            qorv_term args[2] = {x, term(depth - 1)};
            return qorv_make_uif(a.e, g, args);
        }
        // A Boolean argument: a variable or a formula.
        qorv_term args[2] = {x, chance(50) ? bools[size_t(below(2))] : formula(depth - 1)};
        return qorv_make_uif(a.e, h, args);
    }
    // A word of width kWidth from the word operators.
    qorv_term word_op(int depth) {
        qorv_term x = term(depth - 1);
        const int op = below(14);
        if (op == 0) return qorv_make_bv_not(a.e, x);
        if (op == 1) return qorv_make_bv_neg(a.e, x);
        if (op == 2) {
            // Concatenation of two extractions.
            const unsigned cut = 1 + unsigned(below(int(kWidth) - 1));
            qorv_term hi = qorv_make_bv_select(a.e, x, kWidth - 1, kWidth - cut);
            qorv_term lo = qorv_make_bv_select(a.e, term(depth - 1), kWidth - cut - 1, 0);
            return qorv_make_bv_concat(a.e, hi, lo);
        }
        if (op == 3 || op == 4) {
            const unsigned top = unsigned(below(int(kWidth) - 1));
            qorv_term part = qorv_make_bv_select(a.e, x, top, 0);
            return op == 3 ? qorv_make_bv_zext(a.e, part, kWidth) : qorv_make_bv_sext(a.e, part, kWidth);
        }
        qorv_term y = chance(30) ? constant() : term(depth - 1);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
            qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_udiv, qorv_make_bv_urem,
            qorv_make_bv_and,  qorv_make_bv_or,    qorv_make_bv_lsl,   qorv_make_bv_asr};
        return make[op - 5](a.e, x, y);
    }
    qorv_term arith_op(int depth) {
        qorv_term x = term(depth - 1);
        switch (below(4)) {
        case 0: return qorv_make_plus(a.e, x, term(depth - 1));
        case 1: return qorv_make_minus(a.e, x, term(depth - 1));
        case 2: return qorv_make_negate(a.e, x);
        default: return qorv_make_times(a.e, a.num(std::to_string(below(5) - 2).c_str()), x);
        }
    }
    qorv_term term(int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 40) return vars[size_t(below(int(vars.size())))];
        if (r < 50 && L.theory != Theory::UF) return constant();
        if (r < 70 && L.functions) return app(depth);
        if (r < 80) {
            const qorv_term otherwise = term(depth - 1), then = term(depth - 1), c = formula(depth - 1);
            return qorv_make_ite(a.e, c, then, otherwise);
        }
        if (words()) return word_op(depth);
        if (L.theory == Theory::LIA || L.theory == Theory::LRA) return arith_op(depth);
        return vars[size_t(below(int(vars.size())))];
    }
    qorv_term comparison(int depth) {
        if (words()) {
            qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                       qorv_make_bv_slt, qorv_make_bv_sleq};
            const auto compare = make[below(4)];
            const qorv_term y = chance(40) ? constant() : term(depth), x = term(depth);
            return compare(a.e, x, y);
        }
        qorv_term x = term(depth), y;
        if (L.theory == Theory::IDL)
            x = chance(70) ? qorv_make_minus(a.e, x, term(depth)) : x;
        y = constant();
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_lt, qorv_make_leq, qorv_make_gt,
                                                                   qorv_make_geq};
        return make[below(4)](a.e, x, y);
    }
    qorv_term atom(int depth) override {
        const int r = below(100);
        if (r < 10) return bools[size_t(below(2))];
        if (r < 25 && L.functions) {
            qorv_term x = term(depth);
            if (chance(50)) return qorv_make_uif(a.e, p, &x);
            qorv_term args[2] = {x, bools[size_t(below(2))]};
            return qorv_make_uif(a.e, q, args);
        }
        if (r < 35) {
            qorv_term x = term(depth), y = term(depth);
            return distinct(x, y, term(depth));
        }
        if (r < 65 || L.theory == Theory::UF) {
            const qorv_term y = term(depth), x = term(depth);
            return a.eq(x, y);
        }
        return comparison(depth);
    }
    const OracleLogic& L;
    std::vector<qorv_term> vars, bools;
    qorv_decl f{nullptr}, g{nullptr}, p{nullptr}, q{nullptr}, h{nullptr};
};

// Formulas over words of widths 1, 2 and 4 and functions between them
// (arguments and results of width 1 and 2), with extraction, extension,
// concatenation, shifts, arithmetic and if-then-else inside the arguments
// and distinct over three words as atoms and as Boolean arguments.
class SmallWordGen : public ShapeGen {
public:
    SmallWordGen(ApiEnv& a, uint32_t seed) : ShapeGen(a, seed) {
        const char* const names[][3] = {{"c0", "c1", "c2"}, {"d0", "d1", "d2"}, {"x0", "x1", "x2"}};
        for (size_t w = 0; w < kWidths.size(); w++)
            for (const char* name : names[w]) vars[w].push_back(a.var(name, word_type(kWidths[w])));
        for (const char* name : {"b0", "b1"}) bools.push_back(a.var(name, QORV_BOOL));
        for (const Function& f : kFunctions) {
            std::vector<qorv_type> args;
            for (unsigned w : f.args) args.push_back(word_type(w));
            decls.push_back(qorv_declare_uif(a.e, f.name, word_type(f.result), int(args.size()), args.data()));
        }
        const int n = 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    // A function of words (width 0: a Boolean, as a result a predicate).
    struct Function {
        const char* name;
        unsigned result;
        std::vector<unsigned> args;
    };
    static inline const std::vector<unsigned> kWidths = {1, 2, 4};
    static inline const Function kFunctions[] = {
        {"f", 1, {1}},    {"g", 2, {2, 1}}, {"k", 4, {1}},    {"m", 1, {4}},
        {"n", 2, {4}},    {"h", 2, {2, 0}}, {"p", 0, {2}},    {"q", 0, {1, 0}},
    };

    static qorv_type word_type(unsigned w) { return w == 0 ? QORV_BOOL : qorv_type(QORV_BV + w); }
    unsigned width() {
        const int r = below(10);
        return r < 4 ? 1 : r < 8 ? 2 : 4;
    }
    size_t slot(unsigned w) const { return w == 1 ? 0 : w == 2 ? 1 : 2; }

    qorv_term constant(unsigned w) {
        return a.num(("0d" + std::to_string(w) + "_" + std::to_string(below(1 << w))).c_str());
    }
    qorv_term app(const Function& f, qorv_decl d, int depth) {
        std::vector<qorv_term> args;
        for (unsigned w : f.args) {
            if (w != 0) {
                args.push_back(word(w, depth - 1));
            } else if (chance(40)) {
                const qorv_term z = word(1, depth - 1), y = word(1, depth - 1), x = word(1, depth - 1);
                args.push_back(distinct(x, y, z));
            } else {
                args.push_back(formula(depth - 1));
            }
        }
        return qorv_make_uif(a.e, d, args.data());
    }
    // An application of a random function with result width w (0: a
    // predicate; every width has one).
    qorv_term app_of(unsigned w, int depth) {
        std::vector<size_t> fit;
        for (size_t i = 0; i < decls.size(); i++)
            if (kFunctions[i].result == w) fit.push_back(i);
        const size_t i = fit[size_t(below(int(fit.size())))];
        return app(kFunctions[i], decls[i], depth);
    }
    qorv_term word(unsigned w, int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 35) return vars[slot(w)][size_t(below(3))];
        if (r < 45) return constant(w);
        if (r < 70) return app_of(w, depth);
        if (r < 78) {
            const qorv_term otherwise = word(w, depth - 1), then = word(w, depth - 1), c = formula(depth - 1);
            return qorv_make_ite(a.e, c, then, otherwise);
        }
        return word_op(w, depth);
    }
    // A word of width w from the word operators.
    qorv_term word_op(unsigned w, int depth) {
        const int op = below(14);
        if (op == 0) return qorv_make_bv_not(a.e, word(w, depth - 1));
        if (op == 1) return qorv_make_bv_neg(a.e, word(w, depth - 1));
        if (op == 2 && w < 4) {
            // Bits of a wider word.
            const unsigned from = w == 1 && chance(50) ? 2 : 4;
            const unsigned low = unsigned(below(int(from - w) + 1));
            return qorv_make_bv_select(a.e, word(from, depth - 1), low + w - 1, low);
        }
        if (op == 3 && w > 1) {
            qorv_term hi = word(w / 2, depth - 1);
            return qorv_make_bv_concat(a.e, hi, word(w / 2, depth - 1));
        }
        if (op == 4 && w > 1) {
            qorv_term part = word(w / 2, depth - 1);
            return chance(50) ? qorv_make_bv_zext(a.e, part, w) : qorv_make_bv_sext(a.e, part, w);
        }
        qorv_term x = word(w, depth - 1);
        qorv_term y = chance(30) ? constant(w) : word(w, depth - 1);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
            qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_udiv, qorv_make_bv_urem,
            qorv_make_bv_and,  qorv_make_bv_or,    qorv_make_bv_xor,   qorv_make_bv_lsl,  qorv_make_bv_lsr,
            qorv_make_bv_asr};
        return make[below(11)](a.e, x, y);
    }
    qorv_term atom(int depth) override {
        const int r = below(100);
        if (r < 10) return bools[size_t(below(2))];
        if (r < 25) return app_of(0, depth);
        const unsigned w = width();
        if (r < 40) {
            qorv_term x = word(w, depth), y = word(w, depth);
            return distinct(x, y, word(w, depth));
        }
        qorv_term x = word(w, depth);
        qorv_term y = chance(30) ? constant(w) : word(w, depth);
        if (r < 70) return a.eq(x, y);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                   qorv_make_bv_slt, qorv_make_bv_sleq};
        return make[below(4)](a.e, x, y);
    }

    std::vector<qorv_term> vars[3], bools;
    std::vector<qorv_decl> decls;  // by kFunctions' order
};

// Formulas over words of one width (1 to 4) with word functions, a
// function k from words to numbers (integers or reals), a function h from
// numbers to words and numeric variables. A third of the formulas hold no
// number at all: their arithmetic theory is only added beside the words.
class WordNumberGen : public ShapeGen {
public:
    WordNumberGen(ApiEnv& a, qorv_type number, uint32_t seed) : ShapeGen(a, seed), number(number) {
        width = 1 + unsigned(below(4));
        numeric = below(3) != 0;
        const qorv_type w = qorv_type(QORV_BV + width);
        for (const char* name : {"x0", "x1", "x2"}) words.push_back(a.var(name, w));
        for (const char* name : {"y0", "y1"}) numbers.push_back(a.var(name, number));
        for (const char* name : {"b0", "b1"}) bools.push_back(a.var(name, QORV_BOOL));
        qorv_type one[] = {w}, two[] = {w, w}, num[] = {number};
        f = qorv_declare_uif(a.e, "f", w, 1, one);
        g = qorv_declare_uif(a.e, "g", w, 2, two);
        p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, one);
        k = qorv_declare_uif(a.e, "k", number, 1, one);
        h = qorv_declare_uif(a.e, "h", w, 1, num);
        const int n = 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    qorv_term word_constant() {
        return a.num(("0d" + std::to_string(width) + "_" + std::to_string(below(1 << width))).c_str());
    }
    qorv_term number_constant() {
        std::string c = std::to_string(below(7) - 3);
        if (number == QORV_REAL && chance(25)) c += "/2";
        return a.num(c.c_str());
    }
    qorv_term word(int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 35) return words[size_t(below(3))];
        if (r < 45) return word_constant();
        if (r < 60) {
            qorv_term x = word(depth - 1);
            return qorv_make_uif(a.e, f, &x);
        }
        if (r < 70) {
            qorv_term args[2] = {word(depth - 1), word(depth - 1)};
            return qorv_make_uif(a.e, g, args);
        }
        if (r < 77 && numeric) {
            qorv_term y = num(depth - 1);
            return qorv_make_uif(a.e, h, &y);
        }
        if (r < 84) {
            const qorv_term otherwise = word(depth - 1), then = word(depth - 1), c = formula(depth - 1);
            return qorv_make_ite(a.e, c, then, otherwise);
        }
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
            qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_and,
            qorv_make_bv_or,   qorv_make_bv_xor,   qorv_make_bv_lsl,   qorv_make_bv_urem};
        const qorv_term x = word(depth - 1);
        const auto op = make[below(8)];
        const qorv_term y = chance(30) ? word_constant() : word(depth - 1);
        return op(a.e, x, y);
    }
    qorv_term num(int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 30) return numbers[size_t(below(2))];
        if (r < 65) {
            qorv_term x = word(depth - 1);
            return qorv_make_uif(a.e, k, &x);
        }
        if (r < 75) return number_constant();
        if (r < 83) {
            const qorv_term otherwise = num(depth - 1), then = num(depth - 1), c = formula(depth - 1);
            return qorv_make_ite(a.e, c, then, otherwise);
        }
        qorv_term x = num(depth - 1);
        switch (below(3)) {
        case 0: return qorv_make_plus(a.e, x, num(depth - 1));
        case 1: return qorv_make_minus(a.e, x, num(depth - 1));
        default: return qorv_make_times(a.e, a.num(std::to_string(below(5) - 2).c_str()), x);
        }
    }
    qorv_term atom(int depth) override {
        const int r = below(100);
        if (r < 10) return bools[size_t(below(2))];
        if (r < 20) {
            qorv_term x = word(depth);
            return qorv_make_uif(a.e, p, &x);
        }
        if (r < 25) {
            qorv_term x = word(depth), y = word(depth);
            return distinct(x, y, word(depth));
        }
        if (!numeric || r < 60) {
            qorv_term x = word(depth);
            qorv_term y = chance(30) ? word_constant() : word(depth);
            if (chance(50)) return a.eq(x, y);
            qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                       qorv_make_bv_slt, qorv_make_bv_sleq};
            return make[below(4)](a.e, x, y);
        }
        qorv_term x = num(depth);
        if (r < 75) return a.eq(x, chance(40) ? number_constant() : num(depth));
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_lt, qorv_make_leq, qorv_make_gt,
                                                                   qorv_make_geq};
        const auto compare = make[below(4)];
        const qorv_term y = chance(60) ? number_constant() : num(depth);
        return compare(a.e, x, y);
    }

    qorv_type number;
    unsigned width = 1;
    bool numeric = true;
    std::vector<qorv_term> words, numbers, bools;
    qorv_decl f{nullptr}, g{nullptr}, p{nullptr}, k{nullptr}, h{nullptr};
};

// Theories added to an environment beyond those a logic's formulas need,
// drawn from `draw`: an arithmetic theory beside words, words beside
// arithmetic, either beside EUF alone, EUF beside arithmetic alone; none for
// two cases in five. `first`: the extra theory is added before the needed
// ones (the preset of a logic goes by the theories in their order).
struct AddedTheories {
    std::vector<qorv_theory> extra;
    bool first = false;

    std::string text() const {
        static const char* const names[] = {"UF", "IDL", "RDL", "LIA", "LRA", "WORD", "UTVPI"};
        std::string r;
        for (qorv_theory t : extra) r += std::string(r.empty() ? "" : " ") + "+" + names[t];
        return r.empty() ? r : " (" + r + (first ? " first)" : ")");
    }
    // Adds the logic's theories and the extra ones to e.
    void add(qorv_env e, const std::vector<qorv_theory>& needed) const {
        std::vector<qorv_theory> all = needed;
        all.insert(first ? all.begin() : all.end(), extra.begin(), extra.end());
        for (qorv_theory t : all) {
            EXPECT_EQ(qorv_add_theory(e, t), 0);
        }
    }
};

inline AddedTheories added_theories(const OracleLogic& L, std::mt19937& draw) {
    AddedTheories r;
    if (draw() % 5 < 2) return r;
    const std::vector<qorv_theory> arithmetic = {QORV_LIA, QORV_LRA, QORV_IDL, QORV_UTVPI};
    std::vector<qorv_theory> pick;
    if (L.theory == Theory::UF)
        pick = {QORV_WORD, QORV_LIA, QORV_LRA, QORV_IDL};
    else if (L.theory == Theory::BV && L.numbers == QORV_OTHER)
        pick = arithmetic;
    else if (L.theory != Theory::BV)
        pick = L.functions ? std::vector<qorv_theory>{QORV_WORD} : std::vector<qorv_theory>{QORV_WORD, QORV_UF};
    if (pick.empty()) return r;
    r.extra.push_back(pick[draw() % pick.size()]);
    r.first = draw() % 2 == 0;
    return r;
}

// The roots of a logic's random formula for a seed (declaring its symbols
// in `a`).
inline std::vector<qorv_term> oracle_roots(ApiEnv& a, const OracleLogic& L, uint32_t seed) {
    if (L.small_words) return SmallWordGen(a, seed).roots;
    if (L.numbers != QORV_OTHER) return WordNumberGen(a, L.numbers, seed).roots;
    return ModelGen(a, L, seed).roots;
}

}  // namespace qorv::test
