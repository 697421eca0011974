// ModelStore: construction, collection of the engine's values, the
// completion in a congruence closure with its root selector, final values
// and function tables, evaluation under the model, and the self-check. The
// repair is in model_store_repair.cc.
#include "engine/model_store.h"

#include <algorithm>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"
#include "core/symbol.h"
#include "core/symbol_table.h"
#include "engine/model_fresh_values.h"
#include "engine/smt_solver.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv {

namespace {

bool is_boolean(const Term* t) { return t->get_output_type().is_boolean(); }
bool is_application(const Term* t) { return t->get_kind() == Term::TERM_UIF; }
bool is_variable(const Term* t) { return t->get_kind() == Term::TERM_VARIABLE; }
// An interpreted compound term, such as x + 1.
bool is_interpreted(const Term* t) { return t->get_arity() > 0 && !is_application(t); }

Term* lookup(const TermMap<Term*>& map, const Term* t) {
    Term* const* v = map.find(t);
    return v != nullptr ? *v : nullptr;
}

// Class representatives: a number first, then the true constant, then an
// interpreted compound term, else the root of the larger class.
class ModelRootSelector : public eqsolver::EqRootSelector {
public:
    void choose_root(eqsolver::EqNode*& a, eqsolver::EqNode*& b) override {
        Logger& log = the_logger();
        const bool logged = log.verbosity >= 2;
        if (logged) log << loglevel(2) << "ModelRootSelector(" << a << ", " << b << "): " << FlushLogInstance;
        if (a->class_size < b->class_size) std::swap(a, b);
        if (a->kind() == eqsolver::EqNode::TERM) {
            Term* ta = a->term;
            Term* tb = b->term;
            if (tb != nullptr && tb->is_number() && !ta->is_number())
                std::swap(a, b);
            else if (tb != nullptr && !ta->is_number() && is_interpreted(tb))
                std::swap(a, b);
            if (b->term != nullptr && b->term->get_kind() == Term::TERM_TRUE) std::swap(a, b);
        }
        if (logged) log << loglevel(2) << a << EndLog;
    }
};

}  // namespace

ModelStore::ModelStore(Formula* f, SmtSolver& s, TermMap<Term*>& defs, TermMap<Term*>& acks,
                       const TermSetById& excluded_terms)
    : formula(f), solver(s), definitions(defs), ack_map(acks) {
    // An error while building (a term the store cannot make, say) leaves
    // the store without a model; it never ends the process.
    try {
        RecoverableErrors recoverable;
        build(excluded_terms);
    } catch (const ErrorManager::Failure& failure) {
        formula = f;  // the repair may have been working in its own
        give_up(failure.what());
    }
    if (!valid) {
        evaluator.reset();
        the_logger() << loglevel(1) << "no model: " << failure_reason << EndLog;
    }
}

std::vector<Term*> ModelStore::live_bool_model() {
    std::vector<Term*> bool_model;
    solver.get_bool_model(bool_model);
    // The values of atoms that only popped levels held are no part of the
    // model: the search gave them values, but nothing asks them to hold.
    bool_model.erase(std::remove_if(bool_model.begin(), bool_model.end(),
                                    [&](Term* l) {
                                        return !solver.is_live_atom(l->get_kind() == Term::TERM_NOT ? l->get_child(0)
                                                                                                     : l);
                                    }),
                     bool_model.end());
    return bool_model;
}

void ModelStore::build(const TermSetById& excluded_terms) {
    const std::vector<Term*> bool_model = live_bool_model();
    // Ackermann variables stand for applications: they are never values.
    ack_map.for_each([&](const Term*, Term* av) { excluded[av] = 1; });
    get_model_values(solver, &excluded_terms, &bool_model);
    extend_to_full_model(bool_model);
    if (!check_model_on_disequalities(bool_model)) repair(bool_model);
    if (!excluded.empty() || !excluded_terms.empty()) rebuild_without_excluded(excluded_terms);
    partial_map.clear();
    evaluator = std::make_unique<ModelEvaluator>(formula, model_map);
    // What the completion walks, kept for it.
    root = formula->get_root_term();
    kept_out = excluded_terms;
}

