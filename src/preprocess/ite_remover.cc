#include "preprocess/ite_remover.h"

#include "core/logger.h"

namespace qorv {

namespace {

// Numbers do not qualify, so a formula whose only real-sorted terms are numerals is not treated as
// one over reals.
bool is_real_leaf(const Term* t) {
    const Term::nodetype_t k = t->get_kind();
    return (k == Term::TERM_VARIABLE || k == Term::TERM_UIF) && t->get_output_type().is_real();
}

// A node of a binary kind, or an application with two arguments.
bool is_binary(const Term* t) { return t->get_arity() == 2; }

// The operators whose sort follows their arguments' (integer when all are).
bool is_numeric_operator(const Term* t) {
    const Term::nodetype_t k = t->get_kind();
    return k == Term::TERM_PLUS || k == Term::TERM_MINUS || k == Term::TERM_TIMES || k == Term::TERM_EXP ||
           k == Term::TERM_NEGATE;
}

}  // namespace

IteRemover::IteRemover(Formula* f) : formula(f), simple_conv_map(193) {}

Formula* IteRemover::remove_term_ite() {
    Term* root = formula->get_root_term();
    if (!root) return formula;
    Logger& log = the_logger();
    log << loglevel(1) << "Removing non-boolean ITEs..." << FlushLogInstance;
    // Asked of the root as given, so the answer stands even if simplification drops the last real
    // variable.
    const bool reals = check_on_reals(root);
    Term* s = do_basic_simplifications(root);
    std::vector<Term*> constraints;
    // Has to follow simplification: the marks are kept per term, and the removal looks them up for
    // the terms of s, not of the old root.
    if (reals) mark_integer_places(s);
    Term* r = remove_from_term(s, constraints, reals);
    if (!constraints.empty()) {
        constraints.push_back(r);
        r = formula->make_and(constraints);
    }
    formula->set_root_term(r);
    log << loglevel(1) << "done" << EndLog;
    return formula;
}

// Terms are marked as seen when pushed, so each enters the stack once, and the search ends at the
// first real leaf.
bool IteRemover::check_on_reals(Term* t) {
    TermMap<char> seen;
    stack.clear();
    stack.push_back(t);
    seen.assign(t, 1);
    bool found = false;
    while (!stack.empty() && !found) {
        Term* u = stack.back();
        stack.pop_back();
        if (is_real_leaf(u)) {
            found = true;
            break;
        }
        for (unsigned i = 0, n = u->get_arity(); i < n; ++i) {
            Term* c = u->get_child(i);
            if (seen.find(c)) continue;
            seen.assign(c, 1);
            stack.push_back(c);
        }
    }
    stack.clear();
    return found;
}

Term* IteRemover::do_basic_simplifications(Term* t) {
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        Term* u = stack.back();
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        const unsigned n = u->get_arity();
        if (n == 0) {
            stack.pop_back();
            store_in_cache(u, u);
            continue;
        }
        if (push_uncached_children(u, stack)) continue;
        stack.pop_back();
        cached_children(u, args);
        Term* s = formula->simplify_term_with_arguments(u, args);
        Term* r;
        // The constructors may return a term that already has a result, for instance one met
        // elsewhere in the DAG; that result is reused.
        if (Term* known = find_in_cache(s)) {
            r = known;
        } else if (s->is_term_ite()) {
            r = do_trivial_ite_simplifications(s);
            // Stored under s as well as under u, so another term that simplifies to the same ITE
            // finds it.
            store_in_cache(s, r);
        } else if (s->is_atom()) {
            r = do_simplify_special_case(s);
        } else {
            r = s;
        }
        store_in_cache(u, r);
    }
    Term* result = find_in_cache(t);
    // These entries map terms to simplified terms that may still hold ITEs. Left in place, they
    // would be taken by remove_from_term for finished results, and those ITEs would survive.
    cache.clear();
    return result;
}

