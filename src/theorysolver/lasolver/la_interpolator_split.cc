// lasolver::Interpolator: splitting a conflict at a mixed interface equality
// a = b (a over A symbols, b over B symbols) under delayed theory
// combination. The refutation of the branch a < b gives a common term t;
// the proof is rewritten into an A proof about a = t and a B proof about
// b = t, in which every hypothesis of the other side is the zero proof and
// the split atom's own hypotheses become fake hypotheses whose rows carry
// what the other side contributed to each branch.
#include <memory>

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "theorysolver/lasolver/la_interpolator.h"

namespace qorv::lasolver {

namespace {

QNumber* copy_coeff(const QNumber* c) { return c != nullptr ? new QNumber(*c) : nullptr; }

// Adds -c*v for v's current coefficient c: v leaves the row.
void remove_var(Equation* row, int v) {
    const QNumber c = row->get_coefficient(v);
    if (!c.is_zero()) row->add_var(-c, v);
}

}  // namespace

std::pair<LaFakeHypRule*, LaFakeHypRule*> Interpolator::make_fake_hyp(Term* x1, Term* x2, Term* x3, LaHypRule* hyp,
                                                                      const Equation* e1, const Equation* e2) {
    const LinearTerm& lt = term_mapper->linear_term(hyp->constraint_id);
    const int v1 = variable_of(x1), v2 = variable_of(x2);
    const int a = v1 != 0 ? sgn(lt.get_coeff(v1)) : 0;
    const bool ne = lt.relation == LinearTerm::OP_NE;
    Formula* f = smt_solver->formula;
    int ids[2];
    Term* atoms[2] = {f->make_equal(x1, x3), f->make_equal(x2, x3)};
    for (int k = 0; k < 2; k++) {
        ids[k] = next_fake_constraint--;
        int v = -1;
        smt_solver->add_atom(atoms[k], &v);
        const Lit l(v);
        fake_constraint_lits[ids[k]] = l;
        fake_lit_constraints[toInt(l)] = ids[k];
    }
    const Equation* src = a < 0 ? e1 : e2;
    Equation* rows[2] = {src->new_copy(), src->new_copy()};
    // Which row is negated before its variable is added with +1; the other
    // gets its variable with -1.
    const bool negate_first = (a < 0) == (hyp->half < 0);
    Equation* neg = negate_first ? rows[0] : rows[1];
    Equation* plain = negate_first ? rows[1] : rows[0];
    neg->mult(QNumber(-1));
    neg->add_var(QNumber(1), negate_first ? v1 : v2);
    plain->add_var(QNumber(-1), negate_first ? v2 : v1);
    if (ne)
        for (Equation* r : rows) r->add_var(QNumber(-1), epsilon_var);
    return {new LaFakeHypRule(ids[0], hyp->half, rows[0]), new LaFakeHypRule(ids[1], hyp->half, rows[1])};
}

namespace {

// The rewritten counterparts of one proof node: a reference on each proof;
// the sums belong to the walk or to the rules.
struct SplitNode {
    proof::InferenceRule* a_proof = nullptr;
    proof::InferenceRule* b_proof = nullptr;
    Equation* a_sum = nullptr;
    Equation* b_sum = nullptr;
};

}  // namespace

Term* Interpolator::split_mixed(Term* atom, proof::InferenceRule* proof, Term** atoms_out,
                                proof::InferenceRule** proofs_out, std::vector<Lit>* lits_out) {
    const int var_t = smt_solver->find_atom_var(atom);
    std::unordered_map<proof::InferenceRule*, SplitNode, interp::ptr_hash> nodes;
    std::vector<std::unique_ptr<Equation>> owned;
    auto own = [&](Equation* e) {
        if (e != &zero) owned.emplace_back(e);
        return e;
    };
    std::vector<int> a_ids, b_ids;
    LaHypRule *first = nullptr, *last = nullptr;
    const QNumber *first_c = nullptr, *last_c = nullptr;
    Term* common = nullptr;
    proof::InferenceRule* results[2] = {nullptr, nullptr};
    bool failed = var_t < 0 || classifier->splitter == nullptr;
    std::vector<proof::InferenceRule*> stack{proof};

    auto note_coeff = [&](proof::InferenceRule* p, const QNumber* c) {
        if (p == last) last_c = c;
        if (p == first) first_c = c;
    };
    auto leaf = [&](proof::InferenceRule* r, bool a_side, Equation* sum) {
        SplitNode& n = nodes[r];
        n.a_proof = a_side ? r->ref() : get_zero_proof();
        n.b_proof = a_side ? get_zero_proof() : r->ref();
        n.a_sum = a_side ? sum : &zero;
        n.b_sum = a_side ? &zero : sum;
    };
    // Step of the disequality root on the atom (both branches done).
    auto diseq_step = [&](LaNeqRule* r) {
        if (first == nullptr || last == nullptr) return false;
        const SplitNode& lt = nodes[r->premise_lt];
        const SplitNode& gt = nodes[r->premise_gt];
        Equation* a_lt = own(lt.a_sum->new_copy());
        Equation* b_lt = own(lt.b_sum->new_copy());
        Equation* a_gt = own(gt.a_sum->new_copy());
        Equation* b_gt = own(gt.b_sum->new_copy());
        if (last_c != nullptr) {
            a_lt->mult(reciprocal(*last_c));
            b_lt->mult(reciprocal(*last_c));
        }
        if (first_c != nullptr) {
            a_gt->mult(reciprocal(*first_c));
            b_gt->mult(reciprocal(*first_c));
        }
        Term* a = atom->get_child(0);
        Term* b = atom->get_child(1);
        if (is_b_pure(a)) std::swap(a, b);
        remove_var(a_lt, variable_of(a));
        remove_var(a_gt, variable_of(a));
        remove_var(b_lt, variable_of(b));
        remove_var(b_gt, variable_of(b));
        // A common term must not keep a strict part.
        if (a_lt->get_coefficient(epsilon_var).sign() < 0) return false;
        Term* t = build_leq_term(a_lt, false);
        if (sgn(term_mapper->linear_term(last->constraint_id).get_coeff(variable_of(a))) > 0)
            t = smt_solver->formula->make_negate(t);
        auto [f1, f2] = make_fake_hyp(a, b, t, last, a_lt, b_lt);
        auto [f3, f4] = make_fake_hyp(a, b, t, first, a_gt, b_gt);
        a_ids.push_back(f1->constraint_id);
        b_ids.push_back(f2->constraint_id);
        results[0] = new LaNeqRule(f1->constraint_id,
                                   new LaCombRule(copy_coeff(last_c), f1, nullptr, lt.a_proof->ref(), 0, 0, 0),
                                   new LaCombRule(copy_coeff(first_c), f3, nullptr, gt.a_proof->ref(), 0, 0, 0));
        results[1] = new LaNeqRule(f2->constraint_id,
                                   new LaCombRule(copy_coeff(last_c), f2, nullptr, lt.b_proof->ref(), 0, 0, 0),
                                   new LaCombRule(copy_coeff(first_c), f4, nullptr, gt.b_proof->ref(), 0, 0, 0));
        Formula* f = smt_solver->formula;
        atoms_out[0] = f->make_equal(a, t);
        atoms_out[1] = f->make_equal(b, t);
        common = t;
        return true;
    };

    while (!stack.empty() && !failed) {
        proof::InferenceRule* r = stack.back();
        if (nodes.count(r) != 0) {
            stack.pop_back();
            continue;
        }
        if (auto* h = dynamic_cast<LaHypRule*>(r)) {
            stack.pop_back();
            const Lit l = to_lit(h->constraint_id);
            if (h->constraint_id != -1 && var(l) == var_t) {
                (first == nullptr ? first : last) = h;
                SplitNode& n = nodes[r];
                n.a_proof = get_zero_proof();
                n.b_proof = get_zero_proof();
                n.a_sum = n.b_sum = &zero;
                continue;
            }
            if (h->constraint_id == -1) {
                leaf(r, false, &zero);
                continue;
            }
            Term* t = atom_of(l);
            const int s = t == nullptr ? 1 : classifier->get_term_status(t);
            if (s == 0 || s == 1) {
                (s == 0 ? a_ids : b_ids).push_back(h->constraint_id);
                leaf(r, s == 0, own(get_as_rhs(h->constraint_id, h->half)));
                continue;
            }
            Term *x = nullptr, *y = nullptr, *fake = nullptr;
            if (!classifier->splitter->is_splitted(t, &x, &y, &fake, nullptr)) {
                failed = true;
                continue;
            }
            encode_fake_var(fake);
            Equation unit;
            unit.add_var(QNumber(1), variable_of(fake));
            auto [g1, g2] = make_fake_hyp(x, y, fake, h, &unit, &unit);
            a_ids.push_back(h->constraint_id);
            b_ids.push_back(h->constraint_id);
            SplitNode& n = nodes[r];
            n.a_proof = g1;
            n.b_proof = g2;
            n.a_sum = g1->row;
            n.b_sum = g2->row;
        } else if (auto* fh = dynamic_cast<LaFakeHypRule*>(r)) {
            stack.pop_back();
            const bool b_side = is_b_pure(atom_of(to_lit(fh->constraint_id)));
            (b_side ? b_ids : a_ids).push_back(fh->constraint_id);
            leaf(r, !b_side, fh->row);
        } else if (auto* c = dynamic_cast<LaCombRule*>(r)) {
            const bool have1 = nodes.count(c->premise1) != 0, have2 = nodes.count(c->premise2) != 0;
            if (!have1 || !have2) {
                if (!have1) stack.push_back(c->premise1);
                if (!have2 && c->premise2 != c->premise1) stack.push_back(c->premise2);
                continue;
            }
            stack.pop_back();
            const SplitNode& n1 = nodes[c->premise1];
            const SplitNode& n2 = nodes[c->premise2];
            SplitNode n;
            n.a_proof = new LaCombRule(copy_coeff(c->coeff1), n1.a_proof->ref(), copy_coeff(c->coeff2),
                                       n2.a_proof->ref(), 0, 0, 0);
            n.b_proof = new LaCombRule(copy_coeff(c->coeff1), n1.b_proof->ref(), copy_coeff(c->coeff2),
                                       n2.b_proof->ref(), 0, 0, 0);
            n.a_sum = own(get_comb(c->coeff1, n1.a_sum, c->coeff2, n2.a_sum));
            n.b_sum = own(get_comb(c->coeff1, n1.b_sum, c->coeff2, n2.b_sum));
            nodes[r] = n;
            note_coeff(c->premise1, c->coeff1);
            note_coeff(c->premise2, c->coeff2);
        } else if (auto* ne = dynamic_cast<LaNeqRule*>(r)) {
            if (r != proof || ne->premise_lt == nullptr || ne->premise_gt == nullptr ||
                var(to_lit(ne->constraint_id)) != var_t) {
                failed = true;
                continue;
            }
            const bool have_lt = nodes.count(ne->premise_lt) != 0, have_gt = nodes.count(ne->premise_gt) != 0;
            if (have_lt && have_gt) {
                stack.pop_back();
                failed = !diseq_step(ne);
                continue;
            }
            if (!have_lt) stack.push_back(ne->premise_lt);
            if (!have_gt) stack.push_back(ne->premise_gt);
        } else {
            failed = true;  // an implication step (or an unknown rule) cannot be split
        }
    }
    for (auto& entry : nodes) {
        entry.second.a_proof->unref();
        entry.second.b_proof->unref();
    }
    if (failed || common == nullptr) {
        for (proof::InferenceRule* p : results)
            if (p != nullptr) p->unref();
        the_logger() << loglevel(1) << "LA interpolation: cannot split " << atom << EndLog;
        return nullptr;
    }
    const std::vector<int>* ids[2] = {&a_ids, &b_ids};
    for (int k = 0; k < 2; k++) {
        proofs_out[k] = results[k];
        lits_out[k].clear();
        for (int id : *ids[k]) lits_out[k].push_back(to_lit(id));
    }
    return common;
}

}  // namespace qorv::lasolver
