// A Formula, an options record and an engine over them, with short builders
// for the variables and atoms the engine tests use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"

namespace qorv::test {

struct EngineKit {
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;

    // A fresh engine over the current options (they are read live).
    SmtSolver& make_engine() {
        engine.reset();
        engine.reset(new SmtSolver(options, &f));
        return *engine;
    }

    Term* declare(const std::string& name, SimpleDataType::type_t type) {
        DataType t(type, 0);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
    Term* boolv(const std::string& n) { return declare(n, SimpleDataType::TYPE_BOOLEAN); }
    Term* intv(const std::string& n) { return declare(n, SimpleDataType::TYPE_INTEGER); }
    Term* realv(const std::string& n) { return declare(n, SimpleDataType::TYPE_REAL); }
    Term* num(const std::string& text) { return f.make_number(text); }
    Term* neg(Term* t) { return f.make_not(t); }

    // The variable of a new or known atom.
    int var_of(Term* atom) {
        int v = -1;
        engine->add_atom(atom, &v);
        return v;
    }
    Lit lit(Term* atom, bool value = true) { return Lit(var_of(atom), !value); }
};

}  // namespace qorv::test