// Looks one level into each branch; in the bottom-up pass the inner ITEs have been through here
// before. Conditions are compared by pointer, so one that is merely equivalent to c is not
// recognised.
Term* IteRemover::do_trivial_ite_simplifications(Term* ite) {
    Term* c = ite->get_child(0);
    Term* a = ite->get_child(1);
    Term* b = ite->get_child(2);
    Term* nc = formula->make_not(c);
    Term* n = ite;
    if (a->is_term_ite()) {
        Term* c1 = a->get_child(0);
        if (c1 == c)
            n = formula->make_ite(c, a->get_child(1), b);
        else if (c1 == nc)
            n = formula->make_ite(c, a->get_child(2), b);
        // Folded away: n equals the whole ITE but need not be an ITE over c,
        // so its then-branch would not stand for the value under c.
        if (n->get_kind() != Term::TERM_ITE || n->get_child(0) != c) return n;
    }
    // Taken from n, not from ite, so that a merge in the then-branch is kept when the else-branch
    // merges too: ite(c, ite(c, 1, 2), ite(c, 3, 4)) first becomes ite(c, 1, ite(c, 3, 4)) and
    // then ite(c, 1, 4).
    Term* then_branch = n->get_child(1);
    if (b->is_term_ite()) {
        Term* c2 = b->get_child(0);
        if (c2 == nc) return formula->make_ite(c, then_branch, b->get_child(1));
        if (c2 == c) return formula->make_ite(c, then_branch, b->get_child(2));
    }
    return n;
}

namespace {
bool is_constant(const Term* u) { return u->is_boolean_constant() || u->is_number(); }
}  // namespace

bool IteRemover::has_constant_leaves(Term* t) {
    if (!t->is_term_ite()) return is_constant(t);
    if (const char* known = leaf_verdicts.find(t)) return *known != 0;
    // Post-order over the term ITEs below t, one open child at a time, so
    // the stack is a path and every ITE gets its verdict once: the verdicts
    // outlive the call, and an ITE tree shared by many atoms is walked once.
    todo.clear();
    todo.push_back(t);
    while (!todo.empty()) {
        Term* u = todo.back();
        char verdict = 1;
        // Starts at 1 to skip the condition and stops at the first branch that is not known to be
        // constant. When a waiting term is looked at again, the branch it waited for is answered
        // from leaf_verdicts.
        for (unsigned i = 1; i <= 2 && verdict == 1; ++i) {
            Term* b = u->get_child(i);
            if (!b->is_term_ite()) {
                verdict = is_constant(b) ? 1 : 0;
            } else if (const char* known = leaf_verdicts.find(b)) {
                verdict = *known;
            } else {
                todo.push_back(b);
                verdict = 2;  // open: u waits for b
            }
        }
        if (verdict == 2) continue;
        leaf_verdicts.assign(u, verdict);
        todo.pop_back();
    }
    return *leaf_verdicts.find(t) != 0;
}

Term* IteRemover::do_simplify_special_case(Term* t) {
    // Applications have to stay out because the conversion table's key holds the kind and the
    // operands but no symbol: p(1, 2) and q(1, 2) would share one entry.
    if (t->get_kind() == Term::TERM_UIF || t->get_arity() != 2) return t;
    // Every leaf reached through the term ITEs of the operands must be a
    // number or a Boolean constant. Most atoms fail on an operand itself,
    // before any walk.
    Term* c0 = t->get_child(0);
    Term* c1 = t->get_child(1);
    if (!(c0->is_term_ite() || is_constant(c0)) || !(c1->is_term_ite() || is_constant(c1))) return t;
    if (!has_constant_leaves(c0) || !has_constant_leaves(c1) || !can_use_simple_conversion(t)) return t;
    Term* r = do_simple_conversion(t);
    special_case_cache.assign(t, r);
    return r;
}

bool IteRemover::can_use_simple_conversion(Term* t) { return t->is_atom() && is_binary(t); }

Term* IteRemover::do_simple_conversion(Term* t) {
    if (!is_binary(t)) return t;
    if (Term** r = special_case_cache.find(t)) return *r;
    return do_simple_conversion(t, t->get_child(0), t->get_child(1));
}

