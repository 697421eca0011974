// IhSolverLA: the bounded Fourier-Motzkin elimination run when the rational
// relaxation is feasible but its model is not integral.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "theorysolver/eulersolver/integer_handler/ih_elimination.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"
#include "theorysolver/lasolver/solver.h"

namespace {

constexpr size_t WORKING_SET_LIMIT = 4999;
constexpr int ASSERTED_WIDTH = 3;  // derived inequalities up to this many integer monomes are asserted
// Combinations one elimination may make, as many as the polynomials a pass
// may start from: the elimination runs at every complete check that finds a
// non-integral relaxation model, so its work per check stays bounded. Past
// it the elimination stops and reports no conflict.
constexpr uint64_t COMBINATION_LIMIT = WORKING_SET_LIMIT;

// Inequalities by integer part: implies(p) when one has the same integer
// part as p and a constant at least as large. Over the asserted ones: p
// cannot make the relaxation infeasible. Over a pass's survivors: p would be
// dropped as redundant when the pass ends.
class PartBounds {
public:
    void add(const IhPolynome* p) { by_part.emplace(integer_part_hash(p), p); }
    bool implies(const IhPolynome* p) const {
        const auto range = by_part.equal_range(integer_part_hash(p));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->constant >= p->constant && it->second->is_quasi_equal(p)) return true;
        return false;
    }

private:
    std::unordered_multimap<size_t, const IhPolynome*> by_part;
};

}  // namespace

// Told ids below base stand for themselves; from base on, for the derived
// inequality at position id - base of `added`.
void IhSolverLA::fill_elimination_conflict(int base, const std::vector<IhPolynome*>& added) {
    std::vector<int> ids;
    relaxation->get_conflict_set(&ids);
    elimination_conflict(ids, base, added);
}

bool IhSolverLA::_FME() {
    const int base = max_told_id + 1;
    int next_id = base;
    std::vector<std::unique_ptr<IhVariable>> tags;
    std::vector<std::unique_ptr<IhPolynome>> owned;  // inputs and kept combinations
    std::vector<IhPolynome*> inputs, working, added;
    PartBounds asserted;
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
                asserted.add(p);
            }
        }
    }

    uint64_t combinations = 0;
    int pass = 1, passes = 0;
    for (; !conflict && !working.empty() && working.size() <= WORKING_SET_LIMIT && combinations < COMBINATION_LIMIT;
         pass++) {
        passes = pass;
        std::vector<std::unique_ptr<IhPolynome>> survivors;
        PartBounds surviving;
        for (size_t wi = working.size(); wi-- > 0 && !conflict;) {
            IhPolynome* w = working[wi];
            for (size_t oi = inputs.size(); oi-- > 0 && !conflict && combinations < COMBINATION_LIMIT;) {
                IhPolynome* o = inputs[oi];
                if (handler_verbose) {
                    std::printf("\rEU: Performing FME. Combining Constraints....: %6zd / %6zd / %2d", working.size(),
                                added.size(), pass);
                    std::fflush(stdout);
                }
                IhVariable* v = elimination_pivot(w, o);
                if (v == nullptr) continue;
                combinations++;
                std::unique_ptr<IhPolynome> r(w->dup());
                r->FME_step(v, o);
                if (r->integer_count() != 0 && r->normalize()) r->approx_constant(false);
                const int g = r->integer_count();
                if (combination_size(r.get()) != pass + 1 || elimination_is_weak(r.get()) || g == 0) continue;
                if (surviving.implies(r.get())) continue;
                if (g > ASSERTED_WIDTH) {
                    if (g >= std::max(w->integer_count(), o->integer_count())) continue;
                    surviving.add(r.get());
                    survivors.push_back(std::move(r));
                    continue;
                }
                surviving.add(r.get());
                if (!asserted.implies(r.get())) {
                    added.push_back(r.get());
                    asserted.add(r.get());
                    if (translate_and_add_for_FME(r.get(), next_id++)) {
                        conflict = true;
                        fill_elimination_conflict(base, added);
                    }
                }
                survivors.push_back(std::move(r));
            }
        }
        working.clear();
        if (conflict) break;
        const std::vector<bool> dropped = redundant_combinations(survivors, [&] {
            if (!handler_verbose) return;
            std::printf("\rEU: Performing FME. Removing Redundancies....: %6zd / %6zd / %2d", survivors.size(),
                        added.size(), pass);
            std::fflush(stdout);
        });
        // Asserted combinations stay alive for the conflict scan of later
        // passes, whether or not they go on; the others die when dropped.
        for (size_t i = 0; i < survivors.size(); i++) {
            if (!dropped[i]) working.push_back(survivors[i].get());
            if (!dropped[i] || survivors[i]->integer_count() <= ASSERTED_WIDTH) owned.push_back(std::move(survivors[i]));
        }
    }
    stats.combinations += combinations;
    if (combinations >= COMBINATION_LIMIT) stats.eliminations_stopped++;
    if (handler_verbose)
        std::printf("\rEU: FME perfomed.............................: %s ( %5zd / %3d )         \n",
                    conflict ? "UNS" : "SAT", working.size(), passes);
    return !conflict;
}
