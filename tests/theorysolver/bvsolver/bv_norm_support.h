// Test support for the bit-vector normaliser: a reader of a small
// s-expression language for terms, a compiled evaluator of word and Boolean
// terms with the solver's semantics (x udiv 0 = ones, x urem 0 = x, signed
// forms through magnitudes), an exhaustive equivalence check, and an
// SMT-LIB 2 writer for the z3 oracle.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "support/wide_words.h"

namespace qorv::test::bv {

// ---- reading terms ----
//
// Atoms: true, false; #b0101 (a constant of as many bits as digits);
// V:W (decimal value V at width W); a name from `vars`.
// Applications (SMT-LIB 2 names): = bvult bvule bvslt bvsle bvneg bvadd
// bvsub bvmul bvudiv bvsdiv bvurem bvsrem bvsmod bvshl bvlshr bvashr bvnot
// bvand bvor bvxor concat popcount ite not and or xor =>, (extract H L x),
// (zext N x) and (sext N x) with N the total width.
// With `raw` set, every node is built as it is written (no constructor
// simplification, no argument reordering); else through the Formula's
// make_* constructors. A malformed text fails the test and answers null.
using Vars = std::map<std::string, Term*>;
Term* read_term(Formula& f, const Vars& vars, const std::string& text, bool raw = false);

// One application of `op` (a name of the language above) with the index
// numbers `nums` (extract: H L; extensions: N) over `kids`; null (and a test
// failure) when it does not fit.
Term* apply_op(Formula& f, const std::string& op, const std::vector<unsigned>& nums,
               const std::vector<Term*>& kids, bool raw);

// The word variable `name` of width w (w = 0: a Boolean variable).
Term* declare(Formula& f, const std::string& name, unsigned w);

// A node of `kind` over `kids`, built as given (no simplification, no
// reordering); the output type is a word of width w, or Boolean for w = 0.
Term* raw_node(Formula& f, Term::nodetype_t kind, const std::vector<Term*>& kids, unsigned w);

// ---- evaluating ----

// The value of a word of width <= 64 (bits above the width are 0) or of a
// Boolean (0 or 1).
uint64_t mask(unsigned w);

// The terms under `roots` compiled into a flat program (one step per
// distinct node, arguments first), run once per assignment.
class Program {
public:
    explicit Program(const std::vector<Term*>& roots);

    // The variables, in order of first appearance; `bits` their total width
    // (a Boolean counts 1).
    const std::vector<Term*>& variables() const { return vars; }
    unsigned bits() const { return total_bits; }

    // Values of the roots with variable i holding values[i].
    void run(const std::vector<uint64_t>& values, std::vector<uint64_t>& out);
    // Values of the roots for assignment number n of all bits() bits
    // (variable 0 in the lowest bits).
    void run_packed(uint64_t n, std::vector<uint64_t>& out);

private:
    struct Step {
        Term::nodetype_t kind;
        unsigned width;   // of the node (0 for Boolean)
        unsigned awidth;  // of the first argument
        uint32_t a, b, c; // argument steps
        uint64_t value;   // constants; variable number; selection low bit
        unsigned hi;      // selection high bit
    };
    uint64_t eval(const Step& s) const;

    std::vector<Step> steps;
    std::vector<uint32_t> root_steps;
    std::vector<Term*> vars;
    std::vector<unsigned> var_widths;
    unsigned total_bits = 0;
    std::vector<uint64_t> values;
    std::vector<uint64_t> assignment;
};

// True when a and b have equal values under every assignment of their
// variables (at most `max_bits` bits in all; more fails the test). On a
// difference, `why` gets the assignment.
bool equivalent(Term* a, Term* b, std::string* why = nullptr, unsigned max_bits = 20);

// ---- SMT-LIB 2 ----

// Declarations and definitions of the nodes of `roots` (one define-fun per
// node), then (assert (distinct r0 r1)) for the two roots.
std::string smt2_distinct(Term* r0, Term* r1);
// Declarations and definitions of the nodes of `roots`, then one assert per
// root (Boolean terms).
std::string smt2_assertions(const std::vector<Term*>& roots);

// Number of distinct nodes reachable from the roots.
size_t dag_size(const std::vector<Term*>& roots);

}  // namespace qorv::test::bv