bool ModelStore::repair(const std::vector<Term*>& bool_model) {
    repaired = true;
    // A repair that cannot give a model leaves the search's: whoever rests
    // on the model checks it (without a combination mode the answer is
    // unknown when it makes the formula false), and it still has a value
    // for every term.
    TermMap<Term*> search_model = model_map;
    split_disequalities_and_fix_model(bool_model);
    if (valid) return true;
    the_logger() << loglevel(1) << "model repair failed (" << failure_reason << "): the model is the search's"
                 << EndLog;
    valid = true;
    failure_reason.clear();
    std::swap(model_map, search_model);
    partial_map.clear();
    return false;
}

ModelStore::~ModelStore() = default;

void ModelStore::complete() {
    if (completed || !valid || !evaluator) return;
    completed = true;
    try {
        RecoverableErrors recoverable;
        // Values kept by earlier reads may be the nulls of terms valued now.
        evaluator->forget();
        // Every application of the asserted formulas has a value: those the
        // search replaced take their table's at their arguments' values (the
        // walk met arguments first), those it never needed a default one. So
        // does one whose entry another took: where the search's classes
        // disagree with the arithmetic (mode 0: f(x) and f(y + z) apart, x
        // and y + z both 0), two applications write one entry f(0), and the
        // loser's value keys nothing (f(f(x)) read at f(0)'s entry).
        for (Term* app : replaced_applications) evaluator->complete(app);
        if (root != nullptr) evaluator->complete(root);
        // That walk gave the excluded terms it met a default: they stay out.
        if (!excluded.empty() || !kept_out.empty()) rebuild_without_excluded(kept_out);
        evaluator->forget();
    } catch (const ErrorManager::Failure& failure) {
        give_up(failure.what());
        evaluator.reset();
        the_logger() << loglevel(1) << "no model: " << failure_reason << EndLog;
    }
}

const TermMap<Term*>& ModelStore::whole_model() {
    complete();
    return model_map;
}

Term* ModelStore::get_model_value(Term* t) {
    // The completion only adds entries, and a value found without them
    // stays the same with them (an operator whose arguments have values
    // keeps its value; an and with a false argument stays false): so only a
    // term without value here needs it.
    if (Term* v = lookup(model_map, t)) return v;
    if (!valid || !evaluator) return nullptr;
    if (Term* v = evaluator->value(t)) return v;
    if (completed) return nullptr;
    complete();
    return valid && evaluator ? evaluator->value(t) : nullptr;
}

bool ModelStore::good_model_value(const Term* t) {
    return t->get_kind() == Term::TERM_TRUE || t->get_kind() == Term::TERM_FALSE || t->is_number();
}

void ModelStore::give_up(const char* why) {
    failure_reason = why;
    valid = false;
    model_map.clear();
    partial_map.clear();
}

void ModelStore::rebuild_without_excluded(const TermSetById& excluded_terms) {
    TermMap<Term*> kept;
    model_map.for_each([&](const Term* k, Term* v) {
        if (excluded.find(k) == nullptr && excluded_terms.count(const_cast<Term*>(k)) == 0) kept.assign(k, v);
    });
    std::swap(model_map, kept);
}

// ---- rebuilding over values -----------------------------------------------------------

Term* ModelStore::rebuild(Term* t, std::vector<Term*>& values) {
    // An interpreted operator over values is folded to its value (the
    // constructors fold few operators, words hardly any).
    if (!is_application(t) && t->get_arity() > 0 &&
        std::all_of(values.begin(), values.end(), [](Term* v) { return ModelEvaluator::is_value(v); })) {
        ModelEvaluator fold(formula, model_map);
        if (Term* v = fold.fold(t, values)) return v;
    }
    if (is_application(t)) {
        // Values of another sort than the function's argument (a fresh
        // integer standing for an object, say) make no table entry.
        const DataType& type = *t->get_symbol()->get_type();
        for (size_t i = 0; i < values.size(); i++) {
            const SimpleDataType have = values[i]->get_output_type(), want = type[i];
            if (have != want && !(have.is_integer() && want.is_real())) return nullptr;
        }
    }
    return formula->simplify_term_with_arguments(t, values);
}

