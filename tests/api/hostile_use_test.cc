// Careless use of the C API: handles kept past their environment's life,
// handles of one environment given to another, and calls made from inside
// an all-sat callback. A destroyed environment's handle names nothing, also
// once a new environment sits at its old address; terms and declarations of
// another or a destroyed environment are refused without being read; a call
// from a callback that would change the environment being searched (or
// destroy the creator of its terms) is refused with a warning line, and the
// enumeration goes on as if it had not been made.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api_kit.h"
#include "core/error_manager.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

void no_model(qorv_term*, int, void*) {}

qorv_term bool_var(qorv_env e, const char* name) {
    return qorv_make_variable(e, qorv_declare_variable(e, name, QORV_BOOL));
}

// ---- stale and foreign handles ---------------------------------------------------------------------

TEST(StaleHandles, ADestroyedEnvironmentNamesNothingOnceItsAddressIsTaken) {
    enum Kind { ORDINARY, SHARED, TCC };
    for (Kind kind : {ORDINARY, SHARED, TCC}) {
        SCOPED_TRACE(kind);
        ApiEnv owner;
        auto make = [&] {
            return kind == ORDINARY ? qorv_create_env()
                   : kind == SHARED ? qorv_create_shared_env(owner.e)
                                    : qorv_create_tcc_env(owner.e, 1);
        };
        // The atom p of the term manager an environment uses.
        auto p_of = [&](qorv_env e) { return bool_var(kind == ORDINARY ? e : owner.e, "p"); };
        const qorv_env dead = make();
        qorv_destroy_env(dead);
        // New environments of the kind: the first ones likely sit at the
        // freed address.
        std::vector<qorv_env> live;
        for (int i = 0; i < 3; i++) {
            live.push_back(make());
            EXPECT_NE(live.back().repr, dead.repr);
            if (kind == TCC)
                qorv_tcc_assume(live.back(), p_of(live.back()), 1);
            else
                ASSERT_EQ(qorv_assert_formula(live.back(), p_of(live.back())), 0);
        }
        // Every call through the dead handle is refused, a second destroy too.
        const qorv_term not_p = qorv_make_not(live[0], p_of(live[0]));
        if (kind == TCC) {
            EXPECT_EQ(qorv_tcc_assert_formula(dead, not_p), -1);
            qorv_tcc_assume(dead, p_of(live[0]), 0);
            EXPECT_EQ(qorv_tcc_undo_all(dead), -1);
            qorv_destroy_tcc_env(dead);
        } else {
            EXPECT_EQ(qorv_assert_formula(dead, not_p), -1);
            EXPECT_EQ(qorv_push_backtrack_point(dead), -1);
            qorv_reset_env(dead);
            qorv_destroy_env(dead);
        }
        // None of them reached a live environment.
        for (qorv_env e : live) {
            if (kind == TCC) {
                EXPECT_EQ(qorv_tcc_get_value(e, p_of(e)), 1);
                qorv_term conflict = qorv_null_term;
                EXPECT_EQ(qorv_tcc_solve(e, &conflict), QORV_SAT);
            } else {
                int n = 0;
                std::free(qorv_get_asserted_formulas(e, &n));
                EXPECT_EQ(n, 1);
                EXPECT_EQ(qorv_pop_backtrack_point(e), -1);
                EXPECT_EQ(qorv_solve(e), QORV_SAT);
            }
            qorv_destroy_env(e);
        }
    }
}

// Terms and declarations of one environment: Boolean p, integer x, a word
// w and a function f from integers to integers, with f(x) and x + 1.
struct Handles {
    qorv_decl dp, dx, df;
    qorv_term p, x, w, fx, sum;
    explicit Handles(qorv_env e) {
        qorv_type int_arg = QORV_INT;
        dp = qorv_declare_variable(e, "p", QORV_BOOL);
        dx = qorv_declare_variable(e, "x", QORV_INT);
        df = qorv_declare_uif(e, "f", QORV_INT, 1, &int_arg);
        p = qorv_make_variable(e, dp);
        x = qorv_make_variable(e, dx);
        w = qorv_make_variable(e, qorv_declare_variable(e, "w", QORV_BV + 8));
        fx = qorv_make_uif(e, df, &x);
        sum = qorv_make_plus(e, x, qorv_make_number(e, "1"));
    }
};

