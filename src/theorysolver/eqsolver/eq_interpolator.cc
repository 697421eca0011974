// eqsolver::Interpolator: literal classification, vocabulary walks and the
// rules of the proof walk.
#include "theorysolver/eqsolver/eq_interpolator.h"

#include <algorithm>
#include <utility>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

// Peels nested negations and reports how many there were; callers take the polarity from the
// parity, so not(not a) gives a with count 2, a positive literal.
Term* strip_nots(Term* t, int* count) {
    *count = 0;
    while (t->get_kind() == Term::TERM_NOT) {
        t = t->get_child(0);
        ++*count;
    }
    return t;
}

}  // namespace

Interpolator::Interpolator(EqSolver* solver, SmtSolver* smt_solver, interp::AtomClassifier* classifier)
    : solver(solver),
      smt_solver(smt_solver),
      classifier(classifier),
      canonizer(smt_solver->formula, true),
      cache(193),
      replay(new EqSolver(smt_solver->formula, 0)) {
    // The replay closure must record proofs, because choose_proof and split_half both ask it to
    // explain what it derived.
    replay->produce_proofs = true;
}

// root_selector is the one raw pointer owned here. The replay closure may outlive it by a moment,
// which is harmless because split_mixed_terms detaches the selector from the closure before it
// returns.
Interpolator::~Interpolator() { delete root_selector; }

Term* Interpolator::eqv(Term* x, Term* y) {
    Formula* f = smt_solver->formula;
    return x->get_output_type().is_boolean() ? f->make_iff(x, y) : f->make_equal(x, y);
}

// A null operand means "nothing gathered yet", so conjunctions can start from null. Two nulls give
// null, which get_interpolant later reads as true.
Term* Interpolator::conj(Term* x, Term* y) {
    if (y == nullptr) return x;
    return x == nullptr ? y : smt_solver->formula->make_and(x, y);
}

Lit Interpolator::lit_of(Term* atom, bool negative) const {
    const int v = smt_solver->find_atom_var(atom);
    return v < 0 ? lit_Undef : Lit(v, negative);
}

// A proof that is already an EqProof is borrowed and *owned stays null. A lazy one holds just its
// literals, so the replay closure derives a fresh proof that get_interpolant must unref. Null
// comes back when the proof is of neither kind.
EqProof* Interpolator::choose_proof(proof::InferenceRule* proof, EqProof** owned) {
    *owned = nullptr;
    auto* lazy = dynamic_cast<EqConflictProof*>(proof);
    if (lazy == nullptr) return dynamic_cast<EqProof*>(proof);
    std::vector<Term*> lits;
    if (classifier->splitter != nullptr) {
        Formula* f = smt_solver->formula;
        // With a splitter, mixed equalities are replaced before the replay, so the rebuilt proof
        // rests on halves x = v and y = v that each belong to one side.
        for (const auto& [atom, positive] : with_split_halves(lazy->literals, nullptr))
            lits.push_back(positive ? atom : f->make_not(atom));
        std::sort(lits.begin(), lits.end(), std::ref(size_less));
        *owned = replay->get_proof(lits);
    } else {
        // This sorts the literals of the lazy proof in place, unlike the branch above, which sorts
        // its own copy.
        std::sort(lazy->literals.begin(), lazy->literals.end(), std::ref(size_less));
        *owned = replay->get_proof(lazy->literals);
    }
    return *owned;
}

std::vector<std::pair<Term*, bool>> Interpolator::with_split_halves(const std::vector<Term*>& literals, Term* skip) {
    Formula* f = smt_solver->formula;
    interp::MixedTermSplitter* s = classifier->splitter;
    std::vector<std::pair<Term*, bool>> out;
    for (Term* lit : literals) {
        int nots;
        Term* atom = strip_nots(lit, &nots);
        if (atom == skip) continue;
        Term *x, *y, *v;
        if (s == nullptr || !s->is_splitted(atom, &x, &y, &v, nullptr)) {
            out.emplace_back(atom, nots % 2 == 0);
            continue;
        }
        for (Term* half : {f->make_equal(x, v), f->make_equal(y, v)}) {
            int var;
            // Registration gives the half an engine variable. Without it lit_of would answer
            // lit_Undef and the half could not be found among the A or B literals.
            smt_solver->add_atom(half, &var);
            out.emplace_back(half, nots % 2 == 0);
        }
    }
    return out;
}

