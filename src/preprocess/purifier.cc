/*
 * Rewrites the formula bottom-up, putting a fresh variable where applications meet arithmetic or
 * bit-vector operators. purify hands the root to purify_term, which gathers the defining
 * equalities through create_fresh_variable, and then conjoins them with the rewritten root. The
 * term cache links these steps: it maps an original term to its rewritten form or to the variable
 * standing for it, and is emptied at the end of a run.
 */
#include "preprocess/purifier.h"

#include "core/logger.h"

namespace qorv {

namespace {

// Marks the constraint equalities v = t of purification.
class PurProperty : public TermProperties {
public:
    bool has_flag(const std::string& name) const override { return name == "purification"; }
};

}  // namespace

Formula* Purifier::purify() {
    Logger& log = the_logger();
    log << loglevel(1) << "Purifying..." << FlushLogInstance;
    std::vector<Term*> constraints;
    Term* root = formula->get_root_term();
    Term* r = root ? purify_term(root, constraints) : nullptr;
    if (log.verbosity > 1) {
        for (Term* c : constraints) log << "PURIFICATION CONSTRAINT: " << c << "\n";
        log << EndLog;
    }
    if (r) {
        if (!constraints.empty()) {
            // The root joins the list only to build the conjunction; the resize takes it off again
            // so that the final log line counts equalities alone.
            const size_t n = constraints.size();
            constraints.push_back(r);
            r = formula->make_and(constraints);
            constraints.resize(n);
        }
        formula->set_root_term(r);
    }
    cache.clear();
    log << loglevel(1) << "done (" << constraints.size() << " purification equalities added)" << EndLog;
    return formula;
}

Term* Purifier::purify_term(Term* t, std::vector<Term*>& constraints) {
    Logger& log = the_logger();
    std::vector<Term*> stack{t};
    std::vector<Term*> a;
    while (!stack.empty()) {
        Term* u = stack.back();
        // A term shared by several parents can be on the stack more than once; later copies are
        // dropped here.
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        const unsigned n = u->get_arity();
        a.clear();
        bool pushed = false;
        for (unsigned i = 0; i < n; ++i) {
            Term* c = u->get_child(i);
            if (Term* r = find_in_cache(c))
                a.push_back(r);
            else {
                stack.push_back(c);
                pushed = true;
            }
        }
        // The argument list is complete only when every child was cached. Otherwise u stays on the
        // stack and the list is rebuilt on the next visit.
        if (pushed) continue;
        stack.pop_back();

        bool replaced = false;
        if (u->get_kind() == Term::TERM_EQUAL) {
            if ((is_euf(a[0]) && is_interpreted(a[1])) || (is_euf(a[1]) && is_interpreted(a[0]))) {
                // Replacing one side is enough: f(x) = y + 1 becomes pur = y + 1 with the
                // constraint pur = f(x).
                a[0] = create_fresh_variable(a[0], u->get_child(0), constraints);
                replaced = true;
            }
        } else if (is_euf(u)) {
            for (unsigned i = 0; i < n; ++i) {
                if (is_interpreted(a[i])) {
                    a[i] = create_fresh_variable(a[i], u->get_child(i), constraints);
                    replaced = true;
                }
            }
        } else if (is_math_relation(u) || is_word_relation(u) || is_interpreted(u)) {
            for (unsigned i = 0; i < n; ++i) {
                if (is_euf(a[i])) {
                    a[i] = create_fresh_variable(a[i], u->get_child(i), constraints);
                    replaced = true;
                }
            }
        }
        if (replaced) log << loglevel(2) << "PURIFIED: " << u << EndLog;
        store_in_cache(u, formula->simplify_term_with_arguments(u, a));
    }
    return find_in_cache(t);
}

Term* Purifier::create_fresh_variable(Term* t, Term* source, std::vector<Term*>& constraints) {
    Symbol* s = formula->get_symbol_table().add_new_symbol("pur", DataType(t->get_output_type()), nullptr);
    Term* v = formula->make_variable(s);
    Term* e = formula->make_equal(v, t);
    constraints.push_back(e);
    formula->set_term_properties(e, new PurProperty());
    // Overwrites what the cache held for the original argument, so a parent visited later gets v,
    // a plain variable that needs no further replacement.
    store_in_cache(source, v);
    store_in_cache(t, v);
    interface_terms.insert(v);
    return v;
}

}  // namespace qorv
