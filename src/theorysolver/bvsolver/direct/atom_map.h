// atom_map: the link between the engine's atoms and literals (Term*, and Lit
// = 2 x engine variable + sign) and the literals of the bit-vector solver's
// clause sink (l_bool) and of the embedded solver behind it (Lit = 2 x sink
// variable + sign). Each bit-blasted atom is recorded with its sink literal;
// each sink variable with the engine variable of the atom that claimed it.
// A constant sink literal counts as sink variable -1. The map only grows.
#pragma once

#include <vector>

#include "core/term_map.h"
#include "engine/sat_types.h"
#include "theorysolver/bvsolver/direct/l_bool.h"

namespace qorv {
class SmtSolver;
class Term;
}  // namespace qorv

namespace qorv::bv::zsolver {

class atom_map {
public:
    explicit atom_map(SmtSolver& solver);

    // Records `atom` with sink literal l. Recording an atom again with the
    // same literal does nothing. Another literal for a known atom, or a sink
    // variable claimed by another atom, is an internal error: the solver
    // files each atom once and aliases shared variables, so neither happens;
    // both write the offending pair on standard output and end the process
    // with a non-zero status.
    void add_atom(Term* atom, l_bool l);

    bool is_mapped(const Term* atom) const { return atom_literals.find(atom) != nullptr; }
    bool is_mapped(int satvar) const;
    // The sink literal of a mapped atom.
    l_bool literal(const Term* atom) const { return *atom_literals.find(atom); }

    // The sink literal of the atom of engine variable `var`.
    l_bool smtvar_to_satlit(int var) const;
    // The sink literal of lit's atom, negated when lit is negative.
    l_bool smtlit_to_satlit(Lit lit) const;
    // The engine literal that embedded literal p stands for.
    Lit satlit_to_smtlit(Lit p) const;
    // The atom, or its negation, that embedded literal p stands for.
    Term* satlit_to_theorylit(Lit p) const;
    Term* satvar_to_atom(int satvar) const;

    size_t size() const { return atom_literals.size(); }

private:
    int engine_var(int satvar) const { return sat_to_smt_var[(size_t)(satvar + 1)]; }

    SmtSolver& solver;
    TermMap<l_bool> atom_literals;
    // By sink variable + 1 (slot 0: the constants): the engine variable, or -1.
    std::vector<int> sat_to_smt_var;
};

}  // namespace qorv::bv::zsolver
