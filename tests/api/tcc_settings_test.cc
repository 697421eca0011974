// A theory-check environment under the options of the library and under
// atoms of every shape: the options whose value its road fixes are refused
// and held, the others are in force from the first call that has the
// solver take something; an atom over a term if-then-else is decided as the
// same atom in an ordinary environment; and the graph solvers beside EUF
// take the atoms of its lemmas, or say why a check cannot be decided.
#include <set>
#include <string>

#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

bool same(qorv_term a, qorv_term b) { return a.repr == b.repr; }

TccSolver& solver_of(qorv_env tcc) { return *dynamic_cast<api::TccEnv&>(*api::env_of(tcc)).tcc_solver; }

// A tcc environment over a fresh ordinary one.
struct TccOver {
    ApiEnv owner;
    ApiEnv t;
    explicit TccOver(int flag) : t(qorv_create_tcc_env(owner.e, flag)) {}
};

// The answer of `call` at verbosity 1, with what it wrote to the log.
template <class Call>
int logged(Call call, std::string* log) {
    Logger& logger = the_logger();
    const int saved = logger.verbosity;
    qorv_set_verbosity(1);
    ::testing::internal::CaptureStdout();
    const int answer = call();
    *log = ::testing::internal::GetCapturedStdout();
    logger.verbosity = saved;
    return answer;
}

// ---- options -----------------------------------------------------------------------------

// The road fixes static learning (level 2), top-level propagation (none),
// the rail (off), the pure-literal filter (no polarities) and, with flag 0,
// mixed conflicts (off): any other value is refused with a warning line;
// the value the road takes, and every other option, is queued.
TEST(TccSettings, OptionsTheRoadFixesAreRefused) {
    struct Case {
        const char* name;
        const char* value;
        int flag;
        int answer;
    };
    const Case cases[] = {
        {"dual_rail", "cnf", 1, -1},          {"dual_rail", "circuit", 0, -1},   {"dual_rail", "off", 1, 0},
        {"sl", "2", 1, -1},                   {"sl", "0", 0, -1},                {"toplevelprop", "1", 1, -1},
        {"toplevelprop", "0", 0, -1},         {"pure_literal_filter", "true", 1, -1},
        {"pure_literal_filter", "false", 0, 0}, {"mixed_cs", "true", 0, -1},   {"mixed_cs", "false", 0, 0},
        {"mixed_cs", "true", 1, 0},           {"ghost_filter", "true", 0, 0},    {"dyn_ack", "true", 1, 0},
        {"restarts", "quick", 1, 0},          {"deduction", "1", 0, 0},          {"split_eq", "false", 1, 0},
        {"random_decisions", "true", 0, 0},   {"conservative_memory_usage", "1", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value + ", flag " + std::to_string(c.flag));
        TccOver tcc(c.flag);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(qorv_set_option(tcc.t.e, c.name, c.value), c.answer);
        const std::string warning = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(warning.find("qorv_set_option refused") != std::string::npos, c.answer != 0) << warning;
    }
}

// The set-up runs at the first call that has the solver take something, so
// the options are in force for the first atom already (its equality halves
// are told to the ghost filter, say); later options are refused. The
// values the road fixes hold whatever a preset says (QF_LRA's turns the
// pure-literal filter on).
TEST(TccSettings, OptionsAreInForceFromTheFirstAtom) {
    TccOver tcc(1);
    ApiEnv &owner = tcc.owner, &t = tcc.t;
    ASSERT_EQ(qorv_tcc_add_theory(t.e, QORV_LRA), 0);
    ASSERT_EQ(qorv_set_option(t.e, "ghost_filter", "true"), 0);
    const qorv_term x = owner.var("x", QORV_REAL), y = owner.var("y", QORV_REAL);
    ASSERT_EQ(qorv_tcc_add_constraint(t.e, owner.eq(x, y)), 0);
    const SmtOptions& options = solver_of(t.e).options;
    EXPECT_TRUE(options.ghost_filter);
    EXPECT_TRUE(options.incr_tsolvers);
    EXPECT_FALSE(options.pure_literal_filter);
    EXPECT_EQ(options.dual_rail, 0);
    EXPECT_EQ(qorv_set_option(t.e, "ghost_filter", "false"), -1);
    EXPECT_EQ(qorv_tcc_add_theory(t.e, QORV_UF), 0);
    // The solver keeps what it took: a reset does not open the options again.
    qorv_reset_env(t.e);
    EXPECT_EQ(qorv_set_option(t.e, "ghost_filter", "false"), -1);
}