// ---- B: the engine's values ------------------------------------------------------------

bool ModelStore::mentions(Term* t, const TermSetById& terms, TermMap<char>& memo) {
    // memo: 1 mentions a term of `terms`, 2 does not; shared by the calls
    // over one model, so each subterm is read once.
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* u = stack.back();
        if (memo.find(u) != nullptr) {
            stack.pop_back();
            continue;
        }
        if (terms.count(u) != 0) {
            memo.assign(u, 1);
            stack.pop_back();
            continue;
        }
        bool pending = false;
        char found = 2;
        for (unsigned i = 0; i < u->get_arity(); i++) {
            const char* m = memo.find(u->get_child(i));
            if (m == nullptr) {
                stack.push_back(u->get_child(i));
                pending = true;
            } else if (*m == 1) {
                found = 1;
            }
        }
        if (pending) continue;
        memo.assign(u, found);
        stack.pop_back();
    }
    return *memo.find(t) == 1;
}

void ModelStore::get_model_values(SmtSolver& s, const TermSetById* hidden, const std::vector<Term*>* bool_model) {
    cache.clear();
    model_map.clear();
    Term* root = formula->get_root_term();
    // First the terms the search solved: the atoms of the Boolean model (over
    // the fresh variables of if-then-else removal and purification too) and
    // the purification variables; their applications give the function
    // tables. Then the asserted formulas: an application there that no
    // solver values is one the search replaced (by a fresh variable, or by
    // an application over one); its value is the table's at its arguments'
    // values, given at the end.
    std::vector<Term*> stack;
    if (bool_model != nullptr) {
        if (hidden != nullptr)
            for (Term* h : *hidden) stack.push_back(h);
        for (Term* l : *bool_model) {
            Term* a = l->get_kind() == Term::TERM_NOT ? l->get_child(0) : l;
            if (!is_variable(a)) stack.push_back(a);
        }
        collect_values(s, stack, true);
    }
    // The applications Ackermann expansion replaced too: after if-then-else
    // removal they are over its fresh variables and occur in no atom (their
    // variables do), yet their tables come from them.
    stack.clear();
    ack_map.for_each([&](const Term* app, Term*) { stack.push_back(const_cast<Term*>(app)); });
    if (root != nullptr) stack.push_back(root);
    collect_values(s, stack, bool_model == nullptr);
}

void ModelStore::collect_values(SmtSolver& s, std::vector<Term*>& stack, bool solved) {
    Logger& log = the_logger();
    // Post-order, the last term of `stack` first and the children of a term
    // from the last; a term's children are looked up once, when it is
    // expanded (its entry marked), and it is taken when its entry is back
    // on top: its children are done then.
    std::vector<std::pair<Term*, bool>> walk;
    walk.reserve(stack.size());
    for (Term* t : stack) walk.emplace_back(t, false);
    stack.clear();
    while (!walk.empty()) {
        Term* t = walk.back().first;
        if (!walk.back().second) {
            if (find_in_cache(t) != nullptr) {
                walk.pop_back();
                continue;
            }
            walk.back().second = true;
            for (unsigned i = 0, n = t->get_arity(); i < n; ++i) {
                Term* c = t->get_child(i);
                if (find_in_cache(c) == nullptr) walk.emplace_back(c, false);
            }
            continue;
        }
        walk.pop_back();
        store_in_cache(t, t);
        if (!is_variable(t) && !is_application(t)) continue;
        if (excluded.find(t) != nullptr) continue;
        log << loglevel(3) << "GETTING MODEL VALUE FOR " << t << EndLog;
        Term* v = s.get_model_value(t);
        Term* av = is_application(t) ? lookup(ack_map, t) : nullptr;
        if (is_variable(t) && is_boolean(t)) {
            if (v != nullptr && v != t) {
                model_map.assign(t, v);
                log << loglevel(3) << "GOT MODEL VALUE FOR " << t << ": " << v << EndLog;
            } else if (!solved) {
                model_map.assign(t, formula->make_false());  // the search left it open
            }
        } else if (v != nullptr && v != t && partial_map.find(t) == nullptr) {
            partial_map.assign(t, v);
            log << loglevel(3) << "GOT PARTIAL MODEL VALUE FOR " << t << ": " << v << EndLog;
        } else if (!is_boolean(t) && (solved || is_variable(t) || av != nullptr)) {
            unvalued_terms.push_back(t);
        }
        // Its table entry is made below; one the completion leaves out (an
        // application the search never needed, one it replaced) is filled
        // at the end.
        if (!solved && is_application(t)) replaced_applications.push_back(t);
        // The Ackermann variable is valued like a variable of the formula
        // and kept out of the model.
        if (av != nullptr && excluded[av] != 2) {
            excluded[av] = 2;  // valued
            Term* w = s.get_model_value(av);
            if (is_boolean(av)) {
                if (w != nullptr && w != av) model_map.assign(av, w);
            } else if (w != nullptr && w != av) {
                if (partial_map.find(av) == nullptr) partial_map.assign(av, w);
            } else {
                unvalued_terms.push_back(av);
            }
        }
    }
}

