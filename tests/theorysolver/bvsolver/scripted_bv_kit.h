// A scripted engine for a bit-vector theory solver: a Formula, an engine
// that only registers atoms and holds their values, and one solver front
// driven the way the engine drives it (atoms told, levels opened and
// closed, literals assigned and handed over, checks).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "theorysolver/bvsolver/bv_norm_support.h"
#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"

namespace qorv::test {

template <class Front>
struct ScriptedBvKit {
    Formula f;
    SmtOptions options;
    SmtSolver engine{options, &f};
    std::unique_ptr<Front> ts{new Front(engine)};

    Term* word(const std::string& name, unsigned w) { return bv::declare(f, name, w); }
    Term* num(uint64_t v, unsigned w) { return f.make_word_constant(mpq_class(mpz_class(std::to_string(v))), w); }
    // A node as written (no constructor simplification).
    Term* raw(const std::string& op, std::vector<Term*> kids, std::vector<unsigned> nums = {}) {
        return bv::apply_op(f, op, nums, kids, true);
    }

    int var_of(Term* atom) {
        int v = -1;
        engine.add_atom(atom, &v);
        return v;
    }
    Lit lit(Term* atom, bool value = true) { return Lit(var_of(atom), !value); }
    // Registers the atoms with the engine and tells them to the solver.
    void tell(const std::vector<Term*>& atoms) {
        for (Term* a : atoms) var_of(a);
        ts->tell_atoms(atoms);
    }
    // Assigns the literals in the engine and hands them over.
    int assign(const std::vector<Lit>& lits) {
        for (Lit l : lits) engine.uncheckedEnqueue(l, nullptr);
        return ts->push_constraints(lits);
    }
    void decide() {
        engine.newDecisionLevel();
        ts->push_backtrack_point();
    }
    void backtrack(int level) {
        engine.cancelUntil(level);
        ts->goto_backtrack_point(level);
    }
    bool check() { return ts->check(false); }
    std::vector<Lit> conflict() {
        std::vector<Lit> out;
        ts->get_conflict_set(&out);
        return out;
    }
    // The model value of a word term as a number (-1 when it has none).
    int64_t value(Term* t) {
        Term* v = ts->get_model_value(t);
        if (v == nullptr) return -1;
        EXPECT_TRUE(v->is_number() && v->get_width() == t->get_width()) << t << " -> " << v;
        return (int64_t)low_u64(v->to_number()->get_num());
    }
};

}  // namespace qorv::test
