// Solver state: telling rows and atoms, bound pushes with their immediate
// conflicts, the trail and its undo, the hypothesis-proof cache.
#include "theorysolver/lasolver/solver.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <sstream>

#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

// Flushing stdout first puts the trace printed so far ahead of the message. The call ends in
// abort, so callers such as get_upper_constraint_index need no value to return after it.
void detail::internal_error(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "lasolver: internal error: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// --- VariableBounds -----------------------------------------------------------

const VariableBounds::BoundElement& VariableBounds::bottom() {
    // Allocated once and not deleted, so a reference handed out by top() on an empty stack stays
    // valid until the process ends.
    static const BoundElement* b = new BoundElement{-1, false, DNumber::minus_inf, DNumber::plus_inf};
    return *b;
}

// Elements above the one of id go with it, and an id that is not on the stack empties it. Call it
// only for a push whose trail entry names this variable.
void VariableBounds::pop_constraint(int id) {
    while (!stack.empty()) {
        const int top_id = stack.back().constraint_id;
        stack.pop_back();
        if (top_id == id) return;
    }
}

int VariableBounds::get_lower_constraint_index() const {
    // A lower element is pushed only when it tightens the bound, so the newest one is the source
    // of the current lower bound. With lower 3 from id 5 under upper 9 from id 7, the scan skips 7
    // and returns 5.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (!it->is_upper) return it->constraint_id;
    return -1;
}

int VariableBounds::get_upper_constraint_index() const {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (it->is_upper) return it->constraint_id;
    // push_bound asks for this id only after a bound has crossed the upper one. That upper bound
    // is then finite, so some pushed element must have set it.
    detail::internal_error("no upper bound element on a bound stack");
}

std::string VariableBounds::to_str() const {
    std::ostringstream os;
    os << "{ ";
    auto element = [&os](const BoundElement& e) {
        os << "<" << e.constraint_id << "," << (e.is_upper ? 1 : 0) << "," << e.lower << ","
           << e.upper << ">"
           << " ; ";
    };
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) element(*it);
    element(bottom());
    std::string s = os.str();
    s[s.size() - 2] = '}';  // the last ";" becomes "}"
    return s;
}

// --- construction -------------------------------------------------------------

Solver::Solver(bool proof_logging, int verbosity)
    : verbosity(verbosity), tableau(verbosity), proof_logging(proof_logging) {}

// Drops the one reference the solver holds on each proof. The cache keeps its own reference
// besides those that get_or_create_hyp_proof hands out, so both kinds are released separately.
Solver::~Solver() {
    if (conflict_proof) conflict_proof->unref();
    for (auto& p : implication_proofs) p.second->unref();
    for (auto& h : hyp_proof_cache) h.second->unref();
}

// --- telling ------------------------------------------------------------------

void Solver::cover_var(int var) {
    // max_var starts at 0, so variable ids must be positive. Id 0 would never be covered, and
    // pop_constraint takes it for no variable.
    if (var <= max_var) return;
    max_var = var;
    bounds[var];
    values[var];
    saved_values[var];
}

void Solver::tell_bound(int id, int var, const DNumber& bound, RangeConstraint::Kind kind) {
    RangeConstraint& c = constraints[id];
    c.var = var;
    c.bound = bound;
    c.flags = uint8_t(kind | RangeConstraint::UNASSERTED);
    var_constraints[var].push_back(id);
    cover_var(var);
}

void Solver::tell_lower_bound(int id, int var, const DNumber& bound) {
    tell_bound(id, var, bound, RangeConstraint::LOWER);
}
void Solver::tell_upper_bound(int id, int var, const DNumber& bound) {
    tell_bound(id, var, bound, RangeConstraint::UPPER);
}
void Solver::tell_equal_bound(int id, int var, const DNumber& bound) {
    tell_bound(id, var, bound, RangeConstraint::EQUAL);
}
void Solver::tell_diseq_bound(int id, int var, const DNumber& bound) {
    tell_bound(id, var, bound, RangeConstraint::DISEQ);
}

void Solver::tell_equation(int id, const Equation& row) {
    if (verbosity >= 1) std::printf("LA - tell_equation: %d, %s\n", id, row.to_str(true).c_str());
    // The id is entered before anything else changes, so a repeated row leaves tableau and values
    // untouched.
    if (!equation_ids.insert(id).second) return;
    for (const Equation::VarCoeff& e : row.get_entries()) cover_var(e.var);
    tableau.add_equation(row, initialized);
    if (!initialized) return;
    // The basic variable takes the row's value. Its saved value is the row's
    // value at the last consistent assignment, and it is listed as changed,
    // so that a roll-back or commit keeps the row satisfied even when
    // pushes moved variables since the last check.
    const int b = row.get_basic_var();
    // The basic variable has no value of its own yet, so its entry is skipped. Its coefficient is
    // -1, so the rest of the row is its value: -x3 + x1 + 2*x2 with x1 = 1 and x2 = 4 gives x3 =
    // 9.
    values[b] = eval_equation(row, values, true);
    saved_values[b] = eval_equation(row, saved_values, true);
    changed_vars.push_back(b);
    note_candidate(b);
}

