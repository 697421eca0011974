// A scripted theory solver for tests of the engine's side of the theory-solver
// contract, and a stand-in for later theory work. Its "theory" is a list of
// nogoods: conjunctions of atom literals that are inconsistent. It answers
// checks from the literals it received, reports the first violated nogood as
// its conflict, optionally implies the missing literal of a nogood that is
// one literal short (eagerly or lazily explained), delivers queued new
// clauses, can throw ExceptionIncomplete, and logs every call it receives.
// It also checks the engine's side: constraints at the engine's current
// level, true pushed and explaining literals, explanations asked only of
// implications not undone; it counts the literals of atoms it was never told.
//
// Install it under a registry name with ScopedMockFactory; the factory keeps
// the solvers it made (alive ones) and counts creations and deletions.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/term.h"
#include "engine/smt_solver.h"
#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "proof/inference_rule.h"

namespace qorv::test {

// An atom with the value it takes in a nogood.
using MockLiteral = std::pair<Term*, bool>;
using Nogood = std::vector<MockLiteral>;

// The theory step a mock hands over with conflicts, implications and clauses.
class MockProof : public proof::TheoryProofRule {
public:
    std::ostream& print(std::ostream& out, Solver&, int indent) override {
        for (int i = 0; i < indent; i++) out << ' ';
        return out << "(MOCK)";
    }
    std::ostream& print(std::ostream& out, int indent) override { return print_short(out, indent); }

private:
    static std::ostream& print_short(std::ostream& out, int indent) {
        for (int i = 0; i < indent; i++) out << ' ';
        return out << "(MOCK)";
    }
};

struct MockScript {
    std::string name = "mock";
    std::vector<Nogood> nogoods;
    bool deduces = false;      // supports_deduction; implies literals
    bool eager = true;         // explains at once (else only when forced)
    bool incremental = true;   // is_fully_incremental
    bool proofs = false;       // supports_proof_logging; hands out MockProof
    int incomplete_at = -1;    // complete check number n (from 0) throws
    bool takes_all = false;    // push_constraints answers 1 even for no atom of its own
    std::set<Term*> own;       // atoms of its theory (empty: every atom)
};

class MockFactory;

class MockTheorySolver : public TheorySolver {
public:
    struct ClauseBatch {
        std::vector<std::vector<Term*>> clauses;
        NewClausesFlags flags = NewClausesFlags(0);
    };

    MockTheorySolver(SmtSolver& e, const MockScript& s, MockFactory* f)
        : script(s), engine(e), factory(f) {}
    ~MockTheorySolver() override;

    // ---- what the test reads ----
    std::vector<std::string> calls;        // every call, in order
    std::vector<Term*> told;               // atoms from tell_atoms, in order
    std::vector<Lit> asserted;             // literals held, in order
    std::vector<size_t> marks;             // asserted.size() per backtrack point
    std::vector<std::string> violations;   // contract breaches seen
    int untold = 0;                        // literals of atoms it was not told
    std::vector<uint32_t> flags_on_entry;  // flags word at each get_new_clauses
    int complete_checks = 0, approx_checks = 0;
    int number = 0;  // creation number within its factory
    int deduction_level = 0;
    int threshold = -1;
    bool proof_logging = false;
    bool incremental_asked = false;
    std::map<Term*, Term*> model;  // answers of get_model_value
    // ---- what the test scripts ----
    std::deque<ClauseBatch> pending_clauses;  // delivered by get_new_clauses
    MockScript script;

    std::string get_name() const override { return script.name; }

    void tell_atoms(const std::vector<Term*>& atoms) override {
        log("tell_atoms " + std::to_string(atoms.size()));
        for (Term* a : atoms) {
            told.push_back(a);
            told_set.insert(a);
        }
    }

    void push_backtrack_point() override {
        log("push_backtrack_point");
        marks.push_back(asserted.size());
        implied_marks.push_back(implied_order.size());
    }

    void goto_backtrack_point(int level) override {
        log("goto_backtrack_point " + std::to_string(level));
        if (level < 0 || (size_t)level > marks.size()) {
            violations.push_back("goto_backtrack_point beyond the open points");
            return;
        }
        if ((size_t)level == marks.size()) return;
        asserted.resize(marks[level]);
        while (implied_order.size() > implied_marks[level]) {
            implied.erase(implied_order.back());
            implied_order.pop_back();
        }
        marks.resize(level);
        implied_marks.resize(level);
    }

