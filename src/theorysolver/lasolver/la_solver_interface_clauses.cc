// LaSolverInterface: lemmas after a consistent check (splits of integer
// disequalities, Gomory cut clauses, branch and bound) and the integrality
// tests behind them.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"
#include "printer/writer.h"
#include "theorysolver/lasolver/la_solver_interface.h"

namespace qorv {

namespace {

// The range upper - lower, plus infinity when either bound is.
DNumber range_of(lasolver::Solver& s, int v) {
    DNumber lower, upper;
    s.get_lower_bound(v, lower);
    s.get_upper_bound(v, upper);
    if (lower.is_infinite() || upper.is_infinite()) return DNumber::plus_inf;
    return upper - lower;
}

}  // namespace

// Depends on what the last check left behind: its answer, branch_candidates, cuts_built and cuts.
// One call yields one kind of lemma: splits first, then cuts, and a branch only when no cuts were
// built. True means at least one clause was appended.
bool LaSolverInterface::get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                        std::vector<proof::InferenceRule*>* rules) {
    if (!last_check_result) return false;
    // Every pending negated equality is split: nothing else decides it.
    if (split_pending_equalities(clauses, flags, rules)) return true;
    if (!cuts_allowed || branch_candidates.empty()) return false;
    if (cuts_built) {
        Formula& f = *smt_solver.formula;
        bool added = false;
        for (const lasolver::GomoryCut& c : cuts) {
            // A false cut is a conflict, which check answers with false and get_conflict_set
            // explains through the cut's reasons, so it gives no lemma.
            if (c.term->get_kind() == Term::TERM_FALSE) continue;
            flags = NewClausesFlags(0);
            std::vector<Term*> clause;
            clause.reserve(c.reasons.size() + 1);
            for (const auto& cell : c.reasons) {
                // The reasons together imply the cut, so each enters the clause negated: reasons p
                // and !q with cut t give !p | q | t.
                const Lit l = LinearTermMapper::constraint_to_lit(cell.constraint_id);
                Term* atom = smt_solver.var_to_atom[size_t(var(l))];
                clause.push_back(sign(l) ? atom : f.make_not(atom));
            }
            clause.push_back(c.term);
            clauses->push_back(std::move(clause));
            if (rules != nullptr) rules->push_back(nullptr);
            added = true;
        }
        return added;
    }
    return branch_and_bound(clauses, flags, rules);
}

// split_eqs outlives the pending list, so an equality is split only once. When all pending ones
// were split before, the result is false and the caller goes on to cuts or branching.
bool LaSolverInterface::split_pending_equalities(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                                 std::vector<proof::InferenceRule*>* rules) {
    if (pending_negated_eqs.empty()) return false;
    flags = NEWCL_TELL_ALL | NEWCL_DECISION_ATOMS | NEWCL_PERMANENT;
    EqualitySplitter splitter(smt_solver.formula);
    bool split = false;
    for (Term* eq : pending_negated_eqs) {
        if (!split_eqs.insert(eq).second) continue;
        // The splitter appends its clauses itself. Counting from here gives rules one null entry
        // per new clause, which keeps the two vectors parallel.
        const size_t before = clauses->size();
        Term *le1 = nullptr, *le2 = nullptr;
        splitter.split_equality(eq, le1, le2, clauses, false);
        for (const Term* a : {eq, le1, le2}) smt_solver.pass_both_polarities(a);
        if (rules != nullptr)
            for (size_t i = before; i < clauses->size(); i++) rules->push_back(nullptr);
        split = true;
    }
    // Both must be emptied together: push_constraints queues an atom only if pending_set does not
    // hold it yet, so a leftover entry would keep that atom from being queued again.
    pending_negated_eqs.clear();
    pending_set.clear();
    return split;
}

// Branches on the candidate with the smallest range between its bounds. The caller makes sure that
// branch_candidates is not empty. For a value of 2.5 the clauses are t <= 2 | 3 <= t and its
// counterpart, which forbids both at once.
bool LaSolverInterface::branch_and_bound(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                         std::vector<proof::InferenceRule*>* rules) {
    int chosen = 0;
    DNumber best = DNumber::plus_inf;
    // Without this flag, candidates that all have an infinite range would never beat the initial
    // infinity, and chosen would stay 0.
    bool first = true;
    for (int v : branch_candidates) {
        DNumber r = range_of(*solver, v);
        if (first || r < best) {
            chosen = v;
            best = std::move(r);
            first = false;
        }
    }
    const double draw = double(std::rand());
    // The comparison is strict and the quotient is never negative, so a frequency of 0 always
    // keeps the smallest range.
    if (branch_rand_freq > draw / 2147483647.0)
        chosen = branch_candidates[size_t(std::rand()) % branch_candidates.size()];

    // A row's slack variable is branched on through the sum it stands for.
    Term* t = constraint_mapper.is_equation_var(chosen) ? get_term_from_equation(chosen) : term_mapper.term(chosen);
    if (t == nullptr) return false;
    QNumber floor_value;
    solver->get_floor_value(chosen, floor_value);
    note_branch(t, floor_value);
    Formula& f = *smt_solver.formula;
    Term* a = f.make_leq(t, f.make_number(qnumber_to_str(floor_value)));
    Term* b = f.make_leq(f.make_number(qnumber_to_str(floor_value + 1)), t);
    flags = NEWCL_TELL_ALL | NEWCL_DECISION_ATOMS | NEWCL_PERMANENT;
    clauses->push_back({a, b});
    if (rules != nullptr) rules->push_back(nullptr);
    the_logger() << loglevel(3) << "LA - performing Branch and Bound on: " << t << ", clause: " << a << " | " << b
                 << EndLog;
    clauses->push_back({f.make_not(a), f.make_not(b)});
    if (rules != nullptr) rules->push_back(nullptr);
    return true;
}

