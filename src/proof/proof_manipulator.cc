/*
 * Rewrites the proof in three passes: resolution nodes are listed with antecedents first,
 * reference counts are recorded, and then replacements are built in list order. Where the pivot is
 * A-local, do_raise tries to move the new step past the one before it. The passes share maps keyed
 * by node: clauses for literal sets, usage for recorded counts and raised for replacements. New
 * nodes and literal sets are held by the manipulator until its destructor runs, while the returned
 * root carries a reference of its own.
 */
#include "proof/proof_manipulator.h"

#include <algorithm>
#include <unordered_set>

#include "core/error_manager.h"
#include "core/logger.h"
#include "engine/clause.h"
#include "interp/atom_classifier.h"
#include "proof/inference_rule.h"

namespace qorv::proof {

// ---- LitSet ---------------------------------------------------------------------

void LitSet::insert(const LitSet& other) {
    if (lits.empty()) {
        lits = other.lits;
        return;
    }
    // Both runs are sorted already, so one merge is enough: codes 2 5 and 3 5 are joined as 2 5 3
    // 5, merged to 2 3 5 5, and cut to 2 3 5.
    const size_t mid = lits.size();
    lits.insert(lits.end(), other.lits.begin(), other.lits.end());
    std::inplace_merge(lits.begin(), lits.begin() + (ptrdiff_t)mid, lits.end());
    lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
}

void LitSet::insert(Lit l) {
    auto it = std::lower_bound(lits.begin(), lits.end(), l);
    if (it == lits.end() || *it != l) lits.insert(it, l);
}

void LitSet::remove_var(int v) {
    // The two literals of a variable are neighbours in the order, with Lit(v) first, so the search
    // starts there and the loop takes at most both.
    auto it = std::lower_bound(lits.begin(), lits.end(), Lit(v));
    auto end = it;
    while (end != lits.end() && var(*end) == v) ++end;
    lits.erase(it, end);
}

bool LitSet::contains(Lit l) const { return std::binary_search(lits.begin(), lits.end(), l); }

std::ostream& operator<<(std::ostream& out, const LitSet& s) {
    for (Lit l : s.literals()) out << l << " ";
    return out;
}

// ---- ProofManipulator -------------------------------------------------------------

ProofManipulator::ProofManipulator(LocalityTest test, ResRule* r)
    : is_a_local(std::move(test)), root(r), usage(100), raised(100), clauses(100) {}

ProofManipulator::ProofManipulator(interp::AtomClassifier* classifier, ResRule* r)
    : ProofManipulator([classifier](int v) { return classifier->atom_is_A_local(v); }, r) {}

ProofManipulator::~ProofManipulator() {
    for (LitSet* s : litsets) delete s;
    // Newest first, since a new node may hold references to nodes made before it. A node the
    // caller still references outlives this.
    for (size_t i = created.size(); i-- > 0;) created[i]->unref();
    the_logger() << loglevel(2) << "\nno_because_usage_count: " << no_because_usage_count
                 << ", no_because_resleft: " << no_because_resleft
                 << ", no_because_duplication: " << no_because_duplication << ", yes: " << yes
                 << EndLog;
}

InferenceRule* ProofManipulator::raise_locals() {
    topological_sort();
    root = order.back();
    // Must come before the raising loop: new nodes take references on old ones, which would make a
    // sub-proof with one user look shared.
    find_shared_proofs();
    for (ResRule* n : order) raise_locals_in_rule(n);
    return get_raised(root)->ref();
}

// Depth first; a node comes after every node it uses. Leaves and other
// kinds of node are neither emitted nor descended into.
void ProofManipulator::topological_sort() {
    std::unordered_set<InferenceRule*> marked;
    stack.assign(1, root);
    auto emit = [this](ResRule* t) {
        // The later passes read chain[0] only, so a second step would be lost.
        if (t->chain.size() > 1)
            post_error(AGENT_INTERNAL,
                       "proof manipulation: a resolution node with more than one step");
        order.push_back(t);
        store_clause(t);
    };
    while (!stack.empty()) {
        InferenceRule* t = stack.back();
        auto* res = dynamic_cast<ResRule*>(t);
        // On the second meeting the antecedents are done, so the node can be listed. A node pushed
        // by two parents before its first visit comes up once more and is listed twice;
        // raise_locals_in_rule skips the repeat.
        if (marked.count(t) != 0) {
            stack.pop_back();
            if (res != nullptr) emit(res);
            continue;
        }
        marked.insert(t);
        if (res == nullptr) {
            stack.pop_back();
            continue;
        }
        const size_t before = stack.size();
        if (marked.count(res->first) == 0) stack.push_back(res->first);
        for (const auto& step : res->chain)
            if (marked.count(step.second) == 0) stack.push_back(step.second);
        if (stack.size() == before) {
            stack.pop_back();
            emit(res);
        }
    }
}

void ProofManipulator::find_shared_proofs() {
    stack.assign(1, root);
    while (!stack.empty()) {
        InferenceRule* n = stack.back();
        stack.pop_back();
        if (n == nullptr) continue;
        if (auto* res = dynamic_cast<ResRule*>(n)) {
            if (usage_of(res->first) == 0) stack.push_back(res->first);
            for (const auto& step : res->chain)
                if (usage_of(step.second) == 0) stack.push_back(step.second);
        }
        // A snapshot that later ref() calls do not change. A count of 0 in this map means not
        // visited yet, which is what the tests above rely on.
        usage[n] = n->refcount;
    }
}

void ProofManipulator::raise_locals_in_rule(InferenceRule* node) {
    auto* n = dynamic_cast<ResRule*>(node);
    if (n == nullptr || raised.count(n) != 0) return;
    if (n->chain.empty()) {
        set_raised(n, n->first);
        return;
    }
    const auto step = n->chain[0];
    // The antecedents come earlier in the order, so their replacements are settled by now. Each
    // ref() gives the new node a reference of its own, and the input node stays as it was.
    ResRule* m = new_res(get_raised(n->first)->ref());
    m->add_to_chain(step.first, get_raised(step.second)->ref());
    // The new node stands in for n, so it inherits n's recorded count; its own refcount also
    // reflects the manipulator's bookkeeping.
    usage[m] = usage_of(n);
    clauses[m] = clauses[n];
    InferenceRule* result = m;
    if (is_a_local(step.first)) {
        result = do_raise(m);
        usage[result] = usage_of(n);
    }
    set_raised(n, result);
    clauses[result] = clauses[n];
}

// Swaps the steps of r (on A-local p, with antecedent C) and of its first
// antecedent F (on q, not A-local: F = F1 resolved with F2) when F is used
// only here: p is resolved first, with whichever of F1 and F2 holds the
// literal C resolves against, and the swap goes on down that side. Iterative:
// the swaps are made on the way down, the nodes on q on the way back.
InferenceRule* ProofManipulator::do_raise(ResRule* r) {
    struct Swap {
        ResRule* replaced;
        int q;
        InferenceRule* other;  // resolved on q after the raised part
        int usage;
    };
    std::vector<Swap> swaps;
    InferenceRule* result;
    for (;;) {
        const auto step = r->chain[0];
        const int p = step.first;
        InferenceRule* c = step.second;
        auto* f = dynamic_cast<ResRule*>(r->first);
        int* refusal = nullptr;
        if (f == nullptr || f->chain.empty())
            refusal = &no_because_resleft;
        else if (usage_of(f) > 1)
            refusal = &no_because_usage_count;
        else if (is_a_local(f->chain[0].first))
            refusal = &no_because_resleft;
        // Every walk ends in one refusal or one duplication, so a call adds exactly one to the
        // three no_because counters together, while yes grows by one per swap.
        if (refusal != nullptr) {
            ++*refusal;
            set_raised(r, r);
            result = r;
            break;
        }
        InferenceRule* f1 = f->first;
        const auto [q, f2] = f->chain[0];
        // If C holds not-p, the other side has to supply p, and the reverse.
        const Lit facing = ~get_pivot_lit(p, c);
        ResRule* s;
        InferenceRule* other;
        // Example: F1 = {q, a}, F2 = {not-q, p}, C = {not-p, c}. Before the swap, F = {a, p} and
        // the step on p gives {a, c}. The facing literal p is missing from F1, so C meets F2
        // first, giving {not-q, c}, and F1 waits for the step on q, which again gives {a, c}.
        if (!find_lit(facing, f1)) {
            s = new_res(c->ref());
            s->add_to_chain(p, f2->ref());
            other = f1;
        } else if (!find_lit(facing, f2)) {
            s = new_res(f1->ref());
            s->add_to_chain(p, c->ref());
            other = f2;
        } else {
            // Both sides hold the facing literal. Resolving just one of them on p would let the
            // literal come back from the other in the step on q.
            no_because_duplication++;
            set_raised(r, r);
            result = r;
            break;
        }
        yes++;
        // F has no other user and its step is being replaced, so its literal set is recycled for
        // s. Only the sets of F1, F2 and C are needed to fill it.
        store_clause(s, f);
        usage[s] = usage_of(f);
        swaps.push_back(Swap{r, q, other, usage_of(f)});
        r = s;
    }
    // Unwinds from the deepest swap to the first, so the pivot swapped first ends up nearest the
    // root. With swaps on q1 and then q2, the q2 node is built first and becomes the first
    // antecedent of the q1 node.
    while (!swaps.empty()) {
        const Swap sw = swaps.back();
        swaps.pop_back();
        usage[result] = sw.usage;
        ResRule* t = new_res(result->ref());
        t->add_to_chain(sw.q, sw.other->ref());
        // The node on q takes over the set recorded for the node it replaces; nothing is
        // recomputed.
        clauses[t] = clauses[sw.replaced];
        set_raised(sw.replaced, t);
        result = t;
    }
    return result;
}

LitSet* ProofManipulator::store_clause(ResRule* r, InferenceRule* reuse) {
    LitSet* result;
    if (reuse != nullptr) {
        // clear() keeps the vector's capacity, so refilling the set often needs no allocation. The
        // old key is erased so that the set is no longer found under it.
        result = clauses[reuse];
        result->clear();
        clauses.erase(reuse);
    } else {
        result = new_litset();
    }
    add_resolvent(r, *result);
    clauses[r] = result;
    return result;
}

void ProofManipulator::add_resolvent(BaseResRule* r, LitSet& out) {
    out.insert(*get_clause(r->first));
    for (const auto& step : r->chain) {
        out.insert(*get_clause(step.second));
        // Removing after each union drops the pivot from both sides at once, and before the next
        // antecedent can bring in the same variable again.
        out.remove_var(step.first);
    }
}

LitSet* ProofManipulator::get_clause(InferenceRule* n) {
    auto it = clauses.find(n);
    // Clauses are computed on first request and then kept, so a leaf shared by many steps is
    // converted once.
    if (it != clauses.end()) return it->second;
    const Clause* c = nullptr;
    if (auto* hyp = dynamic_cast<ClauseHypRule*>(n)) c = hyp->clause;
    if (auto* contra = dynamic_cast<ContraRule*>(n)) c = contra->clause;
    if (c != nullptr) {
        LitSet* s = new_litset();
        // Leaf literals may come in any order or repeated; inserting them singly sorts them and
        // drops repeats.
        for (int i = 0; i < c->size(); i++) s->insert((*c)[i]);
        clauses[n] = s;
        return s;
    }
    if (auto* res = dynamic_cast<BaseResRule*>(n)) {
        // A Nelson-Oppen chain over theory leaves (a resolution node is
        // stored before anyone asks).
        LitSet* s = new_litset();
        add_resolvent(res, *s);
        clauses[n] = s;
        return s;
    }
    post_error(AGENT_INTERNAL, "proof manipulation: a proof node without a clause");
}

Lit ProofManipulator::get_pivot_lit(int v, InferenceRule* n) {
    // Expects the clause of n to mention v: the negative literal is the answer whenever the
    // positive one is absent, without a check.
    return find_lit(Lit(v), n) ? Lit(v) : Lit(v, true);
}

void ProofManipulator::set_raised(InferenceRule* from, InferenceRule* to) {
    raised[from] = to;
    usage[to] = usage_of(from);
}

InferenceRule* ProofManipulator::get_raised(InferenceRule* n) {
    auto it = raised.find(n);
    // Leaves have no entry and stand for themselves.
    return it == raised.end() ? n : it->second;
}

int ProofManipulator::usage_of(InferenceRule* n) const {
    auto it = usage.find(n);
    return it == usage.end() ? 0 : it->second;
}

ResRule* ProofManipulator::new_res(InferenceRule* first) {
    auto* r = new ResRule(first);
    created.push_back(r);
    return r;
}

LitSet* ProofManipulator::new_litset() {
    litsets.push_back(new LitSet());
    return litsets.back();
}

}  // namespace qorv::proof
