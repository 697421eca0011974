// Random formulas over words of three widths drawn from 1 to 8 and
// functions between them (inside arguments: extraction, extension,
// concatenation, shifts, arithmetic, if-then-else; around them: word
// comparisons, distinct, predicates with Boolean arguments), optionally
// with functions from words to the integers or the reals and atoms of
// linear arithmetic over them. A seed builds the same formula in every
// environment; some formulas of a seed with numbers use none. Two shapes
// beside the plain one: if-then-else whose condition is an arithmetic atom
// (over words and over numbers, the numbers' own with a word condition
// too; their branches often constants), and words beside numeric variables
// without any function, where only such if-then-else terms join the two.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "model_gen.h"

namespace qorv::test {

struct WordShape {
    // if-then-else with arithmetic conditions (with numbers).
    bool arith_ite = false;
    // No function: numeric variables beside the words (with numbers).
    bool functions = true;
};

class WordFunctionGen : public ShapeGen {
public:
    using Shape = WordShape;
    // numbers: QORV_INT or QORV_REAL for functions into that sort, else
    // QORV_BOOL (words alone); count: the number of roots (0: two to five).
    WordFunctionGen(ApiEnv& a, uint32_t seed, qorv_type numbers = QORV_BOOL, int count = 0, Shape shape = Shape())
        : ShapeGen(a, seed), numbers(numbers), shape(shape) {
        std::vector<unsigned> all = {1, 2, 3, 4, 5, 6, 7, 8};
        std::shuffle(all.begin(), all.end(), rng);
        widths.assign(all.begin(), all.begin() + 3);
        std::sort(widths.begin(), widths.end());
        for (size_t s = 0; s < 3; s++)
            for (int i = 0; i < 3; i++)
                vars[s].push_back(a.var(("w" + std::to_string(widths[s]) + "_" + std::to_string(i)).c_str(),
                                        word_type(widths[s])));
        for (const char* name : {"b0", "b1"}) bools.push_back(a.var(name, QORV_BOOL));
        // By slot of width (3: a Boolean).
        const std::vector<Function> functions = {
            {"f", 0, {0}}, {"g", 1, {1, 0}}, {"k", 2, {0}}, {"m", 0, {2}},
            {"n", 1, {2}}, {"h", 1, {1, 3}}, {"p", 3, {1}}, {"q", 3, {0, 3}},
        };
        if (shape.functions)
            for (const Function& f : functions) declare(f, slot_type(f.result));
        // Numeric functions and variables in some formulas only.
        with_numbers = numbers != QORV_BOOL && (!shape.functions || chance(70));
        if (with_numbers) {
            if (shape.functions)
                for (const Function& f : std::vector<Function>{{"c", 4, {0}}, {"d", 4, {2, 1}}}) declare(f, numbers);
            for (const char* name : {"y0", "y1"}) nums.push_back(a.var(name, numbers));
        }
        if (!shape.functions) shape.arith_ite = with_numbers;
        const int n = count > 0 ? count : 2 + below(4);
        for (int i = 0; i < n; i++) roots.push_back(formula(2));
    }

    std::vector<qorv_term> roots;

private:
    // A function by the slots of its result and arguments (0-2: the widths,
    // 3: Boolean, 4: the numeric sort).
    struct Function {
        const char* name;
        int result;
        std::vector<int> args;
    };

    static qorv_type word_type(unsigned w) { return qorv_type(QORV_BV + w); }
    qorv_type slot_type(int s) const { return s == 3 ? QORV_BOOL : s == 4 ? numbers : word_type(widths[size_t(s)]); }
    void declare(const Function& f, qorv_type result) {
        std::vector<qorv_type> args;
        for (int s : f.args) args.push_back(slot_type(s));
        fns.push_back(f);
        decls.push_back(qorv_declare_uif(a.e, f.name, result, int(args.size()), args.data()));
    }

