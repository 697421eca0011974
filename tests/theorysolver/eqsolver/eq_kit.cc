/*
 * Builds integer terms for closure tests, decides small literal sets by brute force and replays
 * conflict proofs step by step. The naive closure gives every sub-term a slot in a union-find,
 * joins what the literals assert, merges congruent applications until nothing changes, and only
 * then looks for clashes. The proof checker goes the other way: it starts at the contradiction,
 * recurses into the equality steps below it and accepts a hypothesis only when it is among the
 * asserted literals. Both share one reading of comparisons, namely which polarity makes the two
 * arguments differ and whether a relation holds between two numbers.
 */
#include "eq_kit.h"

#include <gmpxx.h>

#include <map>
#include <set>
#include <sstream>

#include "core/symbol.h"
#include "core/term.h"

namespace qorv::eqsolver::test {

namespace {

using K = Term::nodetype_t;

// Relies on the order of the kinds in the enum: a kind inserted inside either range would count as
// a comparison too.
bool is_comparison(const Term* t) {
    const uint32_t k = t->get_kind();
    return (k >= K::TERM_LT && k <= K::TERM_GEQ) || (k >= K::TERM_WORD_ULT && k <= K::TERM_WORD_SLE);
}

bool is_predicate(const Term* t) { return EqSolver::is_predicate_atom(t); }

// Terms that are applications for the closure: comparisons, arithmetic and
// function applications with arguments.
bool is_app(const Term* t) {
    const uint32_t k = t->get_kind();
    // A function symbol without arguments is a leaf, since there is nothing to be congruent over.
    if (k == K::TERM_UIF) return t->get_arity() > 0;
    // These are enum ranges again. A non-Boolean if-then-else is treated like an uninterpreted
    // function of its arguments, so two of them merge only when all their arguments are equal.
    return (k >= K::TERM_LT && k <= K::TERM_TIMES) || (k >= K::TERM_DIVIDE && k <= K::TERM_WORD_CONCAT) ||
           (k == K::TERM_ITE && !t->get_output_type().is_boolean());
}

// The head of an application: kind, symbol and (for extensions) width.
std::tuple<uint32_t, const void*, unsigned> head(const Term* t) {
    const uint32_t k = t->get_kind();
    // The kind alone does not tell a zero extension to 8 bits from one to 16, so the width keeps
    // such terms of equal arguments apart.
    const unsigned w = (k == K::TERM_WORD_ZEXT || k == K::TERM_WORD_SEXT) ? t->get_width() : 0;
    return {k, k == K::TERM_UIF ? static_cast<const void*>(t->get_symbol()) : nullptr, w};
}

// Whether asserting the comparison with this polarity holds between m and n.
bool relation_true(const Term* atom, const mpq_class& m, const mpq_class& n) {
    switch (atom->get_kind()) {
        case K::TERM_LT:
            return m < n;
        case K::TERM_LEQ:
            return m <= n;
        case K::TERM_GT:
            return m > n;
        case K::TERM_GEQ:
            return m >= n;
        default:
            return true;  // word comparisons are not used by the tests
    }
}

// Tells which polarity separates the arguments: x < y asserted true and x <= y asserted false both
// imply that x and y differ. Callers therefore compare the asserted polarity with this result.
bool strict(const Term* atom) {
    const uint32_t k = atom->get_kind();
    return k == K::TERM_LT || k == K::TERM_GT || k == K::TERM_WORD_ULT || k == K::TERM_WORD_SLT;
}

}  // namespace

// ---- kit ----------------------------------------------------------------------------

Term* EufKit::var(const std::string& name) {
    DataType t(SimpleDataType::TYPE_INTEGER, 0);
    f.declare_variable(name, t);
    return f.make_variable(name);
}

Term* EufKit::app(const std::string& name, std::vector<Term*> args) {
    // The signature lists one integer per argument and the result type last, so a binary function
    // gets three entries.
    DataType t;
    for (size_t i = 0; i < args.size(); ++i) t.add_type(SimpleDataType::TYPE_INTEGER, 0);
    t.add_type(SimpleDataType::TYPE_INTEGER, 0);
    f.declare_variable(name, t);
    return f.make_UIF(name, args);
}

// Wraps from the inside out: n = 2 gives f(f(x)), and n = 0 returns x itself.
Term* EufKit::iterate(const std::string& name, Term* x, int n) {
    for (int i = 0; i < n; ++i) x = app(name, {x});
    return x;
}

Term* EufKit::pred(const std::string& name, std::vector<Term*> args) {
    DataType t;
    for (size_t i = 0; i < args.size(); ++i) t.add_type(SimpleDataType::TYPE_INTEGER, 0);
    t.add_type(SimpleDataType::TYPE_BOOLEAN, 0);
    f.declare_variable(name, t);
    return f.make_UIF(name, args);
}

Term* EufKit::eq(Term* a, Term* b) {
    return f.make_binary_operator(K::TERM_EQUAL, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// Prints in prefix form by recursion, for example (= (f x) y) for the equality of f(x) and y.
std::string smt2(const Term* t) {
    auto binary = [](const char* op, const Term* u) {
        return std::string("(") + op + " " + smt2(u->get_child(0)) + " " + smt2(u->get_child(1)) + ")";
    };
    switch (t->get_kind()) {
        case K::TERM_NUMBER:
            return t->to_number()->get_str();
        case K::TERM_VARIABLE:
            return t->get_symbol()->get_name();
        case K::TERM_EQUAL:
            return binary("=", t);
        case K::TERM_LT:
            return binary("<", t);
        case K::TERM_LEQ:
            return binary("<=", t);
        case K::TERM_NOT:
            return "(not " + smt2(t->get_child(0)) + ")";
        case K::TERM_UIF: {
            std::string out = std::string("(") + t->get_symbol()->get_name();
            for (unsigned i = 0; i < t->get_arity(); ++i) out += " " + smt2(t->get_child(i));
            return out + ")";
        }
        // A kind outside the vocabulary does not stop the printing; the word lands inside the
        // surrounding text, so > and >= show up this way.
        default:
            return "unsupported";
    }
}

// With atoms p, q and first_negated set, the result is (p, false), (q, true); without it both are
// true.
std::vector<Literal> conflict_literals(const std::vector<Term*>& atoms, bool first_negated) {
    std::vector<Literal> out;
    for (size_t i = 0; i < atoms.size(); ++i) out.emplace_back(atoms[i], !(i == 0 && first_negated));
    return out;
}

// ---- naive closure ----------------------------------------------------------------------

NaiveClosure::NaiveClosure(Formula& formula, const std::vector<Literal>& literals, bool relations)
    : f(formula) {
    Term* truth = f.make_true();
    add_term(truth);
    // All terms get their slots before the first union, because id_of does not check for absent
    // terms. An equality atom is not entered itself, only its two sides.
    for (const auto& [atom, pos] : literals) {
        if (is_predicate(atom)) add_term(atom);
        if (atom->get_arity() >= 2) {
            add_term(atom->get_child(0));
            add_term(atom->get_child(1));
        }
    }
    for (const auto& [atom, pos] : literals) {
        if (is_predicate(atom)) {
            // Only predicates asserted true join the class of true. Those asserted false stay
            // where they are and are tested after the closure, so two false predicates are never
            // merged for being false.
            if (pos) parent[find(id_of(atom))] = find(id_of(truth));
        } else if (pos) {
            parent[find(id_of(atom->get_child(0)))] = find(id_of(atom->get_child(1)));
        }
    }
    // Has to follow all the asserted unions and precede the checks below, which read the final
    // classes.
    close();
    // Numbers: one value per class.
    std::map<int, const mpq_class*> value;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (!terms[i]->is_number()) continue;
        // The map is keyed by class root, which stays valid because no union happens after
        // close(). A class holding both 3 and 5 clears ok at the second number.
        const mpq_class*& v = value[find(int(i))];
        if (v != nullptr && *v != *terms[i]->to_number()) ok = false;
        v = terms[i]->to_number();
    }
    auto number_of = [&](Term* t) -> const mpq_class* {
        auto it = value.find(find(id_of(t)));
        return it == value.end() ? nullptr : it->second;
    };
    for (const auto& [atom, pos] : literals) {
        // Catches P(x) true, x = y, P(y) false: the closure merges P(y) with P(x), which is
        // already in the class of true.
        if (is_predicate(atom) && !pos && find(id_of(atom)) == find(id_of(truth))) ok = false;
        if (!is_predicate(atom) && !pos && equal(atom->get_child(0), atom->get_child(1))) ok = false;
        // Selects strict comparisons asserted true and non-strict ones asserted false. For x < y
        // asserted with x = 5 and y = 3, the relation is false while pos is true, so the set is
        // inconsistent.
        if (is_comparison(atom) && pos == strict(atom)) {
            if (equal(atom->get_child(0), atom->get_child(1))) ok = false;
            const mpq_class* m = number_of(atom->get_child(0));
            const mpq_class* n = number_of(atom->get_child(1));
            if (relations && m && n && relation_true(atom, *m, *n) != pos) ok = false;
        }
    }
}

// The term must have been added before: the index is unchecked, and an absent term inside the
// table yields -1.
int NaiveClosure::id_of(Term* t) { return slot_of[t->get_id()]; }

// Follows parents to the root and halves the path on the way: with 0 -> 1 -> 2 -> 3, find(0) links
// 0 to 2 and returns 3.
int NaiveClosure::find(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

bool NaiveClosure::equal(Term* a, Term* b) {
    // A term the closure never saw is equal only to itself. Ids beyond the table and slots of -1
    // both mean absent.
    if (a->get_id() >= slot_of.size() || b->get_id() >= slot_of.size()) return a == b;
    if (slot_of[a->get_id()] < 0 || slot_of[b->get_id()] < 0) return a == b;
    return find(id_of(a)) == find(id_of(b));
}

void NaiveClosure::add_term(Term* t) {
    std::vector<Term*> todo{t};
    while (!todo.empty()) {
        Term* u = todo.back();
        todo.pop_back();
        if (u->get_id() >= slot_of.size()) slot_of.resize(u->get_id() + 1, -1);
        // Sub-terms are shared and may wait in the list more than once; the first visit assigns
        // the slot.
        if (slot_of[u->get_id()] >= 0) continue;
        slot_of[u->get_id()] = int(terms.size());
        parent.push_back(int(terms.size()));
        terms.push_back(u);
        // Arguments are entered only for terms that is_app accepts, which lets close() look up
        // each argument without a check.
        if (is_app(u))
            for (unsigned i = 0; i < u->get_arity(); ++i) todo.push_back(u->get_child(i));
    }
}

void NaiveClosure::close() {
    // Repeats until a pass merges nothing, as one merge can make others possible: x = y joins f(x)
    // with f(y), and that joins g(f(x)) with g(f(y)). It ends because each merge leaves one class
    // fewer.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < terms.size(); ++i) {
            for (size_t j = i + 1; j < terms.size(); ++j) {
                Term* a = terms[i];
                Term* b = terms[j];
                if (!is_app(a) || !is_app(b) || head(a) != head(b) || a->get_arity() != b->get_arity())
                    continue;
                if (find(int(i)) == find(int(j))) continue;
                bool args_equal = true;
                for (unsigned k = 0; k < a->get_arity() && args_equal; ++k)
                    args_equal = find(id_of(a->get_child(k))) == find(id_of(b->get_child(k)));
                if (args_equal) {
                    parent[find(int(i))] = find(int(j));
                    changed = true;
                }
            }
        }
    }
}

bool naive_inconsistent(Formula& f, const std::vector<Literal>& literals, bool relations) {
    return !NaiveClosure(f, literals, relations).consistent();
}

// ---- proof checker ------------------------------------------------------------------------

namespace {

// Replays a proof against the asserted literals without using the solver's own state. Each failing
// path passes through fail(), so an empty error text means that the proof was accepted.
struct ProofChecker {
    Formula& f;
    std::set<std::pair<Term*, bool>> asserted;
    std::ostringstream error;

