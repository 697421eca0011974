// Env: the assertion road (preprocessing passes, CNF conversion, activation
// literals, clauses into the engine) and the backtrack levels.
#include <deque>
#include <iterator>
#include <unordered_set>

#include "api/api_guard.h"
#include "api/env.h"
#include "core/logger.h"
#include "preprocess/bool_arg_expander.h"
#include "preprocess/cnfizer.h"
#include "preprocess/equality_splitter.h"
#include "preprocess/ite_remover.h"
#include "preprocess/polarity.h"
#include "preprocess/purifier.h"
#include "preprocess/static_learner.h"

namespace qorv::api {

namespace {

bool is_numeric(const Term* t) {
    const uint32_t c = t->get_output_type().get_class();
    return c == SimpleDataType::TYPE_INTEGER || c == SimpleDataType::TYPE_REAL;
}

Term* strip_not(Term* t) {
    while (t->get_kind() == Term::TERM_NOT) t = t->get_child(0);
    return t;
}

// The merge of a new polarity into a stored one: BOTH stays, opposite
// polarities give BOTH, UNKNOWN adds nothing, anything else replaces.
Polarity merged(Polarity stored, Polarity fresh) {
    if (stored == BOTH || fresh == UNKNOWN) return stored;
    if ((stored == NEG && fresh == POS) || (stored == POS && fresh == NEG)) return BOTH;
    return fresh;
}

}  // namespace

int Env::assert_formula(Term* t) {
    if (tracer) tracer->trace_assert_formula(t);
    keep_model_basis();
    if (const Env* p = EnvRegistry::find(parent)) {
        flags.merge(p->flags);
        if (flags.ite_removal) flags.canonization = true;
    }
    // Terms built through another environment on this Formula need the
    // passes their constructors asked for there.
    flags.merge(shared->flags);
    formula->set_root_term(t);
    Logger& log = the_logger();
    log << loglevel(5) << "ASSERTING FORMULA: " << t << EndLog;
    setup_options();

    unsat_basis = UnsatBasis::NONE;
    level_formulas.back().push_back(t);
    // What the formula asks of the theories, kept per level so a solve reads
    // it without walking what earlier levels hold.
    if (!t->is_boolean_constant()) level_vocabulary.back().merge(TheoryFootprint({t}).vocabulary());
    if (interpolation) level_groups.back().push_back(itp_group);
    if (t->is_boolean_constant()) return 0;
    // Ackermann expansion cannot give interpolants: the formula stays
    // recorded without reaching the engine, and solves leave it open.
    if (refuses_formulas()) return -1;
    take_road();
    return 0;
}

void Env::take_road() {
    Logger& log = the_logger();
    // Expanding a Boolean argument of a function of another sort makes a term
    // if-then-else.
    const bool made_term_ite = flags.boolean_arguments && BoolArgExpander(formula).expand();
    if (flags.ite_removal || made_term_ite) IteRemover(formula).remove_term_ite();
    if (options.ack) {
        // The expansion works on what the passes above made of t (its term
        // if-then-elses replaced); the root holds just that. The formulas
        // asserted before are expanded already: the expansion skips them.
        Term* pre = formula->get_root_term();
        std::vector<Term*> constraints;
        basis_keeps_ackermann();
        Term* t2 = ackermanizer.ackermanize_incr(pre, &constraints);
        if (t2 == nullptr) t2 = pre;
        if (log.verbosity > 1) {
            log << loglevel(2) << "Incremental ACK constraints after adding: " << pre << "\n";
            for (Term* c : constraints) log << "\t" << c << "\n";
            log << EndLog;
        }
        constraints.push_back(t2);
        formula->set_root_term(formula->make_and(constraints));
    } else if (options.dtc && flags.purification) {
        Purifier purifier(formula);
        purifier.purify();
        if (!purifier.get_interface_terms().empty()) basis_keeps_purification();
        for (Term* v : purifier.get_interface_terms()) purification_terms.insert(v);
    }
    if (flags.canonization) Canonizer(formula, false).canonize();

    {
        // Gone before the conversion: its map is as large as the formula.
        PolarityMap local;
        PolarityChecker(formula).check_polarity(&local);
        merge_polarities(local);
    }
    CNFizer(formula).cnfize();
    formula->end_orig_clauses();
    if (options.split_eq) add_split_equalities();
    if (options.sl != 0) StaticLearner(formula, options.sl > 1, options.sl > 2, options.sl > 3).add_lemmas();

    std::vector<Formula::Clause>& clauses = formula->get_clauses();
    std::vector<bool>& clause_flags = formula->get_clause_flags();
    // A formula that preprocessing made false takes the clause road: as an
    // assumption the false constant would be an atom free to be true.
    bool units_only = !interpolation && !level_assumptions.empty() &&
                      formula->get_root_term()->get_kind() != Term::TERM_FALSE;
    for (size_t i = 0; units_only && i < clauses.size(); i++)
        units_only = clauses[i].size() == 1 && clauses[i][0]->get_kind() != Term::TERM_FALSE;
    if (units_only) {
        for (const Formula::Clause& c : clauses) {
            level_assumptions.back().units.push_back(c[0]);
            solver->hold_atoms(c);
        }
    } else {
        Term* act = activation_literal();
        if (formula->get_root_term()->get_kind() == Term::TERM_FALSE) {
            level_formulas.back().push_back(formula->make_false());
            if (interpolation) level_groups.back().push_back(itp_group);
        }
        const size_t orig = static_cast<size_t>(formula->num_orig_clauses());
        // The clauses move to a queue whose blocks go back as the engine
        // takes them, so the engine's copy never meets the list's whole
        // array at the peak (a vector keeps its array to the end).
        std::deque<Formula::Clause> queue(std::make_move_iterator(clauses.begin()),
                                          std::make_move_iterator(clauses.end()));
        std::vector<Formula::Clause>().swap(clauses);
        for (size_t i = 0; !queue.empty(); i++) {
            Formula::Clause& c = queue.front();
            const bool lemma = i >= orig;
            if (act != nullptr && !lemma) c.push_back(act);
            solver->add_clause(c, lemma, i < clause_flags.size() ? clause_flags[i] : true);
            if (!lemma) {
                solver->note_input_atoms(c);
                solver->hold_atoms(c);
            }
            queue.pop_front();
        }
    }
    std::vector<Formula::Clause>().swap(clauses);
    std::vector<bool>().swap(clause_flags);
}

// Only atoms are kept: the engine looks up the atoms it registers, and a
// connective never is one (the conversion gives it a CNF variable, which has
// no entry), so connectives would only swell the map for good.
void Env::merge_polarities(const PolarityMap& local) {
    local.for_each([this](const Term* t, Polarity p) {
        if (!t->is_boolean_operator()) merge_polarity(t, p);
    });
}

void Env::merge_polarity(const Term* t, Polarity p) {
    Polarity* stored = atom_polarities.find(t);
    const Polarity before = stored != nullptr ? *stored : UNKNOWN;
    const Polarity after = stored != nullptr ? merged(before, p) : p;
    if (stored != nullptr)
        *stored = after;
    else
        atom_polarities.assign(t, after);
    if (model_basis && after != before) model_basis->polarities.push_back({t, before, after});
}

// Splits the arithmetic equalities of the clause list (in order of first
// occurrence); the splitting clauses go after the input clauses with their
// flag set. Equalities of other sorts have no inequalities to split into.
void Env::add_split_equalities() {
    std::vector<Formula::Clause>& clauses = formula->get_clauses();
    std::vector<bool>& clause_flags = formula->get_clause_flags();
    std::vector<Term*> equalities;
    std::unordered_set<Term*> seen;
    for (const Formula::Clause& c : clauses)
        for (Term* lit : c) {
            Term* a = strip_not(lit);
            if (a->get_kind() == Term::TERM_EQUAL && is_numeric(a->get_child(0)) && seen.insert(a).second)
                equalities.push_back(a);
        }
    EqualitySplitter splitter(formula);
    std::vector<Formula::Clause> extra;
    for (Term* eq : equalities) {
        split_equality(splitter, eq, extra);
        for (Formula::Clause& c : extra) {
            clauses.push_back(std::move(c));
            clause_flags.push_back(true);
        }
    }
}

void Env::split_equality(EqualitySplitter& splitter, Term* eq, std::vector<Formula::Clause>& clauses) {
    Term* le1;
    Term* le2;
    clauses.clear();
    splitter.split_equality(eq, le1, le2, &clauses, true);
    solver->note_split_equality(eq, le1, le2);
    // The splitting clauses hold the three atoms with both signs: the
    // pure-literal filter must pass every one of them on, whatever sign
    // the input gives them elsewhere.
    for (Term* a : {eq, le1, le2}) merge_polarity(a, BOTH);
}

Term* Env::enumeration_symbol(Term* atom) {
    if (atom->get_kind() == Term::TERM_VARIABLE || atom->is_boolean_constant() || solver->find_atom_var(atom) >= 0)
        return atom;
    // The passes would give the atom another form in a formula (a Boolean
    // argument expanded, an application replaced by its Ackermann variable
    // or purified, an equality split): a fresh variable defined as the atom
    // takes that road, so the engine reads the atom as it reads the
    // formula's. The definition is no asserted formula.
    // One definition per atom while the level it was made on stands.
    for (const auto& level : enumeration_names) {
        auto it = level.find(atom);
        if (it != level.end()) return it->second;
    }
    Term* name = fresh_bool_var("allsat_atom");
    formula->set_root_term(formula->make_iff(name, atom));
    take_road();
    enumeration_names.back().emplace(atom, name);
    return name;
}

// The negated activation variable of the top level (made on first use), or
// null on the base level.
Term* Env::activation_literal() {
    if (interpolation) {
        // One variable per (level, group) pair: per slot.
        if (level_group_vars.empty()) return nullptr;
        Term*& var = level_group_vars.back()[classifier->current_group];
        if (var == nullptr) {
            var = fresh_bool_var("bt_point");
            group_activations.push_back(var);
        }
        return formula->make_not(var);
    }
    if (level_assumptions.empty()) return nullptr;
    Level& top = level_assumptions.back();
    if (top.activation == nullptr) top.activation = fresh_bool_var("bt_point");
    return formula->make_not(top.activation);
}

int Env::push_backtrack_point() {
    if (tracer) tracer->trace_push_backtrack_point();
    keep_model_basis();
    if (interpolation) {
        level_group_vars.emplace_back();
        level_groups.emplace_back();
        level_instances.push_back(next_level_instance++);
        select_itp_slot();
    } else {
        level_assumptions.emplace_back();
        level_assumptions.back().ackermann = std::make_shared<const Ackermanizer>(ackermanizer);
    }
    level_formulas.emplace_back();
    solver->open_atom_level();
    level_vocabulary.emplace_back();
    enumeration_names.emplace_back();
    return 0;
}

int Env::pop_backtrack_point() {
    if (tracer) tracer->trace_pop_backtrack_point();
    keep_model_basis();
    if (interpolation) {
        if (level_group_vars.empty()) return -1;
        unsat_basis = UnsatBasis::NONE;
        basis_level_popped();
        level_formulas.pop_back();
        solver->close_atom_level();
        level_vocabulary.pop_back();
        enumeration_names.pop_back();
        level_groups.pop_back();
        // The level's slots leave both sides for good; a group keeps the
        // slots of the levels below.
        const int instance = level_instances.back();
        for (auto it = itp_slots.lower_bound({instance, 0}); it != itp_slots.end() && it->first.first == instance; ++it)
            classifier->excluded_groups.insert(it->second);
        std::map<int, Term*> vars = std::move(level_group_vars.back());
        level_group_vars.pop_back();
        level_instances.pop_back();
        select_itp_slot();
        for (const auto& entry : vars) solver->add_clause({formula->make_not(entry.second)}, false, true);
        return 0;
    }
    if (level_assumptions.empty()) return -1;
    Term* act = level_assumptions.back().activation;
    if (level_assumptions.back().ackermann) {
        basis_keeps_ackermann();
        ackermanizer = *level_assumptions.back().ackermann;
    }
    level_assumptions.pop_back();
    if (act != nullptr) solver->add_clause({formula->make_not(act)}, false, true);
    basis_level_popped();
    level_formulas.pop_back();
    solver->close_atom_level();
    level_vocabulary.pop_back();
    enumeration_names.pop_back();
    return 0;
}

std::vector<Term*> Env::asserted_formulas() const {
    std::vector<Term*> all;
    for (const std::vector<Term*>& level : level_formulas) all.insert(all.end(), level.begin(), level.end());
    return all;
}

Term* Env::asserted_conjunction() {
    Term* acc = formula->make_true();
    for (const std::vector<Term*>& level : level_formulas)
        for (Term* f : level) acc = formula->make_and(acc, f);
    return acc;
}

Term* Env::conjunction_of(const std::vector<Term*>& formulas) {
    Term* acc = formula->make_true();
    for (Term* f : formulas) acc = formula->make_and(acc, f);
    return acc;
}

}  // namespace qorv::api
