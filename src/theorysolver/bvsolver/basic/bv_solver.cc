#include "theorysolver/bvsolver/basic/bv_solver.h"

#include <iomanip>
#include <iostream>

#include "core/logger.h"

namespace qorv::bv::basic {

BVSolver::BVSolver(SmtSolver& s)
    : solver(s), formula(s.formula), cnfizer(s.formula), bit_blaster(s.formula) {
    sat_solver.verbosity = the_logger().verbosity > 1 ? 1 : 0;
}

BVSolver::~BVSolver() = default;

// ---- atoms ------------------------------------------------------------------

void BVSolver::tell_atoms(const std::vector<Term*>& atoms) {
    Logger& log = the_logger();
    log << loglevel(2) << "Bit-blasting atoms..." << FlushLogInstance;
    for (Term* atom : atoms) bit_blast_atom(atom);
    log << loglevel(2) << "done" << EndLog;
    sat_solver.simplify();
}

void BVSolver::bit_blast_atom(Term* atom) {
    if (term_var.find(atom) || true_atoms.find(atom) || false_atoms.find(atom) ||
        refused_atoms.find(atom))
        return;
    if (!bit_blaster.has_circuits(atom)) {
        refused_atoms.assign(atom, 1);
        the_logger() << loglevel(2) << "Atom without a bit-blasting circuit: " << atom << EndLog;
        return;
    }
    Term* r = bit_blaster(atom);
    if (r->get_kind() == Term::TERM_TRUE) {
        true_atoms.assign(atom, 1);
        return;
    }
    if (r->get_kind() == Term::TERM_FALSE) {
        false_atoms.assign(atom, 1);
        return;
    }
    clauses.clear();
    Term* c = cnfizer.make_cnf_term(r, clauses);
    int v = -1;
    add_atom(c, v);
    term_var.assign(atom, v);
    // A CNF literal made before may have been eliminated: it becomes an
    // assumption now.
    if (elim.is_eliminated(v)) elim.restore(sat_solver, v);
    const int engine_var = solver.atom_to_var(atom);
    if ((size_t)engine_var >= engine_to_private.size())
        engine_to_private.resize((size_t)engine_var + 1, -1);
    engine_to_private[engine_var] = v;
    // Another told atom with the same CNF literal added its clauses before.
    if (var_atom[v] != nullptr) return;
    var_atom[v] = atom;
    private_to_engine[v] = engine_var;
    for (const CNFizer::Clause& clause : clauses) {
        clause_lits.clear();
        for (Term* l : clause) {
            const bool negative = l->get_kind() == Term::TERM_NOT;
            int lv = -1;
            add_atom(negative ? l->get_child(0) : l, lv);
            clause_lits.push(Lit(lv, negative));
        }
        add_private_clause(clause_lits);
    }
}

void BVSolver::add_atom(Term* t, int& var) {
    if (const int* known = term_var.find(t)) {
        var = *known;
        return;
    }
    var = sat_solver.newVar(true, true);
    // Another pass's mark (a CNF variable, a split equality, an earlier
    // instance of this solver) stays; this solver goes by term_var alone.
    if (formula->get_term_properties(t) == nullptr)
        formula->set_term_properties(t, new AtomProperties(var, false, false));
    term_var.assign(t, var);
    var_atom.resize((size_t)sat_solver.nVars(), nullptr);
    private_to_engine.resize((size_t)sat_solver.nVars(), -1);
}

void BVSolver::add_private_clause(vec<Lit>& lits) {
    for (int i = 0; i < lits.size(); i++)
        if (elim.is_eliminated(var(lits[i]))) elim.restore(sat_solver, var(lits[i]));
    sat_solver.addClause(lits);
    ++added_since_elim;
}

void BVSolver::eliminate_variables() {
    // A pass reads every clause: only after the set grew by a tenth. Small
    // sets are left alone: there the search gained nothing from it.
    if ((int64_t)added_since_elim * 10 < (int64_t)sat_solver.nClauses() ||
        sat_solver.nClauses() < min_clauses_to_eliminate)
        return;
    added_since_elim = 0;
    // Kept: the CNF literals of told atoms (assumptions, conflicts) and the
    // bits of variables (model values).
    std::vector<char> frozen((size_t)sat_solver.nVars(), 0);
    for (size_t v = 0; v < frozen.size(); v++) frozen[v] = var_atom[v] != nullptr;
    bit_blaster.for_each_blasted([this, &frozen](const Term* t, const BVElim::Bits& bits) {
        if (t->get_kind() != Term::TERM_VARIABLE || !t->is_word()) return;
        for (Term* b : bits)
            if (const int* v = term_var.find(b)) frozen[(size_t)*v] = 1;
    });
    elim.eliminate(sat_solver, frozen);
}

// ---- backtracking -------------------------------------------------------------

void BVSolver::push_backtrack_point() { backtrack_points.push_back((unsigned)trail.size()); }

void BVSolver::pop_backtrack_point() {
    trail.resize(backtrack_points.back());
    backtrack_points.pop_back();
}

void BVSolver::goto_backtrack_point(int n) {
    // The first point (from construction) stands for engine level 0, so
    // level n keeps n + 1 points and the constraints of levels 0 .. n.
    while (backtrack_points.size() > (size_t)n + 1) pop_backtrack_point();
}

int BVSolver::push_constraints(const std::vector<Lit>& lits) {
    trail.insert(trail.end(), lits.begin(), lits.end());
    return (int)lits.size();
}

// ---- checks -------------------------------------------------------------------

bool BVSolver::check(bool approx) {
    if (approx) return true;
    conflict.clear();
    return check_impl();
}

bool BVSolver::check_impl() {
    assumptions.clear();
    bool refused_asserted = false;
    for (Lit l : trail) {
        Term* atom = solver.var_to_atom[var(l)];
        if (sign(l) ? true_atoms.find(atom) != nullptr : false_atoms.find(atom) != nullptr) {
            conflict.assign(1, l);
            return false;
        }
        const int v = engine_to_private_var(var(l));
        if (v >= 0)
            assumptions.push(Lit(v, sign(l)));
        else if (refused_atoms.find(atom))
            refused_asserted = true;
    }
    sat_solver.random_decision_freq = 0.1;
    sat_solver.restart_first_conflicts = 100;
    sat_solver.restart_growth = 1.5;
    sat_solver.num_conflicts = 0;
    eliminate_variables();
    const bool sat = sat_solver.solve(assumptions);
    ++model_stamp;
    if (sat) {
        elim.extend_model(sat_solver.model);
        // The atoms without a circuit are not decided: no answer either way.
        if (refused_asserted) throw ExceptionIncomplete();
        return true;
    }
    map_conflict();
    return false;
}

void BVSolver::map_conflict() {
    conflict.clear();
    const vec<Lit>& failed = sat_solver.conflict;
    if (failed.size() == 0) {
        // Unreachable: the private clauses are definitions, satisfiable
        // without assumptions. Every asserted literal is a sound answer.
        conflict = trail;
        return;
    }
    bool indexed = false;
    const bool dual = solver.options.dual_rail != 0;
    for (int k = 0; k < failed.size(); k++) {
        const Lit c = failed[k];
        const Lit r = Lit(private_to_engine[var(c)], sign(c));
        // ~r holds: under dual rail its own rail is true (both false leave
        // the atom unassigned, and r's variable false says nothing).
        if (solver.value(dual ? SmtSolver::not_rail(~r) : r) == l_False) {
            conflict.push_back(~r);
            continue;
        }
        // The first atom of this private variable is not the asserted one:
        // take the first trail literal whose private literal is the failed
        // assumption.
        if (!indexed) {
            index_trail_by_private_literal();
            indexed = true;
        }
        const Lit e = first_trail_lit[(size_t)toInt(~c)];
        conflict.push_back(e != lit_Undef ? e : ~r);
    }
    // Only the slots the trail set are cleared: the table stays all undefined
    // between conflicts without a pass over every private literal.
    if (indexed) {
        for (Lit e : trail) {
            const int v = engine_to_private_var(var(e));
            if (v >= 0) first_trail_lit[(size_t)toInt(Lit(v, sign(e)))] = lit_Undef;
        }
    }
}

void BVSolver::index_trail_by_private_literal() {
    if (first_trail_lit.size() < 2 * (size_t)sat_solver.nVars())
        first_trail_lit.resize(2 * (size_t)sat_solver.nVars(), lit_Undef);
    for (Lit e : trail) {
        const int v = engine_to_private_var(var(e));
        if (v < 0) continue;
        Lit& slot = first_trail_lit[(size_t)toInt(Lit(v, sign(e)))];
        if (slot == lit_Undef) slot = e;
    }
}

void BVSolver::get_conflict_set(std::vector<Lit>* out) {
    out->insert(out->end(), conflict.begin(), conflict.end());
}

void BVSolver::get_explanation(const Lit&, std::vector<Lit>*) {}

// ---- model values ---------------------------------------------------------------

Term* BVSolver::get_model_value(Term* t) {
    if (!t->is_word()) return nullptr;
    const BVElim::Bits* bits = bit_blaster.find_in_cache(t);
    if (bits == nullptr) return nullptr;
    std::string text = "0b" + std::to_string(bits->size()) + "_";
    for (size_t i = bits->size(); i-- > 0;) text += model_bit((*bits)[i]) ? '1' : '0';
    return formula->make_word_constant(text);
}

bool BVSolver::model_bit(Term* b) {
    auto known = [this](Term* t, bool& value) {
        const uint64_t* v = bit_values.find(t);
        if (v == nullptr || (*v >> 1) != model_stamp) return false;
        value = *v & 1;
        return true;
    };
    auto value_of = [&](Term* t) {
        bool value = false;
        known(t, value);
        return value;
    };
    bool result = false;
    if (known(b, result)) return result;
    eval_stack.push_back(b);
    while (!eval_stack.empty()) {
        Term* u = eval_stack.back();
        bool value = false;
        if (known(u, value)) {
            eval_stack.pop_back();
            continue;
        }
        const Term::nodetype_t kind = u->get_kind();
        const bool connective = u->is_boolean_operator();
        if (connective) {
            bool pushed = false;
            for (unsigned i = 0, n = u->get_arity(); i < n; ++i) {
                Term* c = u->get_child(i);
                if (!known(c, value)) {
                    eval_stack.push_back(c);
                    pushed = true;
                }
            }
            if (pushed) continue;
        }
        eval_stack.pop_back();
        switch (kind) {
            case Term::TERM_TRUE: value = true; break;
            case Term::TERM_FALSE: value = false; break;
            case Term::TERM_NOT: value = !value_of(u->get_child(0)); break;
            case Term::TERM_AND: value = value_of(u->get_child(0)) && value_of(u->get_child(1)); break;
            case Term::TERM_OR: value = value_of(u->get_child(0)) || value_of(u->get_child(1)); break;
            case Term::TERM_NAND: value = !(value_of(u->get_child(0)) && value_of(u->get_child(1))); break;
            case Term::TERM_XOR: value = value_of(u->get_child(0)) != value_of(u->get_child(1)); break;
            case Term::TERM_IFF: value = value_of(u->get_child(0)) == value_of(u->get_child(1)); break;
            case Term::TERM_IMPLIES: value = !value_of(u->get_child(0)) || value_of(u->get_child(1)); break;
            case Term::TERM_ITE:
                value = value_of(u->get_child(0)) ? value_of(u->get_child(1)) : value_of(u->get_child(2));
                break;
            default: {
                // A bit variable: its private value, 0 without one.
                const int* v = term_var.find(u);
                value = v != nullptr && *v < sat_solver.model.size() && sat_solver.model[*v] == l_True;
                break;
            }
        }
        bit_values.assign(u, 2 * model_stamp + (value ? 1 : 0));
    }
    return value_of(b);
}

// ---- statistics -------------------------------------------------------------------

void BVSolver::print_extra_stats(std::ostream& out) {
    out << "Vars     : " << std::setw(7) << sat_solver.nVars() << std::endl;
    out << "Literals : " << std::setw(7) << sat_solver.num_problem_literals << std::endl;
    out << "Clauses  : " << std::setw(7) << sat_solver.nClauses() << std::endl;
    out << "Learnt   : " << std::setw(7) << sat_solver.nLearnts() << std::endl;
}

void BVSolver::print_maps() {
    for (size_t e = 0; e < engine_to_private.size(); ++e) {
        const int p = engine_to_private[e];
        if (p < 0) continue;
        std::cout << std::setw(3) << e << " ---> " << std::setw(3) << p << " ---> " << std::setw(3)
                  << private_to_engine[p] << std::endl;
    }
}

}  // namespace qorv::bv::basic
