// lasolver::Interpolator, "new" mode: per proof node a list of rows, each
// with the weight it enters the node's sum with. Rows are immutable and
// shared between lists; a step scales its own copies of its premises'
// weights, so a premise shared by two steps keeps both weights apart. Two
// rows are summed (with their weights) only when both hold a variable B
// cannot see; the weighted sum of a list always equals the node's "orig"
// partial sum, so every such variable cancels by the root, and the
// conjunction of the root's rows implies the "orig" interpolant.
#include <algorithm>
#include <unordered_map>

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "theorysolver/lasolver/la_interpolator.h"

namespace qorv::lasolver {

void Interpolator::collect_vars(Term* t, std::set<Term*>& vars) {
    std::vector<Term*> stack{t};
    std::set<Term*> seen;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        // Marking on removal lets a term be pushed several times but expanded once. The caller's
        // set is only added to, so repeated calls accumulate.
        if (!seen.insert(u).second) continue;
        const Term::nodetype_t k = u->get_kind();
        if (k == Term::TERM_VARIABLE) {
            vars.insert(u);
            continue;
        }
        if (k == Term::TERM_NUMBER || k == Term::TERM_ARRAY_VAR) continue;
        for (unsigned i = 0, n = u->get_arity(); i < n; i++) stack.push_back(u->get_child(i));
    }
}

Equation* Interpolator::own_row(Equation* row) {
    // Lists merely borrow rows; list_rows owns them. A newly built row has to be registered here
    // exactly once, while zero is a member and must stay out.
    if (row != &zero) list_rows.push_back(row);
    return row;
}

void Interpolator::push_row(CoeffList& list, const QNumber& w, Equation* row) {
    // A row without variables or constant adds nothing to a weighted sum. It is left out of the
    // list but, once registered by own_row, still gets freed.
    if (row == &zero || (row->size() == 0 && !row->has_constant())) return;
    list.push_back({w, row});
}

void Interpolator::clear_cache2() {
    // Several lists can point to one row, so rows are freed through list_rows, where each appears
    // once, and not through the lists.
    for (Equation* r : list_rows) delete r;
    list_rows.clear();
    list_cache.clear();
}

Term* Interpolator::build_leq_term(const CoeffList& list) {
    Formula* f = smt_solver->formula;
    Term* result = f->make_true();
    // Weights are left out: each row is an inequality in its own right, and a positive factor
    // would not change its meaning. An empty list gives true.
    for (const WeightedRow& w : list) result = f->make_and(result, build_leq_term(w.row, true));
    return result;
}

void Interpolator::combine_eq_coeff_lists(CoeffList& out, const CoeffList& l1, const CoeffList& l2,
                                          const std::set<Term*>& b_vars) {
    // One pair per row (a row met twice sums its weights); weight 0 drops.
    std::unordered_map<const Equation*, size_t, interp::ptr_hash> at;
    for (const CoeffList* l : {&l1, &l2})
        for (const WeightedRow& w : *l) {
            // The position is recorded before the push, so it is the index the new pair receives.
            // A row with weight 2 in l1 and 3 in l2 ends as one pair with weight 5.
            auto [it, fresh] = at.emplace(w.row, out.size());
            if (fresh)
                out.push_back(w);
            else
                out[it->second].weight += w.weight;
        }
    // Erasing shifts positions, so it has to wait until the indices stored in the map are no
    // longer used.
    out.erase(std::remove_if(out.begin(), out.end(), [](const WeightedRow& w) { return w.weight.is_zero(); }),
              out.end());
    auto hidden = [&](int v) {
        if (v == epsilon_var) return false;
        Term* t = term_of(v);
        // An id without a term, such as a slack, counts as hidden because B has no symbol for it.
        return t == nullptr || b_vars.count(t) == 0;
    };
    // Each pass sums all rows holding the smallest hidden variable that
    // occurs in two or more rows; rows keep their order otherwise.
    std::vector<size_t> holders;
    // Each pass removes at least two rows and adds at most one, so the loop ends.
    for (;;) {
        std::set<int> seen, twice;
        for (const WeightedRow& w : out)
            for (const Equation::VarCoeff& e : w.row->get_entries())
                if (hidden(e.var) && !seen.insert(e.var).second) twice.insert(e.var);
        if (twice.empty()) return;
        const int v = *twice.begin();
        holders.clear();
        for (size_t i = 0; i < out.size(); i++)
            if (!out[i].row->get_coefficient(v).is_zero()) holders.push_back(i);
        // Weights are applied while summing, so the result enters with weight 1. With x hidden, x
        // - 3 at weight 2 and y - 2x at weight 1 become the single row y - 6. If x does not cancel
        // yet, it is at least confined to one row.
        Equation* sum = get_comb(&out[holders[0]].weight, out[holders[0]].row, &out[holders[1]].weight,
                                 out[holders[1]].row);
        for (size_t k = 2; k < holders.size(); k++) {
            Equation* next = get_comb(nullptr, sum, &out[holders[k]].weight, out[holders[k]].row);
            // Intermediate sums are in no list and not registered, so they are deleted here; only
            // the final one goes to own_row.
            delete sum;
            sum = next;
        }
        own_row(sum);
        // Erasing from the highest index down keeps the smaller stored indices valid.
        for (size_t k = holders.size(); k-- > 0;) out.erase(out.begin() + static_cast<long>(holders[k]));
        push_row(out, QNumber(1), sum);
    }
}

