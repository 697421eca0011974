// The gates and circuits of the word clausifier. Each gate first folds its
// result from constant, equal or complementary inputs; otherwise it makes
// one fresh variable (newAtom(position, code)) and writes its Tseitin
// clauses, which may still hold constants for the sink to filter. Circuits
// work on bit vectors (element 0 the least significant bit), index the
// second operand by the positions of the first, and throw std::out_of_range
// when it is shorter. The caller owns returned vectors.
#pragma once

#include <vector>

#include "theorysolver/bvsolver/direct/direct_sink.h"
#include "theorysolver/bvsolver/direct/l_bool.h"

namespace qorv::bv {

typedef std::vector<l_bool> bit_vector;
typedef DirectSink::construct_t construct_t;

l_bool make_and_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code);
l_bool make_or_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code);
l_bool make_xor_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code);
l_bool make_ite_gate(DirectSink& sink, l_bool c, l_bool t, l_bool e, int position, construct_t code);

// One element: a <= b unsigned (true for empty vectors).
bit_vector encode_ule(DirectSink& sink, const bit_vector& a, const bit_vector& b, construct_t code);
// One element: a < b unsigned (false for empty vectors); code 0.
bit_vector encode_ult(DirectSink& sink, const bit_vector& a, const bit_vector& b);
// One element: a <= b (or a < b when `strict`) in two's complement; never folds.
bit_vector encode_signed_compare(DirectSink& sink, const bit_vector& a, const bit_vector& b, bool strict);
// a = b (true for empty vectors); code 0.
l_bool encode_equal(DirectSink& sink, const bit_vector& a, const bit_vector& b);
// a + b modulo 2 to the length of a.
bit_vector encode_adder(DirectSink& sink, const bit_vector& a, const bit_vector& b, construct_t code);
// The two's-complement negation of a.
bit_vector encode_negation(DirectSink& sink, const bit_vector& a, construct_t code);

// Throws std::out_of_range unless b is at least as long as a.
void require_operand(const bit_vector& a, const bit_vector& b);

}  // namespace qorv::bv