// The tests run in a fixed order: the classifier's verdict on the literal comes first, then
// splitting, then purity of the atom. An atom that is pure for both sides and has no verdict
// therefore lands in B. The queue receives the B terms from which vocabulary_walks starts.
bool Interpolator::classify_literals(const std::vector<Lit>& lits, std::vector<Term*>& queue) {
    interp::MixedTermSplitter* s = classifier->splitter;
    for (Lit l : lits) {
        Term* a = smt_solver->var_to_atom[static_cast<size_t>(var(l))];
        Term *x, *y, *v;
        if (classifier->lit_is_of_B(l)) {
            b_lits.insert(l);
            // A predicate, or a comparison with two or more arguments, is queued whole so that its
            // own symbol or kind becomes global. An equality passes on just its children, so it
            // does not make the equality kind global.
            if (a->get_kind() == Term::TERM_UIF || (a->get_arity() >= 2 && a->get_kind() != Term::TERM_EQUAL)) {
                queue.push_back(a);
            } else {
                for (unsigned i = 0; i < a->get_arity(); i++) queue.push_back(a->get_child(i));
            }
        } else if (classifier->lit_is_of_A(l)) {
            a_lits.insert(l);
        } else if (s != nullptr && s->is_splitted(a, &x, &y, &v, nullptr)) {
            Formula* f = smt_solver->formula;
            // The literal itself goes to neither set; its halves do, with its sign. Only y and v
            // are queued, so x does not become global through this literal.
            a_lits.insert(lit_of(f->make_equal(x, v), sign(l)));
            b_lits.insert(lit_of(f->make_equal(y, v), sign(l)));
            queue.push_back(y);
            queue.push_back(v);
        } else if (classifier->term_is_B_pure(a)) {
            b_lits.insert(l);
            for (unsigned i = 0; i < a->get_arity(); i++) queue.push_back(a->get_child(i));
        } else if (classifier->term_is_A_pure(a)) {
            a_lits.insert(l);
        } else {
            // A literal of no side over both vocabularies has no sound rule.
            the_logger() << loglevel(1) << "ERROR, AB MIXED: " << a << EndLog;
            return false;
        }
    }
    return true;
}

// Two drains share one queue. The first collects B's vocabulary: terms, plus the symbols and kinds
// of applications, which is_global needs to recognise terms B never wrote down. The second starts
// from the A atoms and fills a_terms, which handle_congr consults. The first drain must have
// emptied the queue before A's atoms enter it.
void Interpolator::vocabulary_walks(std::vector<Term*>& queue) {
    while (!queue.empty()) {
        Term* t = queue.back();
        queue.pop_back();
        global_terms.insert(t);
        if (t->get_arity() > 0) {
            if (t->get_kind() == Term::TERM_UIF)
                global_symbols.insert(t->get_symbol());
            else
                global_kinds.insert(t->get_kind());
        }
        for (unsigned i = 0; i < t->get_arity(); i++) queue.push_back(t->get_child(i));
    }
    for (Lit l : a_lits) queue.push_back(smt_solver->var_to_atom[static_cast<size_t>(var(l))]);
    while (!queue.empty()) {
        Term* t = queue.back();
        queue.pop_back();
        a_terms.insert(t);
        for (unsigned i = 0; i < t->get_arity(); i++) queue.push_back(t->get_child(i));
    }
}