// Results are kept per kind and operand pair, so atoms of the same kind share the work on common
// pairs. For ite(c, 1, 5) <= 3 the pair (1, 3) folds to true and (5, 3) to false, and the result
// is built as ite(c, true, false).
Term* IteRemover::do_simple_conversion(Term* t, Term* lhs, Term* rhs) {
    const int kind = static_cast<int>(t->get_kind());
    // Explicit frames in place of recursion; each frame finishes its left
    // part before starting its right part, as the recursion would.
    struct Frame {
        Term* x;
        Term* y;
    };
    std::vector<Frame> frames{{lhs, rhs}};
    while (!frames.empty()) {
        // Copied rather than referenced, since pushing a frame below may move the vector's
        // storage.
        const Frame f = frames.back();
        if (simple_conv_map.count({kind, f.x, f.y})) {
            frames.pop_back();
            continue;
        }
        Term* r;
        if (f.x->is_term_ite() || f.y->is_term_ite()) {
            // With ITEs on both sides the left one is opened first, so its conditions end up above
            // those of the right operand.
            const bool left = f.x->is_term_ite();
            Term* ite = left ? f.x : f.y;
            const Frame first = left ? Frame{ite->get_child(1), f.y} : Frame{f.x, ite->get_child(1)};
            const Frame second = left ? Frame{ite->get_child(2), f.y} : Frame{f.x, ite->get_child(2)};
            // A missing branch result is pushed and this frame stays below it; on the next visit
            // the lookup succeeds and the second branch gets its turn.
            auto r1 = simple_conv_map.find({kind, first.x, first.y});
            if (r1 == simple_conv_map.end()) {
                frames.push_back(first);
                continue;
            }
            auto r2 = simple_conv_map.find({kind, second.x, second.y});
            if (r2 == simple_conv_map.end()) {
                frames.push_back(second);
                continue;
            }
            r = formula->make_ite(ite->get_child(0), r1->second, r2->second);
        } else {
            // This is the same vector do_basic_simplifications fills for the atom. Overwriting it
            // is fine because that walk has already built its term from it and refills it for the
            // next one.
            args.clear();
            args.push_back(f.x);
            args.push_back(f.y);
            // The atom t supplies the operator; the operands come from args alone.
            r = formula->simplify_term_with_arguments(t, args);
        }
        simple_conv_map.emplace(SimpleConvKey{kind, f.x, f.y}, r);
        frames.pop_back();
    }
    return simple_conv_map.find({kind, lhs, rhs})->second;
}

// Children come before parents, so the constraints of an inner ITE precede those of the ITE around
// it. The cache gives a shared ITE one variable and one set of constraints, however many parents
// it has.
Term* IteRemover::remove_from_term(Term* t, std::vector<Term*>& constraints, bool reals) {
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        Term* u = stack.back();
        if (find_in_cache(u)) {
            stack.pop_back();
            continue;
        }
        if (push_uncached_children(u, stack)) continue;
        stack.pop_back();
        cached_children(u, args);
        Term* r = u->is_term_ite() ? make_ite_var(u, args[0], args[1], args[2], constraints, reals)
                                   : rebuild(u, args);
        store_in_cache(u, r);
    }
    return find_in_cache(t);
}

