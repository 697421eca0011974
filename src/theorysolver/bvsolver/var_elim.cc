#include "theorysolver/bvsolver/var_elim.h"

#include <ostream>
#include <utility>
#include <sstream>

#include "core/formula.h"

namespace qorv {

// ---- literal ----------------------------------------------------------------------

std::vector<std::unique_ptr<literal[]>> literal::store_;
std::vector<literal*> literal::free_;

void literal::print(std::ostream& os) const {
    if (negated) os << "!";
    os << bounded_term_text(atom) << " { ";
    for (Lit r : reasons) {
        if (sign(r)) os << "~";
        os << var(r) << " ";
    }
    os << "}";
}

std::ostream& operator<<(std::ostream& os, literal& l) {
    l.print(os);
    return os;
}

literal* literal::allocate() {
    if (free_.empty()) {
        store_.emplace_back(new literal[1024]);
        literal* block = store_.back().get();
        for (int i = 1023; i >= 0; --i) free_.push_back(block + i);
    }
    literal* l = free_.back();
    free_.pop_back();
    return l;
}

void literal::print_step(FILE* out) {
    std::fprintf(out, "%7zd %7zd %7d %7d %7d", (ssize_t)(store_.size() * 1024), (ssize_t)free_.size(), 0, 0, 0);
}

void literal::print_stats(FILE* out) {
    std::fprintf(out, "literal: Allocations = %d\n", 0);
    std::fprintf(out, "literal: Frees = %d\n", 0);
}

// ---- var_elim ---------------------------------------------------------------------

int var_elim::substitutions_added = 0;
int var_elim::step_substitutions = 0;

var_elim::var_elim(Formula* f) : formula(f), normaliser(f, bv_normaliser::EVAL_AND_REWRITE, false) {}

var_elim::~var_elim() = default;

void var_elim::add_substitution(Term* v, Term* value, std::set<Lit>& reasons) {
    substitutions.emplace_back(v, value, reasons);
    substitution_of.assign(v, (unsigned)substitutions.size());
    mark_in_values(value);
    // v had no substitution, so it was the end of its leaf class.
    if (value->get_arity() == 0) {
        const unsigned into = leaf_class(value);
        unite(leaf_class(v), into);
    }
}

void var_elim::mark_in_values(Term* value) {
    std::vector<Term*> todo{value};
    while (!todo.empty()) {
        Term* n = todo.back();
        todo.pop_back();
        char& s = in_values[n];
        if (s) continue;
        s = 1;
        for (unsigned i = n->get_arity(); i-- > 0;) todo.push_back(n->get_child(i));
    }
}

// ---- leaf classes ---------------------------------------------------------------------
//
// Leaves joined by substitutions whose values are leaves form trees; every
// chain of such substitutions in a tree ends at the same leaf, its end. A
// union-find over the leaves finds a leaf's class, and the class its end,
// without walking the chain.

unsigned var_elim::leaf_class(Term* leaf) {
    unsigned& node = leaf_node[leaf];
    if (node == 0) {
        class_parent.push_back((unsigned)class_parent.size());
        class_size.push_back(1);
        class_end.push_back(leaf);
        node = (unsigned)class_parent.size();
    }
    unsigned root = node - 1;
    while (class_parent[root] != root) root = class_parent[root];
    for (unsigned n = node - 1; class_parent[n] != root;) {
        const unsigned next = class_parent[n];
        class_parent[n] = root;
        n = next;
    }
    return root;
}

// Joins class `from`, whose end just got a substitution, to class `into`.
void var_elim::unite(unsigned from, unsigned into) {
    if (from == into) return;
    Term* end = class_end[into];
    if (class_size[from] > class_size[into]) std::swap(from, into);
    class_parent[from] = into;
    class_size[into] += class_size[from];
    class_end[into] = end;
}

// Makes `leaf` the end of its class: the substitutions on the chain from it
// to the end are turned around (each keeps its reasons), so the old end is
// substituted by its neighbour and `leaf` is free. Every leaf of the chain
// must be a variable. Work: the chain's length.
bool var_elim::reroot(Term* leaf) {
    path.clear();
    for (Term* t = leaf;;) {
        if (t->get_kind() != Term::TERM_VARIABLE) return false;
        const unsigned* k = substitution_of.find(t);
        if (k == nullptr) break;
        path.push_back(t);
        t = substitutions[*k - 1].value;
    }
    for (size_t i = path.size(); i-- > 0;) {
        const unsigned k = *substitution_of.find(path[i]);
        substitution_t& s = substitutions[k - 1];
        Term* next = s.value;
        s.value = s.var;
        s.var = next;
        substitution_of.assign(next, k);
        mark_in_values(s.value);
    }
    if (!path.empty()) substitution_of.erase(leaf);
    return true;
}

// An equality that is a substitution as it stands (normalised), with no
// need to resolve its other side first. Between two leaves whose classes
// differ and end in leaves without a substitution: a leaf that is the end
// of its class is substituted by the other leaf, else the leaf of the
// smaller class is made the end of its class first. Between a variable
// without a substitution that is in no substitution value and a term of one
// argument it does not contain: that substitution. Such a substitution
// keeps the literal's own reasons; the other side is resolved, with its
// reasons, where it is used. Resolving first would copy the reasons of the
// whole chain behind the other side into every link (quadratic when links
// join long chains, in whatever order they come).
bool var_elim::is_direct_substitution(literal* l, Term*& v, Term*& value) {
    if (l->negated || l->atom->get_kind() != Term::TERM_EQUAL) return false;
    Term* atom = normaliser(l->atom);
    if (atom->get_kind() != Term::TERM_EQUAL) return false;
    Term* sides[2] = {atom->get_child(0), atom->get_child(1)};
    int chosen = -1;
    if (sides[0]->get_arity() == 0 && sides[1]->get_arity() == 0) {
        const unsigned classes[2] = {leaf_class(sides[0]), leaf_class(sides[1])};
        if (classes[0] == classes[1]) return false;
        for (unsigned c : classes)
            if (substitution_of.find(class_end[c]) != nullptr) return false;
        for (int side = 0; side < 2 && chosen < 0; ++side)
            if (sides[side]->get_kind() == Term::TERM_VARIABLE && substitution_of.find(sides[side]) == nullptr)
                chosen = side;
        if (chosen < 0) {
            const int smaller = class_size[classes[0]] <= class_size[classes[1]] ? 0 : 1;
            for (int side : {smaller, 1 - smaller})
                if (reroot(sides[side])) {
                    chosen = side;
                    break;
                }
        }
    } else {
        for (int side = 0; side < 2 && chosen < 0; ++side) {
            Term* a = sides[side];
            Term* b = sides[1 - side];
            if (a->get_kind() == Term::TERM_VARIABLE && b->get_arity() == 1 && substitution_of.find(a) == nullptr &&
                in_values.find(a) == nullptr && !occurs(a, b))
                chosen = side;
        }
    }
    if (chosen < 0) return false;
    l->atom = atom;
    v = sides[chosen];
    value = sides[1 - chosen];
    return true;
}

void var_elim::add(literal* l) {
    Term *v, *value;
    if (!is_direct_substitution(l, v, value)) {
        l->atom = substitute(l->atom, l->reasons);
        if (!is_substitution(l, v, value)) {
            constraints.insert(l);
            return;
        }
    }
    add_substitution(v, value, l->reasons);
    ++substitutions_added;
    ++step_substitutions;
}

bool var_elim::is_substitution(literal* l, Term*& v, Term*& value) {
    if (l->negated || l->atom->get_kind() != Term::TERM_EQUAL) return false;
    Term* a = l->atom->get_child(0);
    Term* b = l->atom->get_child(1);
    if (a->get_kind() == Term::TERM_VARIABLE && b->get_arity() <= 1 && !occurs(a, b)) {
        v = a;
        value = b;
        return true;
    }
    if (b->get_kind() == Term::TERM_VARIABLE && a->get_arity() <= 1 && !occurs(b, a)) {
        v = b;
        value = a;
        return true;
    }
    return false;
}

bool var_elim::occurs(Term* x, Term* t) {
    if (x->get_kind() == Term::TERM_WORD_SELECT) x = x->get_child(0);
    seen.clear();
    std::vector<Term*> todo{t};
    while (!todo.empty()) {
        Term* n = todo.back();
        todo.pop_back();
        if (n == x) return true;
        char& s = seen[n];
        if (s) continue;
        s = 1;
        for (unsigned i = n->get_arity(); i-- > 0;) todo.push_back(n->get_child(i));
    }
    return false;
}

Term* var_elim::simple_substitution(Term* t, std::set<Lit>& reasons) {
    const unsigned* k = substitution_of.find(t);
    if (k == nullptr) return t;
    return substitute(t, reasons);
}

// Post-order over the DAG with a per-call memo. A substituted leaf first
// resolves the value of its substitution (whose variables may have been
// substituted since), then adds the substitution's reasons; the memo makes
// each shared node and each variable cost once per call. The values never
// contain their own variable, so the resolution ends.
Term* var_elim::substitute(Term* t, std::set<Lit>& reasons) {
    done.clear();
    stack.assign(1, {t, false});
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        if (done.find(n) != nullptr) {
            stack.pop_back();
            continue;
        }
        const unsigned arity = n->get_arity();
        if (arity == 0) {
            const unsigned* k = substitution_of.find(n);
            if (k == nullptr) {
                done.assign(n, n);
                stack.pop_back();
                continue;
            }
            const substitution_t& s = substitutions[*k - 1];
            if (!expanded) {
                stack.back().second = true;
                stack.push_back({s.value, false});
                continue;
            }
            reasons.insert(s.reasons.begin(), s.reasons.end());
            Term* value = normaliser(*done.find(s.value));
            done.assign(n, value);
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            stack.back().second = true;
            for (unsigned i = arity; i-- > 0;)
                if (done.find(n->get_child(i)) == nullptr) stack.push_back({n->get_child(i), false});
            continue;
        }
        stack.pop_back();
        args.clear();
        for (unsigned i = 0; i < arity; ++i) args.push_back(*done.find(n->get_child(i)));
        Term* rebuilt = normaliser(formula->simplify_term_with_arguments(n, args));
        done.assign(n, rebuilt);
    }
    return *done.find(t);
}

