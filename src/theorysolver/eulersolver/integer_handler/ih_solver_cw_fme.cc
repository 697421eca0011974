// IhSolverCW: the bounded Fourier-Motzkin elimination run after the
// filters. Inequalities are combined pairwise over a variable with a unit
// coefficient in one of the two, constants are rounded for integrality, and
// every derived inequality with at most three integer variables is given to
// the constraint simplex; a refusal is a conflict, named by the tracking
// monomes of everything its explanation holds.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

namespace {

constexpr size_t WORKING_SET_LIMIT = 4999;
constexpr int SMALL_WIDTH = 3;  // derived inequalities up to this many integer monomes go to the simplex

// Hash of the integer-variable part, independent of the monome order.
size_t integer_part_hash(const IhPolynome* p) {
    size_t h = 0;
    p->for_each_integer([&h](const IhMonome& m) {
        size_t x = (size_t)m.var->id * 0x9e3779b97f4a7c15ull ^ (size_t)m.var->type;
        x ^= mpz_get_si(m.coeff.get_num_mpz_t()) * 0xc2b2ae3d27d4eb4full + (x << 6) + (x >> 2);
        h += x * 0xff51afd7ed558ccdull;
    });
    return h;
}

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

IhVariable* IhSolverCW::_FME_pivot(const IhPolynome* p, const IhPolynome* q) {
    IhVariable* found = nullptr;
    p->for_each([&](const IhMonome& m) {
        if (found != nullptr || m.var->type == IH_VAR_TRACKING) return;
        const IhMonome* other = q->find(m.var);
        if (other == nullptr || sgn(m.coeff) * sgn(other->coeff) >= 0) return;
        if (abs(m.coeff) == 1 || abs(other->coeff) == 1) found = m.var;
    });
    return found;
}

bool IhSolverCW::_FME_is_weak(const IhPolynome* d) {
    if (sgn(d->constant) >= 0) return false;
    const mpq_class c = abs(d->constant);
    bool small = true;
    d->for_each([&](const IhMonome& m) {
        if (m.var->type != IH_VAR_TRACKING && abs(m.coeff) >= c) small = false;
    });
    return small;
}

int IhSolverCW::CombinationSize(IhPolynome* p) {
    int n = 0;
    p->for_each_tracking([&](const IhMonome& m) {
        if (m.var->id < substituted_inequalities.size() && substituted_inequalities[m.var->id] != nullptr) n++;
    });
    return n;
}

std::string IhSolverCW::CombinationString(IhPolynome* p) {
    std::ostringstream out;
    out << "( ";
    const char* sep = "";
    p->for_each_tracking([&](const IhMonome& m) {
        if (m.var->id >= substituted_inequalities.size() || substituted_inequalities[m.var->id] == nullptr) return;
        out << sep << m.var->id;
        sep = " + ";
    });
    out << " )";
    return out.str();
}

// Inequality tags name themselves and the tracking monomes of their copy;
// derived tags the tracking monomes of their polynome. The equalities the
// named inequalities' copies rest on complete the conflict.
void IhSolverCW::record_elimination_conflict(const ExCLRequiredFailureWithExplanation& failure,
                                             const std::vector<IhPolynome*>& small) {
    const int32_t base = derived_tag_base();
    eq_conflict.clear();
    ineq_conflict.clear();
    for (const ClConstraint* c : failure.explanation()) {
        const IhPolynome* p;
        if (c->id < base) {
            ineq_conflict.push_back(c->id);
            p = substituted_inequalities[(uint32_t)c->id]->poly;
        } else {
            p = small[(size_t)(c->id - base)];
        }
        p->for_each_tracking([this](const IhMonome& m) {
            const uint32_t u = m.var->id;
            if (u < substituted_inequalities.size() && substituted_inequalities[u] != nullptr)
                ineq_conflict.push_back((int32_t)u);
            else
                eq_conflict.push_back((int32_t)u);
        });
    }
    dedupe_conflict();
    _build_minimal_conflict(true, false);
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
                IhVariable* v = _FME_pivot(p, q);
                if (v == nullptr) continue;
                std::unique_ptr<IhPolynome> d(p->dup());
                d->FME_step(v, q);
                if (d->integer_count() != 0 && d->normalize()) d->approx_constant(false);
                if (CombinationSize(d.get()) != el.pass + 1 || _FME_is_weak(d.get())) continue;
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
        std::unordered_multimap<size_t, size_t> by_part;
        for (size_t i = 0; i < el.fresh.size(); i++) by_part.emplace(integer_part_hash(el.fresh[i].get()), i);
        std::vector<bool> dropped(el.fresh.size(), false);
        for (size_t i = el.fresh.size(); i-- > 0;) {
            if (handler_verbose) {
                std::printf("\rEU: Performing FME. Removing Redundancies....: %6zd / %6zd / %2d", el.working.size(),
                            el.small.size(), el.pass);
                std::fflush(stdout);
            }
            const IhPolynome* d = el.fresh[i].get();
            const auto range = by_part.equal_range(integer_part_hash(d));
            for (auto it = range.first; it != range.second && !dropped[i]; ++it) {
                const size_t j = it->second;
                dropped[i] = j != i && !dropped[j] && d->is_quasi_equal(el.fresh[j].get()) &&
                             d->constant <= el.fresh[j]->constant;
            }
            if (!dropped[i]) el.working.push_back(el.fresh[i].get());
        }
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
