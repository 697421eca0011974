// Interpolator: the partial interpolant of a conflict of delayed theory
// combination, read off the refutation the emulation found for it. That
// refutation resolves the conflict's facts (unit clauses, the negations of
// the conflict's literals) with theory lemmas over interface equalities;
// McMillan's rules over it give a partial interpolant of the conflict (a
// fact of an A-local atom counts as A's, one of a B atom as B's). An
// interface equality a = b between an A-local and a B-local term fits no
// rule as a pivot: each theory lemma deriving it is split at it into
// lemmas deriving a = t and b = t (t common), and every lemma using a = b
// reads it as a = v and v = b, v a fake variable for t. A step on it then
// resolves with the two halves in turn, on an A-local pivot and on a B one.
// A step whose positive side is no such lemma, a lemma needing a = b false,
// or a split of one equality to two different terms has no rule.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/logger.h"
#include "interp/atom_classifier.h"
#include "interp/interpolator.h"
#include "interp/mixed_term_splitter.h"
#include "proof/inference_rule.h"

namespace qorv::interp {

class Interpolator::DtcRefutation {
public:
    DtcRefutation(Interpolator& itp, Formula* f) : itp(itp), f(f) {}

    Term* interpolant(proof::InferenceRule* root) {
        if (!clauses_of(root) || !find_splits() || !make_splits()) return nullptr;
        return walk(root);
    }

private:
    using Clause_ = std::vector<Lit>;  // sorted, each literal once
    struct Halves {
        Term* a;
        Term* b;
    };

    static const Clause* leaf_clause(proof::InferenceRule* r) {
        if (auto* h = dynamic_cast<proof::ClauseHypRule*>(r)) return h->clause;
        if (auto* c = dynamic_cast<proof::ContraRule*>(r)) return c->clause;
        return nullptr;
    }
    static bool has(const Clause_& c, Lit l) { return std::binary_search(c.begin(), c.end(), l); }
    bool fail(const char* why) {
        the_logger() << loglevel(1) << "interpolation failed: " << why << EndLog;
        return false;
    }
    bool mixed(int v) {
        auto it = mixed_vars.find(v);
        if (it != mixed_vars.end()) return it->second;
        Term* atom = itp.solver_itf->var_to_atom(v);
        const bool m = atom != nullptr && itp.classifier->term_is_AB_mixed(atom);
        mixed_vars[v] = m;
        return m;
    }

    // The clause of every node, and for each resolution step whether its
    // antecedent holds the pivot positively; false when a step resolves on
    // a variable the two sides do not hold with opposite signs.
    bool clauses_of(proof::InferenceRule* root) {
        std::vector<proof::InferenceRule*> stack{root};
        while (!stack.empty()) {
            proof::InferenceRule* r = stack.back();
            if (clauses.count(r) != 0) {
                stack.pop_back();
                continue;
            }
            if (const Clause* c = leaf_clause(r)) {
                stack.pop_back();
                Clause_& out = clauses[r];
                for (int i = 0; i < c->size(); i++) out.push_back((*c)[i]);
                std::sort(out.begin(), out.end());
                out.erase(std::unique(out.begin(), out.end()), out.end());
                order.push_back(r);
                continue;
            }
            auto* res = dynamic_cast<proof::BaseResRule*>(r);
            if (res == nullptr || dynamic_cast<proof::ResDTCRule*>(r) != nullptr)
                return fail("an unknown node in a combination refutation");
            const size_t before = stack.size();
            if (clauses.count(res->first) == 0) stack.push_back(res->first);
            for (const auto& step : res->chain)
                if (clauses.count(step.second) == 0) stack.push_back(step.second);
            if (stack.size() != before) continue;
            stack.pop_back();
            Clause_ cur = clauses[res->first];
            std::vector<bool>& sides = positive[res];
            for (const auto& step : res->chain) {
                const Clause_& other = clauses[step.second];
                const Lit p(step.first);
                const bool pos = has(other, p) && has(cur, ~p), neg = has(other, ~p) && has(cur, p);
                if (pos == neg) return fail("a combination refutation step without its pivot");
                sides.push_back(pos);
                Clause_ merged;
                std::set_union(cur.begin(), cur.end(), other.begin(), other.end(), std::back_inserter(merged));
                merged.erase(std::remove_if(merged.begin(), merged.end(), [&](Lit l) { return var(l) == step.first; }),
                             merged.end());
                cur.swap(merged);
            }
            clauses[r] = std::move(cur);
            order.push_back(r);
        }
        return true;
    }

    // Each step on a mixed equality: its antecedent must be a theory lemma
    // holding the equality positively (the lemma deriving it).
    bool find_splits() {
        for (proof::InferenceRule* r : order) {
            auto* res = dynamic_cast<proof::BaseResRule*>(r);
            if (res == nullptr) continue;
            size_t i = 0;
            for (const auto& step : res->chain) {
                const bool pos = positive[res][i++];
                if (!mixed(step.first)) continue;
                if (!pos) return fail("a mixed interface equality resolved as false");
                if (dynamic_cast<proof::BaseResRule*>(step.second) != nullptr)
                    return fail("a mixed interface equality from a derived clause");
                if (theory_leaf(step.second) == nullptr)
                    return fail("a mixed interface equality derived by no theory lemma of its own");
                std::vector<proof::InferenceRule*>& ds = derivers[step.first];
                if (std::find(ds.begin(), ds.end(), step.second) == ds.end()) ds.push_back(step.second);
            }
        }
        return true;
    }

