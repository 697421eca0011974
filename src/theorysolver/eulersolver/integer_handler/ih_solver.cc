// IhSolver: the constraint store and the Euler reduction.
#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// Relies on the canonical form of the rational, in which an integer has denominator 1.
bool integral(const mpq_class& q) { return mpz_cmp_ui(q.get_den_mpz_t(), 1) == 0; }

// Only enlarges: entries already in the table keep their values, so callers may use it before any
// indexed write.
template <class T>
void grow(std::vector<T>& v, size_t n, const T& fill) {
    if (v.size() < n) v.resize(n, fill);
}

}  // namespace

int32_t IhSolver::instances_made = 0;

IhSolver::IhSolver(unsigned verbose_flag)
    : aux_counter(0), verbose(verbose_flag), handler_verbose(verbose_flag), instance_number(++instances_made), dump_counter(1) {
    for (auto* v : {&eq_stack, &ineq_stack}) v->reserve(200);
    for (auto* v : {&equalities, &reduced_equalities, &inequalities, &substituted_inequalities}) v->reserve(200);
    filtered_out.reserve(200);
    present.reserve(200);
    // Index 0 of the variable-indexed tables is a placeholder, so the sign
    // of a subst_order entry always tells the kind.
    std_substitutions.assign(1, nullptr);
    // The auxiliary tables start at index 1 to match aux_counter: the first fresh variable gets id
    // 1 and is appended to aux_vars at index 1.
    aux_substitutions.assign(1, nullptr);
    std_subst_source.assign(1, 0);
    aux_subst_source.assign(1, 0);
    std_subst_pos.assign(1, -1);
    aux_subst_pos.assign(1, -1);
    std_vars.assign(1, nullptr);
    aux_vars.assign(1, nullptr);
    for (auto* v : {&std_substitutions, &aux_substitutions}) v->reserve(10);
    for (auto* v : {&std_vars, &aux_vars}) v->reserve(10);
}

IhSolver::~IhSolver() {
    while (!eq_stack.empty()) remove_equality((int)eq_stack.back());
    while (!ineq_stack.empty()) remove_inequality((int)ineq_stack.back());
    // Tracking variables go after the removals above, because remove_equality looks them up to
    // find the copies that depend on an equality.
    for (size_t i = tracking_vars.size(); i-- > 0;) delete tracking_vars[i];
    for (IhVariable* v : aux_vars) delete v;
}

// ---- the constraint store ---------------------------------------------------------

int IhSolver::add_constraint(IhConstraint* c) {
    const uint32_t id = c->id;
    // Equalities and inequalities share this table, so an id must be unique across both kinds
    // while it is active.
    if (id >= present.size()) present.resize((size_t)id + 10, false);
    present[id] = true;
    if (c->rel != IH_REL_EQ) {
        ineq_stack.push_back(id);
        // The id is already on the stack here, so a constraint registered before becomes active
        // again with its first polynome, and c itself is not stored.
        if (id < inequalities.size() && inequalities[id] != nullptr) return 1;
        grow(inequalities, (size_t)id + 1, (IhConstraint*)nullptr);
        grow(substituted_inequalities, (size_t)id + 1, (IhConstraint*)nullptr);
        grow(subst_applied, (size_t)id + 1, 0u);
        inequalities[id] = c;
        return 0;
    }
    eq_stack.push_back(id);
    // Returning before the tracking step keeps the coefficient of z at 1; adding the monome again
    // to the same polynome would make it 2.
    if (id < equalities.size() && equalities[id] != nullptr) return 1;
    grow(equalities, (size_t)id + 1, (IhConstraint*)nullptr);
    grow(reduced_equalities, (size_t)id + 1, (IhConstraint*)nullptr);
    equalities[id] = c;
    grow(tracking_vars, (size_t)id + 1, (IhVariable*)nullptr);
    IhVariable* z = new IhVariable(id, IH_VAR_TRACKING);
    tracking_vars[id] = z;
    c->poly->add_monome(mpq_class(1), z);
    return 0;
}

