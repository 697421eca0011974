// SmtSolver: construction, destruction, the atom table, the variable
// queries, model values, theory lemmas and the statistics report.
#include "engine/smt_solver.h"

#include <algorithm>
#include <sstream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"

namespace qorv {

namespace {

// The rank of EUF, the last asked.
constexpr int kLastValueRank = 5;

// Which solver's value of a term counts, whatever order the solvers were
// configured in (lower first; of two alike, the later in the list): a
// linear solver decides every arithmetic atom (the integer ones
// integrally), a graph solver only those it reads (beside a linear solver
// its model may break the others' atoms), EUF gives class representatives.
int value_rank(const std::string& name) {
    if (name == "laz" || name == "lazold") return 0;
    if (name == "la") return 1;
    if (name == "utvpi") return 2;
    if (name == "dl") return 3;
    if (name == "euf") return kLastValueRank;
    return 4;
}

}  // namespace

SmtSolver::SmtSolver(SmtOptions& opts, Formula* f)
    : options(opts),
      formula(f),
      atom_table(var_to_atom),
      polarity_map(nullptr),
      last_ep_result(0),
      ep_interval(1),
      prev_max_theory_clause_id(-1),
      disable_mixed_cs(false),
      num_input_clauses(0),
      avg_clause_len(-1.0),
      num_tlemmas_total(0),
      num_tlemmas_permanent(0),
      num_tlemmas_since_reduce(0),
      num_reduce_db(0),
      quick_restart_reset_base(500),
      quick_restart_first(100),
      quick_restart_reset_inc(1.5),
      quick_restart_inc(1.1),
      reduce_db_requested(false),
      ie_split_level(-1),
      interface_vars(nullptr),
      num_ie_activations(0),
      allsat_hook(nullptr),
      ghost_filter(this),
      itp_classifier(nullptr),
      use_no_emulator(opts.use_proof_logging != 0 && opts.dtc),
      is_aux_solver(false),
      num_told_vars(0),
      ie_scan_start(0),
      dtc_manager(f) {
    random_decision_freq = options.random_decisions ? random_decision_freq : 0.0;
    expensive_ccmin = options.expensive_ccmin;
    learnt_size_factor = 0.6;
    learnt_size_growth = 1.15;
    restart_growth = 1.5;
    proof_mode = options.use_proof_logging;
    if (options.keep_satisfied_clauses) simplify_problem_clauses = false;
    tsolver_names = options.tsolver;
}

SmtSolver::~SmtSolver() {
    for (Clause* c : theory_clauses) clause_unref(c);
    for (Clause* c : removed_theory_clauses) clause_unref(c);
    for (TPStackFrame& f : pending_implications) release_frame(f);
    // The emulation's engine shares the solvers: it goes first.
    no_emulator.reset();
    for (TheorySolver* ts : theory_solvers) delete ts;
    delete interface_vars;
}

bool SmtSolver::add_atom(Term* atom, int* var) {
    Logger& log = the_logger();
    log << loglevel(3) << "Adding atom: " << atom << ", id: " << atom->get_id() << EndLog;
    if (const AtomRecord* known = atom_table.find(atom)) {
        *var = known->var();
        log << loglevel(3) << "   already known: " << *var << EndLog;
        return false;
    }
    if (atom_owner != nullptr) return add_atom_through_owner(atom, var);
    bool cnf_mark = false, split_mark = false;
    if (TermProperties* props = formula->get_term_properties(atom)) {
        cnf_mark = props->has_flag("cnfvar");
        split_mark = props->has_flag("splittedeqvar") && own_split_atoms.find(atom) != nullptr;
    }
    const bool user_pol = polarity_of(atom) != NEG;
    const int v = newVar(true, true);
    user_polarity[v] = (char)user_pol;
    const bool dual = options.dual_rail != 0;
    if ((size_t)v >= var_to_atom.size()) var_to_atom.resize((size_t)v + (dual ? 2 : 1), nullptr);
    var_to_atom[v] = atom;
    if (dual) {
        const int w = newVar(true, true);
        user_polarity[w] = (char)user_pol;
        if ((size_t)w >= var_to_atom.size()) var_to_atom.resize((size_t)w + 1, nullptr);
        add_rail_clause(v, w);
        var_to_atom[w] = atom;
    }
    atom_table.assign(atom, AtomRecord(v, cnf_mark, split_mark));
    *var = v;
    return true;
}

void SmtSolver::note_split_equality(const Term* eq, const Term* le1, const Term* le2) {
    for (const Term* t : {eq, le1, le2}) own_split_atoms.assign(t, true);
}

void SmtSolver::add_rail_clause(int v, int w) {
    vec<Lit> lits;
    lits.push(Lit(v, true));
    lits.push(Lit(w, true));
    if (decisionLevel() == 0) {
        Clause* ignored = nullptr;
        addClause(lits, ignored, true);
        return;
    }
    Clause* c = Clause_new(next_clause_id++, lits, false, false);
    clauses.push(c);
    attachClause(*c);
    // A reason like any problem clause: conflict analysis reads its proof.
    if (proof_mode != 0) store_hyp_proof(c);
}

Lit SmtSolver::atom_literal(Lit l) const {
    if (options.dual_rail == 0) return l;
    const Term* a = var_to_atom[(size_t)var(l)];
    if (a == nullptr) return l;
    const int first = atom_table.find(a)->var();
    return Lit(first, sign(l) != (var(l) != first));
}

Term* SmtSolver::literal_term(Lit l) const {
    const Lit a = atom_literal(l);
    Term* atom = var_to_atom[(size_t)var(a)];
    return sign(a) ? formula->make_not(atom) : atom;
}

int SmtSolver::find_atom_var(const Term* atom) const {
    const AtomRecord* p = atom_table.find(atom);
    return p == nullptr ? -1 : p->var();
}

int SmtSolver::atom_to_var(const Term* atom) const {
    const AtomRecord* p = atom_table.find(atom);
    if (p == nullptr) {
        std::ostringstream text;
        text << "internal error: atom without a SAT variable: " << atom;
        post_error(AGENT_INTERNAL, text.str());
    }
    return p->var();
}

bool SmtSolver::is_cnf_var(int var) const {
    const AtomRecord* p = atom_table.find(var_to_atom[var]);
    return p != nullptr && p->cnfvar();
}

Polarity SmtSolver::polarity_of(Term* atom) const {
    if (polarity_map == nullptr) return UNKNOWN;
    // A lookup only: atoms the analysis never met (fresh CNF variables, for
    // one) stay out of the map instead of each adding an UNKNOWN entry.
    const Polarity* p = polarity_map->find(atom);
    return p != nullptr ? *p : UNKNOWN;
}

bool SmtSolver::is_interface_var(int var) const {
    if (interface_vars == nullptr) return false;
    auto it = std::lower_bound(interface_vars->begin(), interface_vars->end(), var);
    return it != interface_vars->end() && *it == var;
}

}  // namespace qorv

