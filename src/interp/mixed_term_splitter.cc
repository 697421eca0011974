// MixedTermSplitter: fake variables for split interface equalities and their
// substitution.
#include "interp/mixed_term_splitter.h"

#include <string>
#include <vector>

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "interp/atom_classifier.h"

namespace qorv::interp {

// Splits an equality between two operands by inventing a fresh variable that stands for a given
// common term, and later puts the common terms back in place of those variables. split_term asks
// the classifier for the side of the first operand, then fills two maps: splits, keyed by the
// equality and read by is_splitted, and fakes, keyed by the variable and read by both substitution
// methods. Splits must be recorded before a term that mentions their variables is substituted,
// since an unknown leaf comes back unchanged.
MixedTermSplitter::MixedTermSplitter(Formula* formula, AtomClassifier* classifier)
    : formula(formula), classifier(classifier), fake_counter(1) {}

bool MixedTermSplitter::split_term(Term* term, Term* common) {
    Term* v1 = term->get_child(0);
    Term* v2 = term->get_child(1);
    the_logger() << loglevel(2) << "SPLITTING: " << term << ", v1 = " << v1 << ", v2 = " << v2 << EndLog;
    const int status = classifier->get_term_status(v1);
    // A mixed operand has no side: the split cannot be made soundly.
    if (status == 2) {
        the_logger() << loglevel(1) << "cannot split a mixed term: " << term << EndLog;
        return false;
    }
    // The counter goes up with each split and reset() leaves it alone, so the names run
    // #itp_fake_var_1, #itp_fake_var_2 and so on without repeating while older variables are still
    // in fakes.
    const std::string name = "#itp_fake_var_" + std::to_string(fake_counter++);
    Symbol* s = formula->get_symbol_table().add_new_symbol(name, DataType(v1->get_output_type()), nullptr);
    Term* fake = formula->make_variable(s);
    // Status 0 makes the first operand the A part; with any other status that gets here the
    // operands trade places, so a_part does not depend on how the equality was written.
    splitted_info info = status == 0 ? splitted_info{v1, v2, fake, common} : splitted_info{v2, v1, fake, common};
    splits[term] = info;
    fakes[fake] = common;
    the_logger() << loglevel(2) << "setting fake: " << fake << " to common: " << common << EndLog;
    return true;
}

bool MixedTermSplitter::is_splitted(Term* term, Term** a_part, Term** b_part, Term** fake_var,
                                    Term** common) const {
    auto it = splits.find(term);
    // Without a record the out parameters are left untouched, so callers must test the result
    // before reading them.
    if (it == splits.end()) return false;
    if (a_part != nullptr) *a_part = it->second.a_part;
    if (b_part != nullptr) *b_part = it->second.b_part;
    if (fake_var != nullptr) *fake_var = it->second.fake_var;
    if (common != nullptr) *common = it->second.common;
    return true;
}

Term* MixedTermSplitter::get_subst(Term* t) {
    // Common terms are small; a chain of fakes is followed leaf to leaf.
    std::vector<Term*> args;
    if (t->get_arity() > 0) {
        for (unsigned i = 0; i < t->get_arity(); i++) args.push_back(get_subst(t->get_child(i)));
        return formula->simplify_term_with_arguments(t, args);
    }
    auto it = fakes.find(t);
    if (it == fakes.end() || it->second == nullptr) return t;
    Term* c = it->second;
    // A variable mapped to itself ends here instead of recursing forever.
    if (c->get_arity() == 0) return c == t ? t : get_subst(c);
    for (unsigned i = 0; i < c->get_arity(); i++) args.push_back(get_subst(c->get_child(i)));
    return formula->simplify_term_with_arguments(c, args);
}

Term* MixedTermSplitter::substitute(Term* root) {
    std::unordered_map<Term*, Term*> cache;
    std::vector<Term*> stack{root};
    std::vector<Term*> args;
    while (!stack.empty()) {
        // A term stays on the stack until its children are cached. In f(x, x) the leaf x is pushed
        // twice, and the second copy is dropped by the cache test.
        Term* t = stack.back();
        if (cache.count(t) != 0) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (unsigned i = 0; i < t->get_arity(); i++)
            if (cache.count(t->get_child(i)) == 0) {
                stack.push_back(t->get_child(i));
                pushed = true;
            }
        if (pushed) continue;
        stack.pop_back();
        if (t->get_arity() > 0) {
            args.clear();
            for (unsigned i = 0; i < t->get_arity(); i++) args.push_back(cache[t->get_child(i)]);
            cache[t] = formula->simplify_term_with_arguments(t, args);
        } else {
            cache[t] = get_subst(t);
        }
    }
    return cache[root];
}

std::ostream& MixedTermSplitter::print_fakes(std::ostream& out) const {
    out << "FAKES SUBSTITUTION MAP:\n";
    for (const auto& kv : fakes) out << "  " << kv.first << " ==> " << kv.second << "\n";
    return out.flush();
}

}  // namespace qorv::interp