// Every call of `e` that takes a term or a declaration refuses those of
// `h` (handles of another term manager), given its own handles for the
// other operands.
void expect_refused_in(qorv_env e, const Handles& own, const Handles& h) {
    qorv_term own_x = own.x;
    qorv_term foreign_p = h.p;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"not", [&] { return QORV_ERROR_TERM(qorv_make_not(e, h.p)); }},
        {"and", [&] { return QORV_ERROR_TERM(qorv_make_and(e, own.p, h.p)); }},
        {"equal", [&] { return QORV_ERROR_TERM(qorv_make_equal(e, h.x, own.x)); }},
        {"plus", [&] { return QORV_ERROR_TERM(qorv_make_plus(e, own.x, h.x)); }},
        {"lt", [&] { return QORV_ERROR_TERM(qorv_make_lt(e, h.sum, own.x)); }},
        {"ite", [&] { return QORV_ERROR_TERM(qorv_make_ite(e, h.p, own.x, own.x)); }},
        {"bv not", [&] { return QORV_ERROR_TERM(qorv_make_bv_not(e, h.w)); }},
        {"variable", [&] { return QORV_ERROR_TERM(qorv_make_variable(e, h.dp)); }},
        {"application", [&] { return QORV_ERROR_TERM(qorv_make_uif(e, h.df, &own_x)); }},
        {"replace args", [&] { return QORV_ERROR_TERM(qorv_replace_args(e, h.fx, &own_x)); }},
        {"assert", [&] { return qorv_assert_formula(e, h.p) == -1; }},
        {"preferred", [&] { return qorv_add_preferred_for_branching(e, h.p) == -1; }},
        {"model value", [&] { return QORV_ERROR_TERM(qorv_get_model_value(e, h.p)); }},
        {"all-sat", [&] { return qorv_all_sat(e, &foreign_p, 1, no_model, nullptr) == -1; }},
        {"print", [&] { return qorv_to_qorv(e, h.p) == nullptr; }},
        {"name", [&] { return qorv_term_get_name(e, h.x) == nullptr; }},
    };
    for (const auto& [name, refused] : calls) EXPECT_TRUE(refused()) << name;

    qorv_env tcc = qorv_create_tcc_env(e, 1);
    EXPECT_EQ(qorv_tcc_add_constraint(tcc, h.p), -1);
    EXPECT_EQ(qorv_tcc_assert_formula(tcc, h.p), -1);
    qorv_tcc_assume(tcc, h.p, 1);
    EXPECT_EQ(qorv_tcc_get_value(tcc, h.p), -1);
    qorv_destroy_tcc_env(tcc);
}

TEST(StaleHandles, TermsAndDeclarationsOfAnotherOrADestroyedEnvironment) {
    ApiEnv other;
    const Handles live(other.e);
    qorv_env dead_env = qorv_create_env();
    const Handles dead(dead_env);
    qorv_destroy_env(dead_env);
    ApiEnv a;  // likely over the memory the destroyed one freed
    const Handles own(a.e);
    {
        SCOPED_TRACE("a live environment's handles");
        expect_refused_in(a.e, own, live);
    }
    {
        SCOPED_TRACE("a destroyed environment's handles");
        expect_refused_in(a.e, own, dead);
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_copy_from(a.e, dead.p, dead_env)));
    }

    // Without an environment: the destroyed environment's terms and
    // declarations are gone, and every inspection answers the neutral value.
    EXPECT_EQ(qorv_term_repr(dead.fx), nullptr);
    EXPECT_EQ(qorv_decl_get_name(dead.dp), nullptr);
    EXPECT_EQ(qorv_decl_get_arity(dead.df), 0);
    EXPECT_EQ(qorv_decl_get_arg_type(dead.df, 0), QORV_OTHER);
    EXPECT_EQ(qorv_decl_get_return_type(dead.dx), QORV_OTHER);
    EXPECT_EQ(qorv_term_is_uif(dead.fx), 0);
    EXPECT_EQ(qorv_term_arity(dead.fx), 0);
    EXPECT_EQ(qorv_term_id(dead.x), 0);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_term_get_arg(dead.sum, 0)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_term_get_decl(dead.fx)));
    EXPECT_EQ(qorv_term_get_type(dead.x), QORV_OTHER);
    // A live environment's still answer.
    char* name = qorv_decl_get_name(live.df);
    EXPECT_STREQ(name, "f");
    std::free(name);
    EXPECT_EQ(qorv_decl_get_arity(live.df), 1);

    // The receiving environment is unharmed.
    ASSERT_EQ(a.assert_(own.p), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    EXPECT_TRUE(qorv_term_is_true(qorv_get_model_value(a.e, own.p)));
}