namespace qorv {

// ---- values -------------------------------------------------------------------

namespace {
// The pure-literal filter leaves out a true atom that occurs only negatively
// and a false atom that occurs only positively (not an atom an enumeration
// shows the theory solvers).
bool filtered(const SmtSolver& e, Term* atom, bool value) {
    if (!e.options.pure_literal_filter || e.shown_in_enumeration(atom)) return false;
    const Polarity p = e.polarity_of(atom);
    return (value && p == NEG) || (!value && p == POS);
}
}  // namespace

void SmtSolver::get_bool_model(std::vector<Term*>& out) const {
    out.clear();
    if (!consistent) return;
    const bool dual = options.dual_rail != 0;
    for (int v = 0; v < model.size(); v += dual ? 2 : 1) {
        Term* a = var_to_atom[v];
        bool value;
        if (model[v] == l_True)
            value = true;
        else if (dual ? (v + 1 < model.size() && model[v + 1] == l_True) : model[v] == l_False)
            value = false;
        else
            continue;
        // Retired atoms are no input's: the theory solvers may not have had
        // them; nor ghosts (their clauses hold without them).
        const bool ghost = options.ghost_filter && (size_t)v < ghost_withheld.size() && ghost_withheld[(size_t)v];
        if (filtered(*this, a, value) || is_retired(v) || ghost) continue;
        out.push_back(value ? a : formula->make_not(a));
    }
}

const TheoryFootprint& SmtSolver::footprint() {
    if (footprint_atoms != var_to_atom.size() || footprint_inputs != num_input_atoms ||
        footprint_live_changes != live_changes || footprint_enumerating != options.allsat) {
        // The halves of a split equality say what the equality says; the
        // atoms of popped levels say nothing.
        std::vector<Term*> atoms;
        for (Term* a : var_to_atom) {
            if (a == nullptr) continue;
            if (!is_live_atom(a)) continue;
            const AtomRecord* p = atom_table.find(a);
            if (p != nullptr && p->splittedeqvar() && a->get_kind() != Term::TERM_EQUAL &&
                !is_input_atom_var(p->var()))
                continue;
            atoms.push_back(a);
        }
        atom_footprint = TheoryFootprint(atoms);
        footprint_atoms = var_to_atom.size();
        footprint_inputs = num_input_atoms;
        footprint_live_changes = live_changes;
        footprint_enumerating = options.allsat;
    }
    return atom_footprint;
}

Term* SmtSolver::get_model_value(Term* t) {
    if (!options.print_model) return nullptr;
    if (t->is_atom()) {
        const int v = find_atom_var(t);
        if (v < 0 || v >= model.size()) return nullptr;
        const bool is_true = model[v] == l_True;
        const bool is_false = options.dual_rail != 0
                                  ? v + 1 < model.size() && model[v + 1] == l_True
                                  : model[v] == l_False;
        if (!is_true && !is_false) return nullptr;
        // A theory atom the pure-literal filter kept from the theory solvers
        // may contradict their classes (p(a) true beside a false p(b) with
        // a = b): it takes its value from the function tables instead.
        if (!boolean_leaf(t) && (filtered(*this, t, is_true) || is_retired(v))) return nullptr;
        return is_true ? formula->make_true() : formula->make_false();
    }
    // A number or truth value wins over a class representative (EUF gives
    // g(x) for a variable equal to g(x); arithmetic gives its number).
    // Under delayed combination the arithmetic's values agree with EUF's
    // classes on the interface terms only: a term that occurs in no
    // arithmetic atom (in EUF atoms, or in equalities of two variables that
    // both theories hold) takes EUF's class, whose value the model store
    // completes. Every variable of an input arithmetic atom is an arithmetic
    // one, so the arithmetic constrains such a term through equalities only,
    // which EUF's classes respect too.
    // Without combination EUF's classes hold the same way for every term
    // that no arithmetic or bit-vector atom constrains (one that occurs in
    // EUF atoms and equalities of plain terms only); the theories' values
    // of such a term ignore EUF's congruences.
    bool euf_only;
    if (options.dtc) {
        const DtcManager::TheoryFlags* flags = dtc_manager.flags_of(t);
        euf_only = flags != nullptr && !flags->math;
    } else {
        euf_only = !options.ack && TheoryFootprint::mixes_euf(tsolver_names) && !footprint().in_theory_atom(t);
    }
    Term* representative = nullptr;
    for (const ValueSource& source : value_sources()) {
        if (euf_only && !source.euf) continue;
        Term* r = source.solver->get_model_value(t);
        if (r == nullptr) continue;
        if (r->is_number() || r->is_boolean_constant()) return r;
        if (representative == nullptr) representative = r;
    }
    return representative;
}

// The solvers by value_rank, the later of two alike first.
const std::vector<SmtSolver::ValueSource>& SmtSolver::value_sources() {
    if (value_order_of == theory_solvers) return value_order;
    value_order_of = theory_solvers;
    value_order.clear();
    for (int rank = 0; rank <= kLastValueRank; rank++)
        for (size_t i = theory_solvers.size(); i-- > 0;) {
            const std::string name = theory_solvers[i]->get_name();
            if (value_rank(name) == rank) value_order.push_back({theory_solvers[i], name == "euf"});
        }
    return value_order;
}

void SmtSolver::keep_model_inputs() {
    drop_model_inputs();
    model_inputs.recording = true;
    model_inputs.theory_names = tsolver_names.size();
    model_inputs.consistent = consistent;
}

void SmtSolver::rewind_model_inputs() {
    ModelInputs& m = model_inputs;
    if (!m.recording || m.rewound) return;
    m.rewound = true;
    for (size_t i = m.live.size(); i-- > 0;) live_atoms[m.live[i].id] = m.live[i].before;
    for (int v : m.inputs) input_atom_vars[(size_t)v] = 0;
    num_input_atoms -= m.inputs.size();
    m.later_names.assign(tsolver_names.begin() + (long)m.theory_names, tsolver_names.end());
    tsolver_names.resize(m.theory_names);
    m.consistent_now = consistent;
    consistent = m.consistent;
    live_changes++;  // the footprint is rebuilt over the answer's atoms
}

void SmtSolver::replay_model_inputs() {
    ModelInputs& m = model_inputs;
    if (!m.rewound) return;
    m.rewound = false;
    for (const ModelInputs::LiveChange& c : m.live) live_atoms[c.id] = c.after;
    for (int v : m.inputs) input_atom_vars[(size_t)v] = 1;
    num_input_atoms += m.inputs.size();
    tsolver_names.insert(tsolver_names.end(), m.later_names.begin(), m.later_names.end());
    m.later_names.clear();
    consistent = m.consistent_now;
    live_changes++;
}

void SmtSolver::drop_model_inputs() {
    replay_model_inputs();
    model_inputs = ModelInputs();
}

int SmtSolver::get_theory_lemmas(std::vector<Term*>* out) const {
    out->clear();
    out->reserve((size_t)theory_clauses.size() + removed_theory_clauses.size());
    const bool dual = options.dual_rail != 0;
    for (const vec<Clause*>* list : {&theory_clauses, &removed_theory_clauses}) {
        for (const Clause* c : *list) {
            Term* disjunction = nullptr;
            for (int i = 0; i < c->size(); i++) {
                const Lit l = (*c)[i];
                Term* a = var_to_atom[var(l)];
                const bool negative = dual ? (toInt(l) & 2) != 0 : sign(l);
                Term* t = negative ? formula->make_not(a) : a;
                disjunction = disjunction == nullptr ? t : formula->make_or(disjunction, t);
            }
            if (disjunction != nullptr) out->push_back(disjunction);
        }
    }
    return (int)out->size();
}

// ---- statistics -----------------------------------------------------------------

namespace {
void line(std::ostream& out) {
    out << out.widen('\n');
    out.flush();
}
}  // namespace

void SmtSolver::print_stats(std::ostream& out) {
    const bool dual = options.dual_rail != 0;
    int bools = 0, theory = 0, cnf = 0;
    for (int v = 0; v < nVars(); v += dual ? 2 : 1) {
        Term* a = var_to_atom[v];
        const bool boolean = a->is_boolean_constant() ||
                             (a->get_kind() == Term::TERM_VARIABLE && a->get_output_type().is_boolean());
        if (!boolean)
            theory++;
        else if (is_cnf_var(v))
            cnf++;
        else
            bools++;
    }
    out << "DPLL Engine Statistics:";
    line(out);
    out << "Atoms: " << (dual ? nVars() / 2 : nVars()) << " (" << bools << " bool, " << theory
        << " theory, " << cnf << " cnf) ";
    line(out);
    out << "Clauses: " << num_input_clauses;
    line(out);
    out << "Avg clause length: " << avg_clause_len;
    line(out);
    out << "Restarts: " << num_restarts;
    line(out);
    out << "Decisions: " << num_decisions;
    line(out);
    out << "All propagations: " << num_propagations;
    line(out);
    out << "All conflicts: " << num_conflicts;
    line(out);
    if (options.dtc) {
        int ies = 0;
        if (interface_vars != nullptr)
            for (int v : *interface_vars)
                if (var_to_atom[v]->get_kind() == Term::TERM_EQUAL) ies++;
        out << "Interface equalities: " << ies;
        line(out);
        out << "Interface equality activations: " << num_ie_activations;
        line(out);
    }
    out << "\nTheory Solvers Statistics:";
    for (size_t i = 0; i < theory_solvers.size(); i++) {
        const TheorySolverStats& s = tsolver_stats[i];
        out << "\nTheory solver #" << i << " (" << s.name << "):\n";
        out << "Calls: " << s.approx_calls << " approx, " << s.complete_calls << " complete\n";
        out << "Conflicts: " << s.conflicts;
        line(out);
        out << "Implications: " << s.implications;
        line(out);
        const auto& per = options.impl_expl_threshold_per_solver;
        const int threshold = per.size() > i ? per[i] : options.impl_expl_threshold;
        if (threshold > 0) {
            out << "Implication explanations: " << s.explanations;
            line(out);
        }
        out << "Avg conflict size: " << (s.conflicts ? (double)s.conflict_lits / s.conflicts : 0.0);
        line(out);
        out << "Max conflict size: " << s.max_conflict_size;
        line(out);
        out << "Avg implication size: "
            << (s.explanations ? (double)s.explanation_lits / s.explanations : 0.0);
        line(out);
        out << "Max implication size: " << s.max_explanation_size;
        line(out);
        theory_solvers[i]->print_extra_stats(out);
    }
}

}  // namespace qorv
