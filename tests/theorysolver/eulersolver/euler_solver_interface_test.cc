// The integer solver's theory adapter: which atoms it takes (integer
// atoms, uninterpreted applications only as interface equalities,
// split-marked inequalities set aside), literals pushed and popped by
// backtrack points, checks (undecided counts as consistent), conflicts as
// literals, model values as numbers; and the adapter inside a running
// engine on random integer equality problems against z3.
#include "theorysolver/eulersolver/euler_solver_interface.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/logger.h"
#include "engine/engine_kit.h"
#include "engine/linear_term_mapper.h"
#include "engine/theory_solver_manager.h"
#include "preprocess/equality_splitter.h"
#include "scratch_dir.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Adapter : ::testing::Test {
    ih_test::ScratchDir scratch;  // a fresh working directory for the solves
    EngineKit kit;
    Term *x = kit.intv("x"), *y = kit.intv("y");
    std::unique_ptr<EulerSolverInterface> euler;

    void SetUp() override {
        kit.make_engine();
        euler = std::make_unique<EulerSolverInterface>(*kit.engine, Euler_Class::IH_BASIC, nullptr);
    }
    Formula& f() { return kit.f; }
    Term* num(const char* text) { return kit.num(text); }
    Term* times(const char* c, Term* t) { return f().make_times(num(c), t); }
    // Registers the atoms with the engine and tells them to the adapter.
    void tell(std::vector<Term*> atoms) {
        for (Term* a : atoms) kit.var_of(a);
        euler->tell_atoms(atoms);
    }
    Lit lit(Term* atom, bool value = true) { return kit.lit(atom, value); }
    int push(std::vector<Lit> lits) { return euler->push_constraints(lits); }
    const std::vector<int>& pushed() { return euler->front_end().get_pushed_ids(); }
    static int id(Lit l) { return LinearTermMapper::lit_to_constraint(l); }
};

TEST_F(Adapter, NameAndCapabilities) {
    EXPECT_EQ(euler->get_name(), "euler");
    EXPECT_FALSE(euler->supports_deduction());
    EXPECT_TRUE(euler->is_fully_incremental());
    EXPECT_FALSE(euler->supports_euf());
}

TEST_F(Adapter, WhichAtomsAreTaken) {
    DataType fun;
    fun.add_type(SimpleDataType::TYPE_INTEGER, 0);
    fun.add_type(SimpleDataType::TYPE_INTEGER, 0);
    f().declare_variable("g", fun);
    std::vector<Term*> args{y};
    Term* gy = f().make_UIF("g", args);
    Term* u = kit.realv("u");
    Term* int_leq = f().make_leq(x, num("3"));
    Term* real_leq = f().make_leq(u, num("3"));
    Term* eq_app = f().make_equal(x, gy);
    Term* sum_app = f().make_leq(f().make_plus(x, gy), num("3"));
    tell({int_leq, real_leq, eq_app, sum_app});
    for (Term* taken : {int_leq, sum_app}) EXPECT_EQ(push({lit(taken)}), taken == int_leq ? 1 : 2) << taken;
    // Never told: ignored with a log line.
    EXPECT_EQ(push({lit(real_leq), lit(eq_app, false), lit(eq_app)}), 2);
    EXPECT_EQ(pushed(), (std::vector<int>{id(lit(int_leq)), id(lit(sum_app))}));
    // An interface equality is taken although can_handle refuses it.
    euler->tell_interface_equalities({eq_app});
    EXPECT_EQ(push({lit(eq_app)}), 3);
    EXPECT_FALSE(EulerSolverInterface::can_handle(eq_app));
    EXPECT_FALSE(EulerSolverInterface::can_handle(gy));
    EXPECT_TRUE(EulerSolverInterface::can_handle(sum_app));
}

TEST_F(Adapter, PushingCountsAndBacktrackPoints) {
    Term* a = f().make_leq(x, num("3"));
    Term* b = f().make_leq(y, num("5"));
    Term* c = f().make_equal(x, y);
    tell({a, b, c});
    EXPECT_EQ(push({}), 0);
    EXPECT_EQ(push({lit(a)}), 1);
    euler->push_backtrack_point();
    EXPECT_EQ(push({}), 0);
    EXPECT_EQ(push({lit(b), lit(b)}), 2);  // twice counts twice
    euler->push_backtrack_point();
    EXPECT_EQ(push({lit(c), lit(a, false)}), 2);
    EXPECT_EQ(pushed().size(), 5u);
    for (int keep : {2, 7, -1}) {
        euler->goto_backtrack_point(keep);
        EXPECT_EQ(pushed().size(), 5u) << keep;
    }
    euler->goto_backtrack_point(1);
    EXPECT_EQ(pushed(), (std::vector<int>{id(lit(a)), id(lit(b)), id(lit(b))}));
    EXPECT_EQ(push({}), 2);
    euler->goto_backtrack_point(0);
    EXPECT_EQ(pushed(), (std::vector<int>{id(lit(a))}));
    EXPECT_EQ(push({}), 1);
}