// ---- calls from inside an all-sat callback -----------------------------------------------------------

// Collects what went wrong in a scenario (empty: nothing), for scenarios
// that also run in a child process, where test assertions do not reach the
// parent.
struct Verdict {
    std::string failures;
    void check(bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    }
};

// Runs a scenario that a faulty library crashes or hangs: first in a child
// under a CPU-time cap, then, once that passed, in this process (where the leak
// checks of a sanitizer build run). Its warning lines are kept out of the
// test log.
void run_guarded(const std::string& name, const std::function<std::string()>& scenario) {
    SCOPED_TRACE(name);
    const ChildResult r = run_in_child(
        [&] {
            const std::string failures = scenario();
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            if (!failures.empty()) _exit(1);
        },
        120);
    ASSERT_TRUE(r.exited && r.status == 0) << "status " << r.status << ", signal " << r.signal << "\n"
                                           << r.err;
    testing::internal::CaptureStdout();
    const std::string failures = scenario();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, "");
}

// ---- model iterators and handles of another kind -------------------------------------------------

// A destroyed model iterator's handle names nothing, also once an iterator
// of another environment sits at its old address: it answers the error
// value and writes nothing, and a second destroy leaves the new one alone.
// An iterator outliving its environment has no pairs left.
TEST(StaleHandles, ADestroyedModelIteratorNamesNothing) {
    run_guarded("stale iterator", [] {
        Verdict v;
        ApiEnv a, b;
        const qorv_term p = bool_var(a.e, "p"), q = bool_var(b.e, "q");
        v.check(a.assert_(p) == 0 && b.assert_(q) == 0, "asserted");
        v.check(a.solve() == QORV_SAT && b.solve() == QORV_SAT, "both sat");
        const qorv_model_iterator ia = qorv_create_model_iterator(a.e);
        qorv_destroy_model_iterator(ia);
        const qorv_model_iterator ib = qorv_create_model_iterator(b.e);
        v.check(ia.repr != ib.repr, "a new iterator has a handle of its own");
        qorv_term t = p, value = p;
        v.check(qorv_model_iterator_has_next(ia) == 0, "has_next of a destroyed iterator");
        v.check(qorv_model_iterator_next(ia, &t, &value) == -1, "next of a destroyed iterator");
        v.check(t.repr == p.repr && value.repr == p.repr, "nothing written");
        qorv_destroy_model_iterator(ia);
        bool saw_q = false;
        while (qorv_model_iterator_has_next(ib) == 1) {
            v.check(qorv_model_iterator_next(ib, &t, &value) == 0, "next of the live iterator");
            saw_q |= t.repr == q.repr && qorv_term_is_true(value) == 1;
        }
        v.check(saw_q, "the live iterator gives its own model");
        qorv_destroy_model_iterator(ib);

        qorv_env c = qorv_create_env();
        v.check(qorv_assert_formula(c, bool_var(c, "r")) == 0 && qorv_solve(c) == QORV_SAT, "c sat");
        const qorv_model_iterator ic = qorv_create_model_iterator(c);
        qorv_destroy_env(c);
        v.check(qorv_model_iterator_has_next(ic) == 0 && qorv_model_iterator_next(ic, &t, &value) == -1,
                "an iterator of a destroyed environment");
        qorv_destroy_model_iterator(ic);
        return v.failures;
    });
}