// The id must be the one on top of eq_stack, as the stack entry selects the reduced copy and id
// selects the presence flag and the tracking variable.
void IhSolver::remove_equality(int id) {
    const uint32_t e = eq_stack.back();
    eq_stack.pop_back();
    present[id] = false;
    IhConstraint* reduced = reduced_equalities[e];
    // An equality that was never reduced produced no substitutions, so no inequality copy can
    // depend on it.
    if (reduced == nullptr) return;
    if (verbose) std::cout << "EU: Removing equality eq" << id << " : " << *reduced << std::endl;
    delete reduced;
    reduced_equalities[e] = nullptr;
    // The substitutions of this equality are expected at the end of subst_order, which holds when
    // equalities are reduced in stack order. Popping stops at the first entry from another source.
    // Auxiliary variables made for the equality stay in aux_vars until the destructor, so their
    // ids are not reused.
    while (!subst_order.empty()) {
        const int32_t t = subst_order.back();
        if (subst_source(t) != (int32_t)e) break;
        IhPolynome*& p = t > 0 ? std_substitutions[t] : aux_substitutions[-t];
        if (verbose) std::cout << "EU: Removing related substitution " << *p << std::endl;
        delete p;
        p = nullptr;
        (t > 0 ? std_subst_pos[t] : aux_subst_pos[-t]) = -1;
        subst_order.pop_back();
    }
    const IhVariable* z = tracking_vars[id];
    // Scanning the active inequalities suffices, because remove_inequality drops the copy of an
    // inactive one.
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t in = ineq_stack[i];
        IhConstraint*& copy = substituted_inequalities[in];
        if (copy == nullptr) continue;
        if (copy->poly->contains(z) || copy->has_subst_dep((int)e)) {
            delete copy;
            copy = nullptr;
        } else {
            // It used none of the removed substitutions; positions from
            // here on will name new ones.
            subst_applied[in] = std::min<uint32_t>(subst_applied[in], (uint32_t)subst_order.size());
        }
    }
}

void IhSolver::remove_inequality(int id) {
    // The entry in subst_applied may stay stale: substitute_inequalities resets it to 0 when it
    // builds a new copy.
    ineq_stack.pop_back();
    present[id] = false;
    IhConstraint*& copy = substituted_inequalities[id];
    delete copy;
    copy = nullptr;
}

// ---- substitutions -------------------------------------------------------------------

int32_t IhSolver::subst_position(const IhVariable* v) const {
    // Anything not standard is looked up in the auxiliary table, so v must be an integer variable.
    // Ids beyond the table were never eliminated and give -1.
    const std::vector<int32_t>& pos = v->type == IH_VAR_STANDARD ? std_subst_pos : aux_subst_pos;
    return v->id < pos.size() ? pos[v->id] : -1;
}

// Takes over p, which remove_equality later deletes. The sign in subst_order carries the kind: if
// two entries exist, eliminating auxiliary 4 appends -4 at position 2. This needs ids of at least
// 1, since 0 has no sign.
void IhSolver::record_substitution(IhVariable* v, IhPolynome* p, int32_t source) {
    const uint32_t k = v->id;
    const int32_t position = (int32_t)subst_order.size();
    if (v->type == IH_VAR_AUXILIARY) {
        subst_order.push_back(-(int32_t)k);
        grow(aux_substitutions, (size_t)k + 1, (IhPolynome*)nullptr);
        grow(aux_subst_source, (size_t)k + 1, 0);
        grow(aux_subst_pos, (size_t)k + 1, -1);
        aux_substitutions[k] = p;
        aux_subst_source[k] = source;
        aux_subst_pos[k] = position;
    } else {
        subst_order.push_back((int32_t)k);
        grow(std_vars, (size_t)k + 1, (IhVariable*)nullptr);
        if (std_vars[k] == nullptr) std_vars[k] = v;
        grow(std_substitutions, (size_t)k + 1, (IhPolynome*)nullptr);
        grow(std_subst_source, (size_t)k + 1, 0);
        grow(std_subst_pos, (size_t)k + 1, -1);
        std_substitutions[k] = p;
        std_subst_source[k] = source;
        std_subst_pos[k] = position;
    }
}

