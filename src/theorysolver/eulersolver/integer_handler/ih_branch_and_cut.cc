// IhSolverCW: the depth-first branch and cut over bounds on single
// variables, and the bound stacks that keep only the most recent lower and
// upper bound of each variable in the constraint simplex.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

namespace {

const char* const UNEXPECTED = "Arisolver Error: unexpected exception from cassowary ";
const char* const UNKNOWN_RELATION = "Arisolver Error: unknown relation ";

// A throw during a removal goes to ih_cw_fatal, since the bound stacks could no longer be matched
// with what the simplex holds. The number tells the call sites apart.
void remove_or_die(ClSimplexSolver* solver, ClConstraint* c, int line) {
    try {
        solver->RemoveConstraint(c);
    } catch (...) {
        ih_cw_fatal(UNEXPECTED, line);
    }
}

void add_or_die(ClSimplexSolver* solver, ClConstraint* c, int line) {
    try {
        solver->AddConstraint(c);
    } catch (...) {
        ih_cw_fatal(UNEXPECTED, line);
    }
}

void trace_nodes(int nodes) {
    std::printf("\rEU: Performing B&B. Nodes explored...........: %5d", nodes);
    std::fflush(stdout);
}

}  // namespace

// ---- bound stacks ------------------------------------------------------------------------

