// Interpolator: the partial interpolant of a conflict of delayed theory
// combination, read off the refutation the emulation found for it. That
// refutation resolves the conflict's facts (unit clauses, the negations of
// the conflict's literals) with theory lemmas over interface equalities;
// McMillan's rules over it give a partial interpolant of the conflict (a
// fact of an A-local atom counts as A's, one of a B atom as B's). An
// interface equality a = b between an A-local and a B-local term fits no
// rule as a pivot: each theory lemma deriving it is split at it into
// lemmas deriving a = t and b = t (t common), and every lemma using a = b
// reads it as a = v and v = b, v a fake variable for t; so does every other
// comparison of a and b (the inequalities the arithmetic splits a = b
// into). A clause deriving such an atom has two partial interpolants, of
// its halves; a step on the atom resolves the other side with them in
// turn, on an A-local pivot and on a B one. A lemma without proof over a
// and b alone (the definition of the split) has the halves false and true.
// A mixed inequality derived by a theory lemma, a lemma deriving two mixed
// atoms, or a split of one equality to two different terms has no rule.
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

    // The two terms of a comparison, in a fixed order; false for any other
    // atom.
    static bool operands(Term* atom, std::pair<Term*, Term*>& out) {
        if (atom == nullptr || atom->get_arity() != 2) return false;
        const uint32_t k = atom->get_kind();
        if (k != Term::TERM_EQUAL && k != Term::TERM_LEQ && k != Term::TERM_LT) return false;
        out = std::minmax(atom->get_child(0), atom->get_child(1), std::less<Term*>());
        return true;
    }
    // A lemma without proof over one mixed pair of terms only (the
    // definition of a split equality: a = b and its inequalities).
    bool is_definition(proof::InferenceRule* r) {
        auto* h = dynamic_cast<proof::ClauseHypRule*>(r);
        if (h == nullptr || !h->clause->theory()) return false;
        std::pair<Term*, Term*> pair{nullptr, nullptr}, other;
        for (Lit l : clauses[r]) {
            if (!mixed(var(l)) || !operands(itp.solver_itf->var_to_atom(var(l)), other)) return false;
            if (pair.first != nullptr && other != pair) return false;
            pair = other;
        }
        return pair.first != nullptr;
    }

    // The leaves holding a mixed atom positively: each holds one. A theory
    // lemma must derive an equality (it is split there); a definition
    // derives an atom of an equality split elsewhere.
    bool find_splits() {
        for (proof::InferenceRule* r : order) {
            if (dynamic_cast<proof::BaseResRule*>(r) != nullptr) continue;
            int derived = -1;
            for (Lit l : clauses[r]) {
                if (sign(l) || !mixed(var(l))) continue;
                if (derived >= 0) return fail("a lemma derives two mixed interface atoms");
                derived = var(l);
            }
            if (derived < 0) continue;
            derives[r] = derived;
            if (is_definition(r)) continue;
            Term* atom = itp.solver_itf->var_to_atom(derived);
            if (atom->get_kind() != Term::TERM_EQUAL) return fail("a theory lemma derives a mixed inequality");
            if (theory_leaf(r) == nullptr) return fail("a mixed interface equality derived by no theory lemma of its own");
            derivers[derived].push_back(r);
        }
        return true;
    }

    // The mixed equality of the pair of terms of atom v that has lemmas
    // deriving it; -1 when there is none.
    int family(int v) {
        if (derivers.count(v) != 0) return v;
        std::pair<Term*, Term*> p, q;
        if (!operands(itp.solver_itf->var_to_atom(v), p)) return -1;
        for (const auto& d : derivers)
            if (operands(itp.solver_itf->var_to_atom(d.first), q) && p == q) return d.first;
        return -1;
    }

    // Splits every mixed equality at its lemmas, the equalities a lemma
    // uses before it; every other mixed atom over its two terms reads
    // through the same split.
    bool make_splits() {
        std::vector<int> vars;
        for (const auto& d : derivers) vars.push_back(d.first);
        std::sort(vars.begin(), vars.end());
        std::vector<int> all_mixed;
        for (proof::InferenceRule* r : order)
            if (dynamic_cast<proof::BaseResRule*>(r) == nullptr)
                for (Lit l : clauses[r])
                    if (mixed(var(l))) all_mixed.push_back(var(l));
        std::sort(all_mixed.begin(), all_mixed.end());
        all_mixed.erase(std::unique(all_mixed.begin(), all_mixed.end()), all_mixed.end());
        std::unordered_map<int, int> state;  // 1: under way, 2: done
        for (int root : vars) {
            // Depth first over the equalities each lemma uses.
            std::vector<int> stack{root};
            while (!stack.empty()) {
                const int v = stack.back();
                int& s = state[v];
                if (s == 2) {
                    stack.pop_back();
                    continue;
                }
                s = 1;
                int next = -1;
                for (proof::InferenceRule* leaf : derivers[v]) {
                    for (Lit l : clauses[leaf]) {
                        if (var(l) == v || !mixed(var(l))) continue;
                        const int w = family(var(l));
                        if (w < 0) return fail("a mixed interface atom derived nowhere");
                        const int sw = state[w];
                        if (sw == 1) return fail("mixed interface equalities derived from each other");
                        if (sw == 0) next = w;
                    }
                }
                if (next >= 0) {
                    stack.push_back(next);
                    continue;
                }
                Term* eq = itp.solver_itf->var_to_atom(v);
                for (proof::InferenceRule* leaf : derivers[v]) {
                    Term* itps[2] = {nullptr, nullptr};
                    if (itp.solver_itf->split_theory_leaf(theory_leaf(leaf), eq, itps) == nullptr) return false;
                    halves[leaf] = Halves{itps[0], itps[1]};
                }
                MixedTermSplitter* splitter = itp.classifier->splitter;
                for (int w : all_mixed)
                    if (w != v && family(w) == v) splitter->share_split(itp.solver_itf->var_to_atom(w), eq);
                s = 2;
                stack.pop_back();
            }
        }
        return true;
    }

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

    // A partial interpolant: of the clause, or, for a clause deriving the
    // mixed atom `derived`, of its two halves (deriving a = v and v = b).
    struct Value {
        Term* one = nullptr;
        Term* a = nullptr;
        Term* b = nullptr;
        int derived = -1;
    };

    Term* walk(proof::InferenceRule* root) {
        for (proof::InferenceRule* r : order) {
            auto* res = dynamic_cast<proof::BaseResRule*>(r);
            if (res == nullptr) continue;  // leaves as they are used
            Value i;
            if (!value(res->first, i)) return nullptr;
            for (const auto& step : res->chain) {
                Value j;
                if (!value(step.second, j) || !resolve(step.first, i, j, i)) return nullptr;
            }
            values[r] = i;
        }
        Value v;
        if (!value(root, v)) return nullptr;
        if (v.derived >= 0) {
            fail("a combination refutation ends deriving a mixed interface atom");
            return nullptr;
        }
        return v.one;
    }

    // The resolvent of x and y on p.
    bool resolve(int p, const Value& x, const Value& y, Value& out) {
        const bool local = itp.classifier->atom_is_A_local(p);
        auto join = [&](Term* s, Term* t) { return local ? f->make_or(s, t) : f->make_and(s, t); };
        if (!mixed(p)) {
            if (x.derived >= 0 && y.derived >= 0) return fail("a clause derives two mixed interface atoms");
            if (x.derived < 0 && y.derived < 0) {
                out = Value{join(x.one, y.one), nullptr, nullptr, -1};
            } else {
                const Value& pair = x.derived >= 0 ? x : y;
                const Value& other = x.derived >= 0 ? y : x;
                out = Value{nullptr, join(pair.a, other.one), join(pair.b, other.one), pair.derived};
            }
            return true;
        }
        // The deriving side's halves, resolved in turn with the other side
        // (each of its halves, when it derives an atom of its own).
        const Value& d = x.derived == p ? x : y;
        const Value& u = x.derived == p ? y : x;
        if (d.derived != p || u.derived == p) return fail("a mixed interface atom resolved with no lemma deriving it");
        auto with = [&](Term* t) { return f->make_and(f->make_or(t, d.a), d.b); };
        out = u.derived < 0 ? Value{with(u.one), nullptr, nullptr, -1}
                            : Value{nullptr, with(u.a), with(u.b), u.derived};
        return true;
    }

    bool value(proof::InferenceRule* r, Value& out) {
        auto it = values.find(r);
        if (it != values.end()) {
            out = it->second;
            return true;
        }
        auto d = derives.find(r);
        if (d == derives.end()) {
            out = Value{leaf_interpolant(r), nullptr, nullptr, -1};
        } else if (is_definition(r)) {
            // Its halves are valid over one side's atoms each.
            out = Value{nullptr, f->make_false(), f->make_true(), d->second};
        } else {
            auto h = halves.find(r);
            if (h == halves.end()) return fail("a lemma deriving a mixed interface atom was not split");
            out = Value{nullptr, h->second.a, h->second.b, d->second};
        }
        values[r] = out;
        return out.derived >= 0 || out.one != nullptr;
    }

    Interpolator& itp;
    Formula* f;
    std::unordered_map<proof::InferenceRule*, Clause_, ptr_hash> clauses;
    std::vector<proof::InferenceRule*> order;  // antecedents before their resolvents
    std::unordered_map<proof::BaseResRule*, std::vector<bool>, ptr_hash> positive;
    std::unordered_map<int, bool> mixed_vars;
    std::unordered_map<int, std::vector<proof::InferenceRule*>> derivers;  // theory lemmas by equality
    std::unordered_map<proof::InferenceRule*, int, ptr_hash> derives;       // the mixed atom of a leaf
    std::unordered_map<proof::InferenceRule*, Halves, ptr_hash> halves;
    std::unordered_map<proof::InferenceRule*, Value, ptr_hash> values;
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
