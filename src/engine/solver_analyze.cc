// Conflict analysis of the CDCL core: first-UIP learning, recursive and local
// clause minimisation, final conflicts under assumptions, activity bumping.
#include "engine/solver.h"
#include "engine/sort.h"
#include "proof/inference_rule.h"

namespace qorv {

namespace {
// Latest trail position first.
struct analyze_ccmin_lt {
    const vec<int>& trail_pos;
    bool operator()(Lit x, Lit y) const { return trail_pos[var(x)] > trail_pos[var(y)]; }
};
}  // namespace

void Solver::varBumpActivity(int v) {
    if ((var_activity[v] += var_bump) > 1e100) {
        for (int i = 0; i < nVars(); i++) var_activity[i] *= 1e-100;
        var_bump *= 1e-100;
    }
    if (decision_heap.inHeap(v)) decision_heap.decrease(v);
}

void Solver::claBumpActivity(Clause& c) {
    const float a = c.activity() + (float)clause_bump;
    c.set_activity(a);
    if (a > 1e20f) {
        for (Clause* l : learnt_clauses) l->set_activity(l->activity() * 1e-20f);
        extra_rescale_activity(1e-20f);
        clause_bump *= 1e-20;
    }
}

void Solver::add_proof_step(proof::BaseResRule*& chain, int pivot,
                            proof::InferenceRule* antecedent) {
    if (proof_mode == 2 && !chain->chain.empty()) chain = new proof::ResRule(chain);
    chain->add_to_chain(pivot, antecedent);
}

proof::InferenceRule* Solver::finish_chain(proof::BaseResRule* chain) {
    if (!chain->chain.empty()) return chain;
    proof::InferenceRule* first = chain->first->ref();
    chain->unref();
    return first;
}

// Drops literals 1 onwards that follow from the others (recursively through
// stored reasons with expensive_ccmin, else one reason deep). Leaves in
// ccmin_clear the marked literals to unmark and, with proof logging, the
// removed ones to resolve away.
void Solver::minimiseLearnt(vec<Lit>& out_learnt) {
    num_literals_before_min += out_learnt.size();
    if (proof_mode == 0)
        out_learnt.copyTo(ccmin_clear);
    else
        ccmin_clear.clear();
    int i, j;
    if (expensive_ccmin) {
        uint32_t abstract_levels = 0;
        for (i = 1; i < out_learnt.size(); i++)
            abstract_levels |= 1u << (var_level[var(out_learnt[i])] & 31);
        for (i = j = 1; i < out_learnt.size(); i++)
            if (reason[var(out_learnt[i])] == nullptr || !litRedundant(out_learnt[i], abstract_levels))
                out_learnt[j++] = out_learnt[i];
    } else {
        for (i = j = 1; i < out_learnt.size(); i++) {
            const Lit l = out_learnt[i];
            const Clause* r = reason[var(l)];
            bool keep = r == nullptr;
            if (!keep && r->size() >= 2) {
                for (int k = 1; k < r->size(); k++) {
                    const int v = var((*r)[k]);
                    if (!seen[v] && (proof_mode != 0 || var_level[v] > 0)) {
                        keep = true;
                        break;
                    }
                }
            }
            if (keep)
                out_learnt[j++] = l;
            else if (proof_mode != 0)
                ccmin_clear.push(l);
        }
    }
    out_learnt.shrink(i - j);
    num_literals_after_min += out_learnt.size();
}

void Solver::analyze(Clause* confl, vec<Lit>& out_learnt, int& out_btlevel) {
    int open = 0;
    Lit p = lit_Undef;
    int index = trail.size() - 1;
    proof::BaseResRule* chain = nullptr;
    out_learnt.push(lit_Undef);  // room for the asserting literal
    out_btlevel = 0;

    for (bool first_pass = true;; first_pass = false) {
        if (proof_mode != 0 && first_pass) chain = new proof::ResRule(get_proof_of(confl)->ref());
        if (confl->learnt()) claBumpActivity(*confl);

        const Clause& c = *confl;
        for (int j = first_pass ? 0 : 1; j < c.size(); j++) {
            const Lit q = c[j];
            const int v = var(q);
            if (seen[v] || (var_level[v] <= 0 && proof_mode == 0)) continue;
            varBumpActivity(v);
            seen[v] = 1;
            if (var_level[v] >= decisionLevel()) {
                open++;
            } else {
                out_learnt.push(q);
                if (var_level[v] > out_btlevel) out_btlevel = var_level[v];
            }
        }

        // The next marked literal down the trail.
        while (!seen[var(trail[index--])]) {
        }
        p = trail[index + 1];
        confl = reason[var(p)];
        seen[var(p)] = 0;
        if (confl == nullptr && open > 1) confl = get_reason(p);
        if (--open == 0) break;
        if (proof_mode != 0 && confl != nullptr)
            add_proof_step(chain, var(p), get_proof_of(confl)->ref());
    }
    out_learnt[0] = ~p;

    minimiseLearnt(out_learnt);

    if (proof_mode != 0) {
        // Resolve the removed literals away, latest first, so that every
        // literal a reason brings in is resolved after it appears.
        sort(ccmin_clear, analyze_ccmin_lt{trail_pos});
        for (int k = 0; k < ccmin_clear.size(); k++) {
            const int v = var(ccmin_clear[k]);
            add_proof_step(chain, v, get_proof_of(reason[v])->ref());
        }
        for (int k = 0; k < out_learnt.size(); k++) ccmin_clear.push(out_learnt[k]);
    }

    // Backjump level: the highest level among literals 1 onwards.
    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (var_level[var(out_learnt[k])] > var_level[var(out_learnt[max_i])]) max_i = k;
        const Lit tmp = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = tmp;
        out_btlevel = var_level[var(tmp)];
    }

