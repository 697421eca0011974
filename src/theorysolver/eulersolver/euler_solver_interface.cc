/*
 * Filters the engine's atoms and literals down to what the integer front end takes, and carries
 * checks, conflicts and values between the two. Atoms must be told first: that marks their
 * constraint ids as known, and push_constraints passes on known ids only. Each backtrack point
 * saves the count of constraints pushed before it, so that backtracking pops exactly what was
 * added since. Conflicts return by the reverse mapping from constraint id to literal.
 */
#include "theorysolver/eulersolver/euler_solver_interface.h"

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"

namespace qorv {

namespace {

// An equality v = t that purification made (flagged "purification").
bool is_purifying(Formula& f, Term* t) {
    // The kind is tested first, so properties are looked up for equalities only; a term may have
    // none.
    if (t->get_kind() != Term::TERM_EQUAL) return false;
    TermProperties* p = f.get_term_properties(t);
    return p != nullptr && p->has_flag("purification");
}

// An integer-valued term that is not a numeral, or a Boolean term with such
// a term among its arguments, at any depth of Boolean terms (each shared
// term is looked at once).
bool is_integer_atom(Term* t) {
    // Walks with its own stack, not by recursion, so deeply nested Boolean terms cannot exhaust
    // the call stack.
    TermMap<char> seen;
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        const SimpleDataType type = u->get_output_type();
        if (type.is_integer()) {
            // A numeral alone does not make the atom an integer one; the search goes on with the
            // other arguments.
            if (!u->is_number()) return true;
            continue;
        }
        // Terms of other types are not entered, so an integer inside a real-valued argument does
        // not count.
        if (!type.is_boolean()) continue;
        char& mark = seen[u];
        if (mark) continue;
        mark = 1;
        // Pushed from last to first, so the first argument is examined first.
        for (unsigned i = u->get_arity(); i-- > 0;) stack.push_back(u->get_child(i));
    }
    return false;
}

}  // namespace

// The mapper must exist before the front end, which keeps a reference to it. The logger's
// verbosity is read once here; raising it later does not make the front end verbose.
EulerSolverInterface::EulerSolverInterface(SmtSolver& s, Euler_Class::SolverType type, LinearTermMapper* m)
    : solver(s),
      mapper(m != nullptr ? m : new LinearTermMapper(s)),
      own_mapper(m == nullptr),
      euler(nullptr),
      solver_type(type),
      pushed_count(0) {
    euler = new Euler_Class(*mapper, solver_type, the_logger().verbosity > 3 ? 1 : 0);
}

EulerSolverInterface::~EulerSolverInterface() {
    // The front end goes first because it refers to the mapper, which is deleted only if it was
    // made here.
    delete euler;
    if (own_mapper) delete mapper;
}

// Looks no deeper than the two sides of an equality: f(x) = y is refused, x = y accepted.
bool EulerSolverInterface::can_handle(const Term* t) {
    if (t->get_kind() == Term::TERM_UIF) return false;
    if (t->get_kind() == Term::TERM_EQUAL)
        return t->get_child(0)->get_kind() != Term::TERM_UIF && t->get_child(1)->get_kind() != Term::TERM_UIF;
    return true;
}

// ---- atoms -------------------------------------------------------------------------

void EulerSolverInterface::tell_atoms(const std::vector<Term*>& atoms) { do_tell_atoms(atoms, false); }

// Interface equalities skip the test for applications but must still be integer atoms.
void EulerSolverInterface::tell_interface_equalities(const std::vector<Term*>& atoms) { do_tell_atoms(atoms, true); }

void EulerSolverInterface::do_tell_atoms(const std::vector<Term*>& atoms, bool interface_equalities) {
    Logger& log = the_logger();
    for (Term* t : atoms) {
        if (!is_integer_atom(t)) {
            log << loglevel(2) << "EU - IGNORING NON-INTEGER: " << t << EndLog;
            continue;
        }
        // Purifying equalities (v = an application, made under
        // interpolation) bind values the relaxation holds: taken as
        // interface equalities are. So are split equalities with an
        // application side: the relaxation holds their two inequalities,
        // whose true literals are set aside here.
        const AtomRecord* record = solver.atom_table.find(t);
        const bool split_equality =
            record != nullptr && record->splittedeqvar() && t->get_kind() == Term::TERM_EQUAL;
        if (!interface_equalities && !can_handle(t) && !is_purifying(*solver.formula, t) && !split_equality)
            continue;
        // Equality splitting marks the equality and the two inequalities it
        // made: the equality is taken, the inequalities' true literals not.
        if (record != nullptr && record->splittedeqvar() && t->get_kind() != Term::TERM_EQUAL) set_aside[t] = 1;
        // Either polarity may turn up on the trail, so both ids are made and marked known now.
        for (bool negated : {false, true}) {
            const int id = mapper->map_term(t, negated);
            if ((size_t)id >= known_ids.size()) known_ids.resize((size_t)id + 1, false);
            known_ids[id] = true;
        }
        log << loglevel(2) << "EU - tell_atom: " << t << EndLog;
    }
    if (solver.options.conservative_memory_usage) mapper->clear_cache();
}