    int push_constraints(const std::vector<Lit>& lits) override {
        log("push_constraints " + std::to_string(lits.size()));
        if (engine.decisionLevel() != (int)marks.size())
            violations.push_back("constraints at engine level " +
                                 std::to_string(engine.decisionLevel()) + ", solver level " +
                                 std::to_string(marks.size()));
        int taken = 0;
        for (Lit l : lits) {
            Term* atom = engine.var_to_atom[var(l)];
            if (!told_set.count(atom)) untold++;
            if (engine.value(l) != l_True) violations.push_back("pushed literal is not true");
            asserted.push_back(l);
            if (script.own.empty() || script.own.count(atom)) taken++;
        }
        return taken > 0 || script.takes_all ? 1 : 0;
    }

    bool check(bool approx) override {
        log(approx ? "check approx" : "check complete");
        if (approx) {
            approx_checks++;
        } else {
            if (complete_checks++ == script.incomplete_at) throw ExceptionIncomplete();
        }
        return violated() < 0;
    }

    void get_conflict_set(std::vector<Lit>* out) override {
        log("get_conflict_set");
        const int k = violated();
        if (k < 0) {
            violations.push_back("conflict set asked after a consistent check");
            return;
        }
        for (const MockLiteral& m : script.nogoods[k]) out->push_back(lit_of(m));
    }

    bool supports_deduction() const override { return script.deduces; }
    void set_deduction_level(int level) override {
        log("set_deduction_level " + std::to_string(level));
        deduction_level = level;
    }
    int get_deduction_level() const override { return deduction_level; }

    // A nogood with one literal unheld and the rest held implies the
    // negation of that literal (once per backtrack point).
    void get_implied_literals(std::vector<Lit>* out) override {
        log("get_implied_literals");
        if (!script.deduces) return;
        for (const Nogood& n : script.nogoods) {
            Lit missing = lit_Undef;
            int open = 0;
            bool known = true;
            for (const MockLiteral& m : n) known = known && lit_of(m) != lit_Undef;
            if (!known) continue;
            for (const MockLiteral& m : n) {
                if (!holds(lit_of(m))) {
                    open++;
                    missing = lit_of(m);
                }
            }
            if (open != 1 || holds(~missing) || implied.count(toInt(~missing))) continue;
            std::vector<Lit> why;
            for (const MockLiteral& m : n)
                if (lit_of(m) != missing) why.push_back(lit_of(m));
            explanations[toInt(~missing)] = why;
            implied.insert(toInt(~missing));
            implied_order.push_back(toInt(~missing));
            out->push_back(~missing);
        }
    }

    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override {
        log(force ? "get_explanation forced" : "get_explanation");
        if (!force && !script.eager) return false;
        auto it = explanations.find(toInt(lit));
        if (it == explanations.end()) {
            violations.push_back("explanation asked for a literal never implied");
            return true;
        }
        if (!implied.count(toInt(lit))) violations.push_back("explanation asked for an implication undone");
        for (Lit l : it->second) {
            if (engine.value(l) != l_True) violations.push_back("explanation literal not true");
            out->push_back(l);
        }
        return true;
    }

    void set_lazy_explanation_threshold(int t) override {
        log("set_lazy_explanation_threshold " + std::to_string(t));
        threshold = t;
    }

    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override {
        log("get_new_clauses");
        flags_on_entry.push_back(flags);
        if (pending_clauses.empty()) return false;
        ClauseBatch batch = pending_clauses.front();
        pending_clauses.pop_front();
        for (auto& c : batch.clauses) {
            clauses->push_back(c);
            if (rules) rules->push_back(script.proofs ? new MockProof() : nullptr);
        }
        flags = batch.flags;
        return !batch.clauses.empty();
    }

    void build_model() override { log("build_model"); }
    Term* get_model_value(Term* t) override {
        auto it = model.find(t);
        return it == model.end() ? nullptr : it->second;
    }

    bool is_fully_incremental() const override { return script.incremental; }
    bool set_fully_incremental() override {
        log("set_fully_incremental");
        incremental_asked = true;
        return script.incremental;
    }

