// The normaliser's rule table and its walk.
#include "theorysolver/bvsolver/bv_normaliser.h"

#include "core/logger.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

bv_normaliser::bv_normaliser(Formula* f, mode_t mode, bool verbose_log)
    : formula(f), verbose(verbose_log) {
    add_evaluation_rules();
    if (mode != EVAL_AND_REWRITE) return;
#define QORV_BV_REGISTER(NAME, KIND) register_rule(new NAME(formula));
    QORV_BV_REWRITE_RULES(QORV_BV_REGISTER)
}

bv_normaliser::~bv_normaliser() {
    for (std::vector<norm_fun*>& list : rules)
        for (norm_fun* rule : list) delete rule;
}

void bv_normaliser::register_rule(norm_fun* rule) {
    const size_t k = rule->kind();
    if (rules.size() <= k) rules.resize(k + 1);
    rules[k].push_back(rule);
}

void bv_normaliser::add_evaluation_rules() { QORV_BV_EVAL_RULES(QORV_BV_REGISTER, QORV_BV_REGISTER) }

void bv_normaliser::add_builtin_rules() { QORV_BV_BUILTIN_RULES(QORV_BV_REGISTER, QORV_BV_REGISTER) }
#undef QORV_BV_REGISTER

Term* bv_normaliser::find_in_cache(Term* t) {
    unsigned links = 0;
    for (;;) {
        Term* next = GenericTermCacher::find_in_cache(t);
        if (!next) return nullptr;
        if (next == t) break;
        if (++links > CHAIN_BOUND) {
            ++overflows;
            t = next;
            break;
        }
        t = next;
    }
    if (links > max_chain) max_chain = links;
    return t;
}

Term* bv_normaliser::normalise(Term* t) {
    const size_t k = t->get_kind();
    if (k >= rules.size()) return t;
    for (norm_fun* rule : rules[k]) {
        Term* r = (*rule)(t);
        if (r != t) return r;
    }
    return t;
}

// The walk: the top of the stack is finished when its chain ends in a
// fixpoint; otherwise its arguments without a normal form go on top of it
// (the last one is finished first); once all have one, it is rebuilt over
// them, one rule step gives r, the entry top -> r is stored and r is walked
// in turn unless it is finished already. The order of this walk decides the
// order in which new terms are made, hence their ids.
Term* bv_normaliser::operator()(Term* t) {
    Logger& log = the_logger();
    if (verbose) log << loglevel(1) << "Normalizing BV..." << FlushLogInstance;
    stack.push_back(t);
    while (!stack.empty()) {
        Term* s = stack.back();
        if (find_in_cache(s)) {
            stack.pop_back();
            continue;
        }
        // The normal forms of the arguments go to `args` as they are found;
        // they are used only when every argument has one.
        const unsigned n = s->get_arity();
        bool pushed = false;
        args.clear();
        for (unsigned i = 0; i < n; ++i) {
            Term* a = s->get_child(i);
            Term* na = find_in_cache(a);
            if (!na) {
                stack.push_back(a);
                pushed = true;
            }
            args.push_back(na);
        }
        if (pushed) continue;
        Term* rebuilt = formula->simplify_term_with_arguments(s, args);
        ++rebuilds;
        Term* r = normalise(rebuilt);
        store_in_cache(s, r);
        if (!find_in_cache(r)) stack.push_back(r);
    }
    if (verbose) log << loglevel(1) << "done" << EndLog;
    return find_in_cache(t);
}

}  // namespace qorv