// ---- C: the completion ------------------------------------------------------------------

Symbol* ModelStore::sort_symbol(const SimpleDataType& sort) {
    const uint32_t word = sort.get_word();
    const uint32_t key = (word & 0xFFFF0000u) + (sort.is_word() ? (word & 0xFFFFu) : 0);
    for (const auto& [k, s] : sort_symbols)
        if (k == key) return s;
    DataType type(sort);
    type.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
    Symbol* s = formula->get_symbol_table().add_new_symbol("#", type, nullptr);
    sort_symbols.emplace_back(key, s);
    return s;
}

bool ModelStore::assert_in(eqsolver::EqSolver& es, Term* eq, const char* what, const char* tail) {
    if (eq->get_kind() == Term::TERM_TRUE) return true;
    if (eq->get_kind() != Term::TERM_EQUAL) return false;  // two different numbers
    the_logger() << loglevel(3) << "extend_to_full_model: " << what << eq << tail << EndLog;
    es.tell_atom(eq, 1);
    es.push_constraint(eq, true);
    return true;
}

void ModelStore::extend_to_full_model(const std::vector<Term*>& bool_model) {
    eqsolver::EqSolver es(formula, 0);
    es.index_atoms = false;  // it never deduces
    ModelRootSelector selector;
    es.root_selector = &selector;
    Logger& log = the_logger();
    bool ok = true;

    // Definitions and Ackermann pairs give partial values.
    definitions.for_each([&](const Term* k, Term* d) {
        if (model_map.find(k) != nullptr) return;
        Term* val = apply_cur_model(d);
        if (good_model_value(val) && is_variable(k)) {
            model_map.assign(k, val);
        } else if (!is_boolean(k)) {
            Term* p = lookup(partial_map, val);
            partial_map.assign(k, p != nullptr ? p : val);
        }
    });
    ack_map.for_each([&](const Term* app, Term* av) {
        if (model_map.find(app) != nullptr) return;
        if (is_boolean(app)) {
            // A predicate application takes the truth value of its variable
            // and gives an entry of the predicate's table.
            if (Term* const* b = model_map.find(av)) {
                Term* value = *b;
                model_map.assign(app, value);
                partial_map.assign(app, value);
            }
            return;
        }
        Term* p = lookup(partial_map, av);
        partial_map.assign(app, p != nullptr ? p : av);
    });

    // The known values, the positive equalities of the Boolean model and the
    // terms without value go into the closure.
    partial_map.for_each([&](const Term* k, Term* v) {
        if (model_map.find(k) != nullptr) return;
        Term* key = const_cast<Term*>(k);
        if (is_boolean(key)) {
            es.tell_atom(key, 0);
            // A predicate's truth value keeps the classes of its arguments
            // apart from those of an application with the other value.
            if (key->get_kind() == Term::TERM_UIF && key->get_arity() > 0 && v->is_boolean_constant())
                ok = es.push_constraint(key, v->get_kind() == Term::TERM_TRUE) && ok;
        } else
            ok = assert_in(es, formula->make_equal(key, v), "asserting partial model: ", "") && ok;
    });
    model_map.for_each([&](const Term* k, Term* v) {
        if (!is_boolean(k)) ok = assert_in(es, formula->make_equal(const_cast<Term*>(k), v), "asserting ", "") && ok;
    });
    for (Term* l : bool_model)
        if (l->get_kind() == Term::TERM_EQUAL) ok = assert_in(es, l, "asserting ", " from bool_model") && ok;
    // A term without value gets a node of its own. The "#" application that
    // would hold it is still made, so the terms made here (and the ids of
    // every later term) stay the same, but it is not told: its Boolean class
    // takes no value and would only double the closure.
    std::vector<Term*> arg(1);
    for (Term* u : unvalued_terms) {
        arg[0] = u;
        formula->make_UIF(sort_symbol(u->get_output_type()), arg);
        es.node_of_term(u, true, false);
    }

    if (!ok || !es.check()) {
        inconsistent = true;
        if (log.verbosity >= 2 && !es.check()) {
            std::vector<Term*> conflict;
            bool negated = false;
            es.get_conflict(conflict, negated);
            log << loglevel(2) << "MODEL inconsistent!: ";
            for (size_t i = 0; i < conflict.size(); i++)
                log << (i == 0 && negated ? formula->make_not(conflict[i]) : conflict[i]) << " ";
            log << EndLog;
        }
        return;
    }

    tell_disequalities(es, bool_model);
    value_classes(es, bool_model);

    // Final values and function tables.
    cache.clear();
    std::vector<std::pair<Term*, Term*>> partial;
    partial_map.for_each([&](const Term* k, Term* v) { partial.emplace_back(const_cast<Term*>(k), v); });
    for (const auto& [k, v] : partial) {
        if (is_boolean(k)) continue;
        do_compute_model_value(es, k);
        do_compute_model_value(es, v);
    }
    for (Term* u : unvalued_terms) do_compute_model_value(es, u);
    for (const auto& [k, v] : partial) {
        if (!is_boolean(k) || k->get_arity() == 0) continue;
        std::vector<Term*> values;
        for (unsigned i = 0; i < k->get_arity(); i++) {
            Term* a = k->get_child(i);
            do_compute_model_value(es, a);
            // The argument's final value (the cache), so the entry is over
            // numbers: p(2) rather than p(f(x)).
            Term* c = find_in_cache(a);
            Term* m = lookup(model_map, a);
            values.push_back(c != nullptr && good_model_value(c) ? c : m != nullptr ? m : a);
        }
        // Only over values (an argument whose class kept none takes its
        // default at the end, and the entry there is the table's).
        if (!std::all_of(values.begin(), values.end(), [](Term* x) { return ModelEvaluator::is_value(x); })) continue;
        if (Term* k2 = rebuild(k, values)) model_map.assign(k2, v);
    }
}