    bool supports_proof_logging() const override { return script.proofs; }
    void set_proof_logging(bool on) override {
        log(std::string("set_proof_logging ") + (on ? "1" : "0"));
        proof_logging = on;
    }
    proof::TheoryProofRule* get_conflict_proof() override {
        log("get_conflict_proof");
        return script.proofs ? new MockProof() : nullptr;
    }
    proof::TheoryProofRule* get_implication_proof(const Lit&) override {
        log("get_implication_proof");
        return script.proofs ? new MockProof() : nullptr;
    }
    void begin_print_proof() override { log("begin_print_proof"); }
    void end_print_proof() override { log("end_print_proof"); }

    // Whether get_explanation(lit) would be in order now: lit implied at a
    // backtrack point still open, its reason true on the engine's trail.
    // Asks nothing (no call logged).
    bool can_explain(Lit lit) const {
        auto it = explanations.find(toInt(lit));
        if (it == explanations.end() || !implied.count(toInt(lit))) return false;
        return std::all_of(it->second.begin(), it->second.end(),
                           [&](Lit l) { return engine.value(l) == l_True; });
    }

    // The factory is going away before this solver.
    void forget_factory() { factory = nullptr; }

    // The literal of an atom with a value (sign 1: the atom is false);
    // lit_Undef for an atom the engine does not know (never held).
    Lit lit_of(const MockLiteral& m) const {
        const int v = engine.find_atom_var(m.first);
        return v < 0 ? lit_Undef : Lit(v, !m.second);
    }
    // The calls logged since the last clear_calls, as one line.
    std::string call_line() const {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : ", ") + c;
        return s;
    }
    int count(const std::string& call) const {
        return (int)std::count(calls.begin(), calls.end(), call);
    }

private:
    void log(const std::string& c);
    bool holds(Lit l) const {
        return l != lit_Undef && std::find(asserted.begin(), asserted.end(), l) != asserted.end();
    }
    // The first nogood all of whose literals are held, or -1.
    int violated() const {
        for (size_t k = 0; k < script.nogoods.size(); k++) {
            bool all = true;
            for (const MockLiteral& m : script.nogoods[k]) all = all && holds(lit_of(m));
            if (all) return (int)k;
        }
        return -1;
    }

    SmtSolver& engine;
    MockFactory* factory;
    std::set<Term*> told_set;
    std::set<int> implied;         // literal codes implied and not undone
    std::vector<int> implied_order;
    std::vector<size_t> implied_marks;
    std::map<int, std::vector<Lit>> explanations;
};

class MockFactory : public TheorySolverFactory {
public:
    explicit MockFactory(const MockScript& s) : script(s) {}
    ~MockFactory() override {
        for (MockTheorySolver* m : alive) m->forget_factory();
    }
    TheorySolver* operator()(SmtSolver& engine) override {
        auto* m = new MockTheorySolver(engine, script, this);
        m->number = created;
        alive.push_back(m);
        created++;
        if (on_create) on_create(*m);
        return m;
    }
    MockScript script;
    std::vector<MockTheorySolver*> alive;  // in creation order
    int created = 0, destroyed = 0;
    // Every call of every solver it made: "<creation number> <call>".
    std::vector<std::string> log;
    std::function<void(MockTheorySolver&)> on_create;
};

inline void MockTheorySolver::log(const std::string& c) {
    calls.push_back(c);
    if (factory != nullptr) factory->log.push_back(std::to_string(number) + " " + c);
}

inline MockTheorySolver::~MockTheorySolver() {
    if (factory == nullptr) return;
    factory->destroyed++;
    auto& a = factory->alive;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
}

// Installs a MockFactory under a registry name for the scope's lifetime and
// puts the previous factory back afterwards.
class ScopedMockFactory {
public:
    // The solvers answer the registered name, as real ones do.
    ScopedMockFactory(const std::string& n, const MockScript& s) : name(n) {
        factory = new MockFactory(s);
        factory->script.name = n;
        previous = the_theory_solver_manager().replace_factory(name, factory);
    }
    ~ScopedMockFactory() { delete the_theory_solver_manager().replace_factory(name, previous); }
    ScopedMockFactory(const ScopedMockFactory&) = delete;
    ScopedMockFactory& operator=(const ScopedMockFactory&) = delete;

    MockFactory* operator->() { return factory; }
    MockFactory& operator*() { return *factory; }
    // The last solver made and still alive.
    MockTheorySolver& last() { return *factory->alive.back(); }

private:
    std::string name;
    MockFactory* factory;
    TheorySolverFactory* previous;
};

}  // namespace qorv::test
