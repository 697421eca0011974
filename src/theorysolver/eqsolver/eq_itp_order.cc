// ItpRootSelector and TermSizeLess.
#include "theorysolver/eqsolver/eq_itp_order.h"

#include <utility>

#include "core/symbol.h"
#include "core/term.h"
#include "interp/atom_classifier.h"

namespace qorv::eqsolver {

namespace {

// b becomes root when its class is larger; a stays otherwise.
void larger_class(EqNode*& a, EqNode*& b) {
    if (a->class_size < b->class_size) std::swap(a, b);
}

// b becomes root unless a's class is strictly larger.
void prefer_b(EqNode*& a, EqNode*& b) {
    if (!(a->class_size > b->class_size)) std::swap(a, b);
}

bool is_app(const Term* t) { return t->get_kind() == Term::TERM_UIF; }

// The symbol of a term (variables, applications and leaf records), or null.
const Symbol* symbol_of(const Term* t) {
    switch (t->get_kind()) {
    case Term::TERM_UIF:
    case Term::TERM_VARIABLE:
    case Term::TERM_ARRAY_VAR:
    case Term::TERM_NUMBER:
    case Term::TERM_UNSIGNED:
        return t->get_symbol();
    default:
        return nullptr;
    }
}

}  // namespace

// Expects two class roots of the same kind, since only a's kind is tested before both terms are
// read. On return a names the surviving root and b the absorbed one. Numbers are settled first,
// then the fake variable, then common terms, and only then the side rules.
void ItpRootSelector::choose_root(EqNode*& a, EqNode*& b) {
    if (a->kind() != EqNode::TERM) {
        larger_class(a, b);
        return;
    }
    Term* ta = a->term;
    Term* tb = b->term;
    if (tb->is_number()) {
        if (ta->is_number())
            larger_class(a, b);
        else
            std::swap(a, b);
        return;
    }
    if (ta->is_number()) return;
    // Numbers have been dealt with above, so from here the fake variable loses to the other term
    // whatever the class sizes are.
    if (fake_var != nullptr) {
        if (fake_var == ta) {
            std::swap(a, b);
            return;
        }
        if (fake_var == tb) return;
    }
    const bool a_apure = classifier->term_is_A_pure(ta), a_bpure = classifier->term_is_B_pure(ta);
    const bool b_apure = classifier->term_is_A_pure(tb), b_bpure = classifier->term_is_B_pure(tb);
    const bool a_common = a_apure && a_bpure, b_common = b_apure && b_bpure;
    if (a_common) {
        if (b_common) larger_class(a, b);
        return;
    }
    if (b_common) {
        std::swap(a, b);
        return;
    }
    // Neither term is common at this point, so A-pure means A-only and B-pure means B-only. A term
    // that is pure for neither side makes both tests false and goes to rule_x.
    const bool both_a_only = a_apure && b_apure;
    const bool both_b_only = a_bpure && b_bpure;
    if (both_a_only || both_b_only)
        rule_y(a, b);
    else
        rule_x(a, b);
}

// Ties depend on the branch: with 3 members on each side, larger_class keeps a, while prefer_b
// makes b the root.
void ItpRootSelector::rule_x(EqNode*& a, EqNode*& b) {
    const bool a_app = is_app(a->term), b_app = is_app(b->term);
    if (a_app && b_app) {
        if (classifier->symbol_is_common(a->term->get_symbol()))
            larger_class(a, b);
        else
            prefer_b(a, b);
    } else if (a_app) {
        larger_class(a, b);
    } else if (b_app) {
        prefer_b(a, b);
    } else {
        larger_class(a, b);
    }
}

void ItpRootSelector::rule_y(EqNode*& a, EqNode*& b) {
    const bool a_app = is_app(a->term), b_app = is_app(b->term);
    if (a_app && b_app) {
        // With two applications class size plays no part: a stays if its symbol is common, or if
        // neither symbol is.
        if (classifier->symbol_is_common(a->term->get_symbol())) return;
        if (classifier->symbol_is_common(b->term->get_symbol())) std::swap(a, b);
    } else if (a_app) {
        larger_class(a, b);
    } else if (b_app) {
        if (classifier->symbol_is_common(b->term->get_symbol()))
            std::swap(a, b);
        else
            larger_class(a, b);
    } else {
        larger_class(a, b);
    }
}

// Computes sizes bottom-up with an explicit stack, so deep terms don't exhaust the call stack.
// Results stay in sizes across calls. A shared subterm counts once per occurrence: f(x, x) has
// size 3.
unsigned TermSizeLess::term_size(Term* t) {
    auto found = sizes.find(t);
    if (found != sizes.end()) return found->second;
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        Term* u = stack.back();
        // A term can be on the stack twice: f(x, x) pushes x two times before it has a size, and
        // the second copy is dropped here.
        if (sizes.count(u) != 0) {
            stack.pop_back();
            continue;
        }
        unsigned sum = 0;
        bool pushed = false;
        for (unsigned i = 0; i < u->get_arity(); i++) {
            auto it = sizes.find(u->get_child(i));
            if (it != sizes.end()) {
                sum += it->second;
            } else {
                stack.push_back(u->get_child(i));
                pushed = true;
            }
        }
        // If a child was pushed, the partial sum is discarded and u stays on the stack, to be
        // summed again once its children have sizes.
        if (!pushed) {
            stack.pop_back();
            sizes[u] = 1 + sum;
        }
    }
    return sizes[t];
}

bool TermSizeLess::tie_break(Term* a, Term* b) {
    // Iterative: the first differing argument pair decides.
    while (true) {
        const Symbol* sa = symbol_of(a);
        const Symbol* sb = symbol_of(b);
        // Terms without a symbol sort before terms with one; two without a symbol are ordered by
        // kind.
        if (sa != nullptr && sb == nullptr) return false;
        if (sa == nullptr && sb != nullptr) return true;
        if (sa == nullptr && a->get_kind() != b->get_kind()) return a->get_kind() < b->get_kind();
        if (sa != nullptr && sa != sb) return sa->get_id() < sb->get_id();
        Term* na = nullptr;
        Term* nb = nullptr;
        for (unsigned i = 0; i < a->get_arity() && i < b->get_arity(); i++)
            if (a->get_child(i) != b->get_child(i)) {
                na = a->get_child(i);
                nb = b->get_child(i);
                break;
            }
        // No argument pair differs, so neither term is less than the other.
        if (na == nullptr) return false;
        a = na;
        b = nb;
    }
}

// Sizes are compared only for the two whole terms; tie_break doesn't compare the sizes of the
// arguments it descends into.
bool TermSizeLess::operator()(Term* a, Term* b) {
    if (a == b) return false;
    const unsigned sa = term_size(a), sb = term_size(b);
    if (sa != sb) return sa < sb;
    return tie_break(a, b);
}

}  // namespace qorv::eqsolver