// A handle given where one of another kind belongs (an environment's or an
// iterator's where a term belongs, a term's where a declaration or an
// environment belongs) names nothing: each call answers its error value
// without reading anything behind it.
TEST(StaleHandles, HandlesOfAnotherKindNameNothing) {
    run_guarded("handles of another kind", [] {
        Verdict v;
        ApiEnv a;
        const Handles h(a.e);
        v.check(a.assert_(h.p) == 0 && a.solve() == QORV_SAT, "sat");
        const qorv_model_iterator it = qorv_create_model_iterator(a.e);
        qorv_term x = h.x;
        for (const void* bad : {a.e.repr, it.repr, h.dx.repr}) {
            const qorv_term t{const_cast<void*>(bad)};
            v.check(qorv_term_id(t) == 0 && qorv_term_arity(t) == 0 && qorv_term_get_type(t) == QORV_OTHER,
                    "id, arity, type");
            v.check(QORV_ERROR_TERM(qorv_term_get_arg(t, 0)) && QORV_ERROR_DECL(qorv_term_get_decl(t)),
                    "argument, declaration");
            v.check(qorv_term_is_variable(t) == 0 && qorv_term_is_atom(t) == 0 && qorv_term_is_number(t) == 0 &&
                        qorv_term_is_boolean_var(t) == 0 && qorv_term_is_term_ite(t) == 0,
                    "node tests");
            v.check(qorv_term_repr(t) == nullptr && qorv_term_get_name(a.e, t) == nullptr &&
                        qorv_to_qorv(a.e, t) == nullptr,
                    "texts");
            v.check(QORV_ERROR_TERM(qorv_make_not(a.e, t)) && QORV_ERROR_TERM(qorv_replace_args(a.e, t, &x)) &&
                        qorv_assert_formula(a.e, t) == -1 && QORV_ERROR_TERM(qorv_get_model_value(a.e, t)),
                    "calls of the environment");
        }
        for (const void* bad : {a.e.repr, h.x.repr, h.fx.repr}) {
            const qorv_decl d{const_cast<void*>(bad)};
            v.check(qorv_decl_get_name(d) == nullptr && qorv_decl_get_arity(d) == 0 &&
                        qorv_decl_get_return_type(d) == QORV_OTHER,
                    "declaration queries");
            v.check(QORV_ERROR_TERM(qorv_make_variable(a.e, d)) && QORV_ERROR_TERM(qorv_make_uif(a.e, d, &x)),
                    "declaration in constructors");
        }
        for (const void* bad : {h.p.repr, h.dx.repr, it.repr}) {
            const qorv_env e{const_cast<void*>(bad)};
            v.check(qorv_solve(e) == -1 && QORV_ERROR_TERM(qorv_make_true(e)), "environment calls");
            qorv_destroy_env(e);
        }
        const qorv_model_iterator not_it{a.e.repr};
        qorv_term t = h.p, value = h.p;
        v.check(qorv_model_iterator_has_next(not_it) == 0 && qorv_model_iterator_next(not_it, &t, &value) == -1,
                "iterator calls");
        qorv_destroy_model_iterator(not_it);
        // Nothing reached the environment or its iterator.
        v.check(qorv_model_iterator_has_next(it) == 1 && a.solve() == QORV_SAT, "the environment is intact");
        qorv_destroy_model_iterator(it);
        return v.failures;
    });
}

// The printed atoms of a model, sorted.
std::string model_text(const qorv_term* model, int size) {
    std::set<std::string> atoms;
    for (int i = 0; i < size; i++) atoms.insert(repr(model[i]));
    std::string text;
    for (const std::string& a : atoms) text += a + " ";
    return text;
}

// An environment over p | q and p <-> x < 1 (x real) with one open
// backtrack point; its enumeration over {p, q} has three models and runs
// `action` on each.
struct Enumeration {
    ApiEnv a;
    qorv_term p, q, x;
    std::function<void(Enumeration&, qorv_term*, int)> action;
    std::multiset<std::string> models;

    Enumeration() {
        qorv_add_theory(a.e, QORV_LRA);
        p = a.var("p");
        q = a.var("q");
        x = a.var("x", QORV_REAL);
        a.assert_(a.lor(p, q));
        a.assert_(qorv_make_iff(a.e, p, qorv_make_lt(a.e, x, a.num("1"))));
        qorv_push_backtrack_point(a.e);
    }
    int run() {
        qorv_term atoms[] = {p, q};
        return qorv_all_sat(a.e, atoms, 2, &callback, this);
    }
    static void callback(qorv_term* model, int size, void* self) {
        auto* s = static_cast<Enumeration*>(self);
        s->models.insert(model_text(model, size));
        if (s->action) s->action(*s, model, size);
    }
};