Term* Interpolator::get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits) {
    Formula* f = smt_solver->formula;
    EqProof* owned = nullptr;
    EqProof* root = choose_proof(proof, &owned);
    // All state of the previous conflict is dropped. The cache matters most: it is keyed by proof
    // address, and an entry left from a freed proof could be mistaken for that of a new node at
    // the same address.
    a_lits.clear();
    b_lits.clear();
    global_terms.clear();
    a_terms.clear();
    global_symbols.clear();
    global_kinds.clear();
    cache.clear();
    Term* answer = nullptr;
    std::vector<Term*> queue;
    if (root != nullptr && classify_literals(lits, queue)) {
        vocabulary_walks(queue);
        // With no A literals the interpolant is true, and with no B literals it is false, so no
        // proof walk is needed for either.
        if (a_lits.empty()) {
            answer = f->make_true();
        } else if (b_lits.empty()) {
            answer = f->make_false();
        } else if (walk(root)) {
            cache_entry& e = cache[root];
            // At the root, left is not a projection but the sum built by handle_numeric_rel, which
            // A shows to be non-negative. It is null for the other conflict steps and also when
            // all terms of the sum cancelled.
            if (e.left != nullptr) {
                Term* sum_nonneg = f->make_leq(f->make_number("0"), e.left);
                e.conclusion = conj(e.conclusion, canonizer.canonize_atom(sum_nonneg));
            }
            answer = f->make_implies(e.premise != nullptr ? e.premise : f->make_true(),
                                     e.conclusion != nullptr ? e.conclusion : f->make_true());
        }
    }
    // The rebuilt proof is released only here, after the walk and the root's cache entry have been
    // used.
    if (owned != nullptr) owned->unref();
    return answer;
}

// Post-order walk on an explicit stack. A handler either pushes the children that lack entries and
// leaves its node in place to be visited again, or pops the node and stores its entry. The stack
// must be empty on entry, or leftovers would be walked too.
bool Interpolator::walk(EqProof* root) {
    todo.push_back(root);
    while (!todo.empty()) {
        EqProof* s = todo.back();
        // A step shared by several parents can be on the stack more than once; later copies are
        // dropped here.
        if (cache.count(s) != 0) {
            todo.pop_back();
        } else if (auto* n = dynamic_cast<EqNeqProof*>(s)) {
            handle_neq(n);
        } else if (auto* h = dynamic_cast<EqHypProof*>(s)) {
            handle_hyp(h);
        } else if (auto* t = dynamic_cast<EqTransProof*>(s)) {
            handle_trans(t);
        } else if (auto* m = dynamic_cast<EqNumericNeqProof*>(s)) {
            handle_numeric_neq(m);
        } else if (auto* u = dynamic_cast<EqNumericRelProof*>(s)) {
            handle_numeric_rel(u);
        } else if (auto* y = dynamic_cast<EqSymmProof*>(s)) {
            handle_symm(y);
        } else if (auto* c = dynamic_cast<EqCongrProof*>(s)) {
            handle_congr(c);
        } else {
            todo.clear();
            the_logger() << loglevel(1) << "EUF interpolation failed: unexpected proof step" << EndLog;
            return false;
        }
    }
    return true;
}

// A true result obliges the caller to return without popping its own step, which is then revisited
// once the pushed children have entries.
bool Interpolator::push_pending(EqProof* p) {
    bool pushed = false;
    for (size_t i = 0; i < p->num_children(); i++) {
        EqProof* c = p->child(i);
        if (c != nullptr && cache.count(c) == 0) {
            todo.push_back(c);
            pushed = true;
        }
    }
    return pushed;
}

// Works on a copy, so the cached entry keeps the orientation of its proof. The entry of p must
// exist already, since the lookup would otherwise insert an empty one.
Interpolator::cache_entry Interpolator::oriented(EqProof* p, Term* from) {
    cache_entry e = cache[p];
    if (p->get_left() != from) std::swap(e.left, e.right);
    return e;
}