void ModelStore::tell_disequalities(eqsolver::EqSolver& es, const std::vector<Term*>& bool_model) {
    es.push_checkpoint();
    bool ok = true;
    for (Term* l : bool_model) {
        if (l->get_kind() != Term::TERM_NOT || l->get_child(0)->get_kind() != Term::TERM_EQUAL) continue;
        Term* eq = l->get_child(0);
        if (is_boolean(eq->get_child(0))) continue;
        es.tell_atom(eq, 1);
        ok = es.push_constraint(eq, false) && ok;
    }
    if (!ok || !es.check()) es.backtrack();
}

Term* ModelStore::closure_value(eqsolver::EqSolver& es, Term* t, TermMap<Term*>& memo) {
    // memo: a term's value, or the term itself when it has none (yet).
    std::vector<Term*> stack{t};
    std::vector<Term*> values;
    while (!stack.empty()) {
        Term* s = stack.back();
        if (memo.find(s) != nullptr) {
            stack.pop_back();
            continue;
        }
        Term* r = ModelEvaluator::is_value(s) ? s : es.get_representative(s);
        if (r != nullptr && ModelEvaluator::is_value(r)) {
            memo.assign(s, r);
            stack.pop_back();
            continue;
        }
        if (!is_interpreted(s)) {
            Term* m = lookup(model_map, s);
            memo.assign(s, m != nullptr && good_model_value(m) ? m : s);
            stack.pop_back();
            continue;
        }
        if (push_unvalued(s, stack, memo)) continue;
        stack.pop_back();
        values.clear();
        bool all = true;
        for (unsigned i = 0; i < s->get_arity(); i++) {
            Term* v = *memo.find(s->get_child(i));
            all = all && ModelEvaluator::is_value(v);
            values.push_back(v);
        }
        Term* v = all ? rebuild(s, values) : nullptr;
        memo.assign(s, v != nullptr && good_model_value(v) ? v : s);
    }
    Term* v = *memo.find(t);
    return v != t || good_model_value(t) ? v : nullptr;
}

