/*
 * Replaces function applications by fresh variables and adds the constraints that keep equal
 * arguments giving equal results. Collection comes first: it stores a variable for each
 * application in the inherited cache and lists the applications by function. do_ackermanize then
 * rewrites the root bottom-up through that cache and pairs the listed applications. The cache, the
 * lists, `visited` and the recorded constraints outlive a call, so a later call works only on
 * terms it has not met and reports only new constraints.
 */
#include "preprocess/ackermanizer.h"

#include <string>

#include "core/logger.h"

namespace qorv {

namespace {

// Marks the fresh variables of Ackermann expansion.
class AckProperties : public TermProperties {
public:
    bool has_flag(const std::string& name) const override { return name == "ackvar"; }
};

}  // namespace

// The base starts empty; the assignment then copies its cache along with the other members.
Ackermanizer::Ackermanizer(const Ackermanizer& o) : GenericTermCacher<Term, Term>() { *this = o; }

Ackermanizer& Ackermanizer::operator=(const Ackermanizer& o) {
    if (this == &o) return *this;
    cache = o.cache;
    // Only the pointer is copied, so both objects work on the same formula.
    formula = o.formula;
    ack_constraints = o.ack_constraints;
    new_constraints = o.new_constraints;
    func_map = o.func_map;
    func_index = o.func_index;
    ack_symbols = o.ack_symbols;
    ack_map = o.ack_map;
    visited = o.visited;
    return *this;
}

Term* Ackermanizer::make_new_ack_var(Term* app) {
    // An application with id 12 asks for the name "$ack_12".
    const std::string prefix = "$ack_" + std::to_string(app->get_id());
    Symbol* s = formula->get_symbol_table().add_new_symbol(prefix, DataType(app->get_output_type()), nullptr);
    Term* v = formula->make_variable(s);
    formula->set_term_properties(v, new AckProperties());
    // An empty map is the sign for get_ack_map to rebuild it.
    ack_map.clear();
    return v;
}

void Ackermanizer::collect_function_applications(Term* t) {
    if (!t) t = formula->get_root_term();
    if (!t) return;
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* u = stack.back();
        // A cached term was handled before, in this call or an earlier one. Skipping it gives an
        // application one variable and one place in its function's list.
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        // When children were pushed, u stays on the stack and is looked at again after them.
        if (push_uncached_children(u, stack)) continue;
        stack.pop_back();
        if (u->get_kind() == Term::TERM_UIF) {
            store_in_cache(u, make_new_ack_var(u));
            Symbol* f = u->get_symbol();
            auto it = func_index.find(f);
            if (it == func_index.end()) {
                // The size before the append is the position that the new entry takes on the next
                // line.
                it = func_index.emplace(f, func_map.size()).first;
                func_map.emplace_back(f, std::vector<Term*>());
            }
            func_map[it->second].second.push_back(u);
        } else {
            // The term stands for itself for now; do_ackermanize overwrites the entry with the
            // rewritten term.
            store_in_cache(u, u);
        }
    }
}

