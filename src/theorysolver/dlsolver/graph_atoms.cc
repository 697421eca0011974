// The atoms of the graph-based arithmetic solvers.
#include "theorysolver/dlsolver/graph_atoms.h"

#include "core/logger.h"
#include "engine/smt_solver.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"

namespace qorv {

namespace {

// Tests a range of the enum, so the kinds from TERM_EQUAL to TERM_GEQ must stay contiguous; a kind
// inserted between them would count as a comparison.
bool is_comparison(const Term* t) {
    const Term::nodetype_t k = t->get_kind();
    return k >= Term::TERM_EQUAL && k <= Term::TERM_GEQ;
}

bool numeric(const Term* t) {
    const SimpleDataType type = t->get_output_type();
    return type.is_integer() || type.is_real();
}

// DlConstraintKind by LinearTerm relation code.
const int kind_of_relation[] = {DL_LT, DL_LEQ, DL_EQ, DL_NEQ, DL_GEQ, DL_GT};

}  // namespace

bool graph_solver_can_handle(const Term* t) {
    if (!is_comparison(t)) return false;
    const Term* a = t->get_child(0);
    const Term* b = t->get_child(1);
    // Equality alone is refused over an uninterpreted application: f(x) = y fails here, while f(x)
    // <= y goes on to the sort tests.
    if (t->get_kind() == Term::TERM_EQUAL &&
        (a->get_kind() == Term::TERM_UIF || b->get_kind() == Term::TERM_UIF))
        return false;
    if (a->is_word() || b->is_word()) return false;
    return numeric(a) && numeric(b);
}

bool graph_solver_reads(const SmtSolver& engine, const Term* t, bool from_interface) {
    // An interface equality skips the application test, so f(x) = y is readable on this path
    // though it is refused as an atom. Only the first side's sort is looked at here.
    const bool readable = from_interface ? is_comparison(t) && numeric(t->get_child(0)) : graph_solver_can_handle(t);
    if (!readable) return false;
    return !(engine.options.split_eq && t->get_kind() == Term::TERM_EQUAL && split_equality_mark(engine, t));
}

bool split_equality_mark(const SmtSolver& engine, const Term* t) {
    // An atom with no record in the table counts as unmarked, so it stays readable.
    const AtomRecord* p = engine.atom_table.find(t);
    return p != nullptr && p->splittedeqvar();
}

bool linear_solver_present(const SmtSolver& engine) {
    for (const std::string& name : engine.tsolver_names)
        if (name == "la" || name == "laz" || name == "lazold") return true;
    return false;
}

bool integer_variables_only(LinearTermMapper& mapper, int id) {
    // The walk covers the coefficients alone, so a form with no variables yields true.
    for (const auto& m : mapper.linear_term(id).coeffs)
        if (!mapper.term(m.first)->get_output_type().is_integer()) return false;
    return true;
}

int dl_constraint_kind(LinearTerm::op relation) {
    const int r = relation;
    // The relation's numeric value indexes the table, so the table's order must follow
    // LinearTerm::op: 1 gives DL_LEQ, 5 gives DL_GT, and 6 fails the range test and gives -1.
    return r >= 0 && r <= 5 ? kind_of_relation[r] : -1;
}

void log_unreadable_literals(const char* name) {
    the_logger() << loglevel(1) << "the " << name << " solver cannot decide: it was handed literals that it does "
                 << "not read and no other solver decides (atoms beyond its constraints, or atoms of another "
                 << "solver's lemmas that are no such constraint)" << EndLog;
}

}  // namespace qorv
