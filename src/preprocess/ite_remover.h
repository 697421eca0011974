// IteRemover: removes the non-Boolean if-then-else terms from the root
// formula of a Formula, so that CNF conversion and the theory solvers only
// see atoms over ITE-free terms. It first simplifies ITEs away where no new
// symbol is needed (directly nested ITEs over the same condition,
// comparisons between ITE trees over constants), then replaces every
// remaining term ITE by a fresh "itev" variable defined by constraints that
// are conjoined in front of the rewritten root. In a formula over reals an
// ITE of two numerals becomes a real variable, unless a function's integer
// argument takes its value; the arithmetic around such a variable is
// rebuilt with the real sort. One object serves one run.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/formula.h"
#include "core/hash_table.h"
#include "core/term_cacher.h"
#include "core/term_map.h"

namespace qorv {

class IteRemover : public GenericTermCacher<Term, Term> {
public:
    // Key of the simple-conversion table: relation kind and the two operands.
    struct SimpleConvKey {
        int kind;
        Term* lhs;
        Term* rhs;
    };
    struct hash_eq {
        size_t operator()(const SimpleConvKey& k) const {
            uint64_t h = hashing::add(hashing::START, static_cast<uint32_t>(k.kind));
            h = hashing::add(h, k.lhs->get_id());
            return hashing::finish(hashing::add(h, k.rhs->get_id()));
        }
        bool operator()(const SimpleConvKey& a, const SimpleConvKey& b) const {
            return a.kind == b.kind && a.lhs == b.lhs && a.rhs == b.rhs;
        }
    };

    explicit IteRemover(Formula* f);

    // The pass: simplification, then replacement of the remaining term ITEs.
    // Logs "Removing non-boolean ITEs..." and "done" at level 1. A formula
    // without root is left alone (and nothing is logged).
    Formula* remove_term_ite();

    // True when the DAG of t holds a variable or an application of real sort.
    bool check_on_reals(Term* t);

    // Rebuilds t bottom-up through the constructors, merging nested ITEs
    // and converting atoms over ITE trees of constants. Empties the main
    // cache when done.
    Term* do_basic_simplifications(Term* t);
    // ite(c, ite(c, a, b), e) -> ite(c, a, e); ite(c, ite(!c, a, b), e) ->
    // ite(c, b, e); likewise for an else branch over c or !c.
    Term* do_trivial_ite_simplifications(Term* ite);
    // A binary atom whose operands are ITE trees over numbers and Boolean
    // constants becomes a Boolean ITE tree of folded comparisons.
    Term* do_simplify_special_case(Term* atom);
    // Whether every leaf reached from t through the branches (not the
    // conditions) of term ITEs is a number or a Boolean constant.
    bool has_constant_leaves(Term* t);
    // An atom of a binary kind.
    bool can_use_simple_conversion(Term* t);
    // Distributes a binary atom over the term ITEs of its operands, left
    // operand first.
    Term* do_simple_conversion(Term* atom);
    Term* do_simple_conversion(Term* atom, Term* lhs, Term* rhs);

    // Replaces every term ITE of t by a fresh variable and appends its
    // defining constraints; other nodes are copied without simplification,
    // an integer arithmetic operator over a child made real with the real
    // sort.
    Term* remove_from_term(Term* t, std::vector<Term*>& constraints, bool reals);

private:
    // The fresh variable standing for n = ite(c, a, b) (a, b, c: results of
    // n's children).
    Term* make_ite_var(Term* n, Term* c, Term* a, Term* b, std::vector<Term*>& constraints, bool reals);
    // Marks in integer_places the terms of t whose value an integer
    // argument of a function takes (through integer arithmetic and the
    // branches of ITEs): the variables of the ITEs among them keep the
    // integer sort.
    void mark_integer_places(Term* t);
    // u rebuilt over args: the copy, with the real sort for an integer
    // arithmetic operator that has a real argument.
    Term* rebuild(Term* u, std::vector<Term*>& args);

    Formula* formula;
    TermMap<Term*> special_case_cache;
    std::unordered_map<SimpleConvKey, Term*, hash_eq, hash_eq> simple_conv_map;
    // Scratch of the walks: stack and args of the main walks (args is free
    // again once a node is rebuilt), todo of the special-case test.
    std::vector<Term*> stack;
    std::vector<Term*> args;
    std::vector<Term*> todo;
    // has_constant_leaves of the term ITEs met so far: 1 yes, 0 no.
    TermMap<char> leaf_verdicts;
    // Terms whose value an integer function argument takes (formulas over
    // reals only).
    TermMap<char> integer_places;
};

}  // namespace qorv