bool LaSolverInterface::integer_solver_present() const {
    for (const std::string& name : smt_solver.tsolver_names)
        if (name == "laz" || name == "lazold") return true;
    return false;
}

// A single other solver must decide all constraints held here; coverage shared between several
// does not count. Rows in equation_ids are skipped, and an empty stack gives false, not a vacuous
// true.
bool LaSolverInterface::other_solver_decides_integrally() const {
    for (const TheorySolver* s : smt_solver.theory_solvers) {
        if (s == this) continue;
        int held = 0;
        bool all = true;
        for (const auto& entry : solver->constraint_stack) {
            if (solver->equation_ids.contains(entry.first)) continue;
            held++;
            if (!s->decides_integrally(LinearTermMapper::constraint_to_lit(entry.first))) {
                all = false;
                break;
            }
        }
        if (all && held > 0) return true;
    }
    return false;
}

bool LaSolverInterface::branch_budget_spent() const {
    // The search number is compared because note_branch resets the counters only at the first
    // branch of a new search; until then they describe an earlier one.
    return branch_ranges_search == smt_solver.num_searches && most_widenings >= kBranchWideningLimit;
}

// Keeps the span of floors branched on per term and counts how often it grows. Floors 3, 5, 4, 2
// give 3..3, then 3..5 (one widening), no change for 4, then 2..5 (two). The budget looks at the
// largest count of one term, not at the sum.
void LaSolverInterface::note_branch(Term* t, const QNumber& f) {
    if (branch_ranges_search != smt_solver.num_searches) {
        branch_ranges.clear();
        branch_ranges_search = smt_solver.num_searches;
        most_widenings = 0;
    }
    const auto found = branch_ranges.find(t);
    if (found == branch_ranges.end()) {
        branch_ranges.emplace(t, BranchRange{f, f, 0});
        return;
    }
    BranchRange& r = found->second;
    if (f < r.lowest)
        r.lowest = f;
    else if (r.highest < f)
        r.highest = f;
    else
        return;
    r.widenings++;
    most_widenings = std::max(most_widenings, r.widenings);
}

// ---- integrality ---------------------------------------------------------------------------

bool LaSolverInterface::model_is_integral(bool collect) {
    // The values read below come from this model. branch_candidates is cleared even when collect
    // is false, so a mere test discards the candidates of an earlier check.
    build_model();
    branch_candidates.clear();
    QNumber q;
    for (int v : constraint_mapper.get_all_vars()) {
        if (!solver->get_value(v, q) || !is_integer_var(v) || q.is_int()) continue;
        if (!collect) return false;
        branch_candidates.push_back(v);
    }
    // Rows are examined only once some integer variable has a fractional value; they add
    // candidates but never change the answer.
    if (branch_candidates.empty()) return true;
    for (int s : constraint_mapper.get_all_equation_vars()) {
        if (!solver->get_value(s, q) || !equation_is_integral(s) || q.is_int()) continue;
        the_logger() << loglevel(3) << "la - CANDIDATE EQUATION: " << s << EndLog;
        branch_candidates.push_back(s);
    }
    return false;
}

bool LaSolverInterface::equation_is_integral(int slack) {
    for (const auto& e : constraint_mapper.get_equation(slack)->get_entries())
        if (e.var != slack && !is_integer_var(e.var)) return false;
    return true;
}

// True when some integer variable is fractional although no row over integer variables has a
// fractional value. The call to model_is_integral also rebuilds the model and empties
// branch_candidates.
bool LaSolverInterface::maybe_fme_needed() {
    if (model_is_integral(false)) return false;
    QNumber q;
    for (int s : constraint_mapper.get_all_equation_vars())
        if (solver->get_value(s, q) && equation_is_integral(s) && !q.is_int()) return false;
    return true;
}

// Entries 2 for x and -3 for y give 2*x + -3*y. The slack's own entry is left out, and the result
// is null if nothing else remains.
Term* LaSolverInterface::get_term_from_equation(int slack) {
    Formula& f = *smt_solver.formula;
    Term* sum = nullptr;
    for (const auto& e : constraint_mapper.get_equation(slack)->get_entries()) {
        if (e.var == slack) continue;
        Term* p = f.make_times(f.make_number(qnumber_to_str(e.coeff)), term_mapper.term(e.var));
        sum = sum == nullptr ? p : f.make_plus(sum, p);
    }
    return sum;
}

void LaSolverInterface::dump_to_qorv(const char* path, const char* status) {
    Formula& f = *smt_solver.formula;
    Term* conj = nullptr;
    for (const auto& entry : solver->constraint_stack) {
        if (solver->equation_ids.contains(entry.first)) continue;
        Term* lit = literal_term(LinearTermMapper::constraint_to_lit(entry.first));
        conj = conj == nullptr ? lit : f.make_and(conj, lit);
    }
    // The writer prints the formula from its root, so the conjunction takes that place for the
    // time of the dump. The old root is put back even if the file cannot be opened.
    Term* root = f.get_root_term();
    f.set_root_term(conj);
    FILE* file = std::fopen(path, "a");
    if (file != nullptr) {
        std::fprintf(file, "# STATUS: %s\n", status);
        Writer::print_quorvex(f, file);
        std::fclose(file);
    }
    f.set_root_term(root);
}

}  // namespace qorv
