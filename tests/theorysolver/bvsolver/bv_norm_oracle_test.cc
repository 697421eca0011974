// Random terms and atoms over words of widths 1 to 16, with shared
// sub-terms and constants mixed in, normalised in EVAL_AND_REWRITE mode:
// the result must be equivalent to the input (checked over every
// assignment when the variables hold at most 16 bits, else by z3 finding
// (distinct input result) unsatisfiable), be a fixpoint, and hold no
// unsigned or signed at-most comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/bvsolver/bv_norm_support.h"
#include "theorysolver/bvsolver/bv_normaliser.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// Random word terms and atoms. Each case starts afresh (start_case): its
// sub-terms are shared within it, and a narrow case holds variables of at
// most 16 bits in all (so it can be checked over every assignment), where
// a wide case takes any variables.
class RandomTerms {
public:
    RandomTerms(Formula& f, uint64_t seed) : f(f), state(seed) {}

    void start_case(bool wide) {
        shared.clear();
        chosen.clear();
        budget = wide ? 1000 : 16;
    }

    // A word term of width w with at most `depth` levels of operators.
    Term* word(unsigned w, int depth) {
        if (depth > 0 && !shared[w].empty() && below(4) == 0) return shared[w][below(shared[w].size())];
        if (depth <= 0 || below(5) == 0) return leaf(w);
        Term* t = node(w, depth - 1);
        shared[w].push_back(t);
        return t;
    }

