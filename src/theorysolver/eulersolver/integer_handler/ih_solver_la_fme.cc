// IhSolverLA: the bounded Fourier-Motzkin elimination run when the rational
// relaxation is feasible but its model is not integral.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"
#include "theorysolver/lasolver/solver.h"

namespace {

constexpr size_t WORKING_SET_LIMIT = 4999;
constexpr int ASSERTED_WIDTH = 3;  // derived inequalities up to this many integer monomes are asserted

// The variable to eliminate between w and o: the first non-tracking monome
// of w present in o with the opposite sign, with coefficient 1 or -1 in one
// of them; null when there is none.
IhVariable* elimination_variable(const IhPolynome* w, const IhPolynome* o) {
    IhVariable* found = nullptr;
    w->for_each_integer([&](const IhMonome& m) {
        if (found != nullptr) return;
        const IhMonome* other = o->find(m.var);
        if (other == nullptr || sgn(m.coeff) * sgn(other->coeff) >= 0) return;
        if (abs(m.coeff) == 1 || abs(other->coeff) == 1) found = m.var;
    });
    return found;
}

// A combination too weak to keep: L + k <= 0 with k negative and every
// coefficient of L smaller than |k|.
bool weak(const IhPolynome* r) {
    if (sgn(r->constant) >= 0) return false;
    const mpq_class bound = abs(r->constant);
    bool small = true;
    r->for_each([&](const IhMonome& m) {
        if (m.var->type != IH_VAR_TRACKING && abs(m.coeff) >= bound) small = false;
    });
    return small;
}

// Hash of the integer-variable part, independent of the monome order.
size_t integer_part_hash(const IhPolynome* p) {
    size_t h = 0;
    p->for_each_integer([&h](const IhMonome& m) {
        size_t x = (size_t)m.var->id * 0x9e3779b97f4a7c15ull ^ (size_t)m.var->type;
        x ^= std::hash<std::string>()(m.coeff.get_str()) + 0x85ebca6bull + (x << 6) + (x >> 2);
        h += x * 0xff51afd7ed558ccdull;
    });
    return h;
}

// Of survivors, newest first, marks one redundant when another still
// unmarked has the same integer part and a constant at least as large;
// answers the marks.
std::vector<bool> redundant(const std::vector<std::unique_ptr<IhPolynome>>& survivors, bool verbose, size_t added,
                            int pass) {
    std::vector<bool> marked(survivors.size(), false);
    std::unordered_multimap<size_t, size_t> by_part;
    for (size_t i = 0; i < survivors.size(); i++) by_part.emplace(integer_part_hash(survivors[i].get()), i);
    for (size_t i = survivors.size(); i-- > 0;) {
        if (verbose) {
            std::printf("\rEU: Performing FME. Removing Redundancies....: %6zd / %6zd / %2d", survivors.size(), added,
                        pass);
            std::fflush(stdout);
        }
        const IhPolynome* s = survivors[i].get();
        const auto range = by_part.equal_range(integer_part_hash(s));
        for (auto it = range.first; it != range.second; ++it) {
            const IhPolynome* t = survivors[it->second].get();
            if (it->second == i || marked[it->second]) continue;
            if (t->is_quasi_equal(s) && t->constant >= s->constant) {
                marked[i] = true;
                break;
            }
        }
    }
    return marked;
}

}  // namespace

int IhSolverLA::combination_size(IhPolynome* p) {
    int n = 0;
    p->for_each_tracking([&](const IhMonome& m) {
        if (m.var->id < substituted_inequalities.size() && substituted_inequalities[m.var->id] != nullptr) n++;
    });
    return n;
}