TEST_F(Adapter, SplitMarkedAtoms) {
    Term* eq = f().make_equal(x, times("2", y));
    Term *le1 = nullptr, *le2 = nullptr;
    EqualitySplitter splitter(&f());
    splitter.split_equality(eq, le1, le2, nullptr, true);
    kit.engine->note_split_equality(eq, le1, le2);
    tell({eq, le1, le2});
    EXPECT_EQ(push({lit(le1), lit(le2)}), 0);
    EXPECT_EQ(push({lit(le1, false)}), 1);  // its negation, a strict inequality, is taken
    EXPECT_EQ(push({lit(eq, false)}), 1);   // a disequality is not
    EXPECT_EQ(push({lit(eq)}), 2);
    EXPECT_EQ(pushed(), (std::vector<int>{id(lit(le1, false)), id(lit(eq))}));
}

TEST_F(Adapter, ChecksConflictsAndValues) {
    Term* e1 = f().make_equal(x, times("2", y));
    Term* e2 = f().make_equal(x, num("7"));
    Term* le = f().make_leq(y, num("10"));
    tell({e1, e2, le});
    push({lit(le), lit(e1)});
    EXPECT_TRUE(euler->check(true));
    EXPECT_TRUE(euler->check(false));  // undecided in the base core: consistent
    EXPECT_EQ(euler->front_end().dontknow_count, 1);
    Term* vx = euler->get_model_value(x);
    ASSERT_NE(vx, nullptr);
    EXPECT_EQ(vx, num("0"));
    euler->push_backtrack_point();
    push({lit(e2)});
    EXPECT_FALSE(euler->check(false));
    std::vector<Lit> conflict{lit(le)};
    euler->get_conflict_set(&conflict);
    EXPECT_EQ(conflict, (std::vector<Lit>{lit(e2), lit(e1)}));
    euler->goto_backtrack_point(0);
    EXPECT_TRUE(euler->check(false));
}