    // Splits every mixed equality at its lemmas, the equalities a lemma
    // uses before it.
    bool make_splits() {
        std::vector<int> vars;
        for (const auto& d : derivers) vars.push_back(d.first);
        std::sort(vars.begin(), vars.end());
        std::unordered_map<int, int> state;  // 1: under way, 2: done
        for (int root : vars) {
            // Depth first over the equalities each lemma uses.
            std::vector<std::pair<int, size_t>> stack{{root, 0}};
            while (!stack.empty()) {
                const int v = stack.back().first;
                int& s = state[v];
                if (s == 2) {
                    stack.pop_back();
                    continue;
                }
                s = 1;
                int next = -1;
                for (proof::InferenceRule* leaf : derivers[v]) {
                    for (Lit l : clauses[leaf]) {
                        const int w = var(l);
                        if (w == v || !mixed(w)) continue;
                        if (!sign(l)) return fail("a theory lemma needs a mixed interface equality false");
                        if (derivers.count(w) == 0) return fail("a mixed interface equality derived nowhere");
                        const int sw = state[w];
                        if (sw == 1) return fail("mixed interface equalities derived from each other");
                        if (sw == 0) next = w;
                    }
                }
                if (next >= 0) {
                    stack.push_back({next, 0});
                    continue;
                }
                Term* eq = itp.solver_itf->var_to_atom(v);
                for (proof::InferenceRule* leaf : derivers[v]) {
                    Term* itps[2] = {nullptr, nullptr};
                    if (itp.solver_itf->split_theory_leaf(theory_leaf(leaf), eq, itps) == nullptr) return false;
                    halves[{leaf, v}] = Halves{itps[0], itps[1]};
                }
                s = 2;
                stack.pop_back();
            }
        }
        return true;
    }

    struct LeafVar {
        proof::InferenceRule* leaf;
        int v;
        bool operator==(const LeafVar& o) const { return leaf == o.leaf && v == o.v; }
    };
    struct LeafVarHash {
        size_t operator()(const LeafVar& k) const { return ptr_hash()(k.leaf) ^ (size_t(k.v) * 0x9E3779B97F4A7C15ull); }
    };

    // The theory leaf of a lemma: itself, or a proof made now of a lemma
    // its solver left without one; null for any other node.
    proof::ContraRule* theory_leaf(proof::InferenceRule* r) {
        if (auto* c = dynamic_cast<proof::ContraRule*>(r)) return c;
        auto* h = dynamic_cast<proof::ClauseHypRule*>(r);
        return h != nullptr && h->clause->theory() ? itp.solver_itf->prove_lemma(h->clause) : nullptr;
    }

    // A leaf's own partial interpolant: a theory conflict's from its
    // solver, a lemma without proof by its vocabulary, a fact by its side.
    Term* leaf_interpolant(proof::InferenceRule* r) {
        if (auto* c = dynamic_cast<proof::ContraRule*>(r)) {
            Term* t = itp.solver_itf->get_theory_interpolant(c);
            if (t == nullptr) fail("no theory interpolant in a combination refutation");
            return t;
        }
        const Clause* c = static_cast<proof::ClauseHypRule*>(r)->clause;
        if (c->theory()) return itp.valid_clause_interpolant(f, c, "theory lemma in a combination refutation");
        // A fact: the negation of a literal of the conflict.
        if (c->size() != 1 || mixed(var((*c)[0]))) {
            fail("a fact of a combination refutation over a mixed atom");
            return nullptr;
        }
        return itp.classifier->lit_is_of_B((*c)[0]) ? f->make_true() : f->make_false();
    }

    Term* walk(proof::InferenceRule* root) {
        for (proof::InferenceRule* r : order) {
            auto* res = dynamic_cast<proof::BaseResRule*>(r);
            if (res == nullptr) continue;  // leaves as they are used
            Term* i = value(res->first);
            for (const auto& step : res->chain) {
                if (i == nullptr) return nullptr;
                if (mixed(step.first)) {
                    const Halves& h = halves.at({step.second, step.first});
                    i = f->make_and(f->make_or(i, h.a), h.b);
                    continue;
                }
                Term* j = value(step.second);
                if (j == nullptr) return nullptr;
                i = itp.classifier->atom_is_A_local(step.first) ? f->make_or(i, j) : f->make_and(i, j);
            }
            if (i == nullptr) return nullptr;
            values[r] = i;
        }
        return value(root);
    }
    Term* value(proof::InferenceRule* r) {
        auto it = values.find(r);
        if (it != values.end()) return it->second;
        Term* t = leaf_interpolant(r);
        values[r] = t;
        return t;
    }

    Interpolator& itp;
    Formula* f;
    std::unordered_map<proof::InferenceRule*, Clause_, ptr_hash> clauses;
    std::vector<proof::InferenceRule*> order;  // antecedents before their resolvents
    std::unordered_map<proof::BaseResRule*, std::vector<bool>, ptr_hash> positive;
    std::unordered_map<int, bool> mixed_vars;
    std::unordered_map<int, std::vector<proof::InferenceRule*>> derivers;
    std::unordered_map<LeafVar, Halves, LeafVarHash> halves;
    std::unordered_map<proof::InferenceRule*, Term*, ptr_hash> values;
};

Term* Interpolator::dtc_chain_interpolant(Formula* f, proof::ResDTCRule* d) {
    if (d->refutation == nullptr) {
        the_logger() << loglevel(1) << "interpolation failed: a combination conflict without its refutation"
                     << EndLog;
        return nullptr;
    }
    // Splits hold within one refutation: a theory lemma elsewhere reads a
    // mixed equality as itself (and has no interpolant over it).
    MixedTermSplitter* splitter = classifier->splitter;
    if (splitter == nullptr) return nullptr;
    splitter->reset();
    Term* itp = DtcRefutation(*this, f).interpolant(d->refutation);
    splitter->reset();
    return itp;
}

}  // namespace qorv::interp