// The same over a tcc environment (p | q asserted, no theory): three models.
struct TccEnumeration {
    ApiEnv owner;
    qorv_env t;
    qorv_term p, q;
    std::function<void(TccEnumeration&, qorv_term*, int)> action;
    std::multiset<std::string> models;

    TccEnumeration() : t(qorv_create_tcc_env(owner.e, 1)) {
        p = owner.var("p");
        q = owner.var("q");
        qorv_tcc_assert_formula(t, owner.lor(p, q));
    }
    ~TccEnumeration() { qorv_destroy_tcc_env(t); }
    int run() {
        qorv_term atoms[] = {p, q};
        return qorv_tcc_all_sat(t, atoms, 2, &callback, this);
    }
    static void callback(qorv_term* model, int size, void* self) {
        auto* s = static_cast<TccEnumeration*>(self);
        s->models.insert(model_text(model, size));
        if (s->action) s->action(*s, model, size);
    }
};

// A call that changes the environment being searched, with the error value
// it must answer (void calls answer -1 here; their effect is looked for
// afterwards).
template <class Fixture>
struct Change {
    const char* name;
    std::function<int(Fixture&)> call;
};

// Runs `fixture`'s enumeration with `change` made at every model: each call
// answers -1 with a warning line, the models are those of an enumeration
// without the calls, and `after` holds of the environment afterwards.
template <class Fixture>
std::string enumerate_with(const Change<Fixture>& change, const std::function<void(Fixture&, Verdict&)>& after) {
    Verdict v;
    Fixture plain;
    const int expected = plain.run();
    Fixture s;
    std::vector<int> answers;
    s.action = [&](Fixture& f, qorv_term*, int) { answers.push_back(change.call(f)); };
    const int warnings = the_error_manager().num_warnings;
    const int n = s.run();
    v.check(n == expected && n == 3, "models counted: " + std::to_string(n));
    v.check(s.models == plain.models, "other models reported");
    v.check(answers == std::vector<int>(3, -1), "a call was not refused");
    v.check(the_error_manager().num_warnings == warnings + 3, "no warning line per refused call");
    after(s, v);
    return v.failures;
}

TEST(ReentrantCalls, ChangesToTheSearchedEnvironmentAreRefused) {
    using E = Enumeration;
    const Change<E> changes[] = {
        {"solve", [](E& s) { return qorv_solve(s.a.e); }},
        {"all-sat", [](E& s) { return qorv_all_sat(s.a.e, &s.q, 1, no_model, nullptr); }},
        {"all-sat over the same atoms", [](E& s) { return qorv_all_sat(s.a.e, nullptr, 0, no_model, nullptr); }},
        {"assert", [](E& s) { return qorv_assert_formula(s.a.e, s.a.lnot(s.q)); }},
        {"pop", [](E& s) { return qorv_pop_backtrack_point(s.a.e); }},
        {"reset", [](E& s) { return qorv_reset_env(s.a.e), -1; }},
        {"destroy", [](E& s) { return qorv_destroy_env(s.a.e), -1; }},
        {"destroy as a tcc environment", [](E& s) { return qorv_destroy_tcc_env(s.a.e), -1; }},
        {"add a theory", [](E& s) { return qorv_add_theory(s.a.e, QORV_UF); }},
        {"combination", [](E& s) { return qorv_set_theory_combination(s.a.e, QORV_COMB_DTC); }},
        {"preferred atom", [](E& s) { return qorv_add_preferred_for_branching(s.a.e, s.q); }},
        {"clear preferred atoms", [](E& s) { return qorv_clear_preferred_for_branching(s.a.e); }},
    };
    for (const Change<E>& c : changes) {
        run_guarded(c.name, [&] {
            return enumerate_with<E>(c, [](E& s, Verdict& v) {
                // Alive, with its level and its two formulas.
                int n = 0;
                std::free(qorv_get_asserted_formulas(s.a.e, &n));
                v.check(n == 2, "formulas recorded: " + std::to_string(n));
                v.check(qorv_pop_backtrack_point(s.a.e) == 0, "the level is gone");
                v.check(qorv_solve(s.a.e) == QORV_SAT, "no longer satisfiable");
                v.check(qorv_all_sat(s.a.e, nullptr, 0, nullptr, nullptr) == 3, "a second enumeration");
            });
        });
    }
}