TEST_F(Adapter, ValueOfAnUnseenTermIsNullWithoutALogLine) {
    Term* w = kit.intv("w");
    tell({f().make_leq(x, num("3"))});
    Logger& log = the_logger();
    const int32_t saved = log.verbosity;
    log.verbosity = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(euler->get_model_value(w), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    log.verbosity = saved;
    EXPECT_EQ(out, "");
    // Known to the mapper, never in a pushed constraint: no value, a log line.
    log.verbosity = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(euler->get_model_value(x), nullptr);
    const std::string logged = testing::internal::GetCapturedStdout();
    log.verbosity = saved;
    EXPECT_NE(logged.find("EULER - COULD NOT GET VALUE FOR: "), std::string::npos) << logged;
}

// ---- inside a running engine ---------------------------------------------------

// Builds the adapter with a core of the given kind for the engine under
// the name "laz" while it lives.
class ScopedEulerFactory {
public:
    explicit ScopedEulerFactory(Euler_Class::SolverType type) {
        previous = the_theory_solver_manager().replace_factory("laz", new Factory(type));
    }
    ~ScopedEulerFactory() { delete the_theory_solver_manager().replace_factory("laz", previous); }

private:
    struct Factory : TheorySolverFactory {
        explicit Factory(Euler_Class::SolverType t) : type(t) {}
        TheorySolver* operator()(SmtSolver& e) override { return new EulerSolverInterface(e, type, nullptr); }
        Euler_Class::SolverType type;
    };
    TheorySolverFactory* previous;
};

// Random problems over integer equalities (coefficients up to 12, 3 to 6
// variables), with inequalities too when `inequalities`: conjunctions of
// unit atoms, and clauses of one to three atoms. Negated equalities are the
// linear-arithmetic part's business, and the inequality handler may find
// no conflict where there is one, so the adapter alone is sound for UNSAT
// only: every UNSAT must be z3's, and a conjunction of unit equalities is
// decided exactly.
// z3 decides all of these scripts today; the engine leaves none undecided.
const OracleBounds kBounds = OracleBounds::decided(0.95).allow(Unknown::integer_budget, 0.02);

void random_problems_against_z3(Euler_Class::SolverType type, bool inequalities, unsigned seed) {
    ih_test::ScratchDir scratch;
    ScopedEulerFactory factory(type);
    std::mt19937 rng(seed);
    std::vector<std::string> scripts, expected;
    OurAnswers ours(kBounds, "laz over the integer handler");
    int unsat = 0;
    const int problems = scaled(300);
    for (int n = 0; n < problems; n++) {
        if (!begin_case(n)) continue;
        rng.seed(seed + uint32_t(n));
        EngineKit kit;
        kit.options.tsolver = {"laz"};
        kit.options.incr_tsolvers = true;
        SmtSolver& e = kit.make_engine();
        const int nvars = 3 + (int)(rng() % 4);
        std::vector<Term*> vars;
        std::vector<int> planted;
        std::ostringstream script;
        for (int i = 0; i < nvars; i++) {
            vars.push_back(kit.intv("v" + std::to_string(i)));
            planted.push_back((int)(rng() % 11) - 5);
            script << "(declare-fun v" << i << " () Int)\n";
        }
        auto random_eq = [&](std::string& text) {
            Term* sum = kit.num("0");
            std::ostringstream smt;
            smt << "(= (+ 0";
            int at_planted = 0;
            for (int t = 0; t < 2; t++) {
                const int i = (int)(rng() % nvars);
                const int c = (int)(rng() % 25) - 12;
                if (c == 0) continue;
                at_planted += c * planted[i];
                sum = kit.f.make_plus(sum, kit.f.make_times(kit.num(std::to_string(c)), vars[i]));
                smt << " (* " << (c < 0 ? "(- " + std::to_string(-c) + ")" : std::to_string(c)) << " v" << i << ")";
            }
            // Most atoms hold at a planted point, so that some problems are
            // satisfiable; the others are random.
            const int k = rng() % 4 != 0 ? at_planted : (int)(rng() % 21) - 10;
            smt << ") " << (k < 0 ? "(- " + std::to_string(-k) + ")" : std::to_string(k)) << ")";
            text = smt.str();
            if (inequalities && rng() % 2 == 0) {
                text = "(<=" + text.substr(2);
                return kit.f.make_leq(sum, kit.num(std::to_string(k)));
            }
            return kit.f.make_equal(sum, kit.num(std::to_string(k)));
        };
        const bool units_only = n % 2 == 0;
        const int clauses = 2 + (int)(rng() % 5);
        for (int c = 0; c < clauses; c++) {
            const int width = units_only ? 1 : 1 + (int)(rng() % 3);
            std::vector<Term*> clause;
            std::string text, disjunction = "(or";
            for (int w = 0; w < width; w++) {
                Term* atom = random_eq(text);
                clause.push_back(atom);
                disjunction += " " + text;
            }
            e.add_clause(clause, false, true);
            script << "(assert " << disjunction << "))\n";
        }
        note_case(script.str());
        bool sat = false;
        try {
            sat = e.solve();
        } catch (const TheorySolver::ExceptionIncomplete&) {
            ours.unknown(Unknown::integer_budget);
            continue;
        }
        ours.decided();
        if (!sat) {
            unsat++;
            scripts.push_back(script.str());
            expected.push_back("unsat");
        } else if (units_only && !inequalities) {
            scripts.push_back(script.str());
            expected.push_back("sat");
        }
    }
    const std::vector<std::string> answers = z3_check(scripts, kBounds, "QF_LIA", 2000);
    ASSERT_EQ(answers.size(), scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < answers.size(); i++) {
        if (answers[i] == expected[i] || answers[i] == "unknown") continue;
        if (++disagreements <= 5) ADD_FAILURE() << "z3: " << answers[i] << ", engine: " << expected[i] << "\n" << scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    ours.check();
    EXPECT_GT(unsat, problems / 10);
    std::cout << problems << " problems, " << unsat << " unsatisfiable, " << scripts.size() << " checked by z3" << std::endl;
}

TEST(AdapterInEngine, RandomEqualityProblemsAgainstZ3) { random_problems_against_z3(Euler_Class::IH_BASIC, false, 4242); }

// The handler over the arithmetic simplex decides inequalities as well:
// its conflicts, learnt by the engine across backtracking, stay sound.
TEST(AdapterInEngine, RandomProblemsWithInequalitiesAgainstZ3) {
    random_problems_against_z3(Euler_Class::IH_LA, true, 4343);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