// A reset leaves the theory-check solver as it was: an assertion made
// before it still contradicts an assumption after it.
TEST(TccSettings, ResetKeepsTheTheoryCheckSolver) {
    TccOver tcc(1);
    ApiEnv &owner = tcc.owner, &t = tcc.t;
    const qorv_term x = owner.var("x", QORV_REAL);
    const qorv_term le = qorv_make_leq(owner.e, x, owner.num("0"));
    qorv_tcc_add_theory(t.e, QORV_LRA);
    EXPECT_EQ(qorv_tcc_assert_formula(t.e, le), 0);
    qorv_reset_env(t.e);
    qorv_tcc_assume(t.e, le, 0);
    qorv_term conflict{nullptr};
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
}

// An environment given a rail value keeps one variable per atom: the
// clauses !(x = 1) and (x = 1 | y <= 0) make y <= 0 true, whatever was
// registered or added first.
TEST(TccSettings, RefusedRailLeavesOneVariablePerAtom) {
    for (const char* rail : {"cnf", "circuit"})
        for (bool theory_first : {false, true})
            for (bool register_first : {false, true}) {
                SCOPED_TRACE(std::string(rail) + (theory_first ? ", theory first" : "") +
                             (register_first ? ", registered first" : ""));
                TccOver tcc(1);
                ApiEnv &owner = tcc.owner, &t = tcc.t;
                const qorv_term x = owner.var("x", QORV_REAL), y = owner.var("y", QORV_REAL);
                ::testing::internal::CaptureStdout();
                EXPECT_EQ(qorv_set_option(t.e, "dual_rail", rail), -1);
                ::testing::internal::GetCapturedStdout();
                if (theory_first) qorv_tcc_add_theory(t.e, QORV_LRA);
                const qorv_term eq = owner.eq(x, owner.num("1")), le = qorv_make_leq(owner.e, y, owner.num("0"));
                if (register_first) {
                    EXPECT_EQ(qorv_tcc_add_constraint(t.e, eq), 0);
                }
                EXPECT_EQ(qorv_tcc_assert_formula(t.e, owner.lnot(eq)), 0);
                if (!theory_first) qorv_tcc_add_theory(t.e, QORV_LRA);
                EXPECT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(eq, le)), 0);
                qorv_term conflict = qorv_null_term;
                EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
                EXPECT_EQ(qorv_tcc_get_value(t.e, le), 1);
                EXPECT_EQ(qorv_tcc_get_value(t.e, eq), 0);
                EXPECT_EQ(solver_of(t.e).options.dual_rail, 0);
                qorv_tcc_assume(t.e, le, 0);
                EXPECT_EQ(qorv_tcc_check(t.e, 0, &conflict), 0);
                EXPECT_TRUE(same(conflict, le)) << repr(conflict);
            }
}

// ---- atoms over a term if-then-else ----------------------------------------------------------

struct Arith {
    qorv_theory theory;
    qorv_type type;
    const char* name;
};
const Arith kArith[] = {{QORV_LIA, QORV_INT, "LIA"},
                        {QORV_LRA, QORV_REAL, "LRA"},
                        {QORV_IDL, QORV_INT, "IDL"},
                        {QORV_RDL, QORV_REAL, "RDL"},
                        {QORV_UTVPI, QORV_INT, "UTVPI"}};

struct Cubes {
    std::vector<std::vector<qorv_term>> cubes;
    static void callback(qorv_term* model, int size, void* user) {
        static_cast<Cubes*>(user)->cubes.emplace_back(model, model + size);
    }
};

