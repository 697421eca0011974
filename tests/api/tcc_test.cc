// Incremental theory checks through the C API, over EUF atoms: conflicts and
// undo, implied atoms and their reasons, truth values across undo-all,
// registration, background clauses and all-sat on a tcc environment.
#include "api_kit.h"
#include "core/error_manager.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A tcc environment over an ordinary one, with x, y, z and the atoms of
// their equalities.
struct Tcc {
    ApiEnv owner;
    qorv_env e;
    qorv_term x, y, z, xy, yz, xz;
    explicit Tcc(int flag = 1) {
        e = qorv_create_tcc_env(owner.e, flag);
        EXPECT_EQ(qorv_tcc_add_theory(e, QORV_UF), 0);
        x = owner.var("x", QORV_INT);
        y = owner.var("y", QORV_INT);
        z = owner.var("z", QORV_INT);
        xy = qorv_make_equal(e, x, y);
        yz = qorv_make_equal(e, y, z);
        xz = qorv_make_equal(e, x, z);
        for (qorv_term a : {xy, yz, xz}) EXPECT_EQ(qorv_tcc_add_constraint(e, a), 0);
    }
    ~Tcc() { qorv_destroy_tcc_env(e); }
};

bool same(qorv_term a, qorv_term b) { return a.repr == b.repr; }

TEST(Tcc, ConflictNamesAnAssumptionAndUndoingItRestoresConsistency) {
    for (int flag : {0, 1}) {
        Tcc t(flag);
        qorv_tcc_assume(t.e, t.xy, 1);
        qorv_tcc_assume(t.e, t.yz, 1);
        qorv_tcc_assume(t.e, t.xz, 0);
        qorv_term conflict = qorv_null_term;
        for (int complete : {0, 1}) {
            ASSERT_EQ(qorv_tcc_check(t.e, complete, &conflict), 0) << "flag " << flag;
            EXPECT_TRUE(same(conflict, t.xy) || same(conflict, t.yz) || same(conflict, t.xz)) << repr(conflict);
        }
        qorv_tcc_undo(t.e, conflict);
        EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), 1);
    }
}

TEST(Tcc, ImpliedAtomsAndTheirReasons) {
    Tcc t;
    // Background: x = y and y = z imply x = z through a clause.
    ASSERT_EQ(qorv_tcc_assert_formula(
                  t.e, qorv_make_or(t.e, qorv_make_not(t.e, qorv_make_and(t.e, t.xy, t.yz)), t.xz)),
              0);
    qorv_tcc_assume(t.e, t.xy, 1);
    qorv_tcc_assume(t.e, t.yz, 1);
    qorv_term conflict;
    ASSERT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
    const int n = qorv_tcc_has_implied(t.e);
    ASSERT_GE(n, 1);
    std::vector<qorv_term> implied(static_cast<size_t>(n));
    ASSERT_EQ(qorv_tcc_get_implied(t.e, implied.data()), n);
    EXPECT_NE(std::find_if(implied.begin(), implied.end(), [&](qorv_term a) { return same(a, t.xz); }),
              implied.end());
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xz), 1);
    qorv_term reason = qorv_null_term;
    ASSERT_EQ(qorv_tcc_get_reason(t.e, t.xz, &reason), 1);
    // The engine names the atom decided last among the atom and what it
    // follows from; for an implied atom that is the atom itself here.
    EXPECT_TRUE(same(reason, t.xy) || same(reason, t.yz) || same(reason, t.xz)) << repr(reason);
    // Constants have no reason; the out-argument holds the null term.
    EXPECT_EQ(qorv_tcc_get_reason(t.e, qorv_make_true(t.e), &reason), 0);
    EXPECT_TRUE(QORV_ERROR_TERM(reason));

    qorv_tcc_undo_all(t.e);
    EXPECT_EQ(qorv_tcc_has_implied(t.e), 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xz), -1);
    EXPECT_EQ(qorv_tcc_get_reason(t.e, t.xz, &reason), 0);
}

TEST(Tcc, ValuesAcrossAssumeUndoAndUndoAll) {
    Tcc t;
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), -1);
    qorv_tcc_assume(t.e, t.xy, 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    qorv_tcc_assume(t.e, t.yz, 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), 0);
    qorv_tcc_undo(t.e, t.yz);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    EXPECT_EQ(qorv_tcc_undo_all(t.e), 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, qorv_make_true(t.e)), 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, qorv_make_false(t.e)), 0);
}

TEST(Tcc, RegistrationTheoriesAndBackgroundClauses) {
    Tcc t;
    EXPECT_EQ(qorv_tcc_add_theory(t.e, QORV_UF), -1);
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, qorv_make_true(t.e)), 0);
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, qorv_make_and(t.e, t.xy, t.yz)), -1);

    // Background: x = y or y = z. Assuming both false is inconsistent.
    ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(t.e, t.xy, t.yz)), 0);
    qorv_tcc_assume(t.e, t.xy, 0);
    qorv_term conflict;
    ASSERT_EQ(qorv_tcc_check(t.e, 0, &conflict), 1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.yz), 1);
    qorv_tcc_assume(t.e, t.yz, 0);
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 0);
    qorv_tcc_undo(t.e, conflict);
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
}

