// TheoryFootprint: what the atoms of some formulas ask of the theory
// solvers. It records which interpreted vocabularies they use (arithmetic
// operators and comparisons, bit-vector terms, uninterpreted functions) and
// whether a term is shared between EUF and an interpreted theory: a term
// that EUF reasons about (an application, an argument of one, a side of an
// equality EUF holds with one) and that an arithmetic or bit-vector atom
// constrains, directly or through equalities of plain terms (variables,
// numbers, applications) that both solvers hold; or a word of a width that
// has more terms in EUF than values (WordDomains), which shares its finite
// domain. Without a combination mode neither solver hears what the other
// derives about such a term.
//
// The environment reads it after a satisfiable search (a theory missing for
// the atoms, or shared terms without combination, leave the answer open);
// the engine reads it for model values without combination (a term no
// theory atom constrains takes EUF's class); smt_solve reads it to choose
// the theories of a file that names no logic. The walk is iterative and
// visits each term once per context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/term_table.h"

namespace qorv {

class Term;

// The interpreted vocabularies some formulas use; what a solver list must
// interpret for them. Vocabularies of several formulas merge by union.
struct TheoryVocabulary {
    bool arithmetic = false;
    bool integer = false;
    bool real = false;
    bool words = false;
    // An atom that only a theory reads (anything but a Boolean variable or
    // constant): an empty list reads none of them.
    bool theory_atoms = false;
    // An application with a Boolean argument that is not a constant (the
    // assertion road expands it; a theory alone does not read it).
    bool boolean_arguments = false;

    void merge(const TheoryVocabulary& o) {
        arithmetic |= o.arithmetic;
        integer |= o.integer;
        real |= o.real;
        words |= o.words;
        theory_atoms |= o.theory_atoms;
        boolean_arguments |= o.boolean_arguments;
    }
    // The theory the list (theory-solver names) lacks, as the C API names
    // it ("QORV_LIA", "QORV_LRA", "QORV_WORD", or "a theory" for an empty
    // list and theory atoms of no such vocabulary); null when it lacks none.
    const char* missing_theory(const std::vector<std::string>& solver_names) const;
};

class TheoryFootprint {
public:
    TheoryFootprint() = default;
    // Walks the atoms of every formula of `roots`.
    explicit TheoryFootprint(const std::vector<Term*>& roots);

    // An arithmetic or bit-vector atom constrains t itself (t is a variable
    // or an application below a comparison, an operator, or a side of an
    // equality that is not between plain terms).
    bool in_theory_atom(const Term* t) const;

    // Arithmetic operators or comparisons, and the sorts they work on.
    bool arithmetic = false;
    bool integer = false;
    bool real = false;
    // Terms of a bit-vector sort (a finite sort: equalities over it need
    // the bit-vector theory too).
    bool words = false;
    // Uninterpreted functions or predicates.
    bool functions = false;
    // Atoms that only a theory reads, Boolean arguments (see
    // TheoryVocabulary).
    bool theory_atoms = false;
    bool boolean_arguments = false;
    // A term shared between EUF and arithmetic or bit-vectors (above).
    bool shared = false;

    // The theory that a solver list (theory-solver names) lacks for these
    // atoms (TheoryVocabulary::missing_theory); null when the list
    // interprets every operator they use.
    const char* missing_theory(const std::vector<std::string>& solver_names) const {
        return vocabulary().missing_theory(solver_names);
    }
    TheoryVocabulary vocabulary() const {
        TheoryVocabulary v;
        v.arithmetic = arithmetic;
        v.integer = integer;
        v.real = real;
        v.words = words;
        v.theory_atoms = theory_atoms;
        v.boolean_arguments = boolean_arguments;
        return v;
    }

    // The list holds EUF and an arithmetic or bit-vector solver.
    static bool mixes_euf(const std::vector<std::string>& solver_names);
    static bool has_arithmetic_solver(const std::vector<std::string>& solver_names);
    static bool has_word_solver(const std::vector<std::string>& solver_names);

private:
    friend class FootprintWalker;
    // Per plain term met: 1 + its index in `roles`.
    TermTable<int> term_index;
    // By index: how the term occurs (bits of the walk's roles).
    std::vector<uint8_t> roles;
};

}  // namespace qorv
