// Test kit of the congruence-closure tests: a formula with integer
// variables, functions and predicates; a naive congruence closure used as
// the oracle (union-find and a fixpoint over all pairs of applications); and
// an independent checker of equality proofs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/formula.h"
#include "theorysolver/eqsolver/eq_proof.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver::test {

// A literal: an atom and its polarity.
using Literal = std::pair<Term*, bool>;

struct EufKit {
    Formula f;

    // An integer variable (declared on first use).
    Term* var(const std::string& name);
    // An application of the integer function `name` of that arity.
    Term* app(const std::string& name, std::vector<Term*> args);
    // f applied n times to x.
    Term* iterate(const std::string& name, Term* x, int n);
    // An application of the predicate `name` (integer arguments).
    Term* pred(const std::string& name, std::vector<Term*> args);
    Term* num(long v) { return f.make_number(std::to_string(v)); }
    // The equality node of a and b, built without simplification.
    Term* eq(Term* a, Term* b);
    Term* lt(Term* a, Term* b) { return f.make_lt(a, b); }
    Term* leq(Term* a, Term* b) { return f.make_leq(a, b); }
    Term* neg(Term* t) { return f.make_not(t); }
};

// The word comparison node of kind k over a and b (no rewriting).
inline Term* word_cmp(Formula& f, Term::nodetype_t k, Term* a, Term* b) {
    return f.make_binary_operator(k, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// Naive congruence closure over the literals' atoms and all their
// sub-terms, with the semantics the solver implements: equalities join their
// sides, predicates (comparisons, Boolean applications) are compared with
// true, two different numbers differ, strict comparisons asserted true and
// non-strict ones asserted false separate their arguments and, with
// `relations`, comparisons must hold between the numbers of their arguments'
// classes (the solver checks that only when the comparison is asserted, so
// its verdict lies between the two forms).
class NaiveClosure {
public:
    NaiveClosure(Formula& f, const std::vector<Literal>& literals, bool relations = true);
    bool consistent() const { return ok; }
    bool equal(Term* a, Term* b);

private:
    int id_of(Term* t);
    int find(int i);
    void add_term(Term* t);
    void close();

    Formula& f;
    std::vector<Term*> terms;
    std::vector<int> parent;
    std::vector<int> slot_of;  // by term id, -1 when absent
    bool ok = true;
};

// True when the literals are jointly inconsistent by the naive closure.
bool naive_inconsistent(Formula& f, const std::vector<Literal>& literals, bool relations = true);

// Checks that `proof` derives a contradiction from the literals (every
// hypothesis asserted with the polarity it is used with). Answers an empty
// string when it does, else what is wrong.
std::string check_conflict_proof(Formula& f, const EqProof* proof, const std::vector<Literal>& literals);

// SMT-LIB 2 text of a term over integer variables, numbers, functions and
// predicates, equalities, < and <= (the vocabulary of the random tests).
std::string smt2(const Term* t);

// Literals of a conflict set as the solver reports them: the first negated
// when first_negated, the others positive.
std::vector<Literal> conflict_literals(const std::vector<Term*>& atoms, bool first_negated);

}  // namespace qorv::eqsolver::test