    bool has(Term* atom, bool pos) { return asserted.count({atom, pos}) > 0; }
    bool fail(const std::string& what, const EqProof* p) {
        // Keeps the first message only, which names the innermost step that failed.
        if (error.str().empty()) {
            error << what << " in ";
            if (p != nullptr) const_cast<EqProof*>(p)->print(error, 0);
        }
        return false;
    }
    // Steps may prove their equality in either direction, so the sides are compared as an
    // unordered pair.
    static bool same(Term* a, Term* b, Term* l, Term* r) { return (a == l && b == r) || (a == r && b == l); }

    // Checks an equality step; on success l = r is what it proves.
    bool equality(const EqProof* p, Term*& l, Term*& r) {
        // Null is an error here. Congruence arguments and the sides of number comparisons, where
        // null has a meaning, are tested before the call.
        if (p == nullptr) return fail("missing step", p);
        if (auto* h = dynamic_cast<const EqHypProof*>(p)) {
            if (!has(h->atom, true)) return fail("hypothesis not asserted true", p);
            l = h->get_left();
            r = h->get_right();
            return true;
        }
        if (auto* t = dynamic_cast<const EqTransProof*>(p)) {
            // Walks the chain from the left end, using each step in whichever direction fits: from
            // a, the steps a = b and c = b lead to c. An empty chain passes only when left and
            // right are the same term.
            Term* cur = t->left;
            for (const EqProof* s : t->chain) {
                Term *a, *b;
                if (!equality(s, a, b)) return false;
                if (cur == a)
                    cur = b;
                else if (cur == b)
                    cur = a;
                else
                    return fail("broken chain", p);
            }
            if (cur != t->right) return fail("chain ends elsewhere", p);
            l = t->left;
            r = t->right;
            return true;
        }
        if (auto* c = dynamic_cast<const EqCongrProof*>(p)) {
            Term* a = c->left;
            Term* b = c->right;
            if (a->get_kind() != b->get_kind() || a->get_arity() != b->get_arity() ||
                a->get_symbol() != b->get_symbol() || c->arguments.size() != a->get_arity())
                return fail("congruence of different heads", p);
            for (unsigned i = 0; i < a->get_arity(); ++i) {
                Term* x = a->get_child(i);
                Term* y = b->get_child(i);
                // No proof for an argument means that both applications have the very same term
                // there.
                if (c->arguments[i] == nullptr) {
                    if (x != y) return fail("argument without proof differs", p);
                    continue;
                }
                Term *u, *v;
                if (!equality(c->arguments[i], u, v)) return false;
                if (!same(u, v, x, y)) return fail("argument proof of other terms", p);
            }
            l = a;
            r = b;
            return true;
        }
        if (auto* s = dynamic_cast<const EqSymmProof*>(p)) {
            // Swapping the output arguments performs the symmetry: a sub-proof of u = v is
            // answered as v = u.
            if (!equality(s->sub, r, l)) return false;
            return true;
        }
        if (auto* e = dynamic_cast<const EqReflProof*>(p)) {
            l = r = e->term;
            return true;
        }
        return fail("not an equality step", p);
    }