void Ackermanizer::do_ackermanize() {
    Logger& log = the_logger();
    Term* root = formula->get_root_term();
    if (root) {
        std::vector<Term*> stack{root};
        std::vector<Term*> args;
        while (!stack.empty()) {
            Term* u = stack.back();
            // A separate mark is needed because collection has already filled the cache. It also
            // drops a shared child that was pushed twice.
            if (visited.find(u)) {
                stack.pop_back();
                continue;
            }
            const unsigned n = u->get_arity();
            bool pushed = false;
            for (unsigned i = 0; i < n; ++i) {
                Term* c = u->get_child(i);
                if (!visited.find(c)) {
                    stack.push_back(c);
                    pushed = true;
                }
            }
            if (pushed) continue;
            stack.pop_back();
            visited.assign(u, 1);
            if (n == 0) continue;  // leaves keep their collected replacement
            if (u->get_kind() == Term::TERM_UIF) {
                // The variable stored at collection already replaces the whole application, so its
                // arguments are not rebuilt here.
                if (ack_symbols.count(u->get_symbol())) {
                    log << loglevel(2) << "ACKERMANIZING: " << u << " := " << subst(u) << EndLog;
                    continue;
                }
                log << loglevel(2) << "NOT ACKERMANIZING: " << u << EndLog;
            }
            args.clear();
            // The children were finished before u, so their cache entries are final.
            for (unsigned i = 0; i < n; ++i) args.push_back(subst(u->get_child(i)));
            store_in_cache(u, formula->copy_term_with_arguments(u, args));
        }
        formula->set_root_term(subst(root));
    }

    // Runs after the rewriting, so that the arguments put into the constraints are free of
    // replaced functions. Every call goes over all pairs again, n(n-1)/2 for n applications, so 4
    // give 6.
    for (const auto& entry : func_map) {
        if (!ack_symbols.count(entry.first)) continue;
        const std::vector<Term*>& apps = entry.second;
        for (size_t i = 0; i < apps.size(); ++i)
            for (size_t j = i + 1; j < apps.size(); ++j) add_pair_constraint(apps[i], apps[j]);
    }
}

// The constraint of two applications of one function: equal arguments
// (at the positions where they differ) imply equal results.
void Ackermanizer::add_pair_constraint(Term* a, Term* b) {
    Term* premise = nullptr;
    for (unsigned k = 0, n = a->get_arity(); k < n; ++k) {
        Term* x = a->get_child(k);
        Term* y = b->get_child(k);
        // Takes the original arguments: f(x, g(y)) and f(x, z) share x, so the premise is just the
        // variable of g(y) equal to z.
        if (x == y) continue;
        Term* eq = formula->make_equal(subst(x), subst(y));
        premise = premise ? formula->make_and(premise, eq) : eq;
    }
    if (!premise) return;
    Term* sa = subst(a);
    Term* sb = subst(b);
    Term* conclusion = a->get_output_type().is_boolean() ? formula->make_iff(sa, sb)
                                                         : formula->make_equal(sa, sb);
    Term* c = formula->make_implies(premise, conclusion);
    the_logger() << loglevel(2) << "ACK CONSTRAINT: " << c << EndLog;
    // Pairs of earlier calls come by again; this lookup keeps their constraints out of
    // new_constraints.
    if (ack_constraints.find(c)) return;
    ack_constraints.assign(c, 1);
    new_constraints.push_back(c);
}

Term* Ackermanizer::ackermanize_incr(Term* t, std::vector<Term*>* constraints) {
    new_constraints.clear();
    collect_function_applications(t);
    // Must come before do_ackermanize, which replaces and pairs only the functions in this set.
    for (const auto& entry : func_map) ack_symbols.insert(entry.first);
    do_ackermanize();
    if (constraints) *constraints = new_constraints;
    return t ? find_in_cache(t) : nullptr;
}

Formula* Ackermanizer::ackermanize() {
    Logger& log = the_logger();
    log << loglevel(1) << "Ackermanizing..." << FlushLogInstance;
    size_t added = 0;
    if (Term* root = formula->get_root_term()) {
        Term* r = ackermanize_incr(root, nullptr);
        // Counted before the rewritten root joins the same vector, so that the log gives the
        // number of implications alone.
        added = new_constraints.size();
        new_constraints.push_back(r);
        formula->set_root_term(formula->make_and(new_constraints));
    }
    log << loglevel(1) << "done (removed " << ack_symbols.size() << " symbols, added " << added
        << " implications)" << EndLog;
    return formula;
}

TermMap<Term*>& Ackermanizer::get_ack_map() {
    if (ack_map.empty()) {
        static const std::string flag = "ackvar";
        cache.for_each([&](const Term* app, Term* repl) {
            if (!repl) return;
            TermProperties* p = formula->get_term_properties(repl);
            // The cache also maps other terms to their rewritten forms; the flag picks out the
            // entries that lead to a fresh variable.
            if (p && p->has_flag(flag)) ack_map.assign(app, repl);
        });
    }
    return ack_map;
}

}  // namespace qorv