void Interpolator::handle_hyp(EqHypProof* h) {
    todo.pop_back();
    Formula* f = smt_solver->formula;
    Term* a = h->atom;
    Term* l = h->get_left();
    Term* r = h->get_right();
    Term *x, *y, *v;
    if (in_a(lit_of(a, false))) {
        const bool gl = is_global(l), gr = is_global(r);
        // For l = r in A, a local side is replaced by the other one. With only l global the entry
        // is (l, l); with both global it is (l, r) and the atom becomes the conclusion. With
        // neither it is (r, l): such crossed ends tell later steps that A alone proves the whole
        // stretch and no global term lies on it.
        cache[h] = {gl ? l : r, gr ? r : l, f->make_true(), gl && gr ? a : f->make_true()};
    } else if (classifier->splitter != nullptr && classifier->splitter->is_splitted(a, &x, &y, &v, nullptr)) {
        // Summarised as the chain x = v = y.
        Term* xv = f->make_equal(x, v);
        auto* h1 = new EqHypProof(xv, f);
        auto* h2 = new EqHypProof(f->make_equal(v, y), f);
        auto* t = new EqTransProof(x, y);
        t->push_proof_back(h1);
        t->push_proof_back(h2);
        // The half x = v is treated as an A hypothesis, with x falling back to v when x is local.
        // The half v = y belongs to B and adds no conclusion.
        const bool gx = is_global(x), gv = is_global(v);
        cache[h1] = {gx ? x : v, gv ? v : x, f->make_true(), gx && gv ? xv : f->make_true()};
        cache[h2] = {v, y, f->make_true(), f->make_true()};
        cache[h] = trans_entry(t);
        // The temporary steps must leave the cache before the unref, because their addresses may
        // be reused by later proof steps.
        cache.erase(t);
        cache.erase(h1);
        cache.erase(h2);
        t->unref();
    } else {
        // An equality of B keeps its own sides and adds nothing, since the interpolant need not
        // tell B what B already holds.
        cache[h] = {l, r, f->make_true(), f->make_true()};
    }
}

// Folds the chain from left to right, starting at t's left side. An entry (L, R) for l = r means
// that A links l to L and R to r, while the stretch from L to R is covered by C or by B. front is
// the term the chain has reached so far. The chain must have at least one step, and each step must
// already have an entry.
Interpolator::cache_entry Interpolator::trans_entry(EqTransProof* t) {
    EqProof* s1 = t->chain[0];
    cache_entry e = cache[s1];
    Term* front;
    if (s1->get_left() == t->get_left()) {
        front = s1->get_right();
    } else {
        front = s1->get_left();
        std::swap(e.left, e.right);
    }
    for (size_t i = 1; i < t->chain.size(); i++) {
        EqProof* s = t->chain[i];
        cache_entry e2 = cache[s];
        Term* next;
        // Steps may be stored in either direction, so each is turned to start at front, and its
        // projections are exchanged with it.
        if (s->get_left() == front) {
            next = s->get_right();
        } else {
            next = s->get_left();
            std::swap(e2.left, e2.right);
        }
        // Everything up to front is proved by A, so the left projection can move on to that of the
        // new step. The right one follows unless the new step is also A's up to its own start;
        // then the old one stays, and two crossed steps give a crossed result.
        if (front == e.left) {
            if (front != e2.right) e.right = e2.right;
            e.premise = conj(e.premise, e2.premise);
            e.conclusion = conj(e.conclusion, e2.conclusion);
            e.left = e2.left;
        } else if (front == e2.right) {
            e.premise = conj(e.premise, e2.premise);
            e.conclusion = conj(e.conclusion, e2.conclusion);
        } else {
            // An A stretch between two projections ends here, and its summary joins the
            // conclusion. Take A steps a = u and u = b with just u local: their entries are (a, a)
            // and (b, b), front is u, so a = b is concluded and the result is (a, b).
            e.conclusion = conj(e.conclusion, conj(eqv(e.right, e2.left), e2.conclusion));
            e.premise = conj(e.premise, e2.premise);
            e.right = e2.right;
        }
        front = next;
    }
    return e;
}

void Interpolator::handle_trans(EqTransProof* t) {
    if (push_pending(t)) return;
    todo.pop_back();
    cache[t] = trans_entry(t);
}

void Interpolator::handle_symm(EqSymmProof* s) {
    if (push_pending(s)) return;
    todo.pop_back();
    cache_entry e = cache[s->sub];
    std::swap(e.left, e.right);
    cache[s] = e;
}

