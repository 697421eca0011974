// IhSolverCW: the bounded Fourier-Motzkin elimination run after the
// filters. Inequalities are combined pairwise over a variable with a unit
// coefficient in one of the two, constants are rounded for integrality, and
// every derived inequality with at most three integer variables is given to
// the constraint simplex; a refusal is a conflict, named by the tracking
// monomes of everything its explanation holds.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "theorysolver/eulersolver/integer_handler/ih_elimination.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

namespace {

constexpr size_t WORKING_SET_LIMIT = 4999;
constexpr int SMALL_WIDTH = 3;  // derived inequalities up to this many integer monomes go to the simplex

// The working data of one elimination; every polynome, tracking variable
// and constraint it makes is released once, at the end.
struct Elimination {
    std::vector<std::unique_ptr<IhVariable>> tracking;
    std::vector<std::unique_ptr<IhPolynome>> owned;
    std::vector<IhPolynome*> base, working, small;
    std::vector<std::unique_ptr<IhPolynome>> fresh;  // the new list of a pass
    std::vector<ClConstraint*> added;
    bool conflict = false;
    int pass = 0;
};

}  // namespace

// Inequality tags name themselves; derived tags the polynome they were
// given for.
void IhSolverCW::record_elimination_conflict(const ExCLRequiredFailureWithExplanation& failure,
                                             const std::vector<IhPolynome*>& small) {
    std::vector<int> ids;
    for (const ClConstraint* c : failure.explanation()) ids.push_back(c->id);
    elimination_conflict(ids, derived_tag_base(), small);
}

bool IhSolverCW::_FME() {
    const int32_t tag_base = derived_tag_base();
    Elimination el;
    // Hands p (taken into the small list) to the simplex.
    auto give = [&](IhPolynome* p) {
        el.small.push_back(p);
        ClConstraint* c = nullptr;
        _Translate_Constraint(p, &c);
        c->id = tag_base + (int32_t)(el.small.size() - 1);
        ExCLRequiredFailureWithExplanation failure;
        if (!_CW_Add_Constraint(c, failure)) {
            el.added.push_back(c);
            return;
        }
        el.conflict = true;
        record_elimination_conflict(failure, el.small);
        delete c;
    };

    for (size_t i = ineq_stack.size(); i-- > 0 && !el.conflict;) {
        const uint32_t id = ineq_stack[i];
        if (is_filtered(id)) continue;
        std::unique_ptr<IhPolynome> p(substituted_inequalities[id]->poly->dup());
        if (p->integer_count() == 0) continue;
        el.tracking.emplace_back(new IhVariable(id, IH_VAR_TRACKING));
        p->add_monome(mpq_class(1), el.tracking.back().get());
        el.base.push_back(p.get());
        el.working.push_back(p.get());
        IhPolynome* raw = p.get();
        el.owned.push_back(std::move(p));
        if (raw->integer_count() <= SMALL_WIDTH) give(raw);
    }

    bool produced = !el.base.empty();
    while (!el.conflict && produced) {
        if (el.working.size() > WORKING_SET_LIMIT) break;
        el.pass++;
        el.fresh.clear();
        for (size_t wi = el.working.size(); wi-- > 0 && !el.conflict;) {
            IhPolynome* p = el.working[wi];
            for (size_t bi = el.base.size(); bi-- > 0 && !el.conflict;) {
                IhPolynome* q = el.base[bi];
                if (handler_verbose) {
                    std::printf("\rEU: Performing FME. Combining Constraints....: %6zd / %6zd / %2d",
                                el.working.size(), el.small.size(), el.pass);
                    std::fflush(stdout);
                }
                IhVariable* v = elimination_pivot(p, q);
                if (v == nullptr) continue;
                std::unique_ptr<IhPolynome> d(p->dup());
                d->FME_step(v, q);
                if (d->integer_count() != 0 && d->normalize()) d->approx_constant(false);
                if (combination_size(d.get()) != el.pass + 1 || elimination_is_weak(d.get())) continue;
                const int s = d->integer_count();
                if (s == 0) continue;
                if (s <= SMALL_WIDTH) {
                    IhPolynome* raw = d.get();
                    el.owned.push_back(std::move(d));
                    give(raw);
                } else if (s < std::max(p->integer_count(), q->integer_count())) {
                    el.fresh.push_back(std::move(d));
                }
            }
        }
        // Redundancy: of quasi-equal polynomes the one with the largest
        // constant survives, the lowest position on ties.
        el.working.clear();
        const std::vector<bool> dropped = redundant_combinations(el.fresh, [&] {
            if (!handler_verbose) return;
            std::printf("\rEU: Performing FME. Removing Redundancies....: %6zd / %6zd / %2d", el.fresh.size(),
                        el.small.size(), el.pass);
            std::fflush(stdout);
        });
        for (size_t i = el.fresh.size(); i-- > 0;)
            if (!dropped[i]) el.working.push_back(el.fresh[i].get());
        for (size_t i = 0; i < el.fresh.size(); i++)
            if (!dropped[i]) el.owned.push_back(std::move(el.fresh[i]));
        produced = !el.fresh.empty();
    }

    for (size_t i = el.added.size(); i-- > 0;) {
        _CW_Remove_Constraint(el.added[i]);
        delete el.added[i];
    }
    if (handler_verbose) {
        std::printf("\rEU: FME perfomed.............................: %s ( %5zd / %3d )         \n",
                    el.conflict ? "UNS" : "SAT", el.working.size(), el.pass);
        std::fflush(stdout);
    }
    return !el.conflict;
}
