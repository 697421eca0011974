// lasolver::Interpolator: splitting a conflict at a mixed interface equality
// a = b (a over A symbols, b over B symbols) under delayed theory
// combination. The conflict refutes a != b by two branches, each a sum of
// hypotheses. The A hypotheses of one branch sum to a multiple of t - a for
// a term t over shared symbols (and fake variables); the conflict is then
// rewritten into two proofs of its own, one of a = t and one of b = t, each
// from the conflict's hypotheses (both sides') and a hypothesis over the
// new atom. Every branch of the two proofs is checked to sum to a
// contradiction, so the halves are lemmas whatever t is.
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

bool Interpolator::is_contradiction(const Equation& sum) const {
    for (const Equation::VarCoeff& e : sum.get_entries())
        if (e.var != epsilon_var && !e.coeff.is_zero()) return false;
    const int k = sum.has_constant() ? sum.get_constant().sign() : 0;
    return k < 0 || (k == 0 && sum.get_coefficient(epsilon_var).sign() < 0);
}

LaFakeHypRule* Interpolator::make_fake_hyp(Term* atom, int half, Equation* row) {
    const int id = next_fake_constraint--;
    int v = -1;
    smt_solver->add_atom(atom, &v);
    const Lit l(v);
    fake_constraint_lits[id] = l;
    fake_lit_constraints[toInt(l)] = id;
    return new LaFakeHypRule(id, half, row);
}

