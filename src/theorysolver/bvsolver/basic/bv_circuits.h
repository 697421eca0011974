// The circuits of the basic bit-blaster (BVElim): for each bit-vector node
// kind, the Boolean formula of every bit of the term, one Formula
// constructor call per gate, so constant and equal inputs fold as the
// constructors simplify and equal sub-formulas are one shared term. The
// order in which gates are made is fixed: it decides the term ids.
//
// A hook reads the bit vectors of the term's arguments from the cache
// (BVElim blasts them first), builds the term's vector and stores it under
// the term; the hooks of negation, signed comparison and division also
// store the vectors of terms they make themselves (the not term and the
// constant 1, the unsigned comparison, the matching remainder or quotient).
//
// Division by zero: the unsigned quotient is all ones and the remainder the
// dividend; the signed quotient is all ones for a non-negative dividend and
// 1 for a negative one, the remainder the dividend.
#pragma once

#include <vector>

#include "core/formula.h"
#include "core/term.h"
#include "core/term_cacher.h"

namespace qorv::bv::basic {

using Bits = std::vector<Term*>;
using BitCache = GenericTermCacher<Term, Bits>;

// ---- shared circuits ----

// The carry out of a full adder of x, y and carry, given half_sum = x xor
// y: the carry in where x and y differ, else x. One gate.
Term* full_adder_carry(Formula* f, Term* x, Term* y, Term* half_sum, Term* carry);
// Ripple-carry sum of x and y without carry-in over the length of r (x and
// y at least that long); the last carry is dropped.
void blast_adder(Formula* f, const Bits& x, const Bits& y, Bits& r);
// The two's complement -v: the complement of v (made from the top bit
// down) plus the constant 1.
Bits blast_negation(Formula* f, const Bits& v);
// One term: x below y as unsigned numbers, over the length of x.
Term* blast_ult_circuit(Formula* f, const Bits& x, const Bits& y);
// Non-restoring division of A by B (both of length m); Q and R get m
// elements. Exact when A and B both end in a false bit.
void blast_divider(Formula* f, const Bits& A, const Bits& B, Bits& Q, Bits& R);
// Logical (arithmetic false) or arithmetic right shift of term t.
void blast_right_shift(BitCache& cache, Formula* f, Term* t, bool arithmetic);

// ---- hooks, one per node kind ----

void blast_word_constant(BitCache& cache, Formula* f, Term* t);
void blast_variable(BitCache& cache, Formula* f, Term* t);
void blast_not(BitCache& cache, Formula* f, Term* t);
void blast_and(BitCache& cache, Formula* f, Term* t);
void blast_or(BitCache& cache, Formula* f, Term* t);
void blast_xor(BitCache& cache, Formula* f, Term* t);
void blast_zext(BitCache& cache, Formula* f, Term* t);
void blast_sext(BitCache& cache, Formula* f, Term* t);
void blast_select(BitCache& cache, Formula* f, Term* t);
void blast_concat(BitCache& cache, Formula* f, Term* t);
void blast_equal(BitCache& cache, Formula* f, Term* t);
void blast_ult(BitCache& cache, Formula* f, Term* t);
void blast_ule(BitCache& cache, Formula* f, Term* t);
void blast_slt(BitCache& cache, Formula* f, Term* t);
void blast_sle(BitCache& cache, Formula* f, Term* t);
void blast_add(BitCache& cache, Formula* f, Term* t);
void blast_sub(BitCache& cache, Formula* f, Term* t);
void blast_neg(BitCache& cache, Formula* f, Term* t);
void blast_mul(BitCache& cache, Formula* f, Term* t);
void blast_udiv(BitCache& cache, Formula* f, Term* t);
void blast_urem(BitCache& cache, Formula* f, Term* t);
void blast_sdiv(BitCache& cache, Formula* f, Term* t);
void blast_srem(BitCache& cache, Formula* f, Term* t);
void blast_lsl(BitCache& cache, Formula* f, Term* t);
void blast_lsr(BitCache& cache, Formula* f, Term* t);
void blast_asr(BitCache& cache, Formula* f, Term* t);

// ---- helpers shared by the circuit files ----

// The cached vector of t (present: its hook or the walk stored it).
const Bits& cached_bits(BitCache& cache, Term* t);
// Stores `bits` under t, deleting a vector stored there before.
void store_bits(BitCache& cache, Term* t, Bits* bits);

}  // namespace qorv::bv::basic