    for (int k = 0; k < ccmin_clear.size(); k++) seen[var(ccmin_clear[k])] = 0;

    if (proof_mode != 0) last_learnt_proof = finish_chain(chain);
}

// True when p follows from literals of the learnt clause (marked in seen)
// through stored reasons restricted to the levels in abstract_levels.
bool Solver::litRedundant(Lit p, uint32_t abstract_levels) {
    ccmin_stack.clear();
    ccmin_stack.push(p);
    const int top = ccmin_clear.size();
    while (ccmin_stack.size() > 0) {
        const Clause& c = *reason[var(ccmin_stack.last())];
        ccmin_stack.pop();
        for (int i = 1; i < c.size(); i++) {
            const Lit q = c[i];
            const int v = var(q);
            if (seen[v] || (proof_mode == 0 && var_level[v] == 0)) continue;
            if (reason[v] != nullptr && ((1u << (var_level[v] & 31)) & abstract_levels) != 0) {
                seen[v] = 1;
                ccmin_stack.push(q);
                ccmin_clear.push(q);
            } else {
                for (int j = top; j < ccmin_clear.size(); j++) seen[var(ccmin_clear[j])] = 0;
                ccmin_clear.shrink(ccmin_clear.size() - top);
                return false;
            }
        }
    }
    if (proof_mode != 0) ccmin_clear.push(p);
    return true;
}

void Solver::analyzeFinal(Lit p, vec<Lit>& out) {
    out.clear();
    out.push(p);
    if (decisionLevel() == 0) return;
    seen[var(p)] = 1;
    for (int i = trail.size() - 1; i >= level_start[0]; i--) {
        const int x = var(trail[i]);
        if (!seen[x]) continue;
        // Only decisions are assumptions: an implied literal without a
        // stored reason (an engine's lazy theory implication) is explained.
        const Clause* r = reason[x];
        if (r == nullptr && !is_decision_at(i)) r = get_reason(trail[i]);
        if (r == nullptr) {
            out.push(~trail[i]);
            if (proof_mode != 0) create_assumption_proof(trail[i]);
        } else {
            const Clause& c = *r;
            for (int j = 1; j < c.size(); j++)
                if (var_level[var(c[j])] > 0) seen[var(c[j])] = 1;
        }
        seen[x] = 0;
    }
    seen[var(p)] = 0;
}

}  // namespace qorv
