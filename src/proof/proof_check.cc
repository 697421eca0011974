#include "proof/proof_check.h"

#include <cstdlib>
#include <iostream>
#include <unordered_map>
#include <vector>

#include "core/logger.h"
#include "engine/clause.h"
#include "engine/smt_solver.h"
#include "engine/sort.h"
#include "proof/inference_rule.h"

namespace qorv::proof {

namespace {

[[noreturn]] void fail() {
    std::cout.flush();
    std::fflush(stdout);
    std::abort();
}

void copy_clause(const Clause* c, vec<Lit>& out) {
    for (int i = 0; i < c->size(); i++) out.push((*c)[i]);
}

// Interface-equality variables are those of the DPLL(T) engine; a plain core
// has none.
bool is_interface_var(Solver* solver, int v) {
    const SmtSolver* e = dynamic_cast<SmtSolver*>(solver);
    return e != nullptr && e->is_interface_var(v);
}

// The clause of a leaf (hypothesis or theory leaf).
const Clause* leaf_clause(InferenceRule* r) {
    if (auto* h = dynamic_cast<ClauseHypRule*>(r)) return h->clause;
    if (auto* c = dynamic_cast<ContraRule*>(r)) return c->clause;
    return nullptr;
}

[[noreturn]] void fail_node(const char* what) {
    std::cout << "ERROR: " << what << std::endl;
    fail();
}

// Resolves c1 with c2 on pivot into out, both in normal form: a merge of the
// two sorted runs without the pivot's literals and without repeats, which is
// the normal form of their concatenation. False on a wrong step (the pivot
// not exactly once positive and once negative over both).
bool resolve(const vec<Lit>& c1, const vec<Lit>& c2, int pivot, vec<Lit>& out) {
    int pos = 0, neg = 0;
    int i = 0, j = 0;
    while (i < c1.size() || j < c2.size()) {
        Lit l;
        if (j == c2.size() || (i < c1.size() && toInt(c1[i]) <= toInt(c2[j])))
            l = c1[i++];
        else
            l = c2[j++];
        if (var(l) == pivot) {
            if (sign(l))
                neg++;
            else
                pos++;
        } else if (out.size() == 0 || out.last() != l) {
            out.push(l);
        }
    }
    return pos == 1 && neg == 1;
}

// Recomputes clauses bottom-up on an explicit stack, in the order of a
// depth-first walk that handles a chain's antecedents (last first) before
// the chain itself. A node with one reference has exactly one parent, so its
// clause is handed to that parent on a result stack and freed once used;
// only the clauses of shared nodes are kept (in a map, until the end). Mode-2
// proofs, made mostly of single-owner nodes, are so checked in little memory.
class Checker {
public:
    explicit Checker(Solver* s) : solver(s) {}
    ~Checker() {
        for (auto& e : shared) delete e.second;
        for (vec<Lit>* v : results) delete v;
    }

    // The clause of root, owned by the checker.
    const vec<Lit>& clause_of(InferenceRule* root) {
        stack.push_back(Frame{root, false});
        while (!stack.empty()) {
            Frame& f = stack.back();
            InferenceRule* r = f.node;
            if (r == nullptr) fail_node("NULL PROOF NODE");
            if (is_shared(r) && shared.count(r) != 0) {
                stack.pop_back();
                continue;
            }
            vec<Lit>* clause;
            if (auto* dtc = dynamic_cast<ResDTCRule*>(r)) {
                clause = dtc_clause(dtc);
            } else if (auto* res = dynamic_cast<BaseResRule*>(r)) {
                if (!f.expanded) {
                    f.expanded = true;
                    if (push_missing(res)) continue;
                }
                clause = chain_clause(res);
            } else {
                const Clause* c = leaf_clause(r);
                if (c == nullptr) fail_node("PROOF NODE WITHOUT CLAUSE");
                clause = new vec<Lit>();
                copy_clause(c, *clause);
                sort_for_check(*clause);
            }
            stack.pop_back();
            if (is_shared(r))
                shared[r] = clause;
            else
                results.push_back(clause);
        }
        return is_shared(root) ? *shared[root] : *results.back();
    }

private:
    struct Frame {
        InferenceRule* node;
        bool expanded;  // its antecedents were pushed
    };

    static bool is_shared(const InferenceRule* r) { return r->refcount != 1; }

