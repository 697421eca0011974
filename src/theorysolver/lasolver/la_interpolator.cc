// lasolver::Interpolator: partial sums, their terms, the classification of
// the conflict literals and the "orig" mode.
#include "theorysolver/lasolver/la_interpolator.h"

#include "core/formula.h"
#include "core/logger.h"
#include "core/term.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"

namespace qorv::lasolver {

namespace {

Term* make_zero_term(Formula* f) { return f->make_number("0"); }

}  // namespace

Interpolator::Interpolator(Solver* solver, SmtSolver* smt_solver, LinearTermMapper* term_mapper,
                           interp::AtomClassifier* classifier)
    : solver(solver),
      smt_solver(smt_solver),
      term_mapper(term_mapper),
      classifier(classifier),
      epsilon_var(term_mapper->next_var_id++),
      canonizer(smt_solver->formula, true) {}

Interpolator::~Interpolator() {
    clear_cache();
    clear_cache2();
    // Drops the one reference this object keeps on the empty hypothesis; references handed out by
    // get_zero_proof belong to their receivers.
    if (zero_proof != nullptr) zero_proof->unref();
}

Term* Interpolator::get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits) {
    if (proof == nullptr) return nullptr;
    // Mode 0 computes one partial sum per proof node, any other value a list of weighted rows. A
    // null proof has already answered null without a log line.
    if (smt_solver->options.la_itp_mode != 0) return do_get_interpolant2(proof, lits);
    return do_get_interpolant(proof, lits);
}

// ---- rows -------------------------------------------------------------------------------

Equation* Interpolator::get_as_rhs(int id, int half) {
    // The shared member itself is returned, not a copy, so whoever frees a row has to compare it
    // with &zero first, as clear_cache does.
    if (id == -1) return &zero;
    const LinearTerm& lt = term_mapper->linear_term(id);
    bool keep = false, strict = false;
    // half matters only for = and !=, which stand for two inequalities: -1 picks the upper one
    // (sum <= k, or sum < k for !=), other values the lower one. The four orderings have a single
    // reading and ignore it.
    switch (lt.relation) {
        case LinearTerm::OP_LT: keep = strict = true; break;
        case LinearTerm::OP_LE: keep = true; break;
        case LinearTerm::OP_EQ: keep = half == -1; break;
        case LinearTerm::OP_NE:
            keep = half == -1;
            strict = true;
            break;
        case LinearTerm::OP_GE: break;
        case LinearTerm::OP_GT: strict = true; break;
    }
    // keep: 0 <= k - sum; otherwise 0 <= sum - k.
    auto* row = new Equation();
    for (const auto& [v, a] : lt.coeffs) {
        if (a == 0) continue;
        const QNumber c = qnumber_from_number(a);
        row->add_var(keep ? -c : c, v);
    }
    const QNumber k = qnumber_from_number(lt.constant);
    row->set_constant_or_clear(keep ? k : -k);
    // Strict rows give up one ε: 2x < 3 sets keep and strict, so its row is 0 <= -2x + 3 - ε,
    // while 2x >= 3 gives 0 <= 2x - 3.
    if (strict) row->add_var(QNumber(-1), epsilon_var);
    return row;
}

Equation* Interpolator::get_as_rhs(Term* x, Term* y, int id, int half) {
    const LinearTerm& lt = term_mapper->linear_term(id);
    const int vx = variable_of(x);
    QNumber a = vx != 0 ? qnumber_from_number(lt.get_coeff(vx)) : QNumber();
    // Same sign choice as in the general overload, where half -1 negates an equality's row. For x
    // - y = 0 split at v, half -1 gives -x + v and the other half x - v. No ε is added, which
    // suits an equality but not a strict relation.
    if (half == -1) a = -a;
    auto* row = new Equation();
    row->add_var(a, vx);
    row->add_var(-a, variable_of(y));
    return row;
}