Term* Interpolator::do_get_interpolant2(proof::InferenceRule* proof, std::vector<Lit>& lits) {
    Formula* f = smt_solver->formula;
    if (lits.empty()) return f->make_true();
    const bool all = classify(lits);
    // With no A literal, B alone is contradictory and true separates the sides; with no B literal
    // the answer is false. Both shortcuts need every literal classified, since one of neither side
    // may still contribute a row.
    if (all && a_set.empty()) return f->make_true();
    if (all && b_set.empty()) return f->make_false();
    std::set<Term*> b_vars;
    // Variables of B's literals are collected before the walk, so the first combination already
    // knows them. Leaves outside both sets can add more during the walk.
    for (int code : b_set)
        if (Term* t = atom_of(toLit(code))) collect_vars(t, b_vars);

    std::vector<proof::InferenceRule*> stack{proof};
    const CoeffList* l_lt = nullptr;
    const CoeffList* l_gt = nullptr;
    Lit neq_lit;
    bool failed = false;
    auto cached = [&](proof::InferenceRule* r) -> const CoeffList* {
        auto it = list_cache.find(r);
        // Insertions into an unordered_map do not move its elements, so these pointers stay valid
        // while further lists are added.
        return it == list_cache.end() ? nullptr : &it->second;
    };
    // A leaf's list: its single row with weight 1.
    auto leaf = [&](proof::InferenceRule* r, Equation* row) {
        // The entry is created even if push_row drops the row, so a B leaf has an empty list and
        // counts as evaluated.
        CoeffList& l = list_cache[r];
        push_row(l, QNumber(1), own_row(row));
    };
    // A list scaled by c (null = 1), appended to out.
    auto scaled = [](CoeffList& out, const CoeffList& in, const QNumber* c) {
        // Only the weight is copied and scaled; the row stays shared, so the premise's own list is
        // unchanged for its other parents.
        for (const WeightedRow& w : in) out.push_back({c != nullptr ? w.weight * *c : w.weight, w.row});
    };
    CoeffList s1, s2;
    while (!stack.empty() && !failed) {
        proof::InferenceRule* r = stack.back();
        if (list_cache.count(r) != 0) {
            stack.pop_back();
            continue;
        }
        if (auto* h = dynamic_cast<LaHypRule*>(r)) {
            stack.pop_back();
            Equation* sum = hyp_sum(h, &b_vars);
            if (sum == nullptr) {
                failed = true;
                continue;
            }
            leaf(r, sum);
        } else if (auto* fh = dynamic_cast<LaFakeHypRule*>(r)) {
            stack.pop_back();
            Term* t = atom_of(to_lit(fh->constraint_id));
            if (is_b_pure(t)) {
                collect_vars(t, b_vars);
                leaf(r, &zero);
            } else {
                leaf(r, fh->row->new_copy());
            }
        } else if (auto* c = dynamic_cast<LaCombRule*>(r)) {
            const CoeffList* l1 = cached(c->premise1);
            const CoeffList* l2 = cached(c->premise2);
            if (l1 == nullptr || l2 == nullptr) {
                if (l1 == nullptr) stack.push_back(c->premise1);
                if (l2 == nullptr && c->premise2 != c->premise1) stack.push_back(c->premise2);
                continue;
            }
            stack.pop_back();
            // The scratch lists are reused from step to step and would otherwise carry the
            // previous step's rows into this one.
            s1.clear();
            s2.clear();
            scaled(s1, *l1, c->coeff1);
            scaled(s2, *l2, c->coeff2);
            CoeffList out;
            combine_eq_coeff_lists(out, s1, s2, b_vars);
            list_cache[r] = std::move(out);
        } else if (auto* im = dynamic_cast<LaCombImpRule*>(r)) {
            const CoeffList* l = cached(im->premise_rule);
            if (l == nullptr) {
                stack.push_back(im->premise_rule);
                continue;
            }
            stack.pop_back();
            CoeffList rhs;
            // A B-side implication yields zero, which both helpers skip, leaving rhs empty. The
            // combination below then just carries the premise's rows on.
            push_row(rhs, QNumber(1), own_row(implied_sum(im, &b_vars)));
            CoeffList out;
            combine_eq_coeff_lists(out, rhs, *l, b_vars);
            list_cache[r] = std::move(out);
        } else if (auto* n = dynamic_cast<LaNeqRule*>(r)) {
            if (n->premise_lt == nullptr || n->premise_gt == nullptr) {
                failed = true;
                continue;
            }
            const CoeffList* lt = cached(n->premise_lt);
            const CoeffList* gt = cached(n->premise_gt);
            if (lt != nullptr && gt != nullptr) {
                failed = r != proof;
                stack.pop_back();
                // The root gets no entry in list_cache, so the lookup after the loop fails for it
                // and the two branch lists are used instead.
                l_lt = lt;
                l_gt = gt;
                neq_lit = to_lit(n->constraint_id);
                continue;
            }
            if (lt == nullptr) stack.push_back(n->premise_lt);
            if (gt == nullptr) stack.push_back(n->premise_gt);
        } else {
            failed = true;
        }
    }
    Term* itp = nullptr;
    if (!failed) {
        if (const CoeffList* root = cached(proof))
            itp = build_leq_term(*root);
        else if (l_lt != nullptr)
            itp = neq_root(build_leq_term(*l_lt), build_leq_term(*l_gt), neq_lit);
    }
    if (itp == nullptr) the_logger() << loglevel(1) << "LA interpolation: unreadable proof" << EndLog;
    // The root's lists and their rows live in these caches, so they are released only once the
    // terms exist. Failed walks pass here as well and free their partial results.
    clear_cache2();
    return itp;
}

}  // namespace qorv::lasolver
