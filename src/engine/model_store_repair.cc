// ModelStore: the repair of a model that violates a disequality of the
// Boolean model. A second engine solves the Boolean model again in a fresh
// Formula, with every numeric disequality a != b written as a < b or a > b,
// and the completion is redone from its values. The repaired model is
// checked again: a repair that cannot give a model says so (the store then
// keeps the search's model), never hands on a model it made that violates
// the formula.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/model_store.h"
#include "engine/smt_solver.h"
#include "preprocess/cnfizer.h"
#include "preprocess/equality_splitter.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv {

namespace {

// While the repair runs, a logger at verbosity 1 is silenced.
class QuietLogger {
public:
    QuietLogger() : log(the_logger()), saved(log.verbosity) {
        if (saved == 1) log.verbosity = 0;
    }
    ~QuietLogger() { log.verbosity = saved; }

private:
    Logger& log;
    int32_t saved;
};

bool numeric(const Term* t) {
    const SimpleDataType type = t->get_output_type();
    return type.is_real() || type.is_integer();
}

// A number or a word: a value some other theory than EUF gives.
bool valued_by_theory(const Term* t) {
    return numeric(t) || t->get_output_type().is_word();
}

// Calls `visit` once for each term under the atoms of the Boolean model.
template <typename Visit>
void for_each_subterm(const std::vector<Term*>& bool_model, Visit visit) {
    TermMap<char> seen;
    std::vector<Term*> stack;
    for (Term* l : bool_model) stack.push_back(l->get_kind() == Term::TERM_NOT ? l->get_child(0) : l);
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (seen.find(t) != nullptr) continue;
        seen.assign(t, 1);
        visit(t);
        for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
    }
}

// The equalities that congruence over the Boolean model's positive
// equalities gives between the terms of its atoms (x2 = x1 gives
// f(x2) = f(x1)), as pairs: each member of a class with its
// representative. They hold in every model of those literals, yet without
// a combination mode the second engine's arithmetic learns them only when
// told.
std::vector<std::pair<Term*, Term*>> congruences(Formula* formula, const std::vector<Term*>& bool_model) {
    std::vector<std::pair<Term*, Term*>> out;
    eqsolver::EqSolver es(formula, 0);
    es.index_atoms = false;
    for_each_subterm(bool_model, [&](Term* t) {
        if (t->get_kind() == Term::TERM_UIF && !t->get_output_type().is_boolean()) es.node_of_term(t, true, false);
    });
    for (Term* l : bool_model) {
        if (l->get_kind() != Term::TERM_EQUAL || l->get_child(0)->get_output_type().is_boolean()) continue;
        es.tell_atom(l, 1);
        if (!es.push_constraint(l, true)) return out;
    }
    if (!es.check()) return out;
    std::vector<Term*> reps, members;
    es.get_all_representatives(&reps);
    for (Term* r : reps) {
        if (r->get_output_type().is_boolean()) continue;
        members.clear();
        es.get_congruence_class(r, members);
        for (Term* m : members)
            if (m != r && !m->get_output_type().is_boolean()) out.emplace_back(r, m);
    }
    return out;
}

// The pairs of applications of one function under the atoms of the
// Boolean model, for functions over or of numbers or words: without a
// combination mode the arithmetic may give two of them equal arguments (x0
// and -x1 both 0, or w[0:0] and h(w) both 0d1_0) and different values,
// which no function table holds.
std::vector<std::pair<Term*, Term*>> application_pairs(const std::vector<Term*>& bool_model) {
    // By function, in first-seen order (the repair's formula is deterministic).
    std::vector<std::vector<Term*>> by_symbol;
    std::unordered_map<const Symbol*, size_t> slot_of;
    for_each_subterm(bool_model, [&](Term* t) {
        if (t->get_kind() != Term::TERM_UIF || t->get_arity() == 0) return;
        bool theory = valued_by_theory(t);
        for (unsigned i = 0; i < t->get_arity(); i++) theory = theory || valued_by_theory(t->get_child(i));
        if (!theory) return;
        const auto [it, fresh] = slot_of.emplace(t->get_symbol(), by_symbol.size());
        if (fresh) by_symbol.emplace_back();
        by_symbol[it->second].push_back(t);
    });
    std::vector<std::pair<Term*, Term*>> out;
    for (const auto& apps : by_symbol)
        for (size_t i = 0; i < apps.size(); i++)
            for (size_t j = i + 1; j < apps.size(); j++) out.emplace_back(apps[i], apps[j]);
    return out;
}

}  // namespace