// In a formula over reals, f(ite(c, 1, 2) + x) with an integer argument marks the sum, then the
// ITE, its two numbers and x. Without the mark the ITE's variable would become real, the sum would
// follow, and f would be given a real argument.
void IteRemover::mark_integer_places(Term* t) {
    // The integer arguments of the applications of t, then what they take
    // their value from.
    TermMap<char> seen;
    stack.clear();
    todo.clear();
    stack.push_back(t);
    seen.assign(t, 1);
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        const unsigned n = u->get_arity();
        if (u->get_kind() == Term::TERM_UIF) {
            const DataType& type = *u->get_symbol()->get_type();
            // The last entry of the type is the result sort, not an argument, hence the i + 1.
            for (unsigned i = 0; i < n && i + 1 < type.size(); ++i)
                if (type[i].is_integer()) todo.push_back(u->get_child(i));
        }
        for (unsigned i = 0; i < n; ++i) {
            Term* c = u->get_child(i);
            if (seen.find(c)) continue;
            seen.assign(c, 1);
            stack.push_back(c);
        }
    }
    while (!todo.empty()) {
        Term* u = todo.back();
        todo.pop_back();
        if (integer_places.find(u)) continue;
        integer_places.assign(u, 1);
        // The value comes from the branches, so the condition is not marked. Other terms, such as
        // applications, end the spread; their own integer arguments were collected by the first
        // walk.
        if (u->is_term_ite()) {
            todo.push_back(u->get_child(1));
            todo.push_back(u->get_child(2));
        } else if (is_numeric_operator(u)) {
            for (unsigned i = 0; i < u->get_arity(); ++i) todo.push_back(u->get_child(i));
        }
    }
}

// A change of sort travels upwards, since the parent is rebuilt later and sees this result among
// its arguments: if v is a real variable put in for an integer ITE, v + 1 turns real, and then (v
// + 1) * 2 does as well.
Term* IteRemover::rebuild(Term* u, std::vector<Term*>& args) {
    if (is_numeric_operator(u) && u->get_output_type().is_integer()) {
        bool real = false;
        for (Term* a : args) real = real || a->get_output_type().is_real();
        // The sort the constructors give: a variable made real below an
        // integer operator leaves it real.
        if (real && args.size() == 1)
            return formula->make_unary_operator(u->get_kind(), args[0], SimpleDataType::TYPE_REAL, 0);
        if (real && args.size() == 2)
            return formula->make_binary_operator(u->get_kind(), args[0], args[1], SimpleDataType::TYPE_REAL, 0);
    }
    return formula->copy_term_with_arguments(u, args);
}

Term* IteRemover::make_ite_var(Term* n, Term* c, Term* a, Term* b, std::vector<Term*>& constraints,
                               bool reals) {
    // Sorts are read from the rewritten branches, so an inner ITE that became a real variable
    // makes the outer one real too. When the sorts differ and neither is real, the then-branch's
    // sort is used.
    const SimpleDataType ta = a->get_output_type();
    const SimpleDataType tb = b->get_output_type();
    SimpleDataType sort = ta;
    if (ta != tb) {
        if (ta.is_real())
            sort = ta;
        else if (tb.is_real())
            sort = tb;
    }
    // Two numerals of a formula over reals make a real variable; word
    // constants keep their width, and a value an integer argument of a
    // function takes stays integer.
    if (reals && a->is_number() && b->is_number() && !ta.is_word() && !tb.is_word() && !integer_places.find(n))
        sort = SimpleDataType(SimpleDataType::TYPE_REAL, 0);

    Symbol* s = formula->get_symbol_table().add_new_symbol("itev", DataType(sort), nullptr);
    Term* v = formula->make_variable(s);
    // The branches a and b are already free of term ITEs, so these equalities bring none back into
    // the constraints.
    Term* ea = formula->make_equal(v, a);
    Term* eb = formula->make_equal(v, b);
    // An atom or negated atom can be used directly as a literal, which gives plain clauses;
    // another condition would have to appear once as it is and once negated.
    const bool literal = c->is_atom() || (c->get_kind() == Term::TERM_NOT && c->get_child(0)->is_atom());
    if (literal) {
        constraints.push_back(formula->make_or(formula->make_not(c), ea));
        constraints.push_back(formula->make_or(c, eb));
        // Follows from the two clauses above, whichever value c has, but also restricts v while c
        // is undecided: for ite(c, 1, 2) it says v = 1 or v = 2.
        constraints.push_back(formula->make_or(ea, eb));
    } else {
        // A Boolean ITE over the two equalities says the same in one constraint and mentions the
        // condition once.
        constraints.push_back(formula->make_ite(c, ea, eb));
    }
    return v;
}

}  // namespace qorv
