// An engine over a fresh Formula with integer or real variables: the base of
// the fixtures that drive an arithmetic theory solver (dl, utvpi, la) or its
// interpolator through the engine. Set `options`, then start_engine().
#pragma once

#include <gmpxx.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"

namespace qorv::test {

struct ArithEngineKit {
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;

    void start_engine() { engine.reset(new SmtSolver(options, &f)); }
    Term* var(const std::string& name, bool integer) {
        DataType t(integer ? SimpleDataType::TYPE_INTEGER : SimpleDataType::TYPE_REAL, 0);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
    Term* num(const char* text) { return f.make_number(text); }
    Term* num(int v) { return f.make_number(std::to_string(v)); }
    // Registers atoms with the engine without constraining them.
    void know(const std::vector<Term*>& atoms) {
        for (Term* a : atoms) engine->add_clause({a, f.make_not(a)}, false, true);
    }
    void assert_all(const std::vector<Term*>& units) {
        for (Term* t : units) engine->add_clause({t}, false, true);
    }
    // The model value of v; 0 when the model leaves it out.
    mpq_class value(Term* v) {
        Term* t = engine->get_model_value(v);
        return t == nullptr ? mpq_class(0) : *t->to_number();
    }
};

}  // namespace qorv::test