    vec<Lit>* dtc_clause(ResDTCRule* r) {
        auto* out = new vec<Lit>();
        if (r->fixed) {
            for (Lit l : r->clause) out->push(l);
            sort_for_check(*out);
            return out;
        }
        auto add = [&](InferenceRule* leaf) {
            const Clause* c = leaf_clause(leaf);
            if (c == nullptr) fail_node("PROOF NODE WITHOUT CLAUSE");
            for (int i = 0; i < c->size(); i++)
                if (!is_interface_var(solver, var((*c)[i]))) out->push((*c)[i]);
        };
        add(r->first);
        for (const auto& step : r->chain) add(step.second);
        sort_for_check(*out);
        return out;
    }

    // Pushes the first antecedent, then each step's antecedent in chain
    // order, when its clause is still to be computed (a single-owner one
    // always is); true if any. The walk so handles the last antecedent first,
    // and the results of the single-owner ones come back on the result stack
    // with the first antecedent's on top, then the steps' in chain order.
    bool push_missing(BaseResRule* r) {
        const size_t before = stack.size();
        auto need = [&](InferenceRule* a) {
            if (a == nullptr || !is_shared(a) || shared.count(a) == 0)
                stack.push_back(Frame{a, false});
        };
        need(r->first);
        for (const auto& step : r->chain) need(step.second);
        return stack.size() > before;
    }

    vec<Lit>* chain_clause(BaseResRule* r) {
        // Take the single-owner antecedents' results off the result stack.
        size_t owned_results = is_shared(r->first) ? 0 : 1;
        for (const auto& step : r->chain) owned_results += is_shared(step.second) ? 0 : 1;
        mine.assign(results.rbegin(), results.rbegin() + owned_results);
        results.resize(results.size() - owned_results);
        size_t next = 0;
        auto clause_of_antecedent = [&](InferenceRule* a) {
            return is_shared(a) ? shared[a] : mine[next++];
        };

        const vec<Lit>* c1 = clause_of_antecedent(r->first);
        vec<Lit>* owned = nullptr;  // intermediate result, freed after use
        for (const auto& step : r->chain) {
            const vec<Lit>& c2 = *clause_of_antecedent(step.second);
            auto* resolvent = new vec<Lit>();
            if (!resolve(*c1, c2, step.first, *resolvent)) {
                std::cout << "WRONG RESOLUTION:, c1 = " << *c1 << ", c2 = " << c2
                          << ", pivot = " << step.first << std::endl;
                if (solver != nullptr) {
                    std::cout << "\nTHE PROOF IS:\n";
                    r->print(std::cout, *solver, 0);
                    std::cout << std::endl;
                }
                fail();
            }
            delete owned;
            owned = resolvent;
            c1 = resolvent;
        }
        if (owned == nullptr) {
            owned = new vec<Lit>();
            c1->copyTo(*owned);
        }
        for (vec<Lit>* v : mine) delete v;
        mine.clear();
        return owned;
    }

    Solver* solver;
    std::vector<Frame> stack;
    std::vector<vec<Lit>*> results;  // clauses of single-owner nodes, not yet used
    std::vector<vec<Lit>*> mine;     // the results one chain takes over
    std::unordered_map<InferenceRule*, vec<Lit>*> shared;
};

}  // namespace

void sort_for_check(vec<Lit>& lits) {
    sort(lits);
    int j = 0;
    for (int i = 0; i < lits.size(); i++)
        if (j == 0 || lits[i] != lits[j - 1]) lits[j++] = lits[i];
    lits.shrink(lits.size() - j);
}

bool check(InferenceRule* root, vec<Lit>* expected, Solver* solver) {
    Logger& log = the_logger();
    log << loglevel(1) << "CHECKING UNSAT PROOF (this may take a while...)" << EndLog;
    {
        Checker checker(solver);
        const vec<Lit>& got = checker.clause_of(root);
        if (expected != nullptr) {
            vec<Lit> want;
            expected->copyTo(want);
            sort(want);
            bool same = want.size() == got.size();
            for (int i = 0; same && i < want.size(); i++) same = want[i] == got[i];
            if (!same) {
                std::cout << "ERROR: EXPECTED " << want << ", GOT " << got << " INSTEAD" << std::endl;
                fail();
            }
        } else if (got.size() != 0) {
            std::cout << "ERROR: EXPECTED <empty>, GOT " << got << " INSTEAD" << std::endl;
            fail();
        }
    }
    log << loglevel(1) << "PROOF CHECKING OK" << EndLog;
    return true;
}

}  // namespace qorv::proof