void Solver::add_equation(int id) {
    if (verbosity >= 1) std::printf("LA - add_equation: %d\n", id);
    // The -1 tells pop_constraint that there is no bound element to remove for this entry.
    constraint_stack.emplace_back(id, -1);
}

RangeConstraint& Solver::atom_of(int id) {
    auto it = constraints.find(id);
    if (it == constraints.end()) detail::internal_error("constraint " + std::to_string(id) + " was never told");
    return it->second;
}

// --- asserting ----------------------------------------------------------------

bool Solver::out_of_bounds(int var) const {
    // Both lookups are dereferenced unchecked, so var must have gone through cover_var before.
    const DNumber& v = *values.lookup(var);
    const VariableBounds& b = *bounds.lookup(var);
    return below_lower(v, b) || above_upper(v, b);
}

// Meant for basic variables, whose violations wait for the search. A non-basic variable is moved
// onto its bound instead, as push_bound does.
void Solver::note_candidate(int var) {
    if (out_of_bounds(var))
        violated_basics.insert(var);
    else
        violated_basics.erase(var);
}

void Solver::set_conflict_proof(proof::InferenceRule* proof) {
    // The solver takes over the caller's reference to the new proof, so the old one is released
    // here.
    if (conflict_proof) conflict_proof->unref();
    conflict_proof = proof;
}

void Solver::touch_rows_of(int var) {
    touched_rows.insert(tableau.basics_of_begin(var), tableau.basics_of_end(var));
}

bool Solver::push_lower_bound(int id, const DNumber* bound, bool no_trail) {
    return push_bound(id, bound, no_trail, false);
}

bool Solver::push_upper_bound(int id, const DNumber* bound, bool no_trail) {
    return push_bound(id, bound, no_trail, true);
}

// One side serves both pushes: sense +1 makes "tighter" mean larger (a lower
// bound), -1 smaller (an upper bound).
bool Solver::push_bound(int id, const DNumber* bound, bool no_trail, bool upper) {
    const char* name = upper ? "push_upper_bound" : "push_lower_bound";
    const int sense = upper ? -1 : 1;
    // Leaves one trail entry on every exit of a call, unless no_trail is set. It holds var only if
    // a bound element was pushed, and -1 otherwise, so that the matching pop removes exactly what
    // the push added.
    auto record = [&](int var) {
        if (!no_trail) constraint_stack.emplace_back(id, var);
    };
    // Pushes made during a conflict do nothing but still leave their entry, which keeps pops
    // matched one to one with pushes.
    if (in_conflict) {
        record(-1);
        return false;
    }
    if (!initialized) initialize();
    RangeConstraint& atom = atom_of(id);
    atom.set_unasserted(false);
    const int var = atom.var;
    const DNumber b = bound ? *bound : atom.bound;
    // This must be a copy: own and opposite refer into it and are read again after push_bounds,
    // which may reallocate the stack.
    const VariableBounds::BoundElement top = bounds[var].top();
    const DNumber& own = upper ? top.upper : top.lower;
    const DNumber& opposite = upper ? top.lower : top.upper;
    if (verbosity == 1) std::printf("LA - %s: %d\n", name, id);
    if (verbosity >= 2)
        std::printf("LA - %s: %d, var: %d, bound: %s, old: %s, value: %s\n", name, id, var,
                    atom.bound.to_str().c_str(), own.to_str().c_str(), values[var].to_str().c_str());
    // An implied atom already follows from the asserted bounds, so it needs no element of its own.
    // This holds because every pop empties implied_set through clear_implications.
    if (deduction_level != 0 && implied_set.contains(id)) {
        record(-1);
        return true;
    }
    // With lower bound 3, a new lower bound 2 compares as -1 and is dropped. For an upper bound 5
    // and a new 7, the comparison gives 1 and sense turns it into -1, with the same result.
    if (sense * cmp_with_infinity(b, own) <= 0) {  // tightens nothing
        record(-1);
        return true;
    }
    // Equal bounds do not cross: x >= 4 under x <= 4 fixes x at 4. The strict x > 4 is stored as 4
    // + δ, which exceeds 4 and conflicts.
    if (sense * cmp_with_infinity(b, opposite) > 0) {  // crosses the other bound
        in_conflict = true;
        const int other_id =
            upper ? bounds[var].get_lower_constraint_index() : bounds[var].get_upper_constraint_index();
        if (verbosity >= 2)
            std::printf(
                "LA - %s: conflict!\nvar: %d, c: %s, constraint_index: %d\n"
                "         l: %s, stored constraint_index: %d\n",
                name, var, b.to_str().c_str(), id, opposite.to_str().c_str(), other_id);
        conflict_set.assign({other_id, id});
        // The two hypotheses must be opposite halves: when an upper bound fails, the other atom
        // supplies its >= half and this one its <= half. The choice matters only for equalities
        // and disequalities.
        if (proof_logging)
            set_conflict_proof(new LaCombRule(nullptr, get_or_create_hyp_proof(other_id, upper), nullptr,
                                              get_or_create_hyp_proof(id, !upper), 0, 0, 0));
        // The failed bound is not on the bound stack, so the atom counts as unasserted again even
        // though its trail entry still waits for a pop.
        atom.set_unasserted(true);
        record(-1);
        // Only the oldest failure is kept, measured after its entry is recorded. If that makes the
        // trail 7 long, popping to 6 removes the failed push and pop_constraint resets the mark.
        if (!no_trail && failed_push_height == 0) failed_push_height = constraint_stack.size();
        return false;
    }
    bounds[var].push_bounds(id, upper, upper ? top.lower : b, upper ? b : top.upper);
    bool moved = false;
    // Only a value outside the new bound needs work: with lower bound 5, value 3 is outside and
    // value 8 stays. A basic variable's value is fixed by its row, so it is merely listed for
    // check() to repair.
    if (sense * cmp_with_infinity(b, values[var]) > 0) {
        if (tableau.is_basic(var)) {
            violated_basics.insert(var);
        } else {
            update(var, b, values);  // the non-basic variable now sits on its bound
            moved = true;
        }
    }
    record(var);
    if (deduction_level == 0) return true;
    try_trivial_implications(id, atom, upper);
    if (moved && deduction_level >= 2) touch_rows_of(var);
    // Both bounds now meet, so the variable is filed under its fixed value beside others fixed at
    // the same number. pop_constraint reads that value back to take it out.
    if (deduction_level >= 3 && !important_vars.empty() && !opposite.is_infinite() && opposite == b) {
        fixed_vars_by_value[b].insert(var);
        if (is_important(var)) check_fixed_eq(var, b);
    }
    return true;
}

