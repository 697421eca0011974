// Test helpers of the "bv" solver's clausifier and embedded solver: a sink
// that records what the clausifier writes, an independent evaluator of
// bit-vector terms (widths up to 64, exact modulo 2^w), reading a term's
// value from a sink's model, an SMT-LIB 2 writer for the z3 oracle, and a
// generator of random QF_BV formulas over every operator the clausifier
// encodes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/formula.h"
#include "support/wide_words.h"
#include "theorysolver/bvsolver/direct/minisat_dsink.h"
#include "theorysolver/bvsolver/direct/word_clausifier.h"

namespace qorv::test::bvtest {

// Keeps every clause as handed over (constants included) and counts variables.
struct RecordingSink : DirectSink {
    struct Atom {
        int bit;
        construct_t kind;
    };
    std::vector<Atom> atoms;
    std::vector<std::vector<l_bool>> clauses;

    l_bool newAtom(int bit, construct_t kind) override {
        atoms.push_back({bit, kind});
        return l_bool::of_var((int)atoms.size() - 1);
    }
    void add_clause() override {
        clauses.emplace_back(buffer.begin(), buffer.end());
        buffer.clear();
    }
};

inline uint64_t mask(unsigned w) { return w >= 64 ? ~0ull : (1ull << w) - 1; }
inline int64_t to_signed(uint64_t x, unsigned w) {
    if (w == 0) return 0;
    return (x >> (w - 1)) & 1 ? (int64_t)(x | ~mask(w)) : (int64_t)x;
}

typedef std::unordered_map<const Term*, uint64_t> Values;

// The value of t (Booleans 0 or 1) given values of its variables; division
// by zero as the solver decides it. Memoised per call, so shared sub-terms
// cost once.
uint64_t eval(const Term* t, const Values& vars);

// The value the model of `sink` gives to the bits of t (a cached term).
uint64_t model_value(const word_clausifier& wc, const ::qorv::bv::zsolver::minisat_dsink& sink, const Term* t);

// The assumptions that fix the bits of t (cached) to `value`; constant bits
// that disagree make `consistent` false.
void assume_value(const word_clausifier& wc, const Term* t, uint64_t value, vec<Lit>& out, bool& consistent);

// SMT-LIB 2 declarations and definitions for t, one define-fun per operator
// node (so shared sub-terms print once), and an assertion of t.
std::string to_smt2(const Term* t);

// The variables (leaves of kind TERM_VARIABLE) of t.
std::vector<const Term*> variables(const Term* t);

// Random formulas over word variables of widths [min_width, max_width],
// Boolean variables, every word operator the clausifier encodes, the five
// comparisons, Boolean connectives and if-then-else; sub-terms are reused.
class RandomFormulas {
public:
    RandomFormulas(Formula& f, uint32_t seed, unsigned min_width, unsigned max_width, int vars_per_width);
    Term* formula(int depth);
    Term* word(unsigned w, int depth);
    Term* atom(int depth);

    // Also draws signed modulos (the Formula expands them).
    bool smod = false;
    // Products, divisions and remainders of wider words take a constant
    // right operand: nested wide ones of two variables are beyond any
    // bit-blaster in a test's time.
    unsigned costly_max_width = 64;

private:
    using Binary = Term* (Formula::*)(Term*, Term*);
    Term* variable(unsigned w);
    Term* constant(unsigned w);
    unsigned pick_width();

    Formula& f;
    std::mt19937 rng;
    unsigned min_width, max_width;
    int vars_per_width;
    std::unordered_map<unsigned, std::vector<Term*>> pool;  // terms made so far, by width
};

// Declares (once) and returns the variable `name` of `width` bits (0: Boolean).
Term* variable(Formula& f, const std::string& name, unsigned width);

}  // namespace qorv::test::bvtest