TEST(ReentrantCalls, ChangesToTheSearchedTccEnvironmentAreRefused) {
    using E = TccEnumeration;
    const Change<E> changes[] = {
        {"solve", [](E& s) { qorv_term c; return qorv_tcc_solve(s.t, &c); }},
        {"check", [](E& s) { qorv_term c; return qorv_tcc_check(s.t, 1, &c); }},
        {"all-sat", [](E& s) { return qorv_tcc_all_sat(s.t, &s.q, 1, no_model, nullptr); }},
        {"assert", [](E& s) { return qorv_tcc_assert_formula(s.t, s.owner.lnot(s.q)); }},
        {"constraint", [](E& s) { return qorv_tcc_add_constraint(s.t, s.owner.var("r")); }},
        {"assume", [](E& s) { return qorv_tcc_assume(s.t, s.p, 0), -1; }},
        {"undo", [](E& s) { return qorv_tcc_undo(s.t, s.p); }},
        {"undo all", [](E& s) { return qorv_tcc_undo_all(s.t); }},
        {"implied atoms", [](E& s) { qorv_term out[8]; return qorv_tcc_get_implied(s.t, out); }},
        {"reason", [](E& s) { qorv_term r; return qorv_tcc_get_reason(s.t, s.p, &r); }},
        {"add a theory", [](E& s) { return qorv_tcc_add_theory(s.t, QORV_UF); }},
        {"reset", [](E& s) { return qorv_reset_env(s.t), -1; }},
        {"destroy", [](E& s) { return qorv_destroy_tcc_env(s.t), -1; }},
        {"destroy the creator of its terms", [](E& s) { return qorv_destroy_env(s.owner.e), -1; }},
    };
    for (const Change<E>& c : changes) {
        run_guarded(c.name, [&] {
            return enumerate_with<E>(c, [](E& s, Verdict& v) {
                // Both alive; the blocking clauses stay, so the tcc one is
                // unsatisfiable now.
                qorv_term conflict;
                v.check(qorv_tcc_solve(s.t, &conflict) == QORV_UNSAT, "tcc solve");
                s.owner.assert_(s.p);
                v.check(s.owner.solve() == QORV_SAT, "the creator");
            });
        });
    }
}

// The warning line of a refused destruction names the call that was made.
TEST(ReentrantCalls, ARefusedDestructionIsWarnedUnderItsOwnName) {
    const std::pair<void (*)(qorv_env), const char*> calls[] = {{qorv_destroy_tcc_env, "qorv_destroy_tcc_env"},
                                                                {qorv_destroy_env, "qorv_destroy_env"}};
    for (const auto& [destroy, name] : calls) {
        TccEnumeration s;
        s.action = [destroy = destroy](TccEnumeration& f, qorv_term*, int) { destroy(f.t); };
        ::testing::internal::CaptureStdout();
        const int n = s.run();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(n, 3) << name;
        EXPECT_NE(out.find(std::string(name) + " refused"), std::string::npos) << out;
        const char* other = name == calls[0].second ? calls[1].second : calls[0].second;
        EXPECT_EQ(out.find(std::string(other) + " refused"), std::string::npos) << out;
    }
}

TEST(ReentrantCalls, TheCreatorOfTheTermsOfASearchedSharedEnvironmentStays) {
    struct Shared {
        ApiEnv owner;
        ApiEnv s{qorv_create_shared_env(owner.e)};
        qorv_term p = owner.var("p"), q = owner.var("q");
        std::function<void(Shared&, qorv_term*, int)> action;
        std::multiset<std::string> models;
        Shared() { s.assert_(owner.lor(p, q)); }
        int run() {
            qorv_term atoms[] = {p, q};
            return qorv_all_sat(s.e, atoms, 2, &callback, this);
        }
        static void callback(qorv_term* model, int size, void* self) {
            auto* f = static_cast<Shared*>(self);
            f->models.insert(model_text(model, size));
            if (f->action) f->action(*f, model, size);
        }
    };
    const Change<Shared> destroy_owner{"destroy the owner", [](Shared& f) { return qorv_destroy_env(f.owner.e), -1; }};
    run_guarded(destroy_owner.name, [&] {
        return enumerate_with<Shared>(destroy_owner, [](Shared& f, Verdict& v) {
            f.owner.assert_(f.owner.lnot(f.p));
            v.check(f.owner.solve() == QORV_SAT, "the owner");
        });
    });
}

