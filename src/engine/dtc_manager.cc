#include "engine/dtc_manager.h"

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "preprocess/canonizer.h"

namespace qorv {

namespace {

bool numeric(const Term* t) {
    const SimpleDataType type = t->get_output_type();
    return type.is_integer() || type.is_real();
}

// Integer and real terms pair freely; other sorts only with their own.
bool same_sort(const Term* a, const Term* b) {
    if (numeric(a) || numeric(b)) return numeric(a) && numeric(b);
    return a->get_output_type() == b->get_output_type();
}

}  // namespace

bool DtcManager::is_common(const Term* t) {
    return t->get_kind() == Term::TERM_EQUAL && t->get_child(0)->get_kind() == Term::TERM_VARIABLE &&
           t->get_child(1)->get_kind() == Term::TERM_VARIABLE;
}

bool DtcManager::is_euf(const Term* t, bool numbers) {
    if (t->get_kind() == Term::TERM_EQUAL)
        return is_euf(t->get_child(0), numbers) && is_euf(t->get_child(1), numbers);
    switch (t->get_kind()) {
    case Term::TERM_VARIABLE:
    case Term::TERM_UIF:
        return true;
    case Term::TERM_NUMBER:
        return numbers;
    default:
        return false;
    }
}

bool DtcManager::is_math(const Term* t) {
    // A word variable or constant is arithmetic by Term::is_arithmetic: a
    // word equated with a word constant is the bit-vector solver's atom.
    if (t->get_kind() == Term::TERM_EQUAL) return is_math(t->get_child(0)) && is_math(t->get_child(1));
    // Bit-vector operators and comparisons are the other theory's terms as
    // arithmetic ones are: their variables are that theory's.
    const uint32_t k = t->get_kind();
    return t->is_arithmetic() || (k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_POPCOUNT);
}

void DtcManager::tell_atoms(const std::vector<Term*>& atoms, SmtSolver* engine) {
    for (Term* a : atoms) {
        if (engine != nullptr) {
            const AtomRecord* props = engine->atom_table.find(a);
            const bool equality = a->get_kind() == Term::TERM_EQUAL;
            // The halves of a split equality x = y say no more of x and y
            // than the equality, unless the input holds them as well.
            if (props != nullptr && props->splittedeqvar() && !equality && !engine->is_input_atom_var(props->var()))
                continue;
            if (equality && props != nullptr && engine->is_interface_var(props->var())) continue;
        }
        walk(a);
    }
    // Every common equality so far: x = y joins an EUF occurrence of one
    // side with an arithmetic occurrence of either.
    for (Term* eq : common_equalities) {
        Term* x = eq->get_child(0);
        Term* y = eq->get_child(1);
        const TheoryFlags fx = flags[x], fy = flags[y];
        if ((fx.euf || fy.euf) && (fx.math || fy.math)) {
            add_interface_term(x);
            add_interface_term(y);
        } else if (x->is_word()) {
            // The bit-vector solver takes x = y as its own atom: a side that
            // EUF reads elsewhere is a term of both.
            if (fx.euf) add_interface_term(x);
            if (fy.euf) add_interface_term(y);
        }
    }
    collect_euf_numbers(atoms);
}

void DtcManager::walk(Term* atom) {
    Logger& log = the_logger();
    stack.clear();
    stack.push_back({atom, TheoryFlags(), false});
    while (!stack.empty()) {
        const Pending p = stack.back();
        Term* t = p.term;
        const TheoryFlags inherited = p.inherited;
        stack.pop_back();
        const bool variable = t->get_kind() == Term::TERM_VARIABLE;
        const bool application = t->get_kind() == Term::TERM_UIF;
        TheoryFlags* entry = flags.find(t);
        if (entry != nullptr) {
            // A classified term passed its (unchanging) flags down already.
            if (!variable) {
                if (p.euf_side) note_euf_word(t);
                continue;
            }
            entry->euf = entry->euf || inherited.euf;
            entry->math = entry->math || inherited.math;
        } else if (variable) {
            entry = &flags.assign(t, inherited);
        } else if (is_common(t)) {
            entry = &flags.assign(t, TheoryFlags());
            common_equalities.push_back(t);
        } else {
            TheoryFlags own;
            own.euf = is_euf(t, false);
            own.math = is_math(t);
            entry = &flags.assign(t, own);
        }
        // Sharing a word sets its own flags only, never those it passes down.
        const TheoryFlags mine = *entry;
        if (p.euf_side || application) note_euf_word(t);
        if (log.verbosity >= 2)
            log << loglevel(2) << "TheoryFlags for " << t << ": " << (int)mine.euf << " "
                << (int)mine.math << EndLog;
        if (variable) {
            if (mine.euf && mine.math) add_interface_term(t);
            continue;
        }
        const bool euf_children = application || (t->get_kind() == Term::TERM_EQUAL && is_euf(t, true));
        for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back({t->get_child(i), mine, euf_children});
    }
}

void DtcManager::note_euf_word(Term* t) {
    switch (words.note(t)) {
    case WordDomains::FILLED_NOW:
        for (Term* w : words.of_width(t->get_width())) share_word(w);
        break;
    case WordDomains::CROWDED: share_word(t); break;
    default: break;
    }
}

void DtcManager::share_word(Term* t) {
    // The bit-vector solver values it: it takes the interface equalities.
    flags[t].math = true;
    add_interface_term(t);
}

void DtcManager::collect_euf_numbers(const std::vector<Term*>& atoms) {
    Logger& log = the_logger();
    std::vector<Term*> below;
    std::unordered_set<const Term*> seen;
    for (Term* a : atoms) {
        log << loglevel(2) << "collect_euf_numbers: " << a;
        if (!is_euf(a, true) || is_math(a)) {
            log << " NO" << EndLog;
            continue;
        }
        log << " OK" << EndLog;
        below.assign(1, a);
        seen.clear();
        while (!below.empty()) {
            Term* t = below.back();
            below.pop_back();
            for (unsigned i = 0; i < t->get_arity(); i++) {
                Term* c = t->get_child(i);
                if (!seen.insert(c).second) continue;
                if (c->is_number()) {
                    log << loglevel(2) << "   found: " << c << EndLog;
                    add_interface_term(c);
                }
                below.push_back(c);
            }
        }
    }
}

void DtcManager::add_interface_term(Term* t) {
    if (interface_set.insert(t).second) interface_terms.push_back(t);
}

void DtcManager::get_interface_equalities(std::vector<Term*>* out) {
    Canonizer canonizer(formula, false);
    const size_t n = interface_terms.size();
    new_from = equalities.size();
    for (size_t j = paired_upto; j < n; j++) {
        Term* v = interface_terms[j];
        for (size_t i = 0; i < j; i++) {
            Term* u = interface_terms[i];
            if (!same_sort(u, v)) continue;
            Term* e = formula->make_equal(u, v);
            if (e->is_boolean_constant()) continue;
            equalities.push_back(e);
            Term* c = canonizer.canonize_atom(e);
            if (c->is_boolean_constant() && fixed_known.find(e) == nullptr) {
                const bool value = c->get_kind() == Term::TERM_TRUE;
                fixed_known.assign(e, value);
                fixed.emplace_back(e, value);
            }
        }
    }
    paired_upto = n;
    *out = equalities;

    Logger& log = the_logger();
    if (log.verbosity > 1) {
        log << loglevel(2) << "Interface vars: " << n << "\n";
        for (Term* t : interface_terms) log << t << "\n";
        log << EndLog;
        log << loglevel(2) << "Interface equalities: " << out->size() << "\n";
        for (Term* e : *out) log << e << "\n";
        log << EndLog;
    }
}

void DtcManager::get_fixed_interface_equalities(std::vector<std::pair<Term*, bool>>* out) const {
    if (out != &fixed) *out = fixed;
}

void DtcManager::activate_interface_equalities(SmtSolver& engine, const std::vector<int>& vars) {
    for (int v : vars) engine.setDecisionVar(v, true);
}

}  // namespace qorv