Equation* Interpolator::get_comb(const QNumber* c1, const Equation* e1, const QNumber* c2, const Equation* e2) {
    // &zero is recognised by address. Even when both inputs are &zero the result is a fresh copy,
    // so callers may own and delete whatever comes back.
    if (e1 == &zero) {
        Equation* r = e2->new_copy();
        if (c2 != nullptr && e2 != &zero) r->mult(*c2);
        return r;
    }
    Equation* r = e1->new_copy();
    if (c1 != nullptr) r->mult(*c1);
    if (e2 == &zero) return r;
    // Coefficients that meet on one variable add up: with c1 = 2, e1 = x - 3, c2 null and e2 = y -
    // 2x, r starts as 2x - 6 and ends as y - 6.
    for (const Equation::VarCoeff& e : e2->get_entries()) r->add_var(c2 != nullptr ? *c2 * e.coeff : e.coeff, e.var);
    if (e2->has_constant()) {
        const QNumber k = c2 != nullptr ? *c2 * e2->get_constant() : e2->get_constant();
        r->set_constant_or_clear(r->get_constant() + k);
    }
    return r;
}

Term* Interpolator::term_of(int v) const {
    auto it = fake_var_terms.find(v);
    if (it != fake_var_terms.end()) return it->second;
    return v == epsilon_var ? nullptr : term_mapper->term(v);
}

int Interpolator::variable_of(Term* t) {
    if (classifier->splitter != nullptr && classifier->splitter->is_fake_var(t)) {
        // A fake term has an id here only after encode_fake_var; without one the lookup falls
        // through to the mapper. Rows over a fake variable are therefore built after encoding it.
        auto it = fake_var_ids.find(t);
        if (it != fake_var_ids.end()) return it->second;
    }
    return term_mapper->variable(t, true);
}

void Interpolator::encode_fake_var(Term* fake) {
    // Keeping the first id leaves the two maps inverse to each other. Clearing the caches does not
    // touch them, so a fake variable keeps its id from one conflict to the next.
    if (fake_var_ids.count(fake) != 0) return;
    const int id = term_mapper->next_var_id++;
    fake_var_ids[fake] = id;
    fake_var_terms[id] = fake;
}

Term* Interpolator::build_leq_term(const Equation* e, bool as_atom) {
    Formula* f = smt_solver->formula;
    Term* sum = nullptr;
    int flag = 0;
    auto append = [&](Term* t) { sum = sum == nullptr ? t : f->make_plus(sum, t); };
    for (const Equation::VarCoeff& en : e->get_entries()) {
        if (en.var == epsilon_var) {
            // ε does not enter the term; only the sign of its coefficient is kept, and -1 later
            // turns <= into <.
            flag = en.coeff.sign();
            continue;
        }
        append(f->make_times(f->make_number(qnumber_to_str(en.coeff)), term_of(en.var)));
    }
    if (e->has_constant()) append(f->make_number(qnumber_to_str(e->get_constant())));
    if (sum == nullptr && flag == 0) return as_atom ? f->make_true() : make_zero_term(f);
    // A row of ε alone, or of ε and a constant of the same sign, is decided here: -2 - ε gives
    // false, 3 + ε gives true. With opposite signs, as in 3 - ε, the comparison 0 < 3 is built
    // below instead.
    if (e->size() == 1 && e->get_entries()[0].var == epsilon_var &&
        (!e->has_constant() || e->get_constant().sign() == flag))
        return flag == -1 ? f->make_false() : f->make_true();
    Term* atom;
    if (flag == -1) {
        if (!as_atom)
            the_logger() << "ERROR: THERE's STILL AN EPSILON IN THE " << "COMMON TERM:\n"
                         << "  equation: " << e->to_str(true) << "\n  term: " << sum << EndLog;
        atom = f->make_lt(make_zero_term(f), sum);
    } else {
        if (!as_atom) return sum;
        atom = f->make_leq(make_zero_term(f), sum);
    }
    return canonizer.canonize_atom(atom);
}

// ---- tables -------------------------------------------------------------------------------

proof::InferenceRule* Interpolator::get_zero_proof() {
    // Created on first use. The creating reference stays with this object, so the rule outlives
    // the callers' references.
    if (zero_proof == nullptr) zero_proof = new LaHypRule(-1, 0);
    return zero_proof->ref();
}