// ---- constraints and backtracking ----------------------------------------------------

int EulerSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    Logger& log = the_logger();
    for (Lit l : lits) {
        Term* t = solver.var_to_atom[var(l)];
        const bool negative = sign(l);
        // Only the true literal is dropped; the negation of a set-aside inequality is still passed
        // on.
        if (!negative && set_aside.find(t) != nullptr) {
            log << loglevel(3) << "EU - ignoring term: " << t << EndLog;
            continue;
        }
        // A disequality must stop here: its id is known, and the front end would end the process
        // when translating it.
        if (negative && t->get_kind() == Term::TERM_EQUAL) {
            log << loglevel(3) << "EU - ignoring term: !" << t << EndLog;
            continue;
        }
        const int c = LinearTermMapper::lit_to_constraint(l);
        if (!is_known(c)) {
            log << loglevel(2) << "EU - unknown term: " << t << EndLog;
            continue;
        }
        // Counts only what really reaches the front end. If two of five literals are ignored, the
        // count grows by three, and backtracking later pops three.
        pushed_count++;
        // The test avoids fetching the linear term when nothing would be logged.
        if (log.verbosity >= 2)
            log << loglevel(2) << "EU - push_constraint: " << c << ": " << mapper->linear_term(c) << ", "
                << (negative ? "!" : "") << t << EndLog;
        euler->push_constraint(c);
    }
    return pushed_count;
}

void EulerSolverInterface::push_backtrack_point() {
    // The saved count belongs to the enclosing level. With 3 constraints pushed, a new point and 2
    // more, popping the point removes 2 and restores the 3.
    saved_counts.push_back(pushed_count);
    pushed_count = 0;
}

void EulerSolverInterface::pop_backtrack_point() {
    // Has to run before the count is overwritten with the saved one. At least one point must be
    // open.
    euler->pop_constraints(pushed_count);
    pushed_count = saved_counts.back();
    saved_counts.pop_back();
}

// Constraints pushed before the first backtrack point stay even at level 0, since no point covers
// them.
void EulerSolverInterface::goto_backtrack_point(int level) {
    while (saved_counts.size() > (size_t)(unsigned)level) pop_backtrack_point();
}

// ---- checks, conflicts, values ---------------------------------------------------------

bool EulerSolverInterface::check(bool approx) {
    the_logger() << loglevel(2) << "EU, performing " << (approx ? "approximate" : "complete") << " check" << EndLog;
    // The approximate check stops after the real relaxation; the complete one runs the full
    // integer handler.
    const int result = approx ? euler->is_maybe_satisfiable(1) : euler->is_satisfiable(2);
    if (solver.options.conservative_memory_usage) mapper->clear_cache();
    // An undecided approximate check never throws; it counts as consistent.
    if (result == 2 && !approx && incomplete_when_undecided) throw ExceptionIncomplete();
    return result != 0;
}

void EulerSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    out->clear();
    // Keeps the front end's order, so the equalities' literals come first.
    for (int id : euler->get_conflict()) out->push_back(LinearTermMapper::constraint_to_lit(id));
    Logger& log = the_logger();
    if (log.verbosity < 4) return;
    log << loglevel(4) << "EU - CONFLICT SET: ";
    for (Lit l : *out) log << (sign(l) ? "!" : "") << solver.var_to_atom[var(l)] << " ";
    log << EndLog;
}

Term* EulerSolverInterface::get_model_value(Term* t) {
    // Id 0 stands for no variable, matching the unused slot 0 in the front end.
    const int id = mapper->variable(t, true);
    if (id == 0) return nullptr;
    std::string text;
    euler->get_value_as_string(id, text);
    // Empty text means the front end has no variable for this id, which can happen when no
    // translated constraint mentions it.
    if (!text.empty()) return solver.formula->make_number(text);
    the_logger() << loglevel(2) << "EULER - COULD NOT GET VALUE FOR: " << t << EndLog;
    return nullptr;
}

}  // namespace qorv