bool Solver::push_equal_bound(int id) {
    if (push_lower_bound(id, nullptr, false)) return push_upper_bound(id, nullptr, false);
    // The failed lower half has left one entry. This filler makes two, the number pop_constraint
    // removes for an equality. A failing upper half records its own.
    constraint_stack.emplace_back(id, -1);
    return false;
}

bool Solver::push_diseq_bound(int id) {
    if (verbosity > 0) std::printf("LA- push_diseq_bound: %d\n", id);
    // No bound can express x != c, so the entry carries -1 and the test is left to the check.
    // pushed_diseqs grows even during a conflict, because pop_constraint shrinks it for each
    // popped disequality.
    constraint_stack.emplace_back(id, -1);
    pushed_diseqs.push_back(id);
    return !in_conflict;
}

bool Solver::push_constraint(int id) {
    switch (atom_of(id).kind()) {
        case RangeConstraint::LOWER:
            return push_lower_bound(id, nullptr, false);
        case RangeConstraint::EQUAL:
            return push_equal_bound(id);
        case RangeConstraint::UPPER:
            return push_upper_bound(id, nullptr, false);
        case RangeConstraint::DISEQ:
            return push_diseq_bound(id);
        default:
            detail::internal_error("constraint " + std::to_string(id) + " has an unknown kind");
    }
}