bool ModelStore::push_unvalued(Term* s, std::vector<Term*>& stack, const TermMap<Term*>& memo) {
    bool pushed = false;
    for (unsigned i = 0; i < s->get_arity(); i++) {
        if (memo.find(s->get_child(i)) == nullptr) {
            stack.push_back(s->get_child(i));
            pushed = true;
        }
    }
    return pushed;
}

void ModelStore::value_classes(eqsolver::EqSolver& es, const std::vector<Term*>& bool_model) {
    Logger& log = the_logger();
    // Values in use: the classes' numbers, those of the interpreted classes
    // over the finished values (the model map's), and those the Boolean
    // model's atoms name.
    FreshValues values(formula, bool_model);
    std::vector<Term*> reps;
    es.get_all_representatives(&reps);
    // The values of the interpreted classes share their subterms (a chain
    // x + 1, x + 1 + 2, ...): one memo while the map stays the same, one
    // while the closure gains no number.
    TermMap<Term*> applied, memo;
    for (Term* r : reps) {
        if (r->is_number()) {
            values.take(r);
        } else if (is_interpreted(r)) {
            Term* v = apply_cur_model(r, applied);
            if (v->is_number()) values.take(v);
        }
    }
    // An interpreted class takes its operator's value over its arguments'
    // classes, except where that joins classes the closure keeps apart
    // (without a combination mode the search never heard of the operator's
    // value): the term's value is its operator's in the end all the same.
    auto operate = [&](Term* r) {
        Term* value = closure_value(es, r, memo);
        if (value == nullptr) return false;
        es.push_checkpoint();
        if (!assert_in(es, formula->make_equal(r, value), "asserting ", "") || !es.check()) es.backtrack();
        return true;
    };
    // A fresh value of its sort for a class of variables and applications
    // (none where no word of a crowded width keeps the closure consistent:
    // its terms take their sort's default at the end).
    auto fresh = [&](Term* r2) {
        Term* value = values.next(r2);
        if (value != nullptr)
            assert_in(es, formula->make_equal(r2, value), "asserting ", "");
        else
            value = values.full_width_word(
                es, r2, [&](Term* v) { return assert_in(es, formula->make_equal(r2, v), "trying ", ""); });
        if (value == nullptr) return;
        if (is_variable(r2)) model_map.assign(r2, value);
        if (log.verbosity >= 2) log << loglevel(2) << "REPR: " << r2 << " --> " << value << EndLog;
    };
    // First the interpreted classes whose arguments have values (an
    // extraction of a known word), so the fresh values meet them; then the
    // classes of variables and applications; then the other interpreted
    // classes (a fresh value where the operator has none, a division by
    // zero say).
    for (Term* r : reps)
        if (is_interpreted(r) && !good_model_value(es.get_representative(r))) operate(r);
    memo.clear();
    std::vector<Term*> interpreted;
    for (Term* r : reps) {
        Term* r2 = es.get_representative(r);
        if (is_boolean(r2) || r2->is_number() || r2->get_kind() == Term::TERM_TRUE ||
            r2->get_kind() == Term::TERM_UNSIGNED)
            continue;
        if (is_interpreted(r2))
            interpreted.push_back(r2);
        else
            fresh(r2);
    }
    for (Term* r : interpreted) {
        Term* r2 = es.get_representative(r);
        if (good_model_value(r2) || (is_interpreted(r2) && operate(r2))) continue;
        fresh(r2);
        memo.clear();
    }
}

