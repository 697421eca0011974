/*
 * Translates linear forms into constraints, feeds them to the integer core and reports its
 * verdicts, conflicts and values. Pushing only records an id; solve translates what is new on the
 * stack, enters variables and adds the constraints the core lacks. Popping withdraws a constraint
 * from the core when its last stacked copy goes, while its translation stays cached until
 * destruction. The two counted checks wrap solve and differ in how they class an undecided result.
 */
#include "theorysolver/eulersolver/euler_class.h"

#include <iostream>

#include "core/os.h"
#include "engine/linear_term_mapper.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"

namespace qorv {

namespace {

// The handlers over the two simplexes derive from IhSolver and are made
// here by their kind; the base core reduces equalities and answers
// undecided for the inequalities.
IhSolver* make_core(Euler_Class::SolverType type, int verbose) {
    switch (type) {
        case Euler_Class::IH_LA: return new IhSolverLA((unsigned)verbose);
        case Euler_Class::IH_CW: return new IhSolverCW((unsigned)verbose);
        case Euler_Class::IH_BASIC: break;
    }
    return new IhSolver((unsigned)verbose);
}

// The strict form p < 0 over integer variables: scaled to integral
// coefficients, p < 0 holds exactly when p - c + floor(c) + 1 <= 0 (c the
// scaled constant). With integral coefficients and constant this is p + 1.
void make_non_strict(IhPolynome* p) {
    // Becomes the least common multiple of the coefficients' denominators. The constant's own
    // denominator is left out because the floor below takes care of it. For x/2 + y/3 - 5/4 < 0
    // the factor is 6, giving 3x + 2y - 15/2 < 0.
    mpz_class l(1);
    p->for_each([&l](const IhMonome& m) { mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), m.coeff.get_den_mpz_t()); });
    if (l != 1) p->multiply_this(mpq_class(l));
    mpz_class floor;
    // Rounds towards minus infinity, which matters for negative constants: -15/2 gives -8, so the
    // constant becomes -7 and 3x + 2y <= 7 remains. Truncating to -7 would give 3x + 2y <= 6 and
    // lose the solutions at 7.
    mpz_fdiv_q(floor.get_mpz_t(), p->constant.get_num_mpz_t(), p->constant.get_den_mpz_t());
    p->constant = floor + 1;
}

}  // namespace

// Slot 0 of vars is a null filler: has_var rejects id 0, and both vars_entered and print_values
// start at 1.
Euler_Class::Euler_Class(LinearTermMapper& m, SolverType type, int verbose_flag)
    : mapper(m), solver(make_core(type, verbose_flag)), vars(1, nullptr), verbose(verbose_flag) {}

// Constraints and variables are owned here, not by the core. The variables go last because the
// polynomes and the core's table were given pointers to them.
Euler_Class::~Euler_Class() {
    for (auto& entry : constraint_map) delete entry.second;
    delete solver;
    for (IhVariable* v : vars) delete v;
}

// A pushed constraint may not be translated yet, so the mapper's form answers until a cached
// constraint exists.
bool Euler_Class::is_equality(int id) {
    if (const auto it = constraint_map.find(id); it != constraint_map.end()) return it->second->rel == IH_REL_EQ;
    return mapper.linear_term(id).relation == LinearTerm::OP_EQ;
}

// ---- the stack -------------------------------------------------------------------

void Euler_Class::push_constraint(int id) {
    if (verbose) (is_equality(id) ? eq_count : ineq_count)++;
    pushed_total++;
    pushed_ids.push_back(id);
    if ((size_t)id >= push_copies.size()) push_copies.resize((size_t)id + 1, 0);
    push_copies[id]++;
}

void Euler_Class::pop_constraint() {
    // The stack must not be empty here.
    const int id = pushed_ids.back();
    if (verbose) (is_equality(id) ? eq_count : ineq_count)--;
    // An id pushed and popped between two checks never reached the core, hence the presence test.
    // With 7, 9, 7 stacked, the first pop leaves one copy of 7 and the core keeps it; only popping
    // the oldest entry removes it.
    if (--push_copies[id] == 0 && solver->is_present(id)) {
        if (constraint_map.at(id)->rel == IH_REL_EQ)
            solver->remove_equality(id);
        else
            solver->remove_inequality(id);
    }
    popped_total++;
    pushed_ids.pop_back();
}

