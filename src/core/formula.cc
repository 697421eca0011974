/*
 * Implements the core of the term manager: annotations, the two constants, the generic node
 * builders and the argument checks. A builder allocates a node, fills in its children and output
 * type, and passes it to the bank, whose answer is the shared term to use from then on. The checks
 * either return or leave through post_error, so constructors call them before building anything.
 */
#include "core/formula.h"

#include <iostream>

#include "core/error_manager.h"

namespace qorv {

Formula::Formula() = default;

Formula::~Formula() {
    // Only annotations marked as owned are deleted; the others are merely dropped from the map.
    term_properties.for_each([](const Term*, TermProperties* p) {
        if (p->owned_by_formula()) delete p;
    });
    term_properties.clear();
}

int Formula::end_orig_clauses() {
    orig_clause_count = static_cast<int32_t>(clauses.size());
    return orig_clause_count;
}

TermProperties* Formula::get_term_properties(Term* t) {
    TermProperties** p = term_properties.find(t);
    return p ? *p : nullptr;
}

TermProperties* Formula::set_term_properties(Term* t, TermProperties* p) {
    auto r = term_properties.insert(t, p);
    // When t already has an entry, r.first points at the stored pointer. Attaching the same object
    // again must skip the delete, or the map would keep a dangling pointer.
    if (!r.second && *r.first != p) {
        if ((*r.first)->owned_by_formula()) delete *r.first;
        *r.first = p;
    }
    return p;
}

Term* Formula::make_true() {
    if (!true_term) true_term = bank.insert(Term::allocate(Term::TERM_TRUE));
    return true_term;
}

Term* Formula::make_false() {
    if (!false_term) false_term = bank.insert(Term::allocate(Term::TERM_FALSE));
    return false_term;
}

Term* Formula::make_unary_operator(Term::nodetype_t kind, Term* a, SimpleDataType::type_t type,
                                   int width) {
    Term* t = Term::allocate(kind);
    t->set_child(0, a);
    t->set_output_type(SimpleDataType(type, width));
    return bank.insert(t);
}

Term* Formula::make_binary_operator(Term::nodetype_t kind, Term* a, Term* b,
                                    SimpleDataType::type_t type, int width) {
    Term* t = Term::allocate(kind);
    // Ordering must precede set_child, so that swapped arguments fill the same slots and the bank
    // can find the same node.
    if (Term::is_symmetric_kind(kind)) reorder_symmetric(a, b);
    t->set_child(0, a);
    t->set_child(1, b);
    t->set_output_type(SimpleDataType(type, width));
    return bank.insert(t);
}

Term* Formula::make_ternary_operator(Term::nodetype_t kind, Term* a, Term* b, Term* c,
                                     SimpleDataType::type_t type, int width) {
    Term* t = Term::allocate(kind);
    t->set_child(0, a);
    t->set_child(1, b);
    t->set_child(2, c);
    t->set_output_type(SimpleDataType(type, width));
    return bank.insert(t);
}

void Formula::reorder_symmetric(Term*& a, Term*& b) {
    // With ids 4 and 9, both (4, 9) and (9, 4) end as (9, 4). Returning early when b is a number
    // leaves a number second, whatever its id.
    if (b->is_number()) return;
    if (a->is_number() || b->get_id() > a->get_id()) std::swap(a, b);
}

void Formula::check_boolean(Term* t) {
    if (!(t->get_output_type().get_word() & SimpleDataType::TYPE_BOOLEAN))
        post_error(AGENT_FORMULA, "boolean arguments required");
}

void Formula::check_numeric(Term* a, Term* b) {
    constexpr uint32_t numeric = SimpleDataType::TYPE_INTEGER | SimpleDataType::TYPE_REAL;
    if (!(a->get_output_type().get_word() & numeric) ||
        (b && !(b->get_output_type().get_word() & numeric)))
        post_error(AGENT_FORMULA, "numeric arguments required");
}

void Formula::check_equality(Term* a, Term* b) {
    const bool word_widths = a->is_word() && b->is_word() && a->get_width() != b->get_width();
    // A Boolean term equals no term of another sort.
    const bool boolean_other =
        (a->get_output_type().get_class() == SimpleDataType::TYPE_BOOLEAN) !=
        (b->get_output_type().get_class() == SimpleDataType::TYPE_BOOLEAN);
    if (word_widths || boolean_other) {
        // Printed first because post_error does not return. Inside a RecoverableErrors scope this
        // line still appears, although the error text itself is only thrown.
        std::cout << bounded_term_text(a) << " === " << bounded_term_text(b) << std::endl;
        post_error(AGENT_INTERNAL, "internal type mismatch");
    }
}

}  // namespace qorv