bool var_elim::is_conflict(const literal* l) {
    const Term::nodetype_t k = l->atom->get_kind();
    return l->negated ? k == Term::TERM_TRUE : k == Term::TERM_FALSE;
}

// Passes over the constraints until one changes nothing. Substitutions
// found in a pass are seen by the literals after them at once. A pass that
// finds no substitution only catches up on the previous pass's ones, so a
// second such pass in a row ends the loop even if rewriting keeps moving.
void var_elim::inline_variables() {
    bool previous_found = true;
    for (;;) {
        bool changed = false;
        const size_t before = substitutions.size();
        std::vector<literal*> drop;
        for (literal* l : constraints) {
            Term* atom = substitute(l->atom, l->reasons);
            if (atom != l->atom) changed = true;
            l->atom = atom;
            if (is_conflict(l)) {
                conflict = l;
                return;
            }
            Term *v, *value;
            if (is_substitution(l, v, value)) {
                add_substitution(v, value, l->reasons);
                drop.push_back(l);
            }
        }
        for (literal* l : drop) constraints.erase(l);
        const bool found = substitutions.size() != before;
        if (!changed || (!found && !previous_found)) return;
        previous_found = found;
    }
}

void var_elim::clear() {
    substitutions.clear();
    substitution_of.clear();
    in_values.clear();
    leaf_node.clear();
    class_parent.clear();
    class_size.clear();
    class_end.clear();
    constraints.clear();
    conflict = nullptr;
}

void var_elim::print_state(FILE* out) const {
    std::fprintf(out, "var_elim: Current state\n Substitutions\n");
    for (const substitution_t& s : substitutions) {
        std::fprintf(out, "   %s:%u --> %s:%u%s\n", bounded_term_text(s.var).c_str(), s.var->get_width(),
                     bounded_term_text(s.value).c_str(), s.value->get_width(),
                     s.var->get_width() != s.value->get_width() ? "##############################" : "");
    }
    std::fprintf(out, " Constraints\n");
    for (literal* l : constraints) {
        std::ostringstream os;
        l->print(os);
        std::fprintf(out, "%s\n", os.str().c_str());
    }
}

void var_elim::print_step(FILE* out) {
    std::fprintf(out, " %5d %5d %5d", step_substitutions, 0, 0);
    step_substitutions = 0;
}

void var_elim::print_stats(FILE* out) {
    std::fprintf(out, "var_elim: %.3f\n", 0.0);
    std::fprintf(out, "var_elim: Nr of substitutions added: %d\n", substitutions_added);
    std::fprintf(out, "var_elim: Nr of constraints added: %d\n", 0);
    std::fprintf(out, "var_elim: Nr of conflicts %5d\n", 0);
}

}  // namespace qorv