void Solver::pop_constraint() {
    assert(!constraint_stack.empty());
    const auto [id, var] = constraint_stack.back();
    if (verbosity >= 1) std::printf("LA - pop_constraint: %d\n", id);
    // Row ids are not among the told atoms, so atom_of would abort on one. This flag guards those
    // lookups.
    const bool is_row = equation_ids.contains(id);
    // Must come before the bound stack is popped, since the value under which the variable was
    // filed is read from the current top.
    if (deduction_level >= 3 && !important_vars.empty() && !is_row) {
        const int atom_var = atom_of(id).var;
        const VariableBounds::BoundElement& top = bounds[atom_var].top();
        if (!top.lower.is_infinite() && !top.upper.is_infinite() && top.lower == top.upper) {
            auto it = fixed_vars_by_value.find(top.lower);
            if (it != fixed_vars_by_value.end()) it->second.erase(atom_var);
        }
    }
    // An equality that tightened both sides has two elements with its id. This removes the newer
    // one, and the EQUAL case below removes the older.
    if (var > 0) bounds[var].pop_constraint(id);
    constraint_stack.pop_back();
    if (!is_row) {
        RangeConstraint& atom = atom_of(id);
        if (atom.kind() == RangeConstraint::DISEQ) pushed_diseqs.pop_back();
        atom.set_unasserted(true);
        if (atom.kind() == RangeConstraint::EQUAL) {
            // The equality's first (lower-bound) entry is now on top.
            assert(!constraint_stack.empty() && constraint_stack.back().first == id);
            const int first_var = constraint_stack.back().second;
            if (first_var > 0) bounds[first_var].pop_constraint(id);
            constraint_stack.pop_back();
        }
    }
    if (awaiting_pops && constraint_stack.size() <= sat_trail_height) awaiting_pops = false;
    if (constraint_stack.size() < failed_push_height) failed_push_height = 0;
    // Lowering the mark keeps later pushes from passing for entries below it. From mark 10,
    // popping to 8 and pushing two more gives height 10 again, but the mark stays at 8.
    sat_trail_height = std::min(sat_trail_height, constraint_stack.size());
    // One pop clears the flag even if the failed push lies deeper in the trail. failed_push_height
    // stays set until that push is gone too.
    in_conflict = false;
    // Queued implications may rest on the bound just removed, so none of them is kept.
    clear_implications();
}

VarSparseSet Solver::get_constraints_on_stack() const {
    VarSparseSet ids;
    // The set merges the two entries of an equality into one id. Row ids recorded by add_equation
    // are included.
    for (const auto& e : constraint_stack) ids.insert(e.first);
    return ids;
}

// --- hypothesis proofs --------------------------------------------------------

proof::InferenceRule* Solver::get_or_create_hyp_proof(int id, bool ge_half) {
    const int kind = atom_of(id).kind();
    int key = id, sign = 0;
    // An equality or disequality has two halves, told apart in the cache by the sign of the key:
    // for id 12 the >= half is cached under -12 with sign 1, the <= half under 12 with sign -1.
    // This needs positive ids.
    if (kind == RangeConstraint::EQUAL || kind == RangeConstraint::DISEQ) {
        key = ge_half ? -id : id;
        sign = ge_half ? 1 : -1;
    }
    auto [it, inserted] = hyp_proof_cache.emplace(key, nullptr);
    if (inserted) it->second = new LaHypRule(key < 0 ? -key : key, sign);
    // The cache keeps the reference from creation, and the caller gets an additional one that it
    // must release or pass on.
    return it->second->ref();
}

void Solver::clear_implications() {
    // Queue, read position and set are reset together. A leftover position would skip atoms queued
    // later, and a leftover set entry would make push_bound drop a bound that is needed.
    implied_queue.clear();
    implied_read_pos = 0;
    implied_set.clear();
    if (proof_logging) {
        for (auto& p : implication_proofs) p.second->unref();
        implication_proofs.clear();
    }
    important_eqs.clear();
    offset_rows.clear();
    offset_rows_stale = true;
}

// --- debug dump ---------------------------------------------------------------

void Solver::dump_debug_status(FILE* f) {
    std::fprintf(f, "\n\nLA SOLVER, BEGIN DEBUG STATUS\n");
    std::fprintf(f, "TABLEAU:\n%s\n", tableau.to_str().c_str());
    const std::vector<int> all = tableau.get_all_variables();
    auto value_line = [&](int v) {
        std::fprintf(f, "x%d: %s, saved: %s\n", v, values[v].to_str().c_str(),
                     saved_values[v].to_str().c_str());
    };
    auto bounds_line = [&](int v) { std::fprintf(f, "x%d: %s\n", v, bounds[v].to_str().c_str()); };
    std::fprintf(f, "\nVAR VALUES:\nBASIC:\n");
    for (int v : tableau.get_basic_variables()) value_line(v);
    std::fprintf(f, "\nPARAMETRIC:\n");
    for (int v : all)
        if (!tableau.is_basic(v)) value_line(v);
    std::fprintf(f, "\nVAR BOUNDS:\nBASIC:\n");
    for (int v : tableau.get_basic_variables()) bounds_line(v);
    std::fprintf(f, "\nPARAMETRIC:\n");
    for (int v : all)
        if (!tableau.is_basic(v)) bounds_line(v);
    std::fprintf(f, "\nCONSTRAINTS ON STACK:\n");
    // Printed newest first. An entry that pushed no bound shows its variable as x-1.
    for (auto it = constraint_stack.rbegin(); it != constraint_stack.rend(); ++it)
        std::fprintf(f, "%d, x%d\n", it->first, it->second);
    std::fprintf(f, "\nLA SOLVER, END DEBUG STATUS\n\n");
    std::fflush(f);
}

}  // namespace qorv::lasolver