// Told ids below base stand for themselves; from base on, for the derived
// inequality at position id - base of `added`. Each polynome read names its
// inequalities and equalities by its tracking monomes; the equalities their
// substitutions and tightenings rested on complete the conflict.
void IhSolverLA::fill_elimination_conflict(int base, const std::vector<IhPolynome*>& added) {
    eq_conflict.clear();
    ineq_conflict.clear();
    std::vector<int> ids;
    relaxation->get_conflict_set(&ids);
    auto scan = [this](const IhPolynome* p) {
        p->for_each_tracking([this](const IhMonome& m) {
            const uint32_t t = m.var->id;
            if (t < substituted_inequalities.size() && substituted_inequalities[t] != nullptr)
                ineq_conflict.push_back((int32_t)t);
            else
                eq_conflict.push_back((int32_t)t);
        });
    };
    for (int id : ids) {
        if (id < base) {
            ineq_conflict.push_back(id);
            scan(substituted_inequalities[id]->poly);
        } else {
            scan(added[(size_t)(id - base)]);
        }
    }
    dedupe_conflict();
    _build_minimal_conflict(true, false);
}

bool IhSolverLA::_FME() {
    const int base = max_told_id + 1;
    int next_id = base;
    std::vector<std::unique_ptr<IhVariable>> tags;
    std::vector<std::unique_ptr<IhPolynome>> owned;  // inputs and kept combinations
    std::vector<IhPolynome*> inputs, working, added;
    bool conflict = false;

    for (size_t i = ineq_stack.size(); i-- > 0 && !conflict;) {
        const uint32_t id = ineq_stack[i];
        if (is_filtered(id)) continue;
        std::unique_ptr<IhPolynome> copy(substituted_inequalities[id]->poly->dup());
        if (copy->integer_count() == 0) continue;
        tags.emplace_back(new IhVariable(id, IH_VAR_TRACKING));
        copy->add_monome(mpq_class(1), tags.back().get());
        IhPolynome* p = copy.get();
        owned.push_back(std::move(copy));
        inputs.push_back(p);
        working.push_back(p);
        if (p->integer_count() <= ASSERTED_WIDTH) {
            if (translate_and_add_for_FME(p, next_id++)) {
                conflict = true;
                fill_elimination_conflict(base, added);
            } else {
                added.push_back(p);
            }
        }
    }

    int pass = 1, passes = 0;
    for (; !conflict && !working.empty() && working.size() <= WORKING_SET_LIMIT; pass++) {
        passes = pass;
        std::vector<std::unique_ptr<IhPolynome>> survivors;
        for (size_t wi = working.size(); wi-- > 0 && !conflict;) {
            IhPolynome* w = working[wi];
            for (size_t oi = inputs.size(); oi-- > 0 && !conflict;) {
                IhPolynome* o = inputs[oi];
                if (handler_verbose) {
                    std::printf("\rEU: Performing FME. Combining Constraints....: %6zd / %6zd / %2d", working.size(),
                                added.size(), pass);
                    std::fflush(stdout);
                }
                IhVariable* v = elimination_variable(w, o);
                if (v == nullptr) continue;
                std::unique_ptr<IhPolynome> r(w->dup());
                r->FME_step(v, o);
                if (r->integer_count() != 0 && r->normalize()) r->approx_constant(false);
                const int g = r->integer_count();
                if (combination_size(r.get()) != pass + 1 || weak(r.get()) || g == 0) continue;
                if (g > ASSERTED_WIDTH) {
                    if (g < std::max(w->integer_count(), o->integer_count())) survivors.push_back(std::move(r));
                    continue;
                }
                added.push_back(r.get());
                if (translate_and_add_for_FME(r.get(), next_id++)) {
                    conflict = true;
                    fill_elimination_conflict(base, added);
                }
                survivors.push_back(std::move(r));
            }
        }
        working.clear();
        if (conflict) break;
        const std::vector<bool> dropped = redundant(survivors, handler_verbose, added.size(), pass);
        // Asserted combinations stay alive for the conflict scan of later
        // passes, whether or not they go on; the others die when dropped.
        for (size_t i = 0; i < survivors.size(); i++) {
            if (!dropped[i]) working.push_back(survivors[i].get());
            if (!dropped[i] || survivors[i]->integer_count() <= ASSERTED_WIDTH) owned.push_back(std::move(survivors[i]));
        }
    }
    if (handler_verbose)
        std::printf("\rEU: FME perfomed.............................: %s ( %5zd / %3d )         \n",
                    conflict ? "UNS" : "SAT", working.size(), passes);
    return !conflict;
}