bool CW_Var_Bounds_Handler::Push(bound_type t, const mpq_class& value, std::vector<bool>& used) {
    if (t != BOUND_LOWER && t != BOUND_UPPER) ih_cw_fatal(UNKNOWN_RELATION, 1094);
    const bool upper = t == BOUND_UPPER;
    std::vector<ClConstraint*>& stack = upper ? upper_stack : lower_stack;
    // The former top leaves the simplex but stays on the stack, so that Pop can put it back. After
    // upper bounds 5 and then 3, only 3 is in force while 5 waits below.
    if (!stack.empty()) {
        remove_or_die(solver, stack.back(), upper ? 961 : 1032);
        in_solver--;
    }
    ClConstraint* b = new ClLinearInequality(*variable, upper ? CN_LESS_EQUAL : CN_GREATER_EQUAL, ClLinearExpression(value));
    stack.push_back(b);
    // Ids start at -1 for the first bound of a stack and never reach 0, so the explanation loop
    // below can tell branching bounds from constraints, whose ids index `used`.
    b->id = -(int)stack.size();
    try {
        solver->AddConstraint(b);
    } catch (const ExCLRequiredFailureWithExplanation& e) {
        // The refusal names the constraints it rests on. Their marks add up over all refused
        // bounds of the search, and nothing here clears them.
        for (const ClConstraint* c : e.explanation())
            if (c->id >= 0 && (size_t)c->id < used.size()) used[(size_t)c->id] = true;
        // Restores the state before the call: the refused bound goes, the former top returns, and
        // bound_values gets no entry. After false the caller must not call Pop for this bound.
        stack.pop_back();
        delete b;
        if (!stack.empty()) {
            add_or_die(solver, stack.back(), upper ? 1012 : 1084);
            in_solver++;
        }
        return false;
    }
    in_solver++;
    mpz_class v;
    // The search passes only whole numbers, for which the truncating division is exact. Lower and
    // upper bounds share bound_values, so its last entry belongs to the newest bound of either
    // kind.
    mpz_tdiv_q(v.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
    bound_values.push_back(v);
    return true;
}

// Needs a bound of kind t on its stack. Bounds of one variable must go in reverse order of their
// pushes across both kinds, because the last entry of bound_values is dropped whatever t is.
void CW_Var_Bounds_Handler::Pop(bound_type t) {
    if (t != BOUND_LOWER && t != BOUND_UPPER) ih_cw_fatal(UNKNOWN_RELATION, 1186);
    const bool upper = t == BOUND_UPPER;
    std::vector<ClConstraint*>& stack = upper ? upper_stack : lower_stack;
    remove_or_die(solver, stack.back(), upper ? 1120 : 1157);
    in_solver--;
    delete stack.back();
    stack.pop_back();
    if (!stack.empty()) {
        add_or_die(solver, stack.back(), upper ? 1138 : 1175);
        in_solver++;
    }
    bound_values.pop_back();
}

// Turns x <= v into x >= v + 1, for example 2 into 3, and needs that upper bound to be the
// variable's newest one. The value is copied first because Pop drops it. On false neither bound is
// in force.
bool CW_Var_Bounds_Handler::SwitchToLower(std::vector<bool>& used) {
    const mpz_class v = bound_values.back();
    Pop(BOUND_UPPER);
    return Push(BOUND_LOWER, mpq_class(v + 1), used);
}

void CW_Var_Bounds_Handler::Clear() {
    for (bool upper : {true, false}) {
        std::vector<ClConstraint*>& stack = upper ? upper_stack : lower_stack;
        if (stack.empty()) continue;
        // Only the top of a stack is known to the simplex, so one removal is enough before all the
        // bounds are deleted.
        remove_or_die(solver, stack.back(), upper ? 1224 : 1249);
        in_solver--;
        for (ClConstraint* c : stack) delete c;
        stack.clear();
    }
    bound_values.clear();
}

// ---- the search ------------------------------------------------------------------------------

size_t IhSolverCW::real_var_position(long draw, size_t n) {
    // Scales a draw from 0..2147483647 to a position: with n = 4, 1073741824 gives 2. The largest
    // draw gives n itself and is pulled back to n - 1. n must not be 0, or n - 1 would wrap.
    const size_t pos = (size_t)((long double)draw / 2147483647.0L * (long double)n);
    return pos < n ? pos : n - 1;
}

// Picks at random among the variables whose present value has a denominator other than 1. There
// must be at least one, so the caller tests for an integral point first.
void IhSolverCW::_CW_Choose_real_var(unsigned& index, bool& aux) {
    std::vector<std::pair<unsigned, bool>> candidates;
    for (bool is_aux : {false, true}) {
        const std::vector<ClVariable*>& table = is_aux ? cw_aux_vars : cw_std_vars;
        for (size_t i = 0; i < table.size(); i++)
            if (table[i] != nullptr && mpz_cmp_ui((*table[i])->Value().get_den_mpz_t(), 1) != 0)
                candidates.emplace_back((unsigned)i, is_aux);
    }
    const size_t pos = real_var_position(std::rand(), candidates.size());
    index = candidates[pos].first;
    aux = candidates[pos].second;
}

// Returns 1 for an integral point, 0 when every branch was refused and 2 when undecided. It dives
// by adding bounds until both sides of a variable are refused, then backtracks through
// `decisions`.
int IhSolverCW::_CW_Branch_and_Cut(int& budget, bool check, std::vector<bool>& used) {
    // One entry per accepted bound on the current path, oldest first. As this is also the order of
    // the pushes, the last entry always names the newest bound of its handler.
    struct Decision {
        bool aux;
        unsigned index;
        bool upper;  // the upper bound in force, the lower not tried yet
    };
    std::vector<Decision> decisions;
    std_bounds.assign(cw_std_vars.size(), nullptr);
    aux_bounds.assign(cw_aux_vars.size(), nullptr);
    for (bool is_aux : {false, true}) {
        const std::vector<ClVariable*>& table = is_aux ? cw_aux_vars : cw_std_vars;
        std::vector<CW_Var_Bounds_Handler*>& bounds = is_aux ? aux_bounds : std_bounds;
        // Slot 0 gets no handler, so the choice of a branching variable relies on that slot being
        // null.
        for (size_t i = 1; i < table.size(); i++) {
            if (table[i] == nullptr) continue;
            bounds[i] = new CW_Var_Bounds_Handler();
            bounds[i]->variable = table[i];
            bounds[i]->solver = cw_solver;
        }
    }
    auto handler = [&](bool is_aux, unsigned index) { return is_aux ? aux_bounds[index] : std_bounds[index]; };

    int nodes = 0, answer = 0;
    if (_CW_Check_all_integers()) {
        answer = 1;
    } else {
        for (;;) {
            if (handler_verbose) trace_nodes(nodes);
            if (_CW_Check_all_integers()) {
                answer = 1;
                break;
            }
            // Tested after the integrality check, so a solution reached on the last node still
            // counts. A budget of 0 or less sets no limit.
            if (budget > 0 && nodes > budget) {
                answer = 2;
                break;
            }
            unsigned index = 0;
            bool is_aux = false;
            _CW_Choose_real_var(index, is_aux);
            CW_Var_Bounds_Handler* h = handler(is_aux, index);
            const mpq_class& value = (*h->variable)->Value();
            mpz_class f;
            // Rounds toward minus infinity, so that both sides exclude the present value: -5/2
            // gives x <= -3 and x >= -2. Truncation would give x <= -2, which -5/2 still
            // satisfies.
            mpz_fdiv_q(f.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
            // A bound the simplex accepts whose point fails the check ends
            // the search undecided, with that bound taken back.
            int tried = 0;  // 1 upper accepted, 2 lower accepted, -1 point check failed
            nodes++;
            if (h->Push(BOUND_UPPER, mpq_class(f), used)) {
                tried = _CW_Check_Feasible_Point(check) ? 1 : -1;
                if (tried < 0) h->Pop(BOUND_UPPER);
            }
            // Reached with 0 only if the simplex refused the upper bound. A lower bound accepted
            // here is recorded with `upper` false, so backtracking drops it without trying the
            // other side again.
            if (tried == 0) {
                nodes++;
                if (h->Push(BOUND_LOWER, mpq_class(f + 1), used)) {
                    tried = _CW_Check_Feasible_Point(check) ? 2 : -1;
                    if (tried < 0) h->Pop(BOUND_LOWER);
                }
            }
            if (tried > 0) {
                decisions.push_back({is_aux, index, tried == 1});
                continue;
            }
            if (tried < 0) {
                answer = 2;
                break;
            }
            bool resumed = false, failed_point = false;
            // Undoes decisions from the newest. An upper bound is switched to its lower side and
            // the dive resumes there if that is accepted; a lower bound has no side left and is
            // popped.
            while (!decisions.empty() && !resumed && !failed_point) {
                Decision& top = decisions.back();
                CW_Var_Bounds_Handler* g = handler(top.aux, top.index);
                if (top.upper) {
                    nodes++;
                    if (g->SwitchToLower(used)) {
                        if (_CW_Check_Feasible_Point(check)) {
                            top.upper = false;
                            resumed = true;
                            continue;
                        }
                        g->Pop(BOUND_LOWER);
                        failed_point = true;
                    }
                    // After a refused switch the handler has already dropped the upper bound, so
                    // only the decision is left to remove.
                    decisions.pop_back();
                } else {
                    g->Pop(BOUND_LOWER);
                    decisions.pop_back();
                }
            }
            if (resumed) continue;
            answer = failed_point ? 2 : 0;
            break;
        }
    }

    if (handler_verbose) {
        trace_nodes(nodes);
        std::printf("\r                                                        \r");
        std::fflush(stdout);
    }
    for (std::vector<CW_Var_Bounds_Handler*>* bounds : {&std_bounds, &aux_bounds}) {
        for (CW_Var_Bounds_Handler* h : *bounds) {
            if (h == nullptr) continue;
            h->Clear();
            delete h;
        }
        bounds->clear();
    }
    if (answer == 1 && check) _CW_store_solution();
    // A completed refutation reports its node count through `budget`; with the other answers the
    // caller's value stays.
    if (answer == 0 && check) budget = nodes;
    return answer;
}