Term* Interpolator::split_mixed(Term* atom, proof::InferenceRule* proof, Term** atoms_out,
                                proof::InferenceRule** proofs_out, std::vector<Lit>* lits_out) {
    const int var_t = smt_solver->find_atom_var(atom);
    std::unordered_map<proof::InferenceRule*, SplitNode, interp::ptr_hash> nodes;
    std::vector<std::unique_ptr<Equation>> owned;
    auto own = [&](Equation* e) {
        if (e != &zero) owned.emplace_back(e);
        return e;
    };
    std::vector<int> hyp_ids;  // every hypothesis of the conflict but the split atom's
    Term* common = nullptr;
    proof::InferenceRule* results[2] = {nullptr, nullptr};
    int result_ids[2] = {0, 0};
    bool failed = var_t < 0 || classifier->splitter == nullptr;
    std::vector<proof::InferenceRule*> stack{proof};

    auto leaf = [&](proof::InferenceRule* r, bool a_side, Equation* sum) {
        SplitNode& n = nodes[r];
        n.a_proof = a_side ? r->ref() : get_zero_proof();
        n.b_proof = a_side ? get_zero_proof() : r->ref();
        n.a_sum = a_side ? sum : &zero;
        n.b_sum = a_side ? &zero : sum;
        n.h_sum = &zero;
    };
    // A hypothesis of an equality split earlier (x = y through the fake
    // variable v): its row r splits into an A row over x and v and a B row
    // over v and y summing to r. A disequality has no such split.
    auto split_hyp = [&](LaHypRule* h, Term* t) {
        Term *x = nullptr, *y = nullptr, *fake = nullptr;
        if (!classifier->splitter->is_splitted(t, &x, &y, &fake, nullptr) ||
            term_mapper->linear_term(h->constraint_id).relation == LinearTerm::OP_NE)
            return false;
        encode_fake_var(fake);
        const int vx = variable_of(x), vf = variable_of(fake);
        std::unique_ptr<Equation> whole(get_as_rhs(h->constraint_id, h->half));
        const QNumber cx = whole->get_coefficient(vx);
        if (vx == 0 || cx.is_zero()) return false;
        auto* a_row = new Equation();
        a_row->add_var(cx, vx);
        a_row->add_var(-cx, vf);
        Equation* b_row = whole->new_copy();
        b_row->add_var(-cx, vx);
        b_row->add_var(cx, vf);
        Formula* f = smt_solver->formula;
        LaFakeHypRule* g1 = make_fake_hyp(f->make_equal(x, fake), h->half, a_row);
        LaFakeHypRule* g2 = make_fake_hyp(f->make_equal(y, fake), h->half, b_row);
        hyp_ids.push_back(h->constraint_id);
        SplitNode& n = nodes[h];
        n.a_proof = g1;
        n.b_proof = g2;
        n.a_sum = g1->row;
        n.b_sum = g2->row;
        n.h_sum = &zero;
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
            if (h->constraint_id == -1) {
                leaf(r, false, &zero);
                continue;
            }
            const Lit l = to_lit(h->constraint_id);
            if (var(l) == var_t) {
                SplitNode& n = nodes[r];
                n.a_proof = get_zero_proof();
                n.b_proof = get_zero_proof();
                n.a_sum = n.b_sum = &zero;
                n.h_sum = own(get_as_rhs(h->constraint_id, h->half));
                continue;
            }
            Term* t = atom_of(l);
            const int s = t == nullptr ? 1 : classifier->get_term_status(t);
            if (s == 0 || s == 1) {
                hyp_ids.push_back(h->constraint_id);
                leaf(r, s == 0, own(get_as_rhs(h->constraint_id, h->half)));
                continue;
            }
            failed = !split_hyp(h, t);
        } else if (auto* fh = dynamic_cast<LaFakeHypRule*>(r)) {
            stack.pop_back();
            const bool b_side = is_b_pure(atom_of(to_lit(fh->constraint_id)));
            hyp_ids.push_back(fh->constraint_id);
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
            n.h_sum = own(get_comb(c->coeff1, n1.h_sum, c->coeff2, n2.h_sum));
            nodes[r] = n;
        } else if (auto* ne = dynamic_cast<LaNeqRule*>(r)) {
            if (r != proof || ne->premise_lt == nullptr || ne->premise_gt == nullptr ||
                var(to_lit(ne->constraint_id)) != var_t) {
                failed = true;
                continue;
            }
            const bool have_lt = nodes.count(ne->premise_lt) != 0, have_gt = nodes.count(ne->premise_gt) != 0;
            if (have_lt && have_gt) {
                stack.pop_back();
                Term* a = atom->get_child(0);
                Term* b = atom->get_child(1);
                if (is_b_pure(a)) std::swap(a, b);
                common = split_root(a, b, nodes[ne->premise_lt], nodes[ne->premise_gt], results, result_ids);
                failed = common == nullptr;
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
    Formula* f = smt_solver->formula;
    Term* a = atom->get_child(0);
    Term* b = atom->get_child(1);
    if (is_b_pure(a)) std::swap(a, b);
    atoms_out[0] = f->make_equal(a, common);
    atoms_out[1] = f->make_equal(b, common);
    for (int k = 0; k < 2; k++) {
        proofs_out[k] = results[k];
        lits_out[k].clear();
        lits_out[k].push_back(to_lit(result_ids[k]));
        for (int id : hyp_ids) lits_out[k].push_back(to_lit(id));
    }
    return common;
}

// The two branches refute a - b < 0 and a - b > 0 (in one orientation or
// the other): each sums h + A + B to a contradiction, h the split atom's
// hypothesis (a multiple of a - b with a strict part), A the A hypotheses'
// sum, B the B hypotheses'. With the branch gt scaled so that its h reads
// -al * (a - b) where lt's reads al * (a - b), lt's A is -al * a + P + e (P
// over shared terms, e its strict part), and t = P / al:
//   a = t:  al(a - t) > 0 with lt's A;  al(a - t) < 0 with gt's A and B and lt's B;
//   b = t:  al(b - t) < 0 with lt's B;  al(b - t) > 0 with gt's A and B and lt's A.
Term* Interpolator::split_root(Term* a, Term* b, const SplitNode& lt, const SplitNode& gt,
                               proof::InferenceRule** results, int* result_ids) {
    const int v1 = variable_of(a), v2 = variable_of(b);
    if (v1 == 0 || v2 == 0 || v1 == v2) return nullptr;
    const QNumber al = lt.h_sum->get_coefficient(v1), ag = gt.h_sum->get_coefficient(v1);
    if (al.is_zero() || ag.is_zero() || al.sign() == ag.sign()) return nullptr;
    // Each h is c * (a - b) and a strict part.
    auto split_only = [&](const Equation& h, const QNumber& c) {
        if (h.has_constant() && !h.get_constant().is_zero()) return false;
        for (const Equation::VarCoeff& e : h.get_entries())
            if (e.var != v1 && e.var != v2 && e.var != epsilon_var) return false;
        return h.get_coefficient(v2) == -c;
    };
    if (!split_only(*lt.h_sum, al) || !split_only(*gt.h_sum, ag) || lt.a_sum->get_coefficient(v1) != -al)
        return nullptr;
    const QNumber s = -(al / ag);
    Equation t_row(*lt.a_sum);
    remove_var(&t_row, v1);
    remove_var(&t_row, epsilon_var);
    if (!t_row.get_coefficient(v2).is_zero()) return nullptr;
    t_row.mult(reciprocal(al));
    Term* t = build_leq_term(&t_row, false);
    if (!classifier->term_is_A_pure(t) || !classifier->term_is_B_pure(t)) return nullptr;

    // The rows al(a - t) and al(b - t).
    auto difference = [&](int v) {
        auto* d = t_row.new_copy();
        d->mult(-al);
        d->add_var(al, v);
        return d;
    };
    std::unique_ptr<Equation> d_a(difference(v1)), d_b(difference(v2));
    auto strict = [&](const Equation& d, bool negate) {
        Equation* row = d.new_copy();
        if (negate) row->mult(QNumber(-1));
        row->add_var(QNumber(-1), epsilon_var);
        return row;
    };
    std::unique_ptr<Equation> gt_both(get_comb(&s, gt.a_sum, &s, gt.b_sum));
    // The four branches' sums, each checked before anything is built.
    std::unique_ptr<Equation> rows[4] = {std::unique_ptr<Equation>(strict(*d_a, false)),
                                         std::unique_ptr<Equation>(strict(*d_a, true)),
                                         std::unique_ptr<Equation>(strict(*d_b, true)),
                                         std::unique_ptr<Equation>(strict(*d_b, false))};
    const Equation* with[4][2] = {{lt.a_sum, &zero}, {gt_both.get(), lt.b_sum}, {lt.b_sum, &zero},
                                  {gt_both.get(), lt.a_sum}};
    for (int k = 0; k < 4; k++) {
        std::unique_ptr<Equation> part(get_comb(nullptr, with[k][0], nullptr, with[k][1]));
        std::unique_ptr<Equation> sum(get_comb(nullptr, rows[k].get(), nullptr, part.get()));
        if (!is_contradiction(*sum)) {
            the_logger() << loglevel(1) << "LA interpolation: a split branch sums to " << sum->to_str(false)
                         << EndLog;
            return nullptr;
        }
    }

    Formula* f = smt_solver->formula;
    Term* halves[2] = {f->make_equal(a, t), f->make_equal(b, t)};
    auto* gt_proof = new LaCombRule(new QNumber(s), gt.a_proof->ref(), new QNumber(s), gt.b_proof->ref(), 0, 0, 0);
    proof::InferenceRule* own_side[2] = {lt.a_proof, lt.b_proof};
    for (int k = 0; k < 2; k++) {
        LaFakeHypRule* same = make_fake_hyp(halves[k], -1, rows[2 * k].release());
        LaFakeHypRule* other = make_fake_hyp(halves[k], 1, rows[2 * k + 1].release());
        result_ids[k] = same->constraint_id;
        auto* first = new LaCombRule(nullptr, same, nullptr, own_side[k]->ref(), 0, 0, 0);
        auto* with_gt = new LaCombRule(nullptr, other, nullptr, gt_proof->ref(), 0, 0, 0);
        auto* second = new LaCombRule(nullptr, with_gt, nullptr, own_side[1 - k]->ref(), 0, 0, 0);
        results[k] = new LaNeqRule(same->constraint_id, first, second);
    }
    gt_proof->unref();
    return t;
}

}  // namespace qorv::lasolver