// ITE(b, x, y) < 0 is decided as it is in an ordinary environment (x = y =
// -1): assumed true it is consistent; with b, x >= 0 and y < 0 it is not,
// and the atom to undo, the implied atoms, the reasons and the cubes are the
// caller's atoms, never the variable that stands for it.
TEST(TccSettings, AtomOverATermIteIsDecided) {
    for (const Arith& a : kArith)
        for (int flag : {0, 1}) {
            SCOPED_TRACE(std::string(a.name) + " flag " + std::to_string(flag));
            TccOver tcc(flag);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            ASSERT_EQ(qorv_tcc_add_theory(t.e, a.theory), 0);
            const qorv_term b = owner.var("b"), x = owner.var("x", a.type), y = owner.var("y", a.type);
            const qorv_term zero = owner.num("0");
            const qorv_term ite = qorv_make_lt(owner.e, qorv_make_ite(owner.e, b, x, y), zero);
            const qorv_term x_neg = qorv_make_lt(owner.e, x, zero), y_neg = qorv_make_lt(owner.e, y, zero);
            const std::set<void*> callers{ite.repr, b.repr, x_neg.repr, y_neg.repr,     owner.lnot(ite).repr,
                                          owner.lnot(b).repr, owner.lnot(x_neg).repr, owner.lnot(y_neg).repr};
            auto caller_term = [&](qorv_term l) { return callers.count(l.repr) != 0; };

            ASSERT_EQ(qorv_tcc_add_constraint(t.e, ite), 0);
            qorv_tcc_assume(t.e, ite, 1);
            qorv_term conflict = qorv_null_term;
            EXPECT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
            EXPECT_EQ(qorv_tcc_get_value(t.e, ite), 1);
            EXPECT_EQ(qorv_tcc_get_value(t.e, owner.lnot(ite)), 0);

            qorv_tcc_assume(t.e, b, 1);
            qorv_tcc_assume(t.e, x_neg, 0);
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 0);
            EXPECT_TRUE(caller_term(conflict)) << repr(conflict);
            qorv_tcc_undo_all(t.e);

            // Implied by b and !(x < 0): the atom is false.
            qorv_tcc_assume(t.e, b, 1);
            qorv_tcc_assume(t.e, x_neg, 0);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
            EXPECT_EQ(qorv_tcc_get_value(t.e, ite), 0);
            std::vector<qorv_term> implied(size_t(qorv_tcc_has_implied(t.e)) + 1);
            const int n = qorv_tcc_get_implied(t.e, implied.data());
            // Neither the variable nor the atoms of its definition (over
            // the "_itev" variable of the if-then-else).
            for (int i = 0; i < n; i++) EXPECT_TRUE(caller_term(implied[size_t(i)])) << repr(implied[size_t(i)]);
            qorv_term reason = qorv_null_term;
            EXPECT_EQ(qorv_tcc_get_reason(t.e, ite, &reason), 1);
            EXPECT_TRUE(caller_term(reason)) << repr(reason);
            qorv_tcc_assume(t.e, ite, 1);
            EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
            EXPECT_TRUE(caller_term(conflict)) << repr(conflict);
            qorv_tcc_undo(t.e, ite);
            qorv_tcc_undo_all(t.e);

            // Over the atom and b: every one of the four combinations.
            qorv_term important[] = {ite, b};
            Cubes m;
            EXPECT_EQ(qorv_tcc_all_sat(t.e, important, 2, &Cubes::callback, &m), 4);
            std::set<std::set<void*>> seen;
            for (const auto& cube : m.cubes) {
                EXPECT_EQ(cube.size(), 2u);
                std::set<void*> c;
                for (qorv_term l : cube) {
                    EXPECT_TRUE(caller_term(l)) << repr(l);
                    c.insert(l.repr);
                }
                seen.insert(c);
            }
            EXPECT_EQ(seen.size(), 4u);
        }
}

// ---- the graph solvers beside EUF ------------------------------------------------------------