    bool contradiction(const EqProof* p) {
        Term *a, *b;
        if (auto* n = dynamic_cast<const EqNeqProof*>(p)) {
            // An equality or a non-strict comparison must be asserted false, a strict comparison
            // true. When other is set, the atom must be asserted false whatever its kind.
            const bool pos = n->other == nullptr && strict(n->atom);
            if (!has(n->atom, pos)) return fail("disequality atom not asserted so", p);
            if (!equality(n->sub, a, b)) return false;
            if (!same(a, b, n->get_left(), n->get_right())) return fail("disequality sides not proved", p);
            return true;
        }
        if (auto* n = dynamic_cast<const EqNumericNeqProof*>(p)) {
            // Compares values, not terms: a chain 3 = x = 5 is a contradiction, while two equal
            // numbers prove nothing.
            if (!n->left->is_number() || !n->right->is_number() || *n->left->to_number() == *n->right->to_number())
                return fail("not two different numbers", p);
            if (!equality(n->sub, a, b)) return false;
            if (!same(a, b, n->left, n->right)) return fail("numbers not proved equal", p);
            return true;
        }
        if (auto* n = dynamic_cast<const EqNumericRelProof*>(p)) {
            const bool pos = strict(n->atom);
            if (!has(n->atom, pos)) return fail("comparison not asserted so", p);
            for (int side = 0; side < 2; ++side) {
                Term* arg = n->atom->get_child(side);
                Term* number = side == 0 ? n->left : n->right;
                const EqProof* sub = side == 0 ? n->first : n->second;
                // Without a sub-proof the argument has to be the number itself; otherwise the
                // sub-proof must link the two.
                if (sub == nullptr) {
                    if (arg != number) return fail("argument is not the number", p);
                } else {
                    if (!equality(sub, a, b)) return false;
                    if (!same(a, b, arg, number)) return fail("argument not proved to be the number", p);
                }
            }
            // The contradiction needs the numbers to disagree with the asserted polarity: x < y
            // asserted true with 5 and 3 passes, with 3 and 5 it is refused.
            if (relation_true(n->atom, *n->left->to_number(), *n->right->to_number()) == pos)
                return fail("relation holds", p);
            return true;
        }
        return fail("not a contradiction", p);
    }
};

}  // namespace

std::string check_conflict_proof(Formula& f, const EqProof* proof, const std::vector<Literal>& literals) {
    ProofChecker c{f, {}, {}};
    for (const auto& lit : literals) c.asserted.insert(lit);
    if (proof == nullptr) return "no proof";
    // The Boolean result can be dropped because a failure has already left its message in error.
    c.contradiction(proof);
    return c.error.str();
}

}  // namespace qorv::eqsolver::test