void Interpolator::handle_congr(EqCongrProof* c) {
    Term* l = c->get_left();
    Term* r = c->get_right();
    if (push_pending(c)) {
        // Terms that neither vocabulary walk met can enter through the closure. If such a term is
        // B-pure, its symbols are made global now, before the arguments get their entries and
        // before this step is revisited and tested with is_global.
        for (Term* t : {l, r})
            if (a_terms.count(t) == 0 && global_terms.count(t) == 0 && classifier->term_is_B_pure(t))
                do_add_to_globals(t);
        return;
    }
    todo.pop_back();
    Formula* f = smt_solver->formula;
    Term* p = nullptr;
    Term* concl = nullptr;
    // One global side is enough to state the step over global terms: both applications are rebuilt
    // with the arguments replaced by their projections, so f(x) = f(y) with argument entry (L, R)
    // becomes f(L) and f(R).
    if (is_global(l) || is_global(r)) {
        std::vector<Term*> la, ra;
        for (unsigned i = 0; i < l->get_arity(); i++) {
            EqProof* q = i < c->arguments.size() ? c->arguments[i] : nullptr;
            // An argument without a proof needs no projection, so each side keeps its own child.
            if (q == nullptr) {
                la.push_back(l->get_child(i));
                ra.push_back(r->get_child(i));
                continue;
            }
            cache_entry e = oriented(q, l->get_child(i));
            la.push_back(e.left);
            ra.push_back(e.right);
            p = conj(p, e.premise);
            concl = conj(concl, e.conclusion);
        }
        cache[c] = {f->copy_term_with_arguments(l, la), f->copy_term_with_arguments(r, ra), p, concl};
        return;
    }
    // Both applications are local, so the step counts as A's and its entry is crossed. Whatever
    // the arguments borrow from B becomes a premise: given an argument's conclusion, its two
    // projections must be equal. If a projection is not global, that demand is replaced by true.
    for (EqProof* q : c->arguments) {
        if (q == nullptr) continue;
        const cache_entry& e = cache[q];
        Term* eq = is_global(e.left) && is_global(e.right) ? eqv(e.left, e.right) : f->make_true();
        Term* ci = e.conclusion != nullptr ? e.conclusion : f->make_true();
        p = conj(p, conj(e.premise, f->make_implies(ci, eq)));
        concl = conj(concl, e.conclusion);
    }
    cache[c] = {r, l, p, concl};
}

void Interpolator::handle_neq(EqNeqProof* n) {
    if (push_pending(n)) return;
    todo.pop_back();
    Formula* f = smt_solver->formula;
    Term* l = n->get_left();
    Term* r = n->get_right();
    // No equality proof: the atom's two sides are one term (a word x < x).
    cache_entry e = n->sub != nullptr ? oriented(n->sub, l) : cache_entry{l, l, f->make_true(), f->make_true()};
    // Tells which polarity of the atom states the disequality. An atom that implies it when true
    // is looked up as a positive literal, otherwise as a negated one; Boolean sides take the
    // negated form.
    const bool positive = !r->get_output_type().is_boolean() && EqSolver::implies_neq(n->atom, true);
    Term* c = e.conclusion;
    if (in_a(lit_of(n->atom, !positive))) {
        // Crossed ends mean A proves l = r by itself and also denies it, so the conclusion is
        // false. This also covers x < x in A, where the entry is (l, l). Otherwise A's disequality
        // is passed on over the projections. When B holds the disequality, the chain's conclusion
        // is enough.
        if (l == e.right && r == e.left)
            c = f->make_false();
        else
            c = conj(c, f->make_not(eqv(e.left, e.right)));
    }
    // A conflict step has no sides. left must be null here, or get_interpolant would read it as an
    // arithmetic sum.
    cache[n] = {nullptr, nullptr, e.premise, c};
}

void Interpolator::handle_numeric_neq(EqNumericNeqProof* m) {
    if (push_pending(m)) return;
    todo.pop_back();
    Formula* f = smt_solver->formula;
    Term* n1 = m->left;
    Term* n2 = m->right;
    cache_entry e = oriented(m->sub, n1);
    Term* c = e.conclusion;
    // The chain equates two different numbers. If both are global, its conclusion already serves
    // B. Otherwise the clash is stated here: false when A proves the whole chain, else a
    // disequality between the projections.
    if (!(is_global(n1) && is_global(n2))) {
        if (n1 == e.right && n2 == e.left) {
            c = f->make_false();
        } else {
            Term* eq = e.left->is_number() ? f->make_equal(e.left, e.right) : eqv(e.left, e.right);
            c = conj(c, f->make_not(eq));
        }
    }
    cache[m] = {nullptr, nullptr, e.premise, c};
}