    // A Boolean term: a comparison or equality of words, or a connective
    // over such atoms.
    Term* atom(int depth) {
        const unsigned choice = below(depth > 0 ? 9 : 6);
        if (choice >= 6) {
            Term* a = atom(depth - 1);
            if (choice == 6) return f.make_not(a);
            Term* b = atom(depth - 1);
            return choice == 7 ? f.make_and(a, b) : f.make_or(a, b);
        }
        const unsigned w = width();
        Term* a = word(w, depth);
        Term* b = word(w, depth);
        switch (choice) {
            case 0:
            case 1: return f.make_equal(a, b);
            case 2: return f.make_word_ult(a, b);
            case 3: return f.make_word_ule(a, b);
            case 4: return f.make_word_slt(a, b);
            default:  // a signed at-most node as such (make_word_sle negates a less-than)
                return f.make_binary_operator(Term::TERM_WORD_SLE, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
        }
    }

    unsigned width() { return below(2) ? 1 + below(4) : 1 + below(16); }

private:
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t below(size_t n) { return next() % static_cast<uint32_t>(n); }

    // One of the case's (at most two) variables of width w; a constant when
    // the case has no bits left for a new one.
    Term* variable(unsigned w) {
        std::vector<Term*>& vars = chosen[w];
        const bool fresh = vars.size() < 2 && w <= budget && (vars.empty() || below(2));
        if (!fresh) return vars.empty() ? constant(w) : vars[below(vars.size())];
        budget -= w;
        const std::string name = "v" + std::to_string(w) + "_" + std::to_string(vars.size());
        Term* v = f.get_symbol_table().find_symbol(name) ? f.make_variable(name)
                                                         : test::bv::declare(f, name, w);
        vars.push_back(v);
        return v;
    }

    // 0, 1, all ones, a power of two, or any value.
    Term* constant(unsigned w) {
        const uint64_t m = test::bv::mask(w);
        switch (below(5)) {
            case 0: return f.make_word_constant(0u, w);
            case 1: return f.make_word_constant(mpq_class(1), w);
            case 2: return f.make_word_constant(mpq_class(test::mpz_of_u64(m)), w);
            case 3: return f.make_word_constant(mpq_class(test::mpz_of_u64(uint64_t(1) << below(w))), w);
            default: return f.make_word_constant(mpq_class(test::mpz_of_u64(next() & m)), w);
        }
    }

    Term* leaf(unsigned w) { return below(5) < 3 ? variable(w) : constant(w); }

    Term* node(unsigned w, int depth) {
        using F = Formula;
        static Term* (F::*const binary[])(Term*, Term*) = {
            &F::make_word_add, &F::make_word_sub, &F::make_word_mul,  &F::make_word_udiv,
            &F::make_word_sdiv, &F::make_word_urem, &F::make_word_srem, &F::make_word_lsl,
            &F::make_word_lsr,  &F::make_word_asr,  &F::make_word_and,  &F::make_word_or,
            &F::make_word_xor,  &F::make_word_add,  &F::make_word_and,  &F::make_word_sub};
        static Term* (F::*const unary[])(Term*) = {&F::make_word_neg, &F::make_word_not,
                                                   &F::make_word_popcount};
        const unsigned choice = below(24);
        if (choice < 16) {
            Term* a = word(w, depth);
            Term* b = word(w, depth);
            return (f.*binary[choice])(a, b);
        }
        if (choice < 19) return (f.*unary[choice - 16])(word(w, depth));
        if (choice == 19) {  // (ones + x) & x and its mirror
            Term* x = word(w, depth);
            Term* s = f.make_word_add(f.make_word_constant(mpq_class(-1), w), x);
            return below(2) ? f.make_word_and(s, x) : f.make_word_and(x, s);
        }
        if (choice == 20) {
            Term* c = atom(depth);
            Term* a = word(w, depth);
            return f.make_ite(c, a, word(w, depth));
        }
        if (choice == 21 && w >= 2) {
            const unsigned wa = 1 + below(w - 1);
            Term* a = word(wa, depth);
            return f.make_word_concat(a, word(w - wa, depth));
        }
        if (choice == 22 && w >= 2) {
            Term* a = word(1 + below(w - 1), depth);
            return below(2) ? f.make_word_zext(a, w) : f.make_word_sext(a, w);
        }
        const unsigned inner = std::min(16u, w + below(5));
        const unsigned lo = below(inner - w + 1);
        return f.make_word_select(word(inner, depth), lo + w - 1, lo);
    }

    Formula& f;
    uint64_t state;
    std::map<unsigned, std::vector<Term*>> shared;
    std::map<unsigned, std::vector<Term*>> chosen;
    unsigned budget = 16;
};

// Every node of `t`: finished in `norm` as itself, and neither an unsigned
// nor a signed at-most comparison.
void check_normal_form(bv_normaliser& norm, Term* t) {
    std::vector<Term*> stack{t};
    std::set<Term*> seen;
    while (!stack.empty()) {
        Term* n = stack.back();
        stack.pop_back();
        if (!seen.insert(n).second) continue;
        EXPECT_EQ(norm.GenericTermCacher::find_in_cache(n), n) << n << " in " << t;
        EXPECT_NE(n->get_kind(), Term::TERM_WORD_ULE) << t;
        EXPECT_NE(n->get_kind(), Term::TERM_WORD_SLE) << t;
        for (unsigned i = 0; i < n->get_arity(); ++i) stack.push_back(n->get_child(i));
    }
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const test::OracleBounds kBounds = test::OracleBounds::decided(0.95);

TEST(BvNormOracle, RandomTermsKeepTheirValue) {
    const int cases = test::scaled(10000);
    std::vector<std::string> scripts;
    std::vector<std::string> shown;
    int exhaustive = 0, changed = 0;
    for (int batch = 0; batch * 100 < cases; ++batch) {
        if (!test::begin_case(batch)) continue;
        auto f = std::make_unique<Formula>();
        RandomTerms gen(*f, 0x5eed0000u + static_cast<uint64_t>(batch));
        bv_normaliser norm(f.get(), bv_normaliser::EVAL_AND_REWRITE, false);
        for (int i = batch * 100; i < std::min(cases, batch * 100 + 100); ++i) {
            const bool wide = i % 10 == 0 || i % 20 == 1;
            gen.start_case(wide);
            const int depth = wide ? 2 : 3;
            Term* t = i % 2 ? gen.atom(depth) : gen.word(gen.width(), depth);
            Term* n = norm(t);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(norm(n), n);
            check_normal_form(norm, n);
            bv_normaliser fresh(f.get(), bv_normaliser::EVAL_AND_REWRITE, false);
            EXPECT_EQ(fresh(n), n) << "normal form " << n << " of " << t << " is no fixpoint";
            if (n == t) continue;
            ++changed;
            test::bv::Program p({t, n});
            if (p.bits() <= 16) {
                ++exhaustive;
                std::string why;
                EXPECT_TRUE(test::bv::equivalent(t, n, &why, 16)) << t << " became " << n << ": " << why;
            } else {
                scripts.push_back(test::bv::smt2_distinct(t, n));
            }
        }
        EXPECT_EQ(norm.chain_overflows(), 0u);
        EXPECT_LE(norm.longest_chain(), 64u);
    }
    const std::vector<std::string> answers = test::z3_check(scripts, kBounds, "QF_BV", 60000);
    ASSERT_EQ(answers.size(), scripts.size());
    int failures = 0;
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (test::agrees("unsat", answers[i])) continue;
        if (++failures <= 3) ADD_FAILURE() << "z3 says " << answers[i] << " for\n" << scripts[i];
    }
    EXPECT_EQ(failures, 0);
    std::printf("%d cases, %d changed, %d checked exhaustively, %zu by z3, %d failures\n", cases, changed,
                exhaustive, scripts.size(), failures);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