void IhSolver::note_source(IhConstraint* c, int32_t source) {
    // The dependencies of the source's reduced copy are passed along, so c also learns of the
    // equalities its substitution was built on. That copy must still exist, which holds because
    // remove_equality drops it together with its substitutions.
    if (!c->has_subst_dep(source)) c->add_subst_deps(source, reduced_equalities[source]->subst_deps);
}

// Triangular form: a substitution mentions only variables eliminated later
// (or never), so applying the entries in order, each when the polynome
// holds its variable at its turn, eliminates everything. When the entries
// to look at outnumber the polynome's variables, the candidates come from a
// heap of the positions of the variables it holds instead of a scan; both
// visit the same entries in the same order.
template <class Step>
size_t IhSolver::apply_substitutions(IhConstraint* c, size_t from, Step&& step) {
    IhPolynome* q = c->poly;
    const size_t end = subst_order.size();
    if (from >= end) return end;
    // The dependency is noted before the step runs, so a copy on which the step stops already
    // names the equality that led there.
    auto apply = [&](size_t pos) {
        const int32_t t = subst_order[pos];
        note_source(c, subst_source(t));
        return step(t);
    };
    if (end - from <= (size_t)q->integer_count()) {
        for (size_t pos = from; pos < end; pos++) {
            if (!q->contains(subst_var(subst_order[pos]))) continue;
            // The entry at pos has been applied even though the step stopped, so a later pass
            // resumes behind it.
            if (!apply(pos)) return pos + 1;
        }
        return end;
    }
    // The heap is a shared member, so a step must not call apply_substitutions itself.
    std::vector<int32_t>& heap = pos_heap;
    heap.clear();
    auto candidates = [&](const IhPolynome* p, size_t above) {
        p->for_each_integer([&](const IhMonome& m) {
            const int32_t pos = subst_position(m.var);
            if (pos >= 0 && (size_t)pos >= above) {
                heap.push_back(pos);
                std::push_heap(heap.begin(), heap.end(), std::greater<int32_t>());
            }
        });
    };
    candidates(q, from);
    int32_t last = -1;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<int32_t>());
        const int32_t pos = heap.back();
        heap.pop_back();
        // Two substitutions can bring in the same variable, so its position may be queued twice.
        // Later pushes lie above the position just popped, so equal positions leave the heap one
        // after the other and comparing with the last one is enough.
        if (pos == last) continue;
        last = pos;
        const int32_t t = subst_order[pos];
        // The variable was present when its position was queued, but a substitution since then may
        // have cancelled it.
        if (!q->contains(subst_var(t))) continue;
        if (!apply(pos)) return (size_t)pos + 1;
        // Only the polynome just substituted can bring in new variables, so the rest of q need not
        // be scanned again.
        candidates(subst_poly(t), (size_t)pos + 1);
    }
    return end;
}

bool IhSolver::reduced_is_consistent(const IhConstraint* r) {
    // Without integer variables the equality reads constant = 0. With them, an integral constant
    // is enough once the coefficients are normalised to gcd 1.
    if (!integral(r->poly->constant)) return false;
    return r->poly->integer_count() > 0 || sgn(r->poly->constant) == 0;
}