// ---- D: final values ----------------------------------------------------------------------

void ModelStore::do_compute_model_value(eqsolver::EqSolver& es, Term* t) {
    Logger& log = the_logger();
    const bool logged = log.verbosity >= 2;
    if (logged) log << loglevel(2) << "TERM IS: " << t << EndLog;
    if (find_in_cache(t) != nullptr) return;
    std::vector<Term*> stack{t};
    std::vector<Term*> values;
    while (!stack.empty()) {
        Term* s = stack.back();
        if (logged) log << loglevel(2) << "  ==>" << s << EndLog;
        if (find_in_cache(s) != nullptr) {
            stack.pop_back();
            continue;
        }
        if (Term* v = lookup(model_map, s)) {
            store_in_cache(s, v);
            stack.pop_back();
            continue;
        }
        if (s->is_number() || s->get_arity() == 0) {
            Term* r = is_variable(s) ? es.get_representative(s) : nullptr;
            // A Boolean variable the search left open (an argument of an
            // application only): the value of its class, given in turn
            // false, true, false ... so two classes differ where they can.
            if (r != nullptr && is_boolean(s) && !good_model_value(r)) {
                Term*& v = boolean_classes[r];
                if (v == nullptr) v = boolean_classes.size() % 2 == 1 ? formula->make_false() : formula->make_true();
                r = v;
            }
            // A class the completion left without a value (no value kept
            // the closure consistent): the variable takes its sort's
            // default at the end.
            if (r != nullptr && good_model_value(r)) {
                if (logged) log << loglevel(2) << "SETTING: " << s << " --> " << r << EndLog;
                model_map.assign(s, r);
                store_in_cache(s, r);
            } else {
                store_in_cache(s, s);
            }
            stack.pop_back();
            continue;
        }
        if (push_uncached_children(s, stack)) continue;
        stack.pop_back();
        cached_children(s, values);
        Term* s2 = rebuild(s, values);
        if (is_application(s)) {
            Term* r = es.get_representative(s);
            if (r != nullptr && good_model_value(r)) {
                store_in_cache(s, r);
                if (logged) log << loglevel(2) << " GOT: t: " << s << ", tt: " << s2 << ", r: " << r << EndLog;
                bool entry = s2 != nullptr && !is_variable(s2) &&
                             (good_model_value(s2) || is_application(s2));
                // Over values: numbers, and the truth values of Boolean
                // arguments.
                for (unsigned i = 0; entry && is_application(s2) && i < s2->get_arity(); i++)
                    entry = good_model_value(s2->get_child(i));
                if (entry) {
                    if (logged) log << loglevel(2) << "SETTING 2: " << s2 << " --> " << r << EndLog;
                    model_map.assign(s2, r);
                }
                continue;
            }
        }
        store_in_cache(s, s2 != nullptr ? s2 : s);
    }
}

// ---- F: the current model --------------------------------------------------------------------

Term* ModelStore::apply_cur_model(Term* t) {
    TermMap<Term*> done;
    return apply_cur_model(t, done);
}

