// Conflict analysis of the embedded solver: first-UIP learning with
// recursive minimisation, final conflicts under assumptions, activity bumps.
#include "theorysolver/bvsolver/direct/mini_solver.h"

namespace qorv::bv::zsolver::mini {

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
        clause_bump *= 1e-20;
    }
}

void Solver::analyze(Clause* confl, vec<Lit>& out_learnt, int& out_btlevel) {
    int pending = 0;
    Lit p = lit_Undef;
    int index = trail.size() - 1;
    out_learnt.push(lit_Undef);  // room for the asserting literal

    do {
        Clause& c = *confl;
        if (c.learnt()) claBumpActivity(c);
        // A reason holds p itself (at 0, or at 1 in a binary clause).
        for (int j = 0; j < c.size(); j++) {
            const Lit q = c[j];
            const int v = var(q);
            if (q == p || marks[v] || level[v] <= 0) continue;
            varBumpActivity(v);
            marks[v] = MARK_IN_CLAUSE;
            if (level[v] >= decisionLevel())
                pending++;
            else
                out_learnt.push(q);
        }
        // The next marked literal down the trail.
        while (!marks[var(trail[index--])]) {
        }
        p = trail[index + 1];
        confl = reason[var(p)];
        marks[var(p)] = 0;
        pending--;
    } while (pending > 0);
    out_learnt[0] = ~p;

    // Minimisation: literals implied by the others (through reasons within
    // the clause's levels) go.
    uint32_t abstract_levels = 0;
    for (int i = 1; i < out_learnt.size(); i++) abstract_levels |= 1u << (level[var(out_learnt[i])] & 31);
    out_learnt.copyTo(marked_literals);
    max_learnt_literals += out_learnt.size();
    int i, j;
    for (i = j = 1; i < out_learnt.size(); i++)
        if (reason[var(out_learnt[i])] == nullptr || !litRedundant(out_learnt[i], abstract_levels))
            out_learnt[j++] = out_learnt[i];
    out_learnt.shrink(i - j);
    kept_learnt_literals += out_learnt.size();

    // Backtrack level: the first literal of the highest level goes to position 1.
    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (level[var(out_learnt[k])] > level[var(out_learnt[max_i])]) max_i = k;
        const Lit tmp = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = tmp;
        out_btlevel = level[var(tmp)];
    }

    for (const Lit l : marked_literals) marks[var(l)] = 0;
}

bool Solver::litRedundant(Lit p, uint32_t abstract_levels) {
    // Depth first through the reasons; each frame is a variable and the
    // index of the next literal of its reason. Verdicts stay in `marks` for
    // the rest of the analysis: a variable whose reasons all end in the
    // clause is removable, one on the path to a failure failed.
    minimise_frames.clear();
    int implied = var(p);
    const Clause* c = reason[implied];
    int i = 0;
    for (;;) {
        if (i < c->size()) {
            const int v = var((*c)[i++]);
            const char m = marks[v];
            if (v == implied || level[v] <= 0 || m == MARK_IN_CLAUSE || m == MARK_REMOVABLE) continue;
            minimise_frames.push(MinimiseFrame{implied, i});
            if (m == MARK_FAILED || reason[v] == nullptr || ((1u << (level[v] & 31)) & abstract_levels) == 0) {
                for (const MinimiseFrame& f : minimise_frames) {
                    if (marks[f.var] != 0) continue;
                    marks[f.var] = MARK_FAILED;
                    marked_literals.push(Lit(f.var));
                }
                return false;
            }
            implied = v;
            c = reason[v];
            i = 0;
            continue;
        }
        if (marks[implied] == 0) {
            marks[implied] = MARK_REMOVABLE;
            marked_literals.push(Lit(implied));
        }
        if (minimise_frames.size() == 0) return true;
        implied = minimise_frames.last().var;
        i = minimise_frames.last().next;
        c = reason[implied];
        minimise_frames.pop();
    }
}

namespace {
// Walks the trail from its end down to level 1; every marked variable
// without a reason is an assumption (its negation goes out), one with a
// reason marks its reason's variables above level 0.
void collect_assumptions(Solver& s, vec<Lit>& out) {
    for (int i = s.trail.size() - 1; i >= s.level_starts[0]; i--) {
        const int x = var(s.trail[i]);
        if (!s.marks[x]) continue;
        const Clause* r = s.reason[x];
        if (r == nullptr) {
            out.push(~s.trail[i]);
        } else {
            for (int j = 0; j < r->size(); j++)
                if (var((*r)[j]) != x && s.level[var((*r)[j])] > 0) s.marks[var((*r)[j])] = 1;
        }
        s.marks[x] = 0;
    }
}
}  // namespace

void Solver::analyzeFinal(Lit p, vec<Lit>& out) {
    out.clear();
    out.push(p);
    if (decisionLevel() == 0) return;
    marks[var(p)] = 1;
    collect_assumptions(*this, out);
    marks[var(p)] = 0;
}

void Solver::analyzeFinal(Clause* confl, vec<Lit>& out) {
    out.clear();
    if (decisionLevel() == 0) return;
    const Clause& c = *confl;
    for (int i = 0; i < c.size(); i++) marks[var(c[i])] = 1;
    collect_assumptions(*this, out);
    for (int i = 0; i < c.size(); i++) marks[var(c[i])] = 0;
}

}  // namespace qorv::bv::zsolver::mini
