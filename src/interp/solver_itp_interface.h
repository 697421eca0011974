// SolverItpInterface: the engine services the proof interpolator needs
// (theory interpolants of theory leaves, the Formula, the atom maps and the
// delayed-combination facts); GenSolverItpInterface forwards them to an
// engine. The API builds one on the stack for each interpolant.
#pragma once

#include <unordered_map>

#include "core/formula.h"
#include "core/term.h"
#include "engine/sat_types.h"

namespace qorv {

namespace proof {
class ContraRule;
}

namespace interp {

using TermSubst = std::unordered_map<Term*, Term*>;

class SolverItpInterface {
public:
    virtual ~SolverItpInterface() = default;
    // The interpolant of a theory conflict, or null when it cannot be built.
    virtual Term* get_theory_interpolant(proof::ContraRule* c) = 0;
    // With `out`: enters the partial interpolants of the conflict's
    // interface equality (or of the two halves of its split) that `known`
    // lacks. Without: the conflict's theory interpolant.
    virtual Term* get_partial_theory_interpolant(proof::ContraRule* c, const TermSubst& known,
                                                 TermSubst* out) = 0;
    virtual Formula* get_formula() = 0;
    virtual Term* var_to_atom(int var) = 0;
    virtual int atom_to_var(Term* atom) = 0;
    // The literal of the atom a SAT literal stands for (a rail literal
    // under dual rail reads as a literal of its atom's first variable).
    virtual Lit atom_literal(Lit l) { return l; }
    virtual bool use_dtc() = 0;
    virtual bool is_interface_var(int var) = 0;
};

template <typename Engine>
class GenSolverItpInterface : public SolverItpInterface {
public:
    GenSolverItpInterface(Engine* solver, bool owns_solver) : solver(solver), owns_solver(owns_solver) {}
    ~GenSolverItpInterface() override {
        if (owns_solver) delete solver;
    }
    GenSolverItpInterface(const GenSolverItpInterface&) = delete;
    GenSolverItpInterface& operator=(const GenSolverItpInterface&) = delete;

    Term* get_theory_interpolant(proof::ContraRule* c) override { return solver->get_theory_interpolant(c); }
    Term* get_partial_theory_interpolant(proof::ContraRule* c, const TermSubst& known, TermSubst* out) override {
        return solver->get_partial_theory_interpolant(c, known, out);
    }
    Formula* get_formula() override { return solver->formula; }
    Term* var_to_atom(int var) override { return solver->var_to_atom[static_cast<size_t>(var)]; }
    int atom_to_var(Term* atom) override { return solver->atom_to_var(atom); }
    Lit atom_literal(Lit l) override { return solver->atom_literal(l); }
    bool use_dtc() override { return solver->use_dtc(); }
    bool is_interface_var(int var) override { return solver->is_interface_var(var); }

    Engine* solver;
    bool owns_solver;
};

}  // namespace interp
}  // namespace qorv