    qorv_term constant(size_t s) {
        const unsigned w = widths[s];
        return a.num(("0d" + std::to_string(w) + "_" + std::to_string(below(1 << w))).c_str());
    }
    qorv_term app(size_t i, int depth) {
        std::vector<qorv_term> args;
        for (int s : fns[i].args) args.push_back(s == 3 ? formula(depth - 1) : word(size_t(s), depth - 1));
        return qorv_make_uif(a.e, decls[i], args.data());
    }
    // An application with result slot s (every slot has one).
    qorv_term app_of(int s, int depth) {
        std::vector<size_t> fit;
        for (size_t i = 0; i < fns.size(); i++)
            if (fns[i].result == s) fit.push_back(i);
        return app(fit[size_t(below(int(fit.size())))], depth);
    }
    qorv_term word(size_t s, int depth) {
        const int r = below(100);
        if (depth <= 0 || r < 35) return vars[s][size_t(below(3))];
        if (r < 45) return constant(s);
        if (r < 70 && shape.functions) return app_of(int(s), depth);
        if (r < 78 || (r < 70 && shape.arith_ite)) {
            qorv_term c = condition(depth - 1);
            if (!shape.arith_ite) {
                const qorv_term otherwise = word(s, depth - 1), then = word(s, depth - 1);
                return qorv_make_ite(a.e, c, then, otherwise);
            }
            // Constants in the branches often: a choice between two values.
            qorv_term x = chance(40) ? constant(s) : word(s, depth - 1);
            qorv_term y = chance(40) ? constant(s) : word(s, depth - 1);
            return qorv_make_ite(a.e, c, x, y);
        }
        return word_op(s, depth);
    }
    // The condition of an if-then-else: with arithmetic conditions, an
    // arithmetic atom half of the time (an equality often, the case that
    // equalities split into two inequalities meet).
    qorv_term condition(int depth) {
        if (!shape.arith_ite || !with_numbers || chance(50)) return formula(depth);
        qorv_term x = depth > 0 && chance(40) ? number(depth) : nums[size_t(below(2))];
        qorv_term y = chance(60) ? a.num(std::to_string(below(5) - 2).c_str()) : nums[size_t(below(2))];
        const int r = below(4);
        return r < 2 ? a.eq(x, y) : r == 2 ? qorv_make_leq(a.e, x, y) : qorv_make_lt(a.e, x, y);
    }
    // A word of slot s from the word operators.
    qorv_term word_op(size_t s, int depth) {
        const unsigned w = widths[s];
        const int op = below(14);
        if (op == 0) return qorv_make_bv_not(a.e, word(s, depth - 1));
        if (op == 1) return qorv_make_bv_neg(a.e, word(s, depth - 1));
        if (op == 2 && s < 2) {
            // Bits of a wider word.
            const size_t from = s + 1 + size_t(below(int(2 - s)));
            const unsigned low = unsigned(below(int(widths[from] - w) + 1));
            return qorv_make_bv_select(a.e, word(from, depth - 1), low + w - 1, low);
        }
        if (op == 3 && w > 1) {
            // Two pieces of the widest words.
            const unsigned cut = 1 + unsigned(below(int(w) - 1));
            qorv_term hi = qorv_make_bv_select(a.e, word(2, depth - 1), cut - 1, 0);
            qorv_term lo = qorv_make_bv_select(a.e, word(2, depth - 1), w - cut - 1, 0);
            return qorv_make_bv_concat(a.e, hi, lo);
        }
        if (op == 4 && s > 0) {
            qorv_term part = word(size_t(below(int(s))), depth - 1);
            return chance(50) ? qorv_make_bv_zext(a.e, part, w) : qorv_make_bv_sext(a.e, part, w);
        }
        qorv_term x = word(s, depth - 1);
        qorv_term y = chance(30) ? constant(s) : word(s, depth - 1);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
            qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_udiv, qorv_make_bv_urem,
            qorv_make_bv_and,  qorv_make_bv_or,    qorv_make_bv_xor,   qorv_make_bv_lsl,  qorv_make_bv_lsr,
            qorv_make_bv_asr};
        return make[below(11)](a.e, x, y);
    }
    // A term of the numeric sort: a variable, an application to words, or
    // a small linear combination.
    qorv_term number(int depth) {
        const int r = below(100);
        if (r < 30) return nums[size_t(below(2))];
        if (!shape.functions && (r < 55 || depth <= 0)) return a.num(std::to_string(below(7) - 3).c_str());
        if (r < 80 && shape.arith_ite && depth > 0) {
            // Over a word condition or an arithmetic one.
            qorv_term c = chance(50) ? condition(depth - 1) : atom(depth - 1);
            qorv_term x = chance(30) ? a.num(std::to_string(below(5) - 2).c_str()) : number(depth - 1);
            qorv_term y = chance(30) ? a.num(std::to_string(below(5) - 2).c_str()) : number(depth - 1);
            return qorv_make_ite(a.e, c, x, y);
        }
        if (r < 80 || depth <= 0) return app_of(4, depth);
        qorv_term x = number(depth - 1);
        if (r < 90) return qorv_make_plus(a.e, x, number(depth - 1));
        return qorv_make_times(a.e, a.num(std::to_string(below(5) - 2).c_str()), x);
    }
    qorv_term numeric_atom(int depth) {
        qorv_term x = number(depth);
        const int r = below(4);
        if (r == 0) return a.eq(x, number(depth));
        qorv_term y = chance(50) ? number(depth) : a.num(std::to_string(below(7) - 3).c_str());
        return r == 1 ? qorv_make_leq(a.e, x, y) : r == 2 ? qorv_make_lt(a.e, x, y) : qorv_make_gt(a.e, x, y);
    }
    qorv_term atom(int depth) override {
        const int r = below(100);
        if (r < 10) return bools[size_t(below(2))];
        if (r < 22) return shape.functions ? app_of(3, depth) : bools[size_t(below(2))];
        if (with_numbers && r < 45) return numeric_atom(depth);
        const size_t s = size_t(below(3));
        if (r < 55) {
            qorv_term x = word(s, depth), y = word(s, depth);
            return distinct(x, y, word(s, depth));
        }
        qorv_term x = word(s, depth);
        qorv_term y = chance(30) ? constant(s) : word(s, depth);
        if (r < 75) return a.eq(x, y);
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_ult, qorv_make_bv_uleq,
                                                                   qorv_make_bv_slt, qorv_make_bv_sleq};
        return make[below(4)](a.e, x, y);
    }

    qorv_type numbers;
    Shape shape;
    bool with_numbers = false;
    std::vector<unsigned> widths;
    std::vector<qorv_term> vars[3], bools, nums;
    std::vector<Function> fns;
    std::vector<qorv_decl> decls;  // by fns' order
};

}  // namespace qorv::test
