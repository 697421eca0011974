// LaSolverInterface: construction, the atoms it takes, their rows and bounds
// on the simplex, interface equalities, the factory.
#include "theorysolver/lasolver/la_solver_interface.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/lasolver/la_interpolator.h"

namespace qorv {

namespace {

int env_int(const char* name) {
    // An unset variable and text that is not a number both give 0.
    const char* s = std::getenv(name);
    return s == nullptr ? 0 : int(std::strtol(s, nullptr, 10));
}

double env_double(const char* name) {
    const char* s = std::getenv(name);
    return s == nullptr ? 0.0 : std::strtod(s, nullptr);
}

bool integer_typed(const Term* t) { return t->get_output_type().is_integer(); }

bool numeric(const Term* t) {
    const SimpleDataType type = t->get_output_type();
    return type.is_integer() || type.is_real();
}

}  // namespace

bool term_has_int_var(Term* t) {
    std::set<Term*> vars;
    lasolver::Interpolator::collect_vars(t, vars);
    return std::any_of(vars.begin(), vars.end(), integer_typed);
}

// The simplex gets the verbosity less 2 but never below 0, so 3 becomes 1 and 1 becomes 0. Its
// deduction level is copied from this object, so both start out equal.
LaSolverInterface::LaSolverInterface(SmtSolver& s, bool cuts_allowed)
    : smt_solver(s),
      solver(new lasolver::Solver(false, std::max(0, the_logger().verbosity - 2))),
      term_mapper(s),
      cuts_allowed(cuts_allowed) {
    solver->deduction_level = deduction_level;
    cut_ratio = env_int("QORV_LA_BRANCH_CUT_RATIO");
    cut_countdown = cut_ratio;
    branch_rand_freq = env_double("QORV_LA_BRANCH_BOUND_RAND_FREQ");
}

LaSolverInterface::~LaSolverInterface() {
    // Each stored explanation with a proof owns one reference, which is dropped here.
    for (auto& e : explanations)
        if (e.second.proof != nullptr) e.second.proof->unref();
    delete solver;
}

TheorySolver* LaSolverFactory::operator()(SmtSolver& engine) { return new LaSolverInterface(engine, false); }

// ---- atoms --------------------------------------------------------------------------

bool LaSolverInterface::can_handle(const Term* atom) const {
    // The arity test has to come before get_child(1). An equality with a UIF side is refused,
    // while another relation over a UIF side is not refused for that reason.
    if (atom->get_kind() == Term::TERM_UIF) return false;
    if (atom->get_arity() < 2) return false;
    const Term* a = atom->get_child(0);
    const Term* b = atom->get_child(1);
    if (atom->get_kind() == Term::TERM_EQUAL &&
        (a->get_kind() == Term::TERM_UIF || b->get_kind() == Term::TERM_UIF))
        return false;
    return !a->is_word() && !b->is_word();
}

void LaSolverInterface::tell_atoms(const std::vector<Term*>& atoms) { do_tell_atoms(atoms, false); }

void LaSolverInterface::tell_interface_equalities(const std::vector<Term*>& eqs) {
    // Equalities between words (or other non-numeric terms) are another
    // solver's: set aside like atoms this solver cannot read.
    interface_eqs.clear();
    // The list is rebuilt on each call, whereas ignored_atoms and interface_eq_ids keep their
    // earlier entries.
    for (Term* eq : eqs) {
        if (numeric(eq->get_child(0)) && numeric(eq->get_child(1)))
            interface_eqs.push_back(eq);
        else
            ignored_atoms.insert(eq);
    }
    // Passing true skips can_handle, so an equality with a UIF side, refused as an ordinary atom,
    // is taken here.
    do_tell_atoms(interface_eqs, true);
    for (Term* eq : interface_eqs) {
        Term* x = eq->get_child(0);
        Term* y = eq->get_child(1);
        if (x->get_kind() != Term::TERM_VARIABLE || y->get_kind() != Term::TERM_VARIABLE) continue;
        const int a = term_mapper.variable(x, false);
        const int b = term_mapper.variable(y, false);
        solver->important_vars.insert(a);
        solver->important_vars.insert(b);
        // The key is ordered, so x = y and y = x share one entry: variables 7 and 3 are filed
        // under (3, 7). A later equality over the same pair overwrites the id.
        interface_eq_ids[{std::min(a, b), std::max(a, b)}] = term_mapper.map_term(eq, false);
    }
}

// Works in two passes: the whole batch is mapped to ids first, and only then are bounds told.
// integer_problem has to be settled in between, because tell_constraint reads it to choose between
// tightened and shifted strict bounds. Once true, it stays true for later batches.
void LaSolverInterface::do_tell_atoms(const std::vector<Term*>& atoms, bool from_interface) {
    Logger& log = the_logger();
    std::vector<int>& ids = scratch_ids;
    ids.clear();
    for (Term* atom : atoms) {
        if (!from_interface && !can_handle(atom)) {
            ignored_atoms.insert(atom);
            continue;
        }
        if (atom->get_kind() == Term::TERM_EQUAL) {
            const AtomRecord* p = smt_solver.atom_table.find(atom);
            if (p != nullptr && p->splittedeqvar()) {
                ignored_atoms.insert(atom);
                continue;
            }
        }
        if (!integer_problem) integer_problem = term_has_int_var(atom);
        // Both polarities get an id, so there is a bound whichever way the atom is assigned: x <=
        // 5 brings x > 5 along.
        ids.push_back(term_mapper.map_term(atom, false));
        ids.push_back(term_mapper.map_term(atom, true));
    }
    if (integer_problem) {
        log << loglevel(2) << "LA - problem on integers" << EndLog;
        if (cuts_allowed) set_fully_incremental();
    }
    constraint_mapper.initialize(term_mapper);
    // Different atoms can map to one id; the set drops repeats while the ids keep their arrival
    // order.
    std::unordered_set<int> seen;
    for (int id : ids)
        if (seen.insert(id).second) tell_constraint(id);
    if (smt_solver.options.conservative_memory_usage != 0) {
        // The caches are cleared last, since tell_constraint still reads both mappers.
        constraint_mapper.clear_cache();
        term_mapper.clear_cache();
    }
}

void LaSolverInterface::tell_constraint(int id) {
    if (solver->constraints.count(id) != 0) return;
    Logger& log = the_logger();
    LinearTerm& lt = term_mapper.linear_term(id);
    if (log.verbosity >= 2)
        log << loglevel(2) << "LA - tell_constraint: " << id << ": " << lt << ", TERM: "
            << literal_term(LinearTermMapper::constraint_to_lit(id)) << EndLog;

    LinearTerm::op relation = lt.relation;
    mpq_class constant = lt.constant;
    int var;
    // The sign of m says how the left side is represented: positive for the row variable m,
    // negative for the negation of variable -m, zero when the bound goes on a variable of the term
    // itself.
    const int m = constraint_mapper.map_constraint(id);
    if (m > 0) {
        // Works on a copy, leaving the mapper's equation as it was. Adding -1 times m turns the
        // definition m = x + y into x + y - m = 0, with m as basic variable.
        lasolver::Equation row = *constraint_mapper.get_equation(m);
        row.add_var(QNumber(-1), m);
        row.set_basic_var(m);
        solver->tell_equation(constraint_mapper.get_constraint(m), row);
        var = m;
    } else if (m < 0) {
        // If the variable stands for y - x and the atom says x - y <= 3, negating both sides gives
        // the variable the bound >= -3.
        var = -m;
        relation = LinearTerm::flip_op(relation);
        constant = -constant;
    } else {
        auto it = std::find_if(lt.coeffs.begin(), lt.coeffs.end(), [](const auto& e) { return e.second != 0; });
        if (it == lt.coeffs.end()) return;  // a constant atom: nothing to bound
        var = it->first;
        // Only the sign of the coefficient is used and the constant is not divided, so this counts
        // on a coefficient of 1 or -1: -x < 3 becomes x > -3.
        if (it->second < 0) {
            relation = LinearTerm::flip_op(relation);
            constant = -constant;
        }
    }
    // Tightening by 1 needs both sides to be integers: x < 5 becomes x <= 4, and x > -3 becomes x
    // >= -2. Otherwise the constant stays and a δ part of -1 or 1 makes the bound strict.
    const bool integral =
        integer_problem && integer_typed(lt.atom->get_child(0)) && integer_typed(lt.atom->get_child(1));
    const QNumber c = qnumber_from_number(constant);
    switch (relation) {
        case LinearTerm::OP_LT:
            solver->tell_upper_bound(id, var, integral ? DNumber(c - 1, 0) : DNumber(c, -1));
            break;
        case LinearTerm::OP_LE: solver->tell_upper_bound(id, var, DNumber(c, 0)); break;
        case LinearTerm::OP_EQ: solver->tell_equal_bound(id, var, DNumber(c, 0)); break;
        case LinearTerm::OP_NE: solver->tell_diseq_bound(id, var, DNumber(c, 0)); break;
        case LinearTerm::OP_GE: solver->tell_lower_bound(id, var, DNumber(c, 0)); break;
        case LinearTerm::OP_GT:
            solver->tell_lower_bound(id, var, integral ? DNumber(c + 1, 0) : DNumber(c, 1));
            break;
    }
}

bool LaSolverInterface::set_fully_incremental() {
    // Assigned before the early return, so it changes even when the simplex is already initialized
    // and the call returns false. It is off only when proof logging and use_dtc() both hold.
    split_negated_eqs = !(smt_solver.options.use_proof_logging != 0 && smt_solver.use_dtc());
    if (solver->initialized) return false;
    solver->fully_incremental = true;
    return true;
}

Term* LaSolverInterface::literal_term(Lit l) const {
    Term* a = smt_solver.var_to_atom[size_t(var(l))];
    return sign(l) ? smt_solver.formula->make_not(a) : a;
}

bool LaSolverInterface::is_integer_var(int v) const {
    const Term* t = term_mapper.term(v);
    // A variable without a term counts as not integer.
    return t != nullptr && integer_typed(t);
}

}  // namespace qorv