Lit Interpolator::to_lit(int id) const {
    // Fake constraints are numbered from -2 downwards. The empty hypothesis -1 has no entry in the
    // map and gets the default literal.
    if (id < 0) {
        auto it = fake_constraint_lits.find(id);
        return it != fake_constraint_lits.end() ? it->second : Lit();
    }
    return LinearTermMapper::constraint_to_lit(id);
}

int Interpolator::to_constraint(Lit l) const {
    auto it = fake_lit_constraints.find(toInt(l));
    return it != fake_lit_constraints.end() ? it->second : LinearTermMapper::lit_to_constraint(l);
}

void Interpolator::clear_cache() {
    for (auto& e : cache)
        if (e.second != &zero) delete e.second;
    cache.clear();
}

Term* Interpolator::atom_of(Lit l) const {
    const size_t v = static_cast<size_t>(var(l));
    // A variable beyond the table answers null, which is_b_pure reads as not B-pure.
    return v < smt_solver->var_to_atom.size() ? smt_solver->var_to_atom[v] : nullptr;
}

bool Interpolator::is_b_pure(Term* t) { return t != nullptr && classifier->term_is_B_pure(t); }

bool Interpolator::classify(const std::vector<Lit>& lits) {
    a_set.clear();
    b_set.clear();
    bool all = true;
    for (Lit l : lits) {
        // B is asked first, so a literal that belongs to both sides lands in b_set and its
        // hypothesis adds nothing to the sum. A literal of neither side makes the answer false,
        // but the remaining ones are still sorted.
        if (classifier->lit_is_of_B(l))
            b_set.insert(toInt(l));
        else if (classifier->lit_is_of_A(l))
            a_set.insert(toInt(l));
        else
            all = false;
    }
    return all;
}

// ---- "orig" mode --------------------------------------------------------------------------

Equation* Interpolator::hyp_sum(LaHypRule* h, std::set<Term*>* b_vars) {
    if (h->constraint_id == -1) return &zero;
    const Lit l = to_lit(h->constraint_id);
    if (in_a(l)) return get_as_rhs(h->constraint_id, h->half);
    if (in_b(l)) return &zero;
    Term* t = atom_of(l);
    Term *x = nullptr, *y = nullptr, *fake = nullptr;
    interp::MixedTermSplitter* splitter = classifier->splitter;
    if (splitter != nullptr && t != nullptr && splitter->is_splitted(t, &x, &y, &fake, nullptr)) {
        // The chain replaces x = y by x = v and v = y; x != y has no such
        // halves.
        if (term_mapper->linear_term(h->constraint_id).relation == LinearTerm::OP_NE) return nullptr;
        // The id must exist before get_as_rhs looks it up through variable_of. Only the half x = v
        // counts for A; v = y is B's, so y and v join the variables B can see.
        encode_fake_var(fake);
        if (b_vars != nullptr) {
            collect_vars(y, *b_vars);
            collect_vars(fake, *b_vars);
        }
        return get_as_rhs(x, fake, h->constraint_id, h->half);
    }
    if (is_b_pure(t)) {
        if (b_vars != nullptr) collect_vars(t, *b_vars);
        return &zero;
    }
    // Whatever remains, including a literal without an atom, is counted on the A side.
    return get_as_rhs(h->constraint_id, h->half);
}

Equation* Interpolator::implied_sum(LaCombImpRule* r, std::set<Term*>* b_vars) {
    // The sum takes the row of the implied literal's negation, so the side is decided for that
    // negation too.
    const Lit l = ~to_lit(r->constraint_id);
    if (in_b(l)) return &zero;
    if (!in_a(l)) {
        Term* t = atom_of(l);
        if (is_b_pure(t)) {
            if (b_vars != nullptr) collect_vars(t, *b_vars);
            return &zero;
        }
    }
    return get_as_rhs(to_constraint(l), r->half);
}

