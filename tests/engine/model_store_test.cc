// The model store over models of the "euf" solver: every model of random
// EUF and Boolean formulas satisfies them when evaluated from the store's
// values and function tables alone; fresh integers, numbers in classes,
// function and predicate tables, Boolean variables, Ackermann variables, a
// violated disequality the repair cannot mend (no model rather than a wrong
// one), and deep terms.
#include "engine/model_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "preprocess/ackermanizer.h"
#include "preprocess/cnfizer.h"
#include "engine_kit.h"
#include "support/random_uf.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

struct ModelFixture : ::testing::Test, test::EngineKit {
    TermMap<Term*> definitions, ack_map;
    ModelStore::TermSetById excluded;

    Term* fn(const std::string& name, std::vector<Term*> args, bool predicate = false) {
        DataType t;
        for (Term* a : args) t.add_type(a->get_output_type().is_real() ? SimpleDataType::TYPE_REAL
                                                                         : SimpleDataType::TYPE_INTEGER, 0);
        t.add_type(predicate ? SimpleDataType::TYPE_BOOLEAN : SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
        return f.make_UIF(name, args);
    }
    Term* num(long v) { return f.make_number(std::to_string(v)); }

    // Solves the conjunction with "euf" and builds the store over it.
    std::unique_ptr<ModelStore> solve(const std::vector<Term*>& conjuncts, bool expect_sat = true) {
        options.tsolver = {"euf"};
        options.print_model = true;
        engine = std::make_unique<SmtSolver>(options, &f);
        Term* root = conjuncts.size() == 1 ? conjuncts[0] : f.make_and(const_cast<std::vector<Term*>&>(conjuncts));
        f.set_root_term(root);
        CNFizer(&f).cnfize();
        engine->add_formula_clauses();
        EXPECT_EQ(engine->solve(), expect_sat);
        f.set_root_term(root);
        return std::make_unique<ModelStore>(&f, *engine, definitions, ack_map, excluded);
    }
    Term* value(ModelStore& m, Term* t) { return m.get_model_value(t); }
    long int_value(ModelStore& m, Term* t) {
        Term* v = m.get_model_value(t);
        EXPECT_NE(v, nullptr) << t;
        return v != nullptr && v->is_number() ? v->to_number()->get_num().get_si() : -999;
    }
};

// ---- evaluation from the store alone -------------------------------------------------------

// The value of t from the store: variables by their value, applications by
// their table entry over their arguments' values; null when missing.
Term* evaluate(Formula& f, ModelStore& m, Term* t) {
    switch (t->get_kind()) {
        case Term::TERM_TRUE:
        case Term::TERM_FALSE:
        case Term::TERM_NUMBER:
            return t;
        case Term::TERM_VARIABLE:
            return m.get_model_value(t);
        case Term::TERM_NOT: {
            Term* a = evaluate(f, m, t->get_child(0));
            return a == nullptr ? nullptr : f.make_not(a);
        }
        case Term::TERM_AND:
        case Term::TERM_OR:
        case Term::TERM_EQUAL: {
            Term* a = evaluate(f, m, t->get_child(0));
            Term* b = evaluate(f, m, t->get_child(1));
            if (a == nullptr || b == nullptr) return nullptr;
            if (t->get_kind() == Term::TERM_AND) return f.make_and(a, b);
            if (t->get_kind() == Term::TERM_OR) return f.make_or(a, b);
            return f.make_equal(a, b);
        }
        case Term::TERM_UIF: {
            std::vector<Term*> args;
            for (unsigned i = 0; i < t->get_arity(); i++) {
                Term* a = evaluate(f, m, t->get_child(i));
                if (a == nullptr || !a->is_number()) return nullptr;
                args.push_back(a);
            }
            return m.get_model_value(f.make_UIF(t->get_symbol(), args));
        }
        default:
            return nullptr;
    }
}

TEST_F(ModelFixture, RandomFormulasHoldUnderTheirModels) {
    const int cases = test::scaled(300);
    int sat = 0;
    for (int i = 0; i < cases; i++) {
        if (!test::begin_case(i)) continue;
        Formula g;
        test::UfShape shape;
        shape.min_constants = 5;
        shape.max_constants = 15;
        shape.clauses_per_constant_percent = 250;
        test::RandomUf problem(g, uint64_t(i) + 7, shape);
        SmtOptions o;
        o.tsolver = {"euf"};
        o.print_model = true;
        o.deduction = i % 4;
        o.dyn_ack = i % 3 == 0;
        SmtSolver e(o, &g);
        g.set_root_term(g.make_and(problem.conjuncts));
        CNFizer(&g).cnfize();
        e.add_formula_clauses();
        if (!e.solve()) continue;
        sat++;
        Term* root = g.make_and(problem.conjuncts);
        g.set_root_term(root);
        TermMap<Term*> defs, acks;
        ModelStore::TermSetById none;
        ModelStore m(&g, e, defs, acks, none);
        ASSERT_TRUE(m.has_model()) << "problem " << i;
        for (Term* c : problem.conjuncts) {
            Term* v = evaluate(g, m, c);
            ASSERT_NE(v, nullptr) << "problem " << i << ": no value for " << c;
            EXPECT_EQ(v->get_kind(), Term::TERM_TRUE) << "problem " << i << ": " << c;
        }
        EXPECT_TRUE(m.check_model()) << "problem " << i;
        // Every value is a value.
        m.model_map.for_each([&](const Term*, Term* v) { EXPECT_TRUE(ModelStore::good_model_value(v)); });
    }
    EXPECT_GT(sat, cases / 4);
}

// ---- values and tables ------------------------------------------------------------------------

TEST_F(ModelFixture, FreshIntegersSkipNumbersInUse) {
    Term *x = intv("x"), *y = intv("y"), *z = intv("z"), *w = intv("w");
    auto m = solve({f.make_equal(x, num(0)), f.make_equal(y, num(2)), f.make_not(f.make_equal(z, w)),
                    f.make_not(f.make_equal(z, x))});
    EXPECT_EQ(int_value(*m, x), 0);
    EXPECT_EQ(int_value(*m, y), 2);
    const std::set<long> fresh{int_value(*m, z), int_value(*m, w)};
    EXPECT_EQ(fresh, (std::set<long>{1, 3}));
}

TEST_F(ModelFixture, ValuelessClassesGetZeroAndOne) {
    Term *x = intv("x"), *y = intv("y");
    auto m = solve({f.make_not(f.make_equal(x, y))});
    EXPECT_EQ((std::set<long>{int_value(*m, x), int_value(*m, y)}), (std::set<long>{0, 1}));
}

TEST_F(ModelFixture, ANumberInAClassValuesEveryMember) {
    Term *x = intv("x"), *y = intv("y"), *z = intv("z");
    auto m = solve({f.make_equal(x, num(5)), f.make_equal(y, x), f.make_not(f.make_equal(z, y))});
    EXPECT_EQ(int_value(*m, x), 5);
    EXPECT_EQ(int_value(*m, y), 5);
    EXPECT_NE(int_value(*m, z), 5);
}

// Under "euf" alone + is uninterpreted: x gets a fresh value in the
// completion, after the class of w = x + 1 (listed first, through w) took
// one; the class of u = x + 3, listed after x, is valued over x's value.
TEST_F(ModelFixture, ACompoundClassAfterItsVariableUsesTheVariablesValue) {
    Term* w = intv("w");
    Term* x = intv("x");
    Term* x1 = f.make_plus(x, num(1));
    Term* u = intv("u");
    Term* x3 = f.make_plus(x, num(3));
    auto m = solve({f.make_equal(w, x1), f.make_equal(u, x3)});
    ASSERT_TRUE(m->has_model());
    EXPECT_EQ(int_value(*m, u), int_value(*m, x) + 3);
    EXPECT_EQ(m->apply_cur_model(x3), value(*m, u));
}

TEST_F(ModelFixture, FunctionAndPredicateTables) {
    Term *x = intv("x"), *u = intv("u");
    Term* fx = fn("f", {x});
    Term* pu = fn("p", {u}, true);
    auto m = solve({f.make_equal(fx, num(3)), f.make_equal(x, num(1)), f.make_equal(u, num(2)), pu});
    std::vector<Term*> one{num(1)}, two{num(2)};
    EXPECT_EQ(value(*m, f.make_UIF("f", one)), num(3));
    // The application itself: its table's value at its argument's value.
    EXPECT_EQ(value(*m, fx), num(3));
    EXPECT_EQ(value(*m, f.make_UIF("p", two)), f.make_true());
}

TEST_F(ModelFixture, BooleanVariables) {
    Term *b = boolv("b"), *c = boolv("c"), *x = intv("x"), *y = intv("y");
    Term* phi = f.make_and(f.make_or(b, f.make_equal(x, y)), f.make_not(b));
    auto m = solve({phi});
    EXPECT_EQ(value(*m, b), f.make_false());
    EXPECT_EQ(int_value(*m, x), int_value(*m, y));
    // c was never handed to the engine: it is free, and takes false.
    f.set_root_term(f.make_and(phi, f.make_or(c, f.make_not(b))));
    ModelStore again(&f, *engine, definitions, ack_map, excluded);
    EXPECT_EQ(value(again, c), f.make_false());
    EXPECT_EQ(value(again, b), f.make_false());
}

TEST_F(ModelFixture, AckermannVariablesStayOut) {
    Term *x = intv("x"), *y = intv("y");
    Term *fx = fn("f", {x}), *fy = fn("f", {y});
    Term* phi = f.make_and(f.make_equal(x, num(4)), f.make_not(f.make_equal(fx, fy)));
    f.set_root_term(phi);
    Ackermanizer ack(&f);
    ack.ackermanize();
    options.tsolver = {"euf"};
    options.print_model = true;
    engine = std::make_unique<SmtSolver>(options, &f);
    CNFizer(&f).cnfize();
    engine->add_formula_clauses();
    ASSERT_TRUE(engine->solve());
    f.set_root_term(phi);
    TermMap<Term*>& acks = ack.get_ack_map();
    ModelStore m(&f, *engine, definitions, acks, excluded);
    ASSERT_TRUE(m.has_model());
    acks.for_each([&](const Term*, Term* av) { EXPECT_EQ(m.get_model_value(av), nullptr) << av; });
    std::vector<Term*> four{num(4)};
    Term* f4 = m.get_model_value(f.make_UIF("f", four));
    ASSERT_NE(f4, nullptr);
    std::vector<Term*> at_y{m.get_model_value(y)};
    ASSERT_NE(at_y[0], nullptr);
    Term* fyv = m.get_model_value(f.make_UIF("f", at_y));
    ASSERT_NE(fyv, nullptr);
    EXPECT_NE(f4, fyv);  // f(x) != f(y) holds in the tables
}

TEST_F(ModelFixture, ExcludedTermsHaveNoValue) {
    Term *x = intv("x"), *y = intv("y");
    excluded.insert(y);
    auto m = solve({f.make_equal(x, y)});
    EXPECT_NE(value(*m, x), nullptr);
    EXPECT_EQ(value(*m, y), nullptr);
}

// x = y + 1 is false: the fresh value of x avoids the numbers of the
// Boolean model (0 and 1), so the completion keeps the disequality without
// a repair (which, with no arithmetic solver, could only give no model).
TEST_F(ModelFixture, FreshValuesAvoidTheNumbersOfDisequalities) {
    for (bool real : {true, false}) {
        Formula g;
        DataType t(real ? SimpleDataType::TYPE_REAL : SimpleDataType::TYPE_INTEGER, 0);
        g.declare_variable("x", t);
        g.declare_variable("y", t);
        Term *x = g.make_variable("x"), *y = g.make_variable("y");
        Term* phi = g.make_and(g.make_equal(y, g.make_number("0")),
                               g.make_not(g.make_equal(x, g.make_plus(y, g.make_number("1")))));
        SmtOptions o;
        o.tsolver = {"euf"};
        o.print_model = true;
        SmtSolver e(o, &g);
        g.set_root_term(phi);
        CNFizer(&g).cnfize();
        e.add_formula_clauses();
        ASSERT_TRUE(e.solve());
        g.set_root_term(phi);
        TermMap<Term*> defs, acks;
        ModelStore::TermSetById none;
        ModelStore m(&g, e, defs, acks, none);
        ASSERT_TRUE(m.has_model()) << real;
        ASSERT_NE(m.get_model_value(x), nullptr);
        EXPECT_EQ(m.get_model_value(y), g.make_number("0"));
        EXPECT_NE(m.get_model_value(x), g.make_number("1"));
    }
}

TEST_F(ModelFixture, ViolatedDisequalitiesOverNumbersAndWordsTriggerTheRepair) {
    Term *x = intv("x"), *y = intv("y");
    // An integer disequality that holds: a model.
    auto m = solve({f.make_not(f.make_equal(x, y)), f.make_equal(y, num(7))});
    EXPECT_TRUE(m->has_model());
    EXPECT_TRUE(m->check_model_on_disequalities({f.make_not(f.make_equal(x, y))}));
    // The same shape over words: one that fails asks for the repair (the
    // completion may give two words of a narrow width one value).
    DataType w(SimpleDataType::TYPE_WORD, 8);
    f.declare_variable("a", w);
    Term* a = f.make_variable("a");
    Term* lit = f.make_not(f.make_equal(a, f.make_word_constant(0u, 8)));
    m->model_map.assign(a, f.make_word_constant(1u, 8));
    EXPECT_TRUE(m->check_model_on_disequalities({lit}));
    m->model_map.assign(a, f.make_word_constant(0u, 8));
    EXPECT_FALSE(m->check_model_on_disequalities({lit}));
}

TEST_F(ModelFixture, DeepTermsAreValuedIteratively) {
    Term* x = intv("x");
    Term* y = intv("y");
    Term* t = x;
    const int depth = 30000;
    for (int i = 0; i < depth; i++) {
        std::vector<Term*> a{t};
        t = i == 0 ? fn("f", a) : f.make_UIF("f", a);
    }
    auto m = solve({f.make_equal(t, y), f.make_equal(x, num(1))});
    ASSERT_TRUE(m->has_model());
    EXPECT_EQ(int_value(*m, x), 1);
    EXPECT_NE(value(*m, y), nullptr);
    EXPECT_EQ(m->apply_cur_model(t), value(*m, y));
    EXPECT_TRUE(m->check_model());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
