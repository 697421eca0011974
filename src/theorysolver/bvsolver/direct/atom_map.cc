/*
 * Records which sink literal each bit-blasted atom received and translates literals in both
 * directions. add_atom fills both tables, and the translations read them: from the engine side a
 * variable leads to its atom and then to the recorded literal, from the sink side to an engine
 * variable and then to the same atom. The translations do not check their input, so the atom must
 * have been added first.
 */
#include "theorysolver/bvsolver/direct/atom_map.h"

#include <iostream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "engine/smt_solver.h"

namespace qorv::bv::zsolver {

namespace {
// "id(first argument id:second argument id)" of an atom.
void print_ids(std::ostream& os, const Term* t) {
    os << t->get_id() << "(";
    if (t->get_arity() > 0) os << t->get_child(0)->get_id();
    os << ":";
    if (t->get_arity() > 1) os << t->get_child(1)->get_id();
    os << ")";
}
}  // namespace

atom_map::atom_map(SmtSolver& s) : solver(s) {}

void atom_map::add_atom(Term* atom, l_bool l) {
    if (const l_bool* known = atom_literals.find(atom)) {
        if (*known == l) return;
        std::cout << "Atom : " << atom << ": already seen with a different clausification\n" << std::flush;
        post_error(AGENT_INTERNAL, "internal error: a bit-vector atom was bit-blasted twice");
    }
    // Both constants give -1, so true and false compete for the same slot.
    const int c = l.is_constant() ? -1 : l.var();
    if (is_mapped(c)) {
        Term* b = satvar_to_atom(c);
        std::cout << "Atoms : " << atom << " : ";
        print_ids(std::cout, atom);
        std::cout << ": " << l << " and " << b << " : ";
        print_ids(std::cout, b);
        std::cout << " : " << literal(b) << " clausify in the same way\n" << std::flush;
        post_error(AGENT_INTERNAL, "internal error: two bit-vector atoms share a sink variable");
    }
    atom_literals.assign(atom, l);
    // Sink variable 5 uses slot 6, so the table grows to 7 entries; new slots hold -1, meaning
    // unclaimed.
    if ((size_t)(c + 1) >= sat_to_smt_var.size()) sat_to_smt_var.resize((size_t)(c + 2), -1);
    sat_to_smt_var[(size_t)(c + 1)] = solver.atom_to_var(atom);
}

bool atom_map::is_mapped(int satvar) const {
    return satvar >= -1 && (size_t)(satvar + 1) < sat_to_smt_var.size() && engine_var(satvar) >= 0;
}

l_bool atom_map::smtvar_to_satlit(int var) const { return literal(solver.var_to_atom[(size_t)var]); }

l_bool atom_map::smtlit_to_satlit(Lit lit) const {
    const l_bool s = smtvar_to_satlit(var(lit));
    return sign(lit) ? -s : s;
}

Lit atom_map::satlit_to_smtlit(Lit p) const {
    const int v = engine_var(var(p));
    const bool negated = literal(solver.var_to_atom[(size_t)v]).is_negative();
    // If the atom was recorded with a negative literal, a positive p means the atom is false, so
    // the signs combine by exclusive or.
    return Lit(v, sign(p) != negated);
}

Term* atom_map::satlit_to_theorylit(Lit p) const {
    Term* a = satvar_to_atom(var(p));
    return sign(p) == literal(a).is_negative() ? a : solver.formula->make_not(a);
}

Term* atom_map::satvar_to_atom(int satvar) const { return solver.var_to_atom[(size_t)engine_var(satvar)]; }

}  // namespace qorv::bv::zsolver
