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

// Resolves c1 with c2 on pivot into out; false on a wrong step.
bool resolve(const vec<Lit>& c1, const vec<Lit>& c2, int pivot, vec<Lit>& out) {
    int pos = 0, neg = 0;
    for (const vec<Lit>* c : {&c1, &c2}) {
        for (int i = 0; i < c->size(); i++) {
            const Lit l = (*c)[i];
            if (var(l) == pivot) {
                if (sign(l))
                    neg++;
                else
                    pos++;
            } else {
                out.push(l);
            }
        }
    }
    return pos == 1 && neg == 1;
}

class Checker {
public:
    explicit Checker(Solver* s) : solver(s) {}
    ~Checker() {
        for (auto& e : clauses) delete e.second;
    }

    const vec<Lit>& clause_of(InferenceRule* root) {
        stack.push_back(root);
        while (!stack.empty()) {
            InferenceRule* r = stack.back();
            vec<Lit>*& slot = clauses[r];
            if (slot != nullptr) {
                stack.pop_back();
                continue;
            }
            if (r == nullptr) fail_node("NULL PROOF NODE");
            if (auto* dtc = dynamic_cast<ResDTCRule*>(r)) {
                stack.pop_back();
                slot = dtc_clause(dtc);
            } else if (auto* res = dynamic_cast<BaseResRule*>(r)) {
                if (push_missing(res)) continue;
                stack.pop_back();
                clauses[r] = chain_clause(res);
            } else {
                stack.pop_back();
                const Clause* c = leaf_clause(r);
                if (c == nullptr) fail_node("PROOF NODE WITHOUT CLAUSE");
                slot = new vec<Lit>();
                copy_clause(c, *slot);
                sort_for_check(*slot);
            }
        }
        return *clauses[root];
    }

private:
    vec<Lit>* dtc_clause(ResDTCRule* r) {
        auto* out = new vec<Lit>();
        auto add = [&](InferenceRule* leaf) {
            const Clause* c = leaf_clause(leaf);
            if (c == nullptr) fail_node("PROOF NODE WITHOUT CLAUSE");
            for (int i = 0; i < c->size(); i++)
                if (!is_interface_var(solver, var((*c)[i]))) out->push((*c)[i]);
        };
        add(r->first);
        for (auto& step : r->chain) add(step.second);
        sort_for_check(*out);
        return out;
    }

    // Pushes the antecedents whose clause is not known yet; true if any.
    bool push_missing(BaseResRule* r) {
        bool pushed = false;
        auto need = [&](InferenceRule* a) {
            auto it = clauses.find(a);
            if (it == clauses.end() || it->second == nullptr) {
                stack.push_back(a);
                pushed = true;
            }
        };
        need(r->first);
        for (auto& step : r->chain) need(step.second);
        return pushed;
    }

    vec<Lit>* chain_clause(BaseResRule* r) {
        const vec<Lit>* c1 = clauses[r->first];
        vec<Lit>* owned = nullptr;  // intermediate result, freed after use
        for (auto& step : r->chain) {
            const vec<Lit>& c2 = *clauses[step.second];
            auto* next = new vec<Lit>();
            if (!resolve(*c1, c2, step.first, *next)) {
                std::cout << "WRONG RESOLUTION:, c1 = " << *c1 << ", c2 = " << c2
                          << ", pivot = " << step.first << std::endl;
                if (solver != nullptr) {
                    std::cout << "\nTHE PROOF IS:\n";
                    r->print(std::cout, *solver, 0);
                    std::cout << std::endl;
                }
                fail();
            }
            sort_for_check(*next);
            delete owned;
            owned = next;
            c1 = next;
        }
        if (owned == nullptr) {
            owned = new vec<Lit>();
            c1->copyTo(*owned);
        }
        sort_for_check(*owned);
        return owned;
    }

    Solver* solver;
    std::vector<InferenceRule*> stack;
    std::unordered_map<InferenceRule*, vec<Lit>*> clauses;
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
