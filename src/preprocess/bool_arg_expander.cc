/*
 * Walks the root bottom-up and rebuilds it, splitting function applications over their Boolean
 * arguments. expand_term rewrites the arguments first and caches each result, and
 * expand_application then splits on one argument per recursion level.
 */
#include "preprocess/bool_arg_expander.h"

namespace qorv {

namespace {

bool open_boolean(const Term* t) { return t->get_output_type().is_boolean() && !t->is_boolean_constant(); }

}  // namespace

bool BoolArgExpander::expand() {
    made_term_ite = false;
    Term* root = formula->get_root_term();
    if (root != nullptr) formula->set_root_term(expand_term(root));
    // The cache serves one run; the next expand starts afresh.
    cache.clear();
    return made_term_ite;
}

Term* BoolArgExpander::expand_term(Term* t) {
    std::vector<Term*> stack{t};
    std::vector<Term*> args;
    while (!stack.empty()) {
        Term* u = stack.back();
        if (find_in_cache(u) != nullptr) {
            stack.pop_back();
            continue;
        }
        if (push_uncached_children(u, stack)) continue;
        stack.pop_back();
        cached_children(u, args);
        bool same = true;
        for (unsigned i = 0; i < u->get_arity(); i++) same = same && args[i] == u->get_child(i);
        Term* r = u;
        if (u->get_kind() == Term::TERM_UIF)
            r = expand_application(u, args, 0);
        else if (!same)
            r = formula->copy_term_with_arguments(u, args);
        store_in_cache(u, r);
    }
    return find_in_cache(t);
}

Term* BoolArgExpander::expand_application(Term* app, std::vector<Term*>& args, size_t from) {
    size_t i = from;
    while (i < args.size() && !open_boolean(args[i])) i++;
    if (i == args.size()) {
        bool same = true;
        for (size_t k = 0; k < args.size(); k++) same = same && args[k] == app->get_child(unsigned(k));
        return same ? app : formula->make_UIF(app->get_symbol(), args);
    }
    Term* condition = args[i];
    args[i] = formula->make_true();
    // Continues behind i, since earlier positions hold no open argument any more. p(b, c) gives
    // ITE(b, ITE(c, p(true, true), p(true, false)), ITE(c, p(false, true), p(false, false))).
    Term* then_branch = expand_application(app, args, i + 1);
    args[i] = formula->make_false();
    Term* else_branch = expand_application(app, args, i + 1);
    // The caller still needs this entry for its else branch, which would otherwise find false here
    // and miss the argument.
    args[i] = condition;
    Term* r = formula->make_ite(condition, then_branch, else_branch);
    // Asks the built term, as make_ite may answer something other than an if-then-else.
    made_term_ite = made_term_ite || r->is_term_ite();
    return r;
}

}  // namespace qorv