// n must not exceed the number of stacked ids, as pop_constraint does not test for an empty stack.
void Euler_Class::pop_constraints(int n) {
    for (int i = 0; i < n; i++) pop_constraint();
}

void Euler_Class::pop_constraints_to(int id) {
    while (!pushed_ids.empty() && pushed_ids.back() != id) pop_constraint();
}

// ---- translation ---------------------------------------------------------------

IhVariable* Euler_Class::get_IhVar(int var) {
    if ((size_t)var < vars.size() && vars[var] != nullptr) return vars[var];
    if ((size_t)var >= vars.size()) vars.resize((size_t)var + 1, nullptr);
    return vars[var] = new IhVariable((unsigned)var, IH_VAR_STANDARD);
}

// sum op k becomes a polynome compared with 0: sum - k = 0, sum - k <= 0,
// k - sum <= 0; a strict relation is the non-strict one past the nearest
// integer point (x < 5/2 is x <= 2, x > 3 is x >= 4).
IhConstraint* Euler_Class::get_IhConstr(int id) {
    // Counts lookups answered from the cache as well as real translations.
    get_constr_calls++;
    if (const auto it = constraint_map.find(id); it != constraint_map.end()) return it->second;
    const LinearTerm& form = mapper.linear_term(id);
    IhPolynome* p = new IhPolynome();
    for (const auto& [var, coeff] : form.coeffs)
        if (sgn(coeff) != 0) p->add_monome(coeff, get_IhVar(var));
    // Moves the right-hand side over: x <= 5 becomes x - 5 <= 0.
    p->constant = -form.constant;
    IhRelation rel = IH_REL_LEQ;
    switch (form.relation) {
        case LinearTerm::OP_LT: make_non_strict(p); break;
        case LinearTerm::OP_LE: break;
        case LinearTerm::OP_EQ: rel = IH_REL_EQ; break;
        case LinearTerm::OP_GE: p->negate_this(); break;
        // Negation has to precede the rounding. x > 5/2 turns into 5/2 - x < 0, then 3 - x <= 0,
        // which is x >= 3. Rounding first would give x - 2 and, once negated, x >= 2.
        case LinearTerm::OP_GT:
            p->negate_this();
            make_non_strict(p);
            break;
        // Ends the process, so a disequality must never be pushed; the adapter drops negated
        // equalities before they get here.
        case LinearTerm::OP_NE:
            std::cerr << "Arisolver Error: Euler does not handle negated equalities" << std::endl;
            os::exit_process(-1);
        default:
            std::cerr << "Arisolver Error: Invalid operator" << std::endl
                      << "The linear term is: " << form << std::endl;
            os::exit_process(-1);
    }
    // Without variables the polynome is a bare constant, and neither normalize nor tighten is run
    // on it.
    const bool has_variables = p->integer_count() != 0;
    if (has_variables) p->normalize();
    IhConstraint* c = new IhConstraint(p, rel);
    if (has_variables && rel != IH_REL_EQ) c->tighten();
    // The core is later asked about this constraint by its id, in is_present and in the remove
    // calls.
    c->id = (uint32_t)id;
    constraint_map[id] = c;
    return c;
}

// ---- checks ---------------------------------------------------------------------------

int Euler_Class::solve(int level) {
    // Translation must finish before the adding loop below, where constraint_map[id] would insert
    // a null constraint for an untranslated id.
    for (int id : pushed_ids)
        if (!has_constr(id)) get_IhConstr(id);
    std::vector<IhVariable*>& table = solver->std_vars;
    for (; vars_entered < vars.size(); vars_entered++) {
        IhVariable* v = vars[vars_entered];
        if (v == nullptr) continue;
        if (table.size() <= v->id) table.resize((size_t)v->id + 1, nullptr);
        if (table[v->id] == nullptr) table[v->id] = v;
    }
    // Goes from the oldest push to the newest. Constraints kept from an earlier check, and further
    // copies of an id, are already present and are skipped.
    for (int id : pushed_ids)
        if (!solver->is_present(id)) solver->add_constraint(constraint_map[id]);
    const int result = solver->solve(level, 0, 0);
    if (result == 0) {
        std::vector<int> eqs, ineqs;
        solver->get_conflict(eqs, ineqs);
        if (verbose) {
            static const char* const labels[] = {"UNS ( EU )", "UNS ( EU_CW )", "UNS ( EU_BB )"};
            // The bounds test keeps an unexpected level from reading past the three labels.
            if (level >= 0 && level <= 2) std::cout << labels[level] << std::endl;
            std::cout << "EU: Conflict set ( " << eqs.size() << " + " << ineqs.size() << " ) : ";
            for (int id : eqs) std::cout << "eq" << id << ' ';
            for (int id : ineqs) std::cout << "in" << id << ' ';
            std::cout << std::endl;
        }
        // Only appends: the counted checks clear the old conflict beforehand, so a direct caller
        // of solve adds to whatever is there.
        conflict.insert(conflict.end(), eqs.begin(), eqs.end());
        conflict.insert(conflict.end(), ineqs.begin(), ineqs.end());
    }
    return result;
}

