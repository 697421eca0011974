// DirectSink: the narrow interface between a bit-level encoder (the word
// clausifier) and the SAT solver behind it. The encoder asks for fresh
// variables and hands over clauses as l_bool literals through the public
// buffer; it never sees the solver. Every implementation drops a clause with
// the true constant, leaves false constants out (only false constants make the
// empty clause) and accepts repeated and complementary literals.
#pragma once

#include "engine/vec.h"
#include "theorysolver/bvsolver/direct/l_bool.h"

namespace qorv {

class DirectSink {
public:
    // What kind of circuit a new variable belongs to; a sink may use it.
    enum construct_t {
        CONSTRUCT_PLAIN = 0,  // variables, connectives, bitwise gates, comparisons
        CONSTRUCT_ADDER = 3,  // adders, negation, general multiplier, population count
        CONSTRUCT_ARITH = 4,  // division, shifters, multiplication by a constant
    };

    DirectSink() = default;
    virtual ~DirectSink();
    DirectSink(const DirectSink&) = delete;
    DirectSink& operator=(const DirectSink&) = delete;

    // A fresh variable's positive literal (always 2 or more). `bit` is its
    // position in the word being encoded, -1 for none.
    virtual l_bool newAtom(int bit, construct_t kind) = 0;
    // Takes the buffered literals as one clause and empties the buffer.
    virtual void add_clause() = 0;

    // Fill the buffer with the literals and add the clause.
    void clause(l_bool a, l_bool b);
    void clause(l_bool a, l_bool b, l_bool c);
    void clause(l_bool a, l_bool b, l_bool c, l_bool d);

    // The literals of the clause being built; emptied (storage kept) by
    // add_clause, so clauses cost no allocation once it has grown.
    vec<l_bool> buffer;
};

}  // namespace qorv