bool IhSolver::do_euler_reduction(unsigned pos) {
    const uint32_t e = eq_stack[pos];
    // Reduced by an earlier check: its verdict stands (an inconsistent one
    // stays inconsistent until the equality is removed).
    if (reduced_equalities[e] != nullptr) return reduced_is_consistent(reduced_equalities[e]);
    IhConstraint* copy = new IhConstraint(equalities[e]->poly->dup(), equalities[e]->rel);
    copy->id = e;
    // Stored before the verdict is known, so that later calls find it and remove_equality can free
    // it even when the reduction fails.
    reduced_equalities[e] = copy;
    reductions_made++;
    IhPolynome* r = copy->poly;
    if (verbose) {
        std::cout << "EU: " << std::endl;
        std::cout << "EU: Processing c" << e << ": " << *equalities[e] << std::endl;
    }
    apply_substitutions(copy, 0, [&](int32_t t) {
        IhVariable* v = subst_var(t);
        IhPolynome* p = subst_poly(t);
        r->substitute_out(v, p);
        if (verbose) std::cout << "EU:    " << *v << " --> " << *p << std::endl;
        // Normalising exposes a missing integer solution: 2x + 4y + 1 = 0 becomes x + 2y + 1/2 =
        // 0, and the fractional constant ends the pass. It runs only after a substitution, so an
        // equality that receives none must already have been added in normalised form.
        if (r->integer_count() != 0) r->normalize();
        if (verbose && t > 0) std::cout << "EU: Result     " << *copy << std::endl;
        return integral(r->constant);
    });
    if (!integral(r->constant)) {
        if (verbose) std::cout << "EU: " << *copy << " is inconsistent !" << std::endl;
        return false;
    }
    if (r->integer_count() == 0) return sgn(r->constant) == 0;
    for (;;) {
        IhVariable* fresh = nullptr;
        const auto [v, p] = r->get_subs_equality(aux_counter, &fresh);
        // Appended before the substitution is recorded, because subst_var finds auxiliary
        // variables through aux_vars by id.
        if (fresh != nullptr) aux_vars.push_back(fresh);
        if (v == nullptr) return true;
        record_substitution(v, p, (int32_t)e);
        if (verbose) std::cout << "EU: Adding substitution " << *v << " --> " << *p << std::endl;
    }
}

// Copies are refreshed in stack order and the pass ends at the first false one. Later copies keep
// their old subst_applied value and catch up in the next call. The failing id is appended to
// ineq_conflict, which is not cleared here.
bool IhSolver::substitute_inequalities() {
    for (size_t i = 0; i < ineq_stack.size(); i++) {
        const uint32_t id = ineq_stack[i];
        IhConstraint*& slot = substituted_inequalities[id];
        if (slot == nullptr) {
            slot = new IhConstraint(inequalities[id]->poly->dup(), inequalities[id]->rel);
            slot->id = id;
            // A new copy starts from the inequality as added, so it has to go through the
            // substitutions from the first one.
            subst_applied[id] = 0;
        }
        IhConstraint* copy = slot;
        IhPolynome* q = copy->poly;
        if (verbose) std::cout << "EU: Processing in" << id << " : " << *copy << std::endl;
        bool failed = false;
        if (!subst_order.empty()) {
            if (verbose) std::cout << "EU: Applying substitutions" << std::endl;
            subst_applied[id] = (uint32_t)apply_substitutions(copy, subst_applied[id], [&](int32_t t) {
                IhVariable* v = subst_var(t);
                IhPolynome* p = subst_poly(t);
                if (t > 0) {
                    if (verbose)
                        std::cout << "EU:    " << *v << " --> " << *p << " ( eq" << std_subst_source[t] << " ) " << std::endl;
                    q->substitute_out(v, p);
                    if (verbose) std::cout << "EU: Partial Result " << *copy << std::endl;
                } else {
                    q->substitute_out(v, p);
                }
                if (q->integer_count() != 0) {
                    q->normalize();
                    // Over the integers 2x - 3 <= 0 normalises to x - 3/2 <= 0, which can be
                    // tightened to x - 1 <= 0.
                    const bool rounded = copy->tighten();
                    if (verbose) std::cout << "EU: Tight          " << *copy << std::endl;
                    // The rounded constant rests on the equalities tracked at this moment. They
                    // are saved because a later substitution may cancel a tracking monome, which
                    // would lose that equality from the explanation.
                    if (rounded) q->for_each_tracking([&](const IhMonome& m) { copy->eq_deps.push_back((int)m.var->id); });
                } else if (sgn(q->constant) > 0) {
                    failed = true;
                    return false;
                }
                return true;
            });
        }
        // A copy without integer variables is decided by its constant alone,
        // whether or not a substitution touched it in this pass (a constant
        // comparison as pushed, a copy found false by an earlier check).
        if (failed || (q->integer_count() == 0 && sgn(q->constant) > 0)) {
            ineq_conflict.push_back((int32_t)id);
            return false;
        }
        if (verbose) std::cout << "EU: Result         " << *copy << std::endl;
    }
    return true;
}