// x0 - x2 = 3 and x1 - x2 = 4 beside x0 = x1 (or f(x0) = 3 and f(x1) = 4):
// EUF's congruence finds the conflict and, with option dyn_ack, adds the
// lemma x0 = x1 -> (x0 - x2) = (x1 - x2) (f(x0) = f(x1)), whose new atom only
// EUF is told. The graph solver reads it as the difference it is (leaves
// the equality of applications to EUF, as it leaves those it was told), and
// every later check and solve is decided.
TEST(TccSettings, GraphSolversTakeTheAtomsOfEufLemmas) {
    for (qorv_theory theory : {QORV_IDL, QORV_UTVPI})
        for (bool applications : {false, true})
            for (int flag : {0, 1}) {
                SCOPED_TRACE(std::string(theory == QORV_IDL ? "IDL" : "UTVPI") + (applications ? " f" : "") +
                             " flag " + std::to_string(flag));
                TccOver tcc(flag);
                ApiEnv &owner = tcc.owner, &t = tcc.t;
                ASSERT_EQ(qorv_tcc_add_theory(t.e, QORV_UF), 0);
                ASSERT_EQ(qorv_tcc_add_theory(t.e, theory), 0);
                ASSERT_EQ(qorv_set_option(t.e, "dyn_ack", "true"), 0);
                // Sets the environment up.
                ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.t()), 0);
                qorv_term x0 = owner.var("x0", QORV_INT), x1 = owner.var("x1", QORV_INT),
                          x2 = owner.var("x2", QORV_INT);
                qorv_type arg = QORV_INT;
                const qorv_decl f = qorv_declare_uif(owner.e, "f", QORV_INT, 1, &arg);
                const qorv_term a = owner.eq(x0, x1);
                const qorv_term b = owner.eq(applications ? qorv_make_uif(owner.e, f, &x0) : qorv_make_minus(owner.e, x0, x2),
                                             owner.num("3"));
                const qorv_term c = owner.eq(applications ? qorv_make_uif(owner.e, f, &x1) : qorv_make_minus(owner.e, x1, x2),
                                             owner.num("4"));
                ASSERT_EQ(qorv_tcc_add_constraint(t.e, a), 0);
                qorv_tcc_assume(t.e, b, 1);
                qorv_tcc_assume(t.e, c, 1);
                qorv_term conflict = qorv_null_term;
                for (int round = 0; round < 3; round++) {
                    qorv_tcc_assume(t.e, a, 1);
                    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
                    qorv_tcc_undo(t.e, a);
                    std::string log;
                    EXPECT_EQ(logged([&] { return qorv_tcc_solve(t.e, &conflict); }, &log), 1) << log;
                    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
                    qorv_tcc_assume(t.e, a, 0);
                    EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
                    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
                    qorv_tcc_undo(t.e, a);
                }
            }
}

// An atom a graph solver holds but cannot read (no difference, no UTVPI
// constraint) and that no other solver decides: a check that would answer 1
// cannot be decided and says why.
TEST(TccSettings, GraphSolverSaysWhyItCannotDecide) {
    for (qorv_theory theory : {QORV_IDL, QORV_UTVPI})
        for (int flag : {0, 1}) {
            const bool idl = theory == QORV_IDL;
            SCOPED_TRACE(std::string(idl ? "IDL" : "UTVPI") + " flag " + std::to_string(flag));
            TccOver tcc(flag);
            ApiEnv &owner = tcc.owner, &t = tcc.t;
            ASSERT_EQ(qorv_tcc_add_theory(t.e, theory), 0);
            const qorv_term x0 = owner.var("x0", QORV_INT), x1 = owner.var("x1", QORV_INT),
                            x2 = owner.var("x2", QORV_INT);
            qorv_term sum = qorv_make_plus(owner.e, x0, x1);
            if (!idl) sum = qorv_make_plus(owner.e, sum, x2);
            qorv_tcc_assume(t.e, qorv_make_leq(owner.e, sum, owner.num("3")), 1);
            qorv_term conflict = qorv_null_term;
            std::string log;
            EXPECT_EQ(logged([&] { return qorv_tcc_check(t.e, 1, &conflict); }, &log), -1);
            EXPECT_NE(log.find(idl ? "the difference-logic solver cannot decide" : "the UTVPI solver cannot decide"),
                      std::string::npos)
                << log;
            EXPECT_EQ(logged([&] { return qorv_tcc_solve(t.e, &conflict); }, &log), -1);
            EXPECT_NE(log.find("cannot decide"), std::string::npos) << log;
        }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