Term* ModelStore::apply_cur_model(Term* t, TermMap<Term*>& done) {
    // The end of the chain of entries from s: a term that is no key, or the
    // first term met twice (a cycle of entries answers that term).
    TermMap<char> chain;
    auto chain_end = [&](Term* s) {
        chain.clear();
        for (;;) {
            Term* v = lookup(model_map, s);
            if (v == nullptr || v == s || chain.find(s) != nullptr) return s;
            chain[s] = 1;
            s = v;
        }
    };
    std::vector<Term*> stack{t};
    std::vector<Term*> values;
    while (!stack.empty()) {
        Term* s = stack.back();
        if (done.find(s) != nullptr) {
            stack.pop_back();
            continue;
        }
        Term* e = chain_end(s);
        if (e != s) {
            if (Term* const* d = done.find(e)) {
                done.assign(s, *d);
                stack.pop_back();
            } else {
                stack.push_back(e);
            }
            continue;
        }
        if (good_model_value(s) || s->get_arity() == 0 || model_map.find(s) != nullptr) {
            done.assign(s, s);
            stack.pop_back();
            continue;
        }
        if (push_unvalued(s, stack, done)) continue;
        stack.pop_back();
        values.clear();
        for (unsigned i = 0; i < s->get_arity(); i++) values.push_back(*done.find(s->get_child(i)));
        Term* r = rebuild(s, values);
        if (r == nullptr) r = s;
        // A rebuilt application may be an entry of its function's table.
        if (Term* v = lookup(model_map, r)) r = v;
        done.assign(s, r);
    }
    return *done.find(t);
}

// ---- G: disequalities ------------------------------------------------------------------------

bool ModelStore::check_model_on_disequalities(const std::vector<Term*>& bool_model) {
    if (inconsistent) return false;
    Logger& log = the_logger();
    TermMap<Term*> applied;  // model_map does not change here
    for (Term* l : bool_model) {
        if (l->get_kind() != Term::TERM_NOT) continue;
        Term* a = l->get_child(0);
        if (a->get_kind() != Term::TERM_EQUAL) continue;
        if (apply_cur_model(l, applied)->get_kind() == Term::TERM_FALSE) {
            log << loglevel(2) << "Model NOT consistent, " << "disequality violated: " << l << EndLog;
            return false;
        }
    }
    log << loglevel(2) << "OK, Model consistent on disequalities" << EndLog;
    return true;
}

// ---- H: self-check -----------------------------------------------------------------------------

bool ModelStore::repair_at_check() {
    // No disequality of the Boolean model is broken, yet the formula is
    // false: the completion gave two applications of one function equal
    // arguments and different values (k(w[0:0]) = 5 & k(h(w)) = 6 over
    // 1-bit arguments). The repair's pairs of applications keep the tables
    // functional. It runs at the answer, while the engine holds its model.
    Formula* own = formula;
    try {
        RecoverableErrors recoverable;
        if (!repair(live_bool_model())) {
            evaluator->forget();
            return false;
        }
        if (!excluded.empty() || !kept_out.empty()) rebuild_without_excluded(kept_out);
        partial_map.clear();
        evaluator = std::make_unique<ModelEvaluator>(formula, model_map);
        completed = false;
        return true;
    } catch (const ErrorManager::Failure& failure) {
        formula = own;  // the repair may have been working in its own
        give_up(failure.what());
        evaluator.reset();
        the_logger() << loglevel(1) << "no model: " << failure_reason << EndLog;
        return false;
    }
}

Term* ModelStore::evaluate_formula() {
    Term* root = formula->get_root_term();
    if (root == nullptr) return formula->make_true();
    ModelEvaluator ev(formula, model_map);
    Term* v = ev.value(root);
    if (v == nullptr) {
        the_logger() << loglevel(3) << "WARNING - NO MODEL FOR: " << root << EndLog;
        return root;
    }
    return v;
}

bool ModelStore::check_model() {
    complete();
    if (!valid) return false;
    if (evaluate_formula()->get_kind() == Term::TERM_TRUE) return true;
    if (!repaired && repair_at_check()) {
        complete();
        if (valid && evaluate_formula()->get_kind() == Term::TERM_TRUE) return true;
    }
    the_logger() << loglevel(1) << "ERROR, the formula does not evaluate to true!\n" << EndLog;
    return false;
}

}  // namespace qorv