void ModelStore::split_disequalities_and_fix_model(const std::vector<Term*>& bool_model) {
    QuietLogger quiet;
    auto f2 = std::make_unique<Formula>();
    EqualitySplitter splitter(f2.get());
    inconsistent = false;

    // The Boolean model (without CNF variables) in the fresh formula; the
    // literals share their subterms, which are copied once.
    TermMap<Term*> to_f2;
    // a != b, written as a < b or a > b for numeric terms. Integer
    // disequalities too: left unsplit, the second engine may give the same
    // violated values again. Between applications the disequality stays
    // for EUF as well: without a combination mode the arithmetic alone
    // would give them equal values, EUF alone may merge them.
    auto differ = [&](Term* a, Term* b) {
        Term* eq = f2->make_equal(a, b);
        Term* side = a->is_number() ? b : a;
        if (eq->get_kind() != Term::TERM_EQUAL || !numeric(side)) return f2->make_not(eq);
        Term *le1 = nullptr, *le2 = nullptr;
        splitter.split_equality(eq, le1, le2, nullptr, false);
        Term* apart = f2->make_or(f2->make_not(le1), f2->make_not(le2));
        if (a->get_kind() == Term::TERM_UIF || b->get_kind() == Term::TERM_UIF)
            apart = f2->make_and(f2->make_not(eq), apart);
        return apart;
    };
    // a = b, a numeric one also as two inequalities: the arithmetic takes
    // no equality of applications.
    auto same = [&](Term* a, Term* b) {
        Term* eq = f2->make_equal(a, b);
        if (eq->get_kind() != Term::TERM_EQUAL || !numeric(eq->get_child(0))) return eq;
        Term *le1 = nullptr, *le2 = nullptr;
        splitter.split_equality(eq, le1, le2, nullptr, false);
        return f2->make_and(eq, f2->make_and(le1, le2));
    };
    Term* conjunction = f2->make_true();
    for (Term* l : bool_model) {
        Term* atom = l->get_kind() == Term::TERM_NOT ? l->get_child(0) : l;
        if (const AtomRecord* p = solver.atom_table.find(atom); p != nullptr && p->cnfvar()) continue;
        Term* copy = f2->make_copy_from(formula, l, to_f2);
        if (copy->get_kind() == Term::TERM_NOT && copy->get_child(0)->get_kind() == Term::TERM_EQUAL) {
            Term* a = copy->get_child(0)->get_child(0);
            Term* b = copy->get_child(0)->get_child(1);
            copy = differ(a, b);
            // f(a1, ..) != f(b1, ..) asks some ai != bi, which the engine
            // learns only from the arguments' theory when the two theories
            // share nothing (no combination).
            if (a->get_kind() == Term::TERM_UIF && b->get_kind() == Term::TERM_UIF &&
                a->get_symbol() == b->get_symbol() && a->get_arity() > 0) {
                Term* some = f2->make_false();
                for (unsigned i = 0; i < a->get_arity(); i++)
                    some = f2->make_or(some, differ(a->get_child(i), b->get_child(i)));
                copy = f2->make_and(copy, some);
            }
        }
        conjunction = f2->make_and(conjunction, copy);
    }
    for (const auto& [r, m] : congruences(formula, bool_model))
        conjunction = f2->make_and(conjunction, same(f2->make_copy_from(formula, r, to_f2),
                                                     f2->make_copy_from(formula, m, to_f2)));
    // Two applications of one function: some argument differs, or their
    // values are equal.
    for (const auto& [a, b] : application_pairs(bool_model)) {
        Term* fa = f2->make_copy_from(formula, a, to_f2);
        Term* fb = f2->make_copy_from(formula, b, to_f2);
        Term* either = same(fa, fb);
        for (unsigned i = 0; i < fa->get_arity(); i++) either = f2->make_or(either, differ(fa->get_child(i), fb->get_child(i)));
        conjunction = f2->make_and(conjunction, either);
    }
    f2->set_root_term(conjunction);

    // The second engine, on a copy of the options: it must not write back
    // into the environment's record, it must report values, and it answers
    // (a model read inside an enumeration's callback must not make it
    // enumerate the repair's models until none is left).
    SmtOptions options = solver.options;
    options.print_model = true;
    options.allsat = false;
    bool sat = false;
    bool complete = true;
    {
        auto s2 = std::make_unique<SmtSolver>(options, f2.get());
        if (conjunction->get_kind() != Term::TERM_FALSE) {
            CNFizer(f2.get()).cnfize();
            s2->add_formula_clauses();
            try {
                sat = s2->solve();
            } catch (const TheorySolver::ExceptionIncomplete&) {
                complete = false;
            }
        }
        if (sat) {
            model_map.clear();
            partial_map.clear();
            unvalued_terms.clear();
            Formula* own = formula;
            formula = f2.get();
            get_model_values(*s2);
            formula = own;
        }
    }
    if (!complete) return give_up("incomplete check in the repair");
    if (!sat) return give_up("the repair found no model");

    // Back into the environment's formula.
    TermMap<Term*> from_f2;
    auto back = [&](Term* t) { return formula->make_copy_from(f2.get(), t, from_f2); };
    TermMap<Term*> copied;
    model_map.for_each([&](const Term* k, Term* v) { copied.assign(back(const_cast<Term*>(k)), back(v)); });
    std::swap(model_map, copied);
    copied.clear();
    partial_map.for_each([&](const Term* k, Term* v) { copied.assign(back(const_cast<Term*>(k)), back(v)); });
    std::swap(partial_map, copied);
    for (Term*& u : unvalued_terms) u = back(u);

    // The variables of the asserted formula; those the second engine never
    // saw (the arguments of an application that Ackermann expansion
    // replaced) get values in the completion. Applications it never saw
    // take their table's value at the end.
    cache.clear();
    TermMap<char> variables;
    if (Term* root = formula->get_root_term()) {
        std::vector<Term*> stack{root};
        while (!stack.empty()) {
            Term* t = stack.back();
            stack.pop_back();
            if (find_in_cache(t) != nullptr) continue;
            store_in_cache(t, t);
            const Term::nodetype_t kind = t->get_kind();
            if (kind == Term::TERM_VARIABLE) variables[t] = 1;
            if (kind == Term::TERM_VARIABLE && model_map.find(t) == nullptr && partial_map.find(t) == nullptr) {
                // A Boolean one the search left open (no literal of it in
                // the Boolean model) is free.
                if (t->get_output_type().is_boolean())
                    model_map.assign(t, formula->make_false());
                else
                    unvalued_terms.push_back(t);
            }
            for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
        }
    }

    extend_to_full_model(bool_model);

    // Only variables of the asserted formula keep their values.
    TermMap<Term*> kept;
    model_map.for_each([&](const Term* k, Term* v) {
        if (k->get_kind() != Term::TERM_VARIABLE || variables.find(k) != nullptr) kept.assign(k, v);
    });
    std::swap(model_map, kept);

    // The repaired model must hold: its completion consistent, every
    // disequality kept and the formula not false under it.
    if (!check_model_on_disequalities(bool_model)) return give_up("the repaired model violates a disequality");
    if (evaluate_formula()->get_kind() == Term::TERM_FALSE) return give_up("the repaired model violates the formula");
}

}  // namespace qorv