// Leaves the line open and flushes it, so the text shows while the core works and the verdict
// lands on the same line.
void Euler_Class::print_check_header() {
    if (!verbose) return;
    std::cout << "EU: # Equalities   : " << eq_count << std::endl
              << "EU: # Inequalities : " << ineq_count << std::endl
              << "EU: Checking Satisfiability ... " << std::flush;
}

void Euler_Class::print_sat_line(int level) const {
    static const char* const labels[] = {"SAT ( EU )", "SAT ( EU_CW )", "SAT ( EU_BB )"};
    if (level >= 0 && level <= 2) std::cout << labels[level] << std::endl;
}

// Clears the conflict first, so after a satisfiable or undecided answer get_conflict returns an
// empty list.
int Euler_Class::is_satisfiable(int level) {
    conflict.clear();
    print_check_header();
    const int result = solve(level);
    if (result == 1) {
        sat_count++;
        if (verbose) {
            print_sat_line(level);
            std::cout << "EU: Solution: ";
            print_values();
            std::cout << std::endl;
        }
    } else if (result == 0) {
        unsat_count++;
    } else if (result == 2) {
        dontknow_count++;
        if (verbose) std::cout << "EU: Timeout" << std::endl;
    }
    return result;
}

int Euler_Class::is_maybe_satisfiable(int level) {
    conflict.clear();
    print_check_header();
    const int result = solve(level);
    // Only a proven contradiction counts as unsatisfiable; an undecided 2 is counted, and printed
    // in verbose mode, with the satisfiable answers.
    if (result == 0) {
        maybe_unsat_count++;
    } else {
        if (verbose) print_sat_line(level);
        maybe_sat_count++;
    }
    return result;
}

// ---- values and text ---------------------------------------------------------------------

void Euler_Class::get_value_as_string(int var, std::string& out) const {
    // An unused id clears the caller's string, so no earlier text survives in it. Fractions come
    // out as numerator/denominator, such as -7/2.
    if (has_var(var))
        out = vars[var]->value.get_str();
    else
        out.clear();
}

void Euler_Class::print_values() const {
    for (size_t i = 1; i < vars.size(); i++)
        if (vars[i] != nullptr) std::cout << 'x' << i << '=' << vars[i]->value << ' ';
}

void Euler_Class::print_status() const { std::cout << "BEGIN EULER STATUS" << std::endl << "END EULER STATUS" << std::endl; }

// Call totals are summed from the outcome counters, so direct calls of solve do not appear in
// them.
void Euler_Class::print_stats() const {
    std::cout << "EU: BEGIN EULER STATISTICS" << std::endl
              << "EU: Pushed constraints: " << pushed_total << std::endl
              << "EU: Popped constraints: " << popped_total << std::endl
              << "EU: Calls to is_satisfiable: " << sat_count + unsat_count + dontknow_count << " (sat: " << sat_count
              << ", unsat: " << unsat_count << ", dontknow: " << dontknow_count << ")" << std::endl
              << "EU: Calls to is_maybe_satisfiable: " << maybe_sat_count + maybe_unsat_count
              << " (maybe sat: " << maybe_sat_count << ", unsat: " << maybe_unsat_count << ")" << std::endl
              << "EU: Get_constr calls: " << get_constr_calls << std::endl
              << "EU: END EULER STATISTICS" << std::endl;
}

}  // namespace qorv