// Builds a sum pos - neg that A proves non-negative. Each chain adds differences that are zero by
// A, and an A comparison adds larger side minus smaller side. Local terms then cancel. Suppose A
// holds a > b, a = 3 and b = 5, all local: pos is {3, b, a} and neg is {a, 5, b}, which leaves 3 -
// 5, and 0 <= 3 - 5 is false.
void Interpolator::handle_numeric_rel(EqNumericRelProof* u) {
    if (push_pending(u)) return;
    todo.pop_back();
    if (u->atom->get_child(0)->is_word()) return handle_word_rel(u);
    Formula* f = smt_solver->formula;
    Term* t = f->make_true();
    cache_entry e1{u->left, u->left, t, t}, e2{u->right, u->right, t, t};
    // No chain means the side is the number itself. The reflexive step lets the code below treat
    // both cases alike; its contribution is n - n and cancels.
    if (u->first == nullptr)
        u->first = new EqReflProof(u->left);
    else
        e1 = cache[u->first];
    if (u->second == nullptr)
        u->second = new EqReflProof(u->right);
    else
        e2 = cache[u->second];
    EqProof* p1 = u->first;
    EqProof* p2 = u->second;
    Term* a = u->atom;
    const bool f_a = p1->get_right() == u->left;
    const Term::nodetype_t k = a->get_kind();
    // True when the conflict's comparison says child 0 is the greater: a > b, or a <= b held
    // negated. Reversing either the comparison or a chain's direction flips the signs, hence the
    // tests f_a == le and f_b == le.
    const bool le = k == Term::TERM_GT || k == Term::TERM_LEQ;
    const bool f_b = p2->get_left() != u->right;
    const bool crossed1 = p1->get_left() == e1.right && p1->get_right() == e1.left;
    const bool crossed2 = p2->get_left() == e2.right && p2->get_right() == e2.left;
    std::vector<Term*> pos, neg;
    if (crossed1) {
        pos.push_back(f_a == le ? p1->get_right() : p1->get_left());
        neg.push_back(f_a == le ? p1->get_left() : p1->get_right());
    } else if (f_a == le) {
        pos.insert(pos.end(), {e1.left, p1->get_right()});
        neg.insert(neg.end(), {p1->get_left(), e1.right});
    } else {
        pos.insert(pos.end(), {p1->get_left(), e1.right});
        neg.insert(neg.end(), {e1.left, p1->get_right()});
    }
    if (crossed2) {
        pos.push_back(f_b == le ? p2->get_left() : p2->get_right());
        neg.push_back(f_b == le ? p2->get_right() : p2->get_left());
    } else if (f_b == le) {
        pos.insert(pos.end(), {e2.right, p2->get_left()});
        neg.insert(neg.end(), {p2->get_right(), e2.left});
    } else {
        pos.insert(pos.end(), {p2->get_right(), e2.left});
        neg.insert(neg.end(), {e2.right, p2->get_left()});
    }
    // For >= and <= the conflict contains the negated atom, so that is the literal to look up in
    // A.
    const bool negative = k == Term::TERM_GEQ || k == Term::TERM_LEQ;
    if (in_a(lit_of(a, negative))) {
        pos.push_back(le ? a->get_child(0) : a->get_child(1));
        neg.push_back(le ? a->get_child(1) : a->get_child(0));
    }
    // Each branch above adds equally many terms to pos and neg, so one count serves both arrays.
    const unsigned count = static_cast<unsigned>(pos.size());
    cache[u] = {comb_and_simpl(pos.data(), count, neg.data(), count), nullptr, conj(e1.premise, e2.premise),
                conj(e1.conclusion, e2.conclusion)};
}

