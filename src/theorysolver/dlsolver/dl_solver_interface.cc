// DlSolverInterface: construction, the atoms it takes and their difference
// forms, declarations on the graph solver, the factory.
#include "theorysolver/dlsolver/dl_solver_interface.h"

#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "core/logger.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/dlsolver/dl_interpolator.h"
#include "theorysolver/dlsolver/graph_atoms.h"

namespace qorv {

namespace {

uint64_t ordered_pair_key(const Term* a, const Term* b) {
    return (uint64_t(a->get_id()) << 32) | b->get_id();
}

bool split_by(const std::unordered_set<uint64_t>& halves, const Term* eq) {
    const Term* x = eq->get_child(0);
    const Term* y = eq->get_child(1);
    return halves.count(ordered_pair_key(x, y)) != 0 && halves.count(ordered_pair_key(y, x)) != 0;
}

}  // namespace

DlSolverInterface::DlSolverInterface(SmtSolver& s)
    : smt_solver(s), mapper(s), zero_var(mapper.next_var_id++) {}

DlSolverInterface::~DlSolverInterface() {
    interpolator.reset();
    delete itp_solver;
    delete dl_solver;
    delete expl_solver;
    delete safe_epsilon;
    for (DlExpl& e : expls) release_proof(e);
}

TheorySolver* DlSolverFactory::operator()(SmtSolver& engine) { return new DlSolverInterface(engine); }

// ---- atoms --------------------------------------------------------------------------

void DlSolverInterface::tell_atoms(const std::vector<Term*>& atoms) { do_tell_atoms(atoms, false); }

void DlSolverInterface::tell_interface_equalities(const std::vector<Term*>& eqs) {
    do_tell_atoms(eqs, true);
}

bool DlSolverInterface::can_handle(const Term* t) const { return graph_solver_can_handle(t); }

int DlSolverInterface::get_diff_pred(int id) { return dl_constraint_kind(mapper.linear_term(id).relation); }

DlSolverInterface::IdStatus DlSolverInterface::status_of(int id) const {
    return size_t(id) < id_status.size() ? IdStatus(id_status[size_t(id)]) : ID_NONE;
}

void DlSolverInterface::do_tell_atoms(const std::vector<Term*>& atoms, bool from_interface) {
    Logger& log = the_logger();
    std::vector<int>& ids = scratch_new_ids;
    ids.clear();
    // An interface equality x = y split into x <= y and y <= x adds nothing
    // the two halves do not say (its negation makes one of them false), and
    // only the halves let the graph imply what the equality needs.
    std::unordered_set<uint64_t>& halves = scratch_halves;
    halves.clear();
    // The emulation keeps the definitions of split equalities to itself.
    if (from_interface && !smt_solver.use_no_emulator)
        for (Term* t : atoms)
            if (t->get_kind() == Term::TERM_LEQ) halves.insert(ordered_pair_key(t->get_child(0), t->get_child(1)));
    for (Term* t : atoms) {
        if (from_interface && ignored_atoms.find(t) != nullptr) continue;
        if (!graph_solver_reads(smt_solver, t, from_interface) ||
            (!halves.empty() && t->get_kind() == Term::TERM_EQUAL && split_by(halves, t) && !mapper.is_mapped(t))) {
            ignored_atoms[t] = true;
            continue;
        }
        // A half left alone before and now an atom of the problem.
        if (!from_interface) ignored_atoms.erase(t);
        const int pos = mapper.map_term(t, false);
        const int neg = mapper.map_term(t, true);
        // A real variable makes the problem real for every later choice.
        if (!integer_variables_only(mapper, pos)) int_problem = false;
        ids.push_back(pos);
        ids.push_back(neg);
    }
    for (int id : ids) {
        DiffTerm d;
        if (!as_difference(id, d)) continue;
        diff_terms.push_back(d);
        if (fully_incremental) {
            create_incremental_solver();
            if (!dl_solver->has_constraint(id) && !declare(d))
                log << loglevel(3) << "dl - not declared (number type): c" << id << EndLog;
        } else if (dl_solver != nullptr && !dl_solver->has_constraint(id)) {
            // Atoms told after the solver was made (split atoms, lemma atoms)
            // join when its number type holds them exactly.
            declare(d);
        }
    }
    // New constants may change the safe value of the infinitesimal.
    delete safe_epsilon;
    safe_epsilon = nullptr;
}

// A form whose variables all cancel is 0 rel k: a self-loop on the zero
// variable, which closes a negative cycle exactly when the atom is false.
bool DlSolverInterface::as_difference(int id, DiffTerm& d) {
    LinearTerm& form = mapper.linear_term(id);
    d.constant = &form.constant;
    d.id = id;
    bool integral = true;
    int n = 0;
    for (const auto& m : form.coeffs) {
        const int sign = sgn(m.second);
        if (sign == 0) continue;  // a cancelled variable
        if (abs(m.second) != 1) return false;
        int& side = sign > 0 ? d.x : d.y;
        if (side != -1) return false;
        side = m.first;
        n++;
        integral = integral && mapper.term(m.first)->get_output_type().is_integer();
    }
    if (n == 0) {
        // No variable: integral exactly when both sides are.
        integral = form.atom->get_child(0)->get_output_type().is_integer() &&
                   form.atom->get_child(1)->get_output_type().is_integer();
        d.x = d.y = zero_var;
    } else if (d.x == -1) {
        d.x = zero_var;
    } else if (d.y == -1) {
        d.y = zero_var;
    }
    if (size_t(id) >= id_status.size()) {
        id_status.resize(size_t(id) + 1, ID_NONE);
        ne_ids.resize(size_t(id) + 1, false);
    }
    id_status[size_t(id)] = integral ? ID_INTEGER : ID_REAL;
    if (integral) round_integral(form, d);
    ne_ids[size_t(id)] = form.relation == LinearTerm::OP_NE;
    return true;
}

// Over the integers a bound means its rounding (LinearTerm::round_to_integers).
// An equality with a non-integral constant is false: it becomes 0 - 0 = k on
// the zero variable (a self-loop that fails when pushed); its negation, always
// true, is marked so that it is never pushed nor split.
void DlSolverInterface::round_integral(LinearTerm& form, DiffTerm& d) {
    if (form.round_to_integers()) return;
    d.x = d.y = zero_var;
    if (form.relation == LinearTerm::OP_NE) id_status[size_t(d.id)] = ID_TRUE;
}

bool DlSolverInterface::fits_solver(const DiffTerm& d) const {
    // An integer solver reads strictness as 1 and a real one as δ: each
    // takes the atoms of its own kind only.
    const IdStatus s = status_of(d.id);
    if ((s == ID_REAL) == solver_int) return false;
    if (scale_pow2 == 0) return true;
    // Scaled machine integers: the constant times 10^digits must be whole
    // and a simple cycle must stay shorter than 2^pow2 edges.
    mpq_class c = *d.constant;
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, (unsigned long)scale_digits);
    c *= ten;
    c.canonicalize();
    if (c.get_den() != 1) return false;
    mpz_class limit;
    mpz_ui_pow_ui(limit.get_mpz_t(), 2, (unsigned long)scale_pow2);
    return mapper.next_var_id - 1 < limit;
}

bool DlSolverInterface::declare(const DiffTerm& d) {
    if (!fits_solver(d)) return false;
    declare_on(dl_solver, d);
    if (expl_solver != nullptr) declare_on(expl_solver, d);
    return true;
}

void DlSolverInterface::declare_on(DlGenericSolver* s, const DiffTerm& d) {
    mpq_class k = -*d.constant * scale_factor;
    s->add_constraint(d.id, solver_int, d.x, d.y, get_diff_pred(d.id), k.get_mpq_t());
}

}  // namespace qorv