// Reading calls work from a callback and see the model it was given: model
// values, iterators, new terms, printing and parsing, push, and searches in
// other environments (one over the same terms).
TEST(ReentrantCalls, ReadsFromACallbackSeeTheReportedModel) {
    Enumeration plain;
    ASSERT_EQ(plain.run(), 3);
    Enumeration s;
    ApiEnv other;
    other.assert_(other.var("r"));
    int callbacks = 0;
    s.action = [&](Enumeration& f, qorv_term* model, int size) {
        qorv_env e = f.a.e;
        callbacks++;
        for (int i = 0; i < size; i++) {
            const bool negated = qorv_term_is_not(model[i]) == 1;
            const qorv_term atom = negated ? qorv_term_get_arg(model[i], 0) : model[i];
            const qorv_term value = qorv_get_model_value(e, atom);
            EXPECT_EQ(negated ? qorv_term_is_false(value) : qorv_term_is_true(value), 1) << repr(model[i]);
        }
        // p <-> x < 1 holds in the model read.
        const qorv_term x_below_1 = qorv_make_lt(e, qorv_get_model_value(e, f.x), f.a.num("1"));
        EXPECT_EQ(qorv_term_is_true(x_below_1), qorv_term_is_true(qorv_get_model_value(e, f.p)));
        qorv_model_iterator it = qorv_create_model_iterator(e);
        bool saw_p = false;
        qorv_term t, v;
        while (qorv_model_iterator_next(it, &t, &v) == 0)
            saw_p |= t.repr == f.p.repr && v.repr == qorv_get_model_value(e, f.p).repr;
        EXPECT_TRUE(saw_p);
        qorv_destroy_model_iterator(it);

        char* text = qorv_to_qorv(e, f.a.land(f.p, f.a.lnot(f.q)));
        EXPECT_NE(text, nullptr);
        std::free(text);
        EXPECT_FALSE(QORV_ERROR_TERM(qorv_from_string(e, "p & !q")));
        EXPECT_EQ(qorv_push_backtrack_point(e), 0);
        int n = 0;
        std::free(qorv_get_asserted_formulas(e, &n));
        EXPECT_EQ(n, 2);

        qorv_env shared = qorv_create_shared_env(e);
        EXPECT_EQ(qorv_assert_formula(shared, f.a.lnot(f.p)), 0);
        EXPECT_EQ(qorv_solve(shared), QORV_SAT);
        qorv_destroy_env(shared);
        EXPECT_EQ(other.solve(), QORV_SAT);
    };
    EXPECT_EQ(s.run(), 3);
    EXPECT_EQ(callbacks, 3);
    EXPECT_EQ(s.models, plain.models);
    // The fixture's level and the three pushed from the callbacks.
    for (int i = 0; i < 4; i++) EXPECT_EQ(qorv_pop_backtrack_point(s.a.e), 0);
    EXPECT_EQ(qorv_pop_backtrack_point(s.a.e), -1);
    EXPECT_EQ(s.a.solve(), QORV_SAT);
}

// The cube's values come from qorv_tcc_get_value; a tcc environment has no
// model, in its callback neither (null values, a null iterator).
TEST(ReentrantCalls, ReadsFromATccCallbackSeeTheReportedModel) {
    TccEnumeration s;
    s.action = [](TccEnumeration& f, qorv_term* model, int size) {
        for (int i = 0; i < size; i++) {
            const bool negated = qorv_term_is_not(model[i]) == 1;
            const qorv_term atom = negated ? qorv_term_get_arg(model[i], 0) : model[i];
            EXPECT_EQ(qorv_tcc_get_value(f.t, atom), negated ? 0 : 1) << repr(model[i]);
            EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_model_value(f.t, atom))) << repr(model[i]);
        }
        qorv_model_iterator it = qorv_create_model_iterator(f.t);
        EXPECT_EQ(it.repr, nullptr);
        qorv_destroy_model_iterator(it);
        EXPECT_GE(qorv_tcc_has_implied(f.t), 0);
    };
    EXPECT_EQ(s.run(), 3);
    EXPECT_EQ(s.models.size(), 3u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