// Words have no sums: each side of the comparison is followed along its
// chain to its constant, and the interpolant states the ends of those chains
// A fixes (the comparison itself over them when A holds it).
void Interpolator::handle_word_rel(EqNumericRelProof* u) {
    Formula* f = smt_solver->formula;
    Term* a = u->atom;
    EqProof* chains[2] = {u->first, u->second};
    Term* numbers[2] = {u->left, u->right};
    const Term::nodetype_t k = a->get_kind();
    const bool negative = k == Term::TERM_WORD_ULE || k == Term::TERM_WORD_SLE;
    const bool atom_in_a = in_a(lit_of(a, negative));
    std::vector<Term*> ends(2);
    Term* premise = nullptr;
    Term* conclusion = nullptr;
    for (int i = 0; i < 2; i++) {
        Term* side = a->get_child(unsigned(i));
        ends[i] = numbers[i];
        if (chains[i] == nullptr) continue;  // the side is the number
        cache_entry e = oriented(chains[i], side);
        premise = conj(premise, e.premise);
        conclusion = conj(conclusion, e.conclusion);
        // If the ends are crossed, A ties the side to its number and the number stands in for it.
        // Otherwise the side is represented by its left projection. With x = g from A and g = 3
        // from B the entry is (g, 3), so the comparison is stated over g and no further equality
        // is needed.
        if (side != e.right || numbers[i] != e.left) {  // not all of the chain in A
            ends[i] = e.left;
            if (e.right != numbers[i]) conclusion = conj(conclusion, eqv(e.right, numbers[i]));
        }
        // When the comparison is not A's, B still has to learn that the side equals the end A
        // found for it.
        if (!atom_in_a && side != ends[i]) conclusion = conj(conclusion, eqv(side, ends[i]));
    }
    if (atom_in_a) {
        Term* fact = f->copy_term_with_arguments(a, ends);
        conclusion = conj(conclusion, negative ? f->make_not(fact) : fact);
    }
    cache[u] = {nullptr, nullptr, premise, conclusion};
}

// Cancels each pos term against one equal neg term, so repeated terms cancel pairwise, and then
// sums the rest. Returns null when nothing remains; callers must not take that for the number
// zero.
Term* Interpolator::comb_and_simpl(Term** pos, unsigned np, Term** neg, unsigned nn) {
    Formula* f = smt_solver->formula;
    std::vector<Term*> p(pos, pos + np), n(neg, neg + nn);
    for (Term*& x : p) {
        auto it = std::find(n.begin(), n.end(), x);
        if (x != nullptr && it != n.end()) {
            *it = nullptr;
            x = nullptr;
        }
    }
    Term* s = nullptr;
    for (Term* x : p)
        if (x != nullptr) s = s == nullptr ? x : f->make_plus(s, x);
    for (Term* x : n)
        if (x != nullptr) s = s == nullptr ? f->make_negate(x) : f->make_minus(s, x);
    return s;
}

// A leaf must occur in B itself. An application qualifies when its symbol or kind and all its
// arguments do, even if B never contains that very term: with f and c in B, f(f(c)) is global.
bool Interpolator::is_global(Term* t) {
    // Recursion over term structure, as deep as the conflict's terms.
    const Term::nodetype_t k = t->get_kind();
    if (k == Term::TERM_TRUE) return true;
    if (t->get_arity() == 0) return global_terms.count(t) != 0;
    if (k == Term::TERM_UIF) {
        if (global_symbols.count(t->get_symbol()) == 0) return false;
    } else if (global_kinds.count(k) == 0) {
        return false;
    }
    for (unsigned i = 0; i < t->get_arity(); i++)
        if (!is_global(t->get_child(i))) return false;
    return true;
}

void Interpolator::do_add_to_globals(Term* t) {
    work.clear();
    work.push_back(t);
    while (!work.empty()) {
        Term* u = work.back();
        work.pop_back();
        // Leaves are not added, so is_global still rejects a term whose variables or constants B
        // does not mention.
        if (u->get_arity() == 0) continue;
        if (u->get_kind() == Term::TERM_UIF)
            global_symbols.insert(u->get_symbol());
        else
            global_kinds.insert(u->get_kind());
        for (unsigned i = 0; i < u->get_arity(); i++) work.push_back(u->get_child(i));
    }
}

}  // namespace qorv::eqsolver