Term* Interpolator::neq_root(Term* t_lt, Term* t_gt, Lit l) {
    Formula* f = smt_solver->formula;
    // With the disequality in A, A implies one of the branch interpolants and B refutes both,
    // hence the disjunction. With it in B, A implies both and B refutes whichever branch it takes,
    // hence the conjunction.
    if (in_a(l)) return f->make_or(t_lt, t_gt);
    if (in_b(l) || is_b_pure(atom_of(l))) return f->make_and(t_lt, t_gt);
    return f->make_or(t_lt, t_gt);
}

Term* Interpolator::do_get_interpolant(proof::InferenceRule* proof, std::vector<Lit>& lits) {
    classify(lits);
    std::vector<proof::InferenceRule*> stack{proof};
    Equation* e_lt = nullptr;
    Equation* e_gt = nullptr;
    Lit neq_lit;
    bool failed = false;
    auto cached = [&](proof::InferenceRule* r) -> Equation* {
        auto it = cache.find(r);
        return it == cache.end() ? nullptr : it->second;
    };
    while (!stack.empty() && !failed) {
        proof::InferenceRule* r = stack.back();
        // A shared subproof can be pushed by several parents before it is evaluated; later copies
        // are dropped here. A node stays on the stack until its premises are cached, so premises
        // come first.
        if (cache.count(r) != 0) {
            stack.pop_back();
            continue;
        }
        if (auto* h = dynamic_cast<LaHypRule*>(r)) {
            stack.pop_back();
            Equation* sum = hyp_sum(h, nullptr);
            if (sum == nullptr) {
                failed = true;
                continue;
            }
            cache[r] = sum;
        } else if (auto* fh = dynamic_cast<LaFakeHypRule*>(r)) {
            stack.pop_back();
            // The rule keeps its own row, and clear_cache deletes what is cached, so the cache
            // needs a copy.
            cache[r] = is_b_pure(atom_of(to_lit(fh->constraint_id))) ? &zero : fh->row->new_copy();
        } else if (auto* c = dynamic_cast<LaCombRule*>(r)) {
            Equation* e1 = cached(c->premise1);
            Equation* e2 = cached(c->premise2);
            if (e1 != nullptr && e2 != nullptr) {
                stack.pop_back();
                cache[r] = get_comb(c->coeff1, e1, c->coeff2, e2);
                continue;
            }
            if (e1 == nullptr) stack.push_back(c->premise1);
            if (e2 == nullptr && c->premise2 != c->premise1) stack.push_back(c->premise2);
        } else if (auto* im = dynamic_cast<LaCombImpRule*>(r)) {
            Equation* p = cached(im->premise_rule);
            if (p == nullptr) {
                stack.push_back(im->premise_rule);
                continue;
            }
            stack.pop_back();
            Equation* rhs = implied_sum(im, nullptr);
            cache[r] = get_comb(nullptr, p, nullptr, rhs);
            // get_comb has copied the row's content into the result, so the temporary can go,
            // unless it is the shared zero.
            if (rhs != &zero) delete rhs;
        } else if (auto* n = dynamic_cast<LaNeqRule*>(r)) {
            if (n->premise_lt == nullptr || n->premise_gt == nullptr) {
                failed = true;
                continue;
            }
            Equation* lt = cached(n->premise_lt);
            Equation* gt = cached(n->premise_gt);
            if (lt != nullptr && gt != nullptr) {
                // Only a conflict's root splits on a disequality.
                failed = r != proof;
                stack.pop_back();
                // The root's result is two sums, so nothing is cached under the root itself. That
                // is how the code after the loop tells a case split from a plain sum.
                e_lt = lt;
                e_gt = gt;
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
        if (Equation* e = cached(proof))
            itp = build_leq_term(e, true);
        else if (e_lt != nullptr)
            itp = neq_root(build_leq_term(e_lt, true), build_leq_term(e_gt, true), neq_lit);
    }
    if (itp == nullptr) the_logger() << loglevel(1) << "LA interpolation: unreadable proof" << EndLog;
    // The branch sums point into the cache, so it is emptied only after the terms are built. It is
    // keyed by proof address and must not survive into another conflict.
    clear_cache();
    return itp;
}

}  // namespace qorv::lasolver
