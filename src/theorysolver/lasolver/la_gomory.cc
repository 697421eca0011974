// Gomory mixed-integer cuts of the linear-arithmetic adapter. A tableau row
// b = sum c_j x_j whose basic integer variable has a non-integral value f
// and whose non-basic variables all sit exactly on a bound gives the cut
// sum g_j t_j >= 1, t_j >= 0 being the distance of x_j from its bound (the
// bound atom's form minus its constant, or the reverse for an upper atom).
// Every integral solution of the bound atoms satisfies it; the current
// assignment (all t_j = 0) does not. The cut is written over the problem's
// own variables through the bound atoms' linear forms.
#include <map>

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "theorysolver/lasolver/la_solver_interface.h"

namespace qorv {

namespace lasolver {

namespace {

bool integer_typed(const Term* t) { return t != nullptr && t->get_output_type().is_integer(); }

}  // namespace

bool derive_gomory_cuts(Solver* solver, LinearTermMapper* mapper, std::vector<GomoryCut>* out) {
    const size_t before = out->size();
    for (int b : solver->tableau.get_basic_variables()) {
        if (!integer_typed(mapper->term(b))) continue;
        const DNumber& value = solver->values[b];
        if (!value.get_k().is_zero() || value.get_x().is_int()) continue;
        const Equation& row = solver->tableau.row(b);
        bool on_bounds = true;
        for (const Equation::VarCoeff& e : row.get_entries()) {
            if (e.var == b) continue;
            const DNumber& x = solver->values[e.var];
            const VariableBounds::BoundElement& top = solver->bounds[e.var].top();
            if (!x.get_k().is_zero() || (x != top.upper && x != top.lower)) {
                on_bounds = false;
                break;
            }
        }
        if (!on_bounds) continue;
        GomoryCut cut;
        cut.basic_var = b;
        cut.value = value.get_x();
        for (const Equation::VarCoeff& e : row.get_entries()) {
            if (e.var == b) continue;
            const DNumber& x = solver->values[e.var];
            VariableBounds& vb = solver->bounds[e.var];
            GomoryCut::ReasonCell cell;
            cell.coeff = e.coeff;
            cell.at_upper = x == vb.top().upper && x != vb.top().lower;
            cell.constraint_id =
                cell.at_upper ? vb.get_upper_constraint_index() : vb.get_lower_constraint_index();
            cut.reasons.push_back(std::move(cell));
        }
        out->push_back(std::move(cut));
    }
    return out->size() > before;
}

}  // namespace lasolver

namespace {

mpq_class to_mpq(const QNumber& q) { return mpq_class(qnumber_to_str(q)); }

// The multiplier of a non-basic entry with row coefficient c at f0.
QNumber gomory_multiplier(const QNumber& c, const QNumber& f0, bool integral, bool at_upper) {
    const QNumber one(1);
    if (integral) {
        const QNumber fc = c - c.floor();
        if (at_upper) return fc <= f0 ? fc / f0 : (one - fc) / (one - f0);
        return fc <= one - f0 ? fc / (one - f0) : (one - fc) / f0;
    }
    if (at_upper) return c > QNumber(0) ? c / f0 : -c / (one - f0);
    return c > QNumber(0) ? c / (one - f0) : -c / f0;
}

}  // namespace

bool LaSolverInterface::build_gomory_cut() {
    cuts.clear();
    const int old = cut_countdown;
    if (cut_ratio >= 0) cut_countdown = old - 1;  // a negative ratio never counts down
    if (old == 0) {
        cut_countdown = cut_ratio;
        return false;
    }
    std::vector<lasolver::GomoryCut> derived;
    if (!lasolver::derive_gomory_cuts(solver, &term_mapper, &derived)) return false;
    for (lasolver::GomoryCut& cut : derived) {
        cut.term = make_cut_atom(cut);
        // A cut the engine already knows adds nothing (a constant is never
        // known).
        if (term_mapper.is_mapped(cut.term) || smt_solver.find_atom_var(cut.term) >= 0) continue;
        cut_atoms[cut.term] = cut;
        cuts.push_back(cut);
    }
    the_logger() << loglevel(3) << "ADDED " << int(cuts.size()) << " CUTS" << EndLog;
    return !cuts.empty();
}

Term* LaSolverInterface::make_cut_atom(lasolver::GomoryCut& cut) {
    const QNumber f0 = cut.value - cut.value.floor();
    std::map<int, mpq_class> sum;
    mpq_class rhs = 0;
    for (lasolver::GomoryCut::ReasonCell& cell : cut.reasons) {
        const LinearTerm& form = term_mapper.linear_term(cell.constraint_id);
        // The distance from the bound is integral only when the form and its
        // constant are: a fractional coefficient or constant makes it a real.
        bool integral = integer_problem && form.atom->get_child(0)->get_output_type().is_integer() &&
                        form.atom->get_child(1)->get_output_type().is_integer() &&
                        form.constant.get_den() == 1;
        for (const auto& [v, d] : form.coeffs) integral = integral && d.get_den() == 1;
        QNumber g = gomory_multiplier(cell.coeff, f0, integral, cell.at_upper);
        if (form.relation == LinearTerm::OP_LT || form.relation == LinearTerm::OP_LE) g = -g;
        const mpq_class gq = to_mpq(g);
        for (const auto& [v, d] : form.coeffs) sum[v] += d * gq;
        rhs += form.constant * gq;
        cell.coeff = g;
        cell.at_upper = false;
    }
    rhs += 1;
    Formula& f = *smt_solver.formula;
    Term* lhs = nullptr;
    for (const auto& [v, c] : sum) {
        Term* p = f.make_times(f.make_number(c), term_mapper.term(v));
        lhs = lhs == nullptr ? p : f.make_plus(lhs, p);
    }
    if (lhs == nullptr) lhs = f.make_number(mpq_class(0));
    cut.num_vars = int(sum.size());
    return f.make_geq(lhs, f.make_number(rhs));
}

void LaSolverInterface::explain_gomory_cut(const lasolver::GomoryCut& cut, std::vector<Lit>* out) {
    // Cut atoms among the reasons are expanded on an explicit stack.
    std::vector<const lasolver::GomoryCut*> stack{&cut};
    Logger& log = the_logger();
    while (!stack.empty()) {
        const lasolver::GomoryCut* c = stack.back();
        stack.pop_back();
        log << "LA - EXPLAIN GOMORY CUT: " << c->term << EndLog;
        for (const auto& cell : c->reasons) {
            const Lit l = LinearTermMapper::constraint_to_lit(cell.constraint_id);
            Term* atom = smt_solver.var_to_atom[size_t(var(l))];
            auto it = cut_atoms.find(atom);
            if (it != cut_atoms.end() && &it->second != c) {
                stack.push_back(&it->second);
                continue;
            }
            out->push_back(l);
            log << "\t" << (sign(l) ? "!" : "") << atom << EndLog;
        }
    }
}

}  // namespace qorv
