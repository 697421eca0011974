// The solver's state: construction from the options, the intake of atoms
// into cost tiers, the bit-blasting of tiers, and the trail of asserted
// literals with its backtrack points.
#include "theorysolver/bvsolver/direct/bv_solver.h"

#include <algorithm>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "theorysolver/bvsolver/atom_classifier.h"

namespace qorv::bv::zsolver {

restart_options::restart_options(const std::vector<SmtOptions::bv_options>& steps) {
    for (const SmtOptions::bv_options& s : steps) current.push_back({s.timeout, s.cluster, s.horiz, s.simp});
}

void restart_options::pop() {
    used.push_back(current.front());
    current.pop_front();
}

void restart_options::restore() {
    while (!used.empty()) {
        current.push_front(used.back());
        used.pop_back();
    }
}

BVSolver::BVSolver(SmtSolver& s, bool no_elim)
    : solver(s),
      verbosity(s.options.bv_verbose),
      atoms(s),
      sink(verbosity),
      clausifier(s.formula),
      simp(s.options.bv_simp),
      simp_next(simp),
      lazy_tiers(s.options.bv_lazy_tier),
      no_var_elim(no_elim),
      restarts(s.options.bv) {
    if (!s.options.dtc) clausifier.take_applications_as_terms();
}

BVSolver::~BVSolver() = default;

// ---- atoms and tiers ----------------------------------------------------------

namespace {

bool is_array_operand(const Term* t) {
    return t->get_kind() == Term::TERM_ARRAY_VAR || t->get_kind() == Term::TERM_ARRAY_WRITE;
}

// An atom of EUF alone: a predicate, or an equality with an application
// side, over applications, variables and numbers only (purification leaves
// no interpreted operator there; where one is left, the atom is this
// solver's, which refuses it).
bool is_application_atom(const Term* a) {
    const Term::nodetype_t k = a->get_kind();
    if (k != Term::TERM_UIF && !(k == Term::TERM_EQUAL && (a->get_child(0)->get_kind() == Term::TERM_UIF ||
                                                           a->get_child(1)->get_kind() == Term::TERM_UIF)))
        return false;
    // Each shared application is looked at once.
    TermMap<char> seen;
    std::vector<const Term*> stack(1, a);
    while (!stack.empty()) {
        const Term* t = stack.back();
        stack.pop_back();
        for (unsigned i = 0; i < t->get_arity(); i++) {
            const Term* c = t->get_child(i);
            const Term::nodetype_t ck = c->get_kind();
            if (ck == Term::TERM_UIF) {
                char& mark = seen[c];
                if (!mark) stack.push_back(c);
                mark = 1;
            } else if (ck != Term::TERM_VARIABLE && ck != Term::TERM_NUMBER && !c->is_boolean_constant()) {
                return false;
            }
        }
    }
    return true;
}

// Whether an atom belongs to this solver: no array operand, and a first
// argument that is a word or Boolean where the kind has arguments to judge;
// under delayed combination not an atom of EUF over applications, unless
// it equates two interface terms.
bool is_bv_atom(const Term* a, const SmtSolver& engine) {
    if (engine.options.dtc && is_application_atom(a) &&
        !(a->get_kind() == Term::TERM_EQUAL && engine.dtc_manager.is_interface_term(a->get_child(0)) &&
          engine.dtc_manager.is_interface_term(a->get_child(1))))
        return false;
    const unsigned n = a->get_arity();
    if ((n > 0 && is_array_operand(a->get_child(0))) || (n > 1 && is_array_operand(a->get_child(1))))
        return false;
    const Term::nodetype_t k = a->get_kind();
    const bool judged = (a->is_atom() && ((k >= Term::TERM_IFF && k <= Term::TERM_WORD_POPCOUNT) ||
                                          k == Term::TERM_ARRAY_READ || k == Term::TERM_ARRAY_WRITE ||
                                          k == Term::TERM_ITE)) ||
                        (k == Term::TERM_UIF && n > 0);
    if (!judged) return true;
    const Term* first = a->get_child(0);
    return first->is_word() || first->get_output_type().is_boolean();
}

}  // namespace

void BVSolver::tell_atoms(const std::vector<Term*>& told) {
    atom_classifier cost;
    tiers.resize(NUM_TIERS);
    if (told.empty()) return;
    for (Term* a : told) {
        if (!is_bv_atom(a, solver)) continue;
        // Each atom is filed once, also when told again (dual rail tells
        // every atom twice).
        char& seen = filed[a];
        if (seen) continue;
        seen = 1;
        const unsigned t = tier_of(cost(a));
        tiers[t].push_back(a);
        active_tiers = std::min(active_tiers, t);
    }
    for (int k = 0; k < solver.options.bv_tier; ++k) {
        if (all_tiers_active()) break;
        add_tier(false);
    }
}

bool BVSolver::all_tiers_active() const {
    if (!lazy_tiers) return active_tiers >= tiers.size();
    for (const std::vector<Term*>& tier : tiers)
        for (Term* a : tier)
            if (is_on_trail(a)) return false;
    return true;
}

bool BVSolver::is_on_trail(Term* atom) const {
    const size_t v = (size_t)solver.atom_to_var(atom);
    return v < on_trail.size() && on_trail[v] > 0;
}

bool BVSolver::add_tier(bool lazy) {
    if (all_tiers_active()) return false;
    if (lazy) {
        for (unsigned t = 0; t < tiers.size(); ++t) {
            const std::vector<Term*>& tier = tiers[t];
            if (std::any_of(tier.begin(), tier.end(), [this](Term* a) { return is_on_trail(a); })) {
                active_tiers = t;
                break;
            }
        }
    }
    Logger& log = the_logger();
    if (verbosity >= 1)
        log << loglevel(1) << "Adding tier " << active_tiers << "..." << FlushLogInstance;
    else if (log.verbosity == 1)
        log << loglevel(1) << "+" << FlushLogInstance;
    std::vector<Term*> waiting;
    unsigned added = 0;
    for (Term* a : tiers[active_tiers]) {
        if (lazy && !is_on_trail(a)) {
            waiting.push_back(a);
            continue;
        }
        ++added;
        blast_atom(a);
    }
    const size_t skipped = waiting.size();
    tiers[active_tiers] = std::move(waiting);
    ++active_tiers;
    if (verbosity >= 1)
        log << loglevel(1) << "done (added " << added << " atoms, skipped " << skipped << ")" << EndLog;
    simp_next = simp;
    // The earlier tiers' activities would keep the search on their variables.
    if (added > 0) sink.reset_activities();
    return true;
}

void BVSolver::blast_atom(Term* a) {
    l_bool l;
    // An interface equality over an application (under delayed
    // combination): the application is a term of its own.
    if (solver.options.dtc && a->get_kind() == Term::TERM_EQUAL)
        for (unsigned i = 0; i < 2; i++)
            if (a->get_child(i)->get_kind() == Term::TERM_UIF) clausifier.take_as_term(a->get_child(i), &sink);
    try {
        l = clausifier(a, &sink);
    } catch (const UnsupportedTerm&) {
        refused.assign(a, 1);
        return;
    }
    if (!atoms.is_mapped(a) && atoms.is_mapped(l.is_constant() ? -1 : l.var())) l = sink.create_alias(l);
    atoms.add_atom(a, l);
    sink.isAtom(l);
}

// ---- trail ------------------------------------------------------------------------

int BVSolver::push_constraints(const std::vector<Lit>& lits) {
    trail.insert(trail.end(), lits.begin(), lits.end());
    for (Lit l : lits) {
        const size_t v = (size_t)var(l);
        if (v >= on_trail.size()) on_trail.resize(v + 1, 0);
        ++on_trail[v];
    }
    return (int)lits.size();
}

void BVSolver::push_backtrack_point() { backtrack_points.push_back((unsigned)trail.size()); }

void BVSolver::pop_backtrack_point() {
    for (size_t i = backtrack_points.back(); i < trail.size(); ++i) --on_trail[(size_t)var(trail[i])];
    trail.resize(backtrack_points.back());
    backtrack_points.pop_back();
    approx_index = (unsigned)trail.size();
}

void BVSolver::goto_backtrack_point(int n) {
    while (backtrack_points.size() > (unsigned)n) pop_backtrack_point();
}

}  // namespace qorv::bv::zsolver