struct Count {
    int models = 0;
    int atoms = 0;
    static void callback(qorv_term*, int size, void* user) {
        auto* c = static_cast<Count*>(user);
        c->models++;
        c->atoms += size;
    }
};

// A term that is neither an atom nor the negation of one is refused by every
// function that takes an atom, each with a warning line, and changes
// nothing.
TEST(Tcc, NonAtomsAreRefusedWithAWarning) {
    Tcc t;
    qorv_term both = qorv_make_and(t.e, t.xy, t.yz);
    qorv_term not_both = qorv_make_not(t.e, both);
    qorv_tcc_assume(t.e, t.xy, 1);
    const int warnings = the_error_manager().num_warnings;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(qorv_tcc_add_constraint(t.e, not_both), -1);
    qorv_tcc_assume(t.e, both, 0);
    qorv_tcc_assume(t.e, not_both, 1);
    EXPECT_EQ(qorv_tcc_undo(t.e, both), -1);
    EXPECT_EQ(qorv_tcc_get_value(t.e, both), -1);
    qorv_term reason = t.xy;
    EXPECT_EQ(qorv_tcc_get_reason(t.e, not_both, &reason), 0);
    EXPECT_TRUE(QORV_ERROR_TERM(reason));
    qorv_term important[] = {t.xy, both};
    Count c;
    EXPECT_EQ(qorv_tcc_all_sat(t.e, important, 2, Count::callback, &c), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(the_error_manager().num_warnings, warnings + 7);
    for (const char* f : {"qorv_tcc_add_constraint", "qorv_tcc_assume", "qorv_tcc_undo", "qorv_tcc_get_value",
                          "qorv_tcc_get_reason", "qorv_tcc_all_sat"})
        EXPECT_NE(out.find(std::string(f) + " refused: the term is neither an atom nor the negation of one"),
                  std::string::npos)
            << f << "\n" << out;
    EXPECT_EQ(c.models, 0);
    EXPECT_EQ(qorv_tcc_get_value(t.e, t.xy), 1);
    qorv_term conflict;
    EXPECT_EQ(qorv_tcc_check(t.e, 1, &conflict), 1);
    EXPECT_EQ(dynamic_cast<api::TccEnv&>(*api::env_of(t.e)).tcc_solver->assumptions_stack.size(), 1u);
}

TEST(Tcc, AllSatReportsEveryModelItCounts) {
    Tcc t;
    ASSERT_EQ(qorv_tcc_assert_formula(t.e, qorv_make_or(t.e, t.xy, t.yz)), 0);
    qorv_term atoms[] = {t.xy, t.yz, t.xz};
    Count c;
    const int n = qorv_tcc_all_sat(t.e, atoms, 3, Count::callback, &c);
    EXPECT_GE(n, 1);
    EXPECT_EQ(c.models, n);
    EXPECT_LE(c.atoms, 3 * n);
}

// No selector guards the blocking clauses of a tcc enumeration: they stay
// for good. The first enumeration reports each model of the background over
// its atoms once (against the truth table), a second one reports none, and
// a solve answers unsatisfiable; in both tcc modes.
TEST(Tcc, AllSatBlocksEveryModelItReportsForGood) {
    struct Case {
        const char* name;
        qorv_term (*make)(qorv_env, qorv_term, qorv_term);
        bool (*holds)(bool, bool);
    };
    const Case cases[] = {
        {"p | q", qorv_make_or, [](bool p, bool q) { return p || q; }},
        {"p & q", qorv_make_and, [](bool p, bool q) { return p && q; }},
        {"p xor q", qorv_make_xor, [](bool p, bool q) { return p != q; }},
        {"p -> q", qorv_make_implies, [](bool p, bool q) { return !p || q; }},
    };
    for (int flag : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", flag " + std::to_string(flag));
            ApiEnv owner;
            ApiEnv t(qorv_create_tcc_env(owner.e, flag));
            qorv_term p = owner.var("p"), q = owner.var("q");
            ASSERT_EQ(qorv_tcc_assert_formula(t.e, c.make(owner.e, p, q)), 0);
            std::set<std::vector<std::string>> expected;
            for (bool vp : {false, true})
                for (bool vq : {false, true})
                    if (c.holds(vp, vq)) {
                        std::vector<std::string> m{vp ? "p" : "!(p)", vq ? "q" : "!(q)"};
                        std::sort(m.begin(), m.end());
                        expected.insert(m);
                    }
            qorv_term atoms[] = {p, q};
            ModelLog log;
            EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &ModelLog::callback, &log), static_cast<int>(expected.size()));
            std::set<std::vector<std::string>> reported;
            for (std::vector<std::string> m : log.models) {
                std::sort(m.begin(), m.end());
                reported.insert(m);
            }
            EXPECT_EQ(reported, expected);
            EXPECT_EQ(log.models.size(), expected.size());

            log.models.clear();
            EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &ModelLog::callback, &log), 0);
            EXPECT_TRUE(log.models.empty());
            qorv_term conflict;
            EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), QORV_UNSAT);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
