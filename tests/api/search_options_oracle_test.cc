// Random formulas of every logic, each solved through the C API under every
// dual_rail value and deduction level (lazy explanations on for half of the
// formulas), also with the pure-literal and ghost filters on, and with every
// theory solver that can take the logic ("laz" and "lazold", "bv" and
// "bvb"): every answer is compared with z3, and every model (the values of
// the variables and of the applications that have one, fixed in the
// formula) is checked by z3. Half of the formulas put their last assertions
// in a pushed level, which is popped and the rest solved again.
#include <gmpxx.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_kit.h"
#include "drawn_cases.h"
#include "engine/smt_solver.h"
#include "support/case_cap.h"
#include "support/child_process.h"
#include "support/run_seed.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum class Family { UF, DIFF, UTVPI, LINEAR, UF_DIFF, UF_LINEAR, BV };

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);
// The share of our answers in an integer logic that may be unknown (today
// none).
constexpr double kIntegerUnknowns = 0.02;

struct Logic {
    const char* name;
    std::vector<qorv_theory> theories;
    Family family;
    qorv_type sort;  // of the variables
    int comb;
    // The engine's solver `from` replaced by `to` (both registered names).
    const char* from;
    const char* to;
    // Why our answer may be unknown: only by the integer search budget of
    // "laz" and "lazold" (every logic has a combination mode or one theory).
    Unknown unknown = Unknown::unexplained;
};

const Logic kLogics[] = {
    {"QF_UF", {QORV_UF}, Family::UF, QORV_INT, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_IDL", {QORV_IDL}, Family::DIFF, QORV_INT, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_RDL", {QORV_RDL}, Family::DIFF, QORV_REAL, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_LRA", {QORV_LRA}, Family::LINEAR, QORV_REAL, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_LIA laz", {QORV_LIA}, Family::LINEAR, QORV_INT, QORV_COMB_NONE, nullptr, nullptr,
     Unknown::integer_budget},
    {"QF_LIA lazold", {QORV_LIA}, Family::LINEAR, QORV_INT, QORV_COMB_NONE, "laz", "lazold",
     Unknown::integer_budget},
    {"UTVPI int", {QORV_UTVPI}, Family::UTVPI, QORV_INT, QORV_COMB_NONE, nullptr, nullptr},
    {"UTVPI real", {QORV_UTVPI}, Family::UTVPI, QORV_REAL, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_BV bv", {QORV_WORD}, Family::BV, QORV_BV + 4, QORV_COMB_NONE, nullptr, nullptr},
    {"QF_BV bvb", {QORV_WORD}, Family::BV, QORV_BV + 4, QORV_COMB_NONE, "bv", "bvb"},
    {"QF_UFIDL ack", {QORV_UF, QORV_IDL}, Family::UF_DIFF, QORV_INT, QORV_COMB_ACK, nullptr, nullptr},
    {"QF_UFIDL dtc", {QORV_UF, QORV_IDL}, Family::UF_DIFF, QORV_INT, QORV_COMB_DTC, nullptr, nullptr},
    {"QF_UFLRA ack", {QORV_UF, QORV_LRA}, Family::UF_LINEAR, QORV_REAL, QORV_COMB_ACK, nullptr, nullptr},
    {"QF_UFLRA dtc", {QORV_UF, QORV_LRA}, Family::UF_LINEAR, QORV_REAL, QORV_COMB_DTC, nullptr, nullptr},
    {"QF_UFLIA ack", {QORV_UF, QORV_LIA}, Family::UF_LINEAR, QORV_INT, QORV_COMB_ACK, nullptr, nullptr,
     Unknown::integer_budget},
    {"QF_UFLIA dtc", {QORV_UF, QORV_LIA}, Family::UF_LINEAR, QORV_INT, QORV_COMB_DTC, nullptr, nullptr,
     Unknown::integer_budget},
};

struct Options {
    const char* dual_rail;
    const char* deduction;
    // The pure-literal and ghost filters on (as the guessed presets of the
    // arithmetic logics have them).
    bool filters = false;
    std::string text() const {
        return std::string("dual_rail ") + dual_rail + " deduction " + deduction + (filters ? " filters on" : "");
    }
};

std::vector<Options> all_options() {
    std::vector<Options> out;
    for (const char* dual : {"off", "cnf", "circuit"})
        for (const char* deduction : {"0", "1", "2", "3"}) out.push_back({dual, deduction});
    for (const char* dual : {"off", "cnf", "circuit"}) out.push_back({dual, "2", true});
    return out;
}

// The lazy-explanation threshold of a formula: every other formula has
// implied literals explained only when their reason is needed.
const char* threshold_of(int formula) { return formula % 4 < 2 ? "0" : "1"; }

// A term built through the C API and written as SMT-LIB 2 text.
struct Expr {
    qorv_term t;
    std::string smt;
};

// Variables and applications whose model values the check fixes.
struct Observable {
    Expr e;
    qorv_type sort;
};

// One random formula of a logic, built afresh (the same for a seed) in each
// environment: `roots` are asserted one by one.
class Gen {
public:
    Gen(ApiEnv& a, const Logic& logic, uint32_t seed) : a(a), L(logic), rng(seed) {
        integer = L.sort == QORV_INT;
        width = L.family == Family::BV ? int(L.sort - QORV_BV) : 0;
        nvars = 2 + below(3);
        const int nbools = below(3);
        const std::string s = sort_text(L.sort);
        for (int i = 0; i < nvars; i++) {
            const std::string n = "x" + std::to_string(i);
            vars.push_back({qorv_make_variable(a.e, qorv_declare_variable(a.e, n.c_str(), L.sort)), n});
            decls += "(declare-fun " + n + " () " + s + ")\n";
            observables.push_back({vars.back(), L.sort});
        }
        for (int i = 0; i < nbools; i++) {
            const std::string n = "p" + std::to_string(i);
            bools.push_back({qorv_make_variable(a.e, qorv_declare_variable(a.e, n.c_str(), QORV_BOOL)), n});
            decls += "(declare-fun " + n + " () Bool)\n";
            observables.push_back({bools.back(), QORV_BOOL});
        }
        if (functions()) {
            qorv_type args[2] = {L.sort, L.sort};
            f = qorv_declare_uif(a.e, "f", L.sort, 1, args);
            g = qorv_declare_uif(a.e, "g", L.sort, 2, args);
            q = qorv_declare_uif(a.e, "q", QORV_BOOL, 1, args);
            decls += "(declare-fun f (" + s + ") " + s + ")\n(declare-fun g (" + s + " " + s + ") " + s +
                     ")\n(declare-fun q (" + s + ") Bool)\n";
        }
        used.assign(size_t(nvars), false);
        // Theories whose random atoms rarely conflict get more of them.
        const int n = L.family == Family::BV ? 3 + below(8) : functions() && L.family != Family::UF ? 2 + below(6)
                                                                                                  : 1 + below(6);
        for (int i = 0; i < n; i++) roots.push_back(formula(1 + below(3)));
    }

    // Whether the observable is a variable the formula does not use.
    bool unused(const Observable& o) const {
        for (int i = 0; i < nvars; i++)
            if (o.e.smt == vars[size_t(i)].smt) return !used[size_t(i)];
        return false;
    }
    // The value a variable without a model value gets in the check.
    static std::string default_value(qorv_type s) {
        if (s == QORV_BOOL) return "false";
        if (s >= QORV_BV) return "(_ bv0 " + std::to_string(s - QORV_BV) + ")";
        return s == QORV_INT ? "0" : "0.0";
    }

    static std::string sort_text(qorv_type s) {
        if (s == QORV_BOOL) return "Bool";
        if (s == QORV_INT) return "Int";
        if (s == QORV_REAL) return "Real";
        return "(_ BitVec " + std::to_string(s - QORV_BV) + ")";
    }

    // The model value of an observable as SMT-LIB 2 text; empty when the
    // model has none.
    std::string value_text(const Observable& o) {
        qorv_term v = qorv_get_model_value(a.e, o.e.t);
        if (v.repr == nullptr) return "";
        if (o.sort == QORV_BOOL) return qorv_term_is_true(v) ? "true" : qorv_term_is_false(v) ? "false" : "?";
        if (!qorv_term_is_number(v)) return "?";
        const mpq_class& q = *T(v)->to_number();
        if (o.sort >= QORV_BV) return "(_ bv" + q.get_str() + " " + std::to_string(o.sort - QORV_BV) + ")";
        return number_text(q);
    }

    std::vector<Expr> roots;
    std::vector<Observable> observables;
    std::string decls;

private:
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    std::string number_text(const mpq_class& q) const {
        const mpz_class n = abs(q.get_num());
        std::string s = integer ? n.get_str() : "(/ " + n.get_str() + ".0 " + q.get_den().get_str() + ".0)";
        return sgn(q) < 0 ? "(- " + s + ")" : s;
    }
    Expr number(const mpq_class& q) { return {a.num(q.get_str().c_str()), number_text(q)}; }
    Expr constant() {
        mpq_class k(below(13) - 6);
        if (!integer && chance(25)) k /= 2;
        return number(k);
    }
    Expr word(unsigned v) {
        const std::string text = "0d" + std::to_string(width) + "_" + std::to_string(v);
        return {a.num(text.c_str()), "(_ bv" + std::to_string(v) + " " + std::to_string(width) + ")"};
    }

    Expr app(int depth) {
        Expr x = leaf(depth - 1);
        Expr out;
        if (chance(60)) {
            out = {qorv_make_uif(a.e, f, &x.t), "(f " + x.smt + ")"};
        } else {
            Expr y = leaf(depth - 1);
            qorv_term args[2] = {x.t, y.t};
            out = {qorv_make_uif(a.e, g, args), "(g " + x.smt + " " + y.smt + ")"};
        }
        if (seen_apps.insert(out.smt).second) observables.push_back({out, L.sort});
        return out;
    }
    bool functions() const {
        return L.family == Family::UF || L.family == Family::UF_DIFF || L.family == Family::UF_LINEAR;
    }
    Expr var() {
        const int i = below(nvars);
        used[size_t(i)] = true;
        return vars[size_t(i)];
    }
    // A variable, or with functions sometimes an application.
    Expr leaf(int depth) {
        if (functions() && depth > 0 && chance(35)) return app(depth);
        return var();
    }
    Expr scaled(int c, const Expr& x) {
        if (c == 1) return x;
        if (c == -1) return {qorv_make_negate(a.e, x.t), "(- " + x.smt + ")"};
        Expr k = number(mpq_class(c));
        return {qorv_make_times(a.e, k.t, x.t), "(* " + k.smt + " " + x.smt + ")"};
    }
    Expr plus(const Expr& x, const Expr& y) { return {qorv_make_plus(a.e, x.t, y.t), "(+ " + x.smt + " " + y.smt + ")"}; }
    Expr minus(const Expr& x, const Expr& y) {
        return {qorv_make_minus(a.e, x.t, y.t), "(- " + x.smt + " " + y.smt + ")"};
    }

    // The left side of an arithmetic atom.
    Expr sum() {
        switch (L.family) {
            case Family::DIFF:
            case Family::UF_DIFF: {
                Expr x = leaf(2);
                return chance(75) ? minus(x, leaf(2)) : x;
            }
            case Family::UTVPI: {
                const Expr leaf_x = leaf(0);
                const Expr x = scaled(chance(50) ? 1 : -1, leaf_x);
                if (!chance(75)) return x;
                const Expr y = var();
                return plus(x, scaled(chance(50) ? 1 : -1, y));
            }
            default: {
                static const int coeffs[] = {1, -1, 2, -2, 3, 1, -1};
                const Expr first = leaf(2);
                Expr s = scaled(coeffs[below(7)], first);
                const int n = below(3);
                for (int i = 0; i < n; i++) {
                    const Expr next = leaf(2);
                    s = plus(s, scaled(coeffs[below(7)], next));
                }
                if (L.family == Family::LINEAR && !bools.empty() && chance(10)) {
                    // A term-level if-then-else.
                    Expr c = bools[size_t(below(int(bools.size())))];
                    Expr x = leaf(0), y = leaf(0);
                    s = plus(s, {qorv_make_ite(a.e, c.t, x.t, y.t), "(ite " + c.smt + " " + x.smt + " " + y.smt + ")"});
                }
                return s;
            }
        }
    }

    Expr relation(int rel, const Expr& x, const Expr& y) {
        static const char* const names[] = {"<", "<=", "=", ">=", ">"};
        qorv_term t;
        switch (rel) {
            case 0: t = qorv_make_lt(a.e, x.t, y.t); break;
            case 1: t = qorv_make_leq(a.e, x.t, y.t); break;
            case 2: t = qorv_make_equal(a.e, x.t, y.t); break;
            case 3: t = qorv_make_geq(a.e, x.t, y.t); break;
            default: t = qorv_make_gt(a.e, x.t, y.t); break;
        }
        return {t, std::string("(") + names[rel] + " " + x.smt + " " + y.smt + ")"};
    }

    Expr word_term(int depth) {
        if (depth == 0 || chance(30)) {
            if (chance(80)) return var();
            return word(unsigned(below(1 << width)));
        }
        Expr x = word_term(depth - 1);
        const int op = below(8);
        if (op == 6) return {qorv_make_bv_not(a.e, x.t), "(bvnot " + x.smt + ")"};
        if (op == 7) return {qorv_make_bv_neg(a.e, x.t), "(bvneg " + x.smt + ")"};
        Expr y = word_term(depth - 1);
        static const char* const names[] = {"bvadd", "bvsub", "bvmul", "bvand", "bvor", "bvxor"};
        qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {qorv_make_bv_plus, qorv_make_bv_minus,
                                                                   qorv_make_bv_times, qorv_make_bv_and,
                                                                   qorv_make_bv_or, qorv_make_bv_xor};
        return {make[op](a.e, x.t, y.t), std::string("(") + names[op] + " " + x.smt + " " + y.smt + ")"};
    }

    Expr atom() {
        if (!bools.empty() && chance(15)) return bools[size_t(below(int(bools.size())))];
        switch (L.family) {
            case Family::UF: {
                if (chance(20)) {
                    Expr x = leaf(2);
                    return {qorv_make_uif(a.e, q, &x.t), "(q " + x.smt + ")"};
                }
                const Expr y = leaf(2), x = leaf(2);
                return relation(2, x, y);
            }
            case Family::BV: {
                Expr x = word_term(2), y = chance(50) ? word(unsigned(below(1 << width))) : word_term(1);
                static const char* const names[] = {"=", "bvult", "bvule", "bvslt", "bvsle"};
                qorv_term (*const make[])(qorv_env, qorv_term, qorv_term) = {
                    qorv_make_equal, qorv_make_bv_ult, qorv_make_bv_uleq, qorv_make_bv_slt, qorv_make_bv_sleq};
                const int op = below(5);
                return {make[op](a.e, x.t, y.t), std::string("(") + names[op] + " " + x.smt + " " + y.smt + ")"};
            }
            case Family::UF_DIFF:
            case Family::UF_LINEAR:
                if (chance(25)) {
                    const Expr y = leaf(2), x = leaf(2);
                    return relation(2, x, y);
                }
                [[fallthrough]];
            default: {
                const Expr k = constant(), s = sum();
                return relation(below(5), s, k);
            }
        }
    }

    Expr formula(int depth) {
        if (depth == 0 || chance(25)) {
            Expr x = atom();
            return chance(30) ? Expr{a.lnot(x.t), "(not " + x.smt + ")"} : x;
        }
        Expr x = formula(depth - 1);
        const int op = below(8);
        if (op == 0) return {a.lnot(x.t), "(not " + x.smt + ")"};
        Expr y = formula(depth - 1);
        switch (op) {
            case 1:
            case 2: return {a.land(x.t, y.t), "(and " + x.smt + " " + y.smt + ")"};
            case 3:
            case 4: return {a.lor(x.t, y.t), "(or " + x.smt + " " + y.smt + ")"};
            case 5: return {qorv_make_iff(a.e, x.t, y.t), "(= " + x.smt + " " + y.smt + ")"};
            case 6: return {qorv_make_xor(a.e, x.t, y.t), "(xor " + x.smt + " " + y.smt + ")"};
            default: {
                Expr z = formula(depth - 1);
                return {qorv_make_ite(a.e, x.t, y.t, z.t), "(ite " + x.smt + " " + y.smt + " " + z.smt + ")"};
            }
        }
    }

    ApiEnv& a;
    const Logic& L;
    std::mt19937 rng;
    bool integer = false;
    int width = 0;
    int nvars = 0;
    std::vector<Expr> vars, bools;
    std::vector<bool> used;  // by variable index: occurs in the formula
    qorv_decl f{nullptr}, g{nullptr}, q{nullptr};
    std::set<std::string> seen_apps;
};

// The formulas of a few seeds of every logic, for the draws' fingerprint.
std::string drawn_search_cases() {
    std::string t;
    for (const Logic& L : kLogics)
        for (uint32_t seed = 1; seed <= 8; seed++) {
            ApiEnv a;
            Gen gen(a, L, seed);
            t += gen.decls;
            for (const Expr& r : gen.roots) t += r.smt + "\n";
        }
    return t;
}
const RegisterDrawnCases kDrawnSearchCases("search-options oracle (Gen)", 0x1258175f6cce5bd2ull, drawn_search_cases);

struct Tally {
    int solves = 0, sat = 0, unsat = 0, unknown = 0, disagreements = 0, missing_values = 0;
    std::unique_ptr<OurAnswers> ours;
};

// The environment of a logic under one option set.
void configure(ApiEnv& a, const Logic& L, const Options& o, const char* threshold) {
    for (qorv_theory t : L.theories) ASSERT_EQ(qorv_add_theory(a.e, t), 0);
    qorv_set_theory_combination(a.e, L.comb);
    ASSERT_EQ(qorv_set_option(a.e, "dual_rail", o.dual_rail), 0);
    ASSERT_EQ(qorv_set_option(a.e, "deduction", o.deduction), 0);
    ASSERT_EQ(qorv_set_option(a.e, "impl_expl_threshold", threshold), 0);
    if (o.filters) {
        ASSERT_EQ(qorv_set_option(a.e, "pure_literal_filter", "true"), 0);
        ASSERT_EQ(qorv_set_option(a.e, "ghost_filter", "true"), 0);
    }
    if (L.from != nullptr) {
        api::Env& env = a.env();
        for (std::vector<std::string>* list : {&env.options.tsolver, &env.solver->tsolver_names})
            std::replace(list->begin(), list->end(), std::string(L.from), std::string(L.to));
    }
}

class OracleRun {
public:
    // Solves the formula of `seed` under every option set: its assertions,
    // with `pushed` the later half inside a level, then again after the pop.
    void solve_everywhere(const Logic& L, uint32_t seed, bool pushed, const char* threshold) {
        Tally& tally = tallies[L.name];
        if (!tally.ours) tally.ours = std::make_unique<OurAnswers>(kBounds.allow(L.unknown, kIntegerUnknowns), L.name);
        const size_t first_query = queries.size();
        for (const Options& o : all_options()) {
            ApiEnv a;
            configure(a, L, o, threshold);
            Gen g(a, L, seed);
            const size_t split = pushed ? std::max<size_t>(1, g.roots.size() / 2) : g.roots.size();
            std::string base = g.decls, level;
            for (size_t i = 0; i < g.roots.size(); i++) (i < split ? base : level) += "(assert " + g.roots[i].smt + ")\n";
            const std::string all = base + level;
            const size_t solves = split < g.roots.size() ? 2 : 1;
            if (queries.size() == first_query) {
                note_case(all);
                queries.push_back({all, L.name, threshold, {}});
                if (solves == 2) queries.push_back({base, L.name, threshold, {}});
            }
            for (size_t i = 0; i < g.roots.size(); i++) {
                if (i == split) {
                    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                }
                ASSERT_EQ(a.assert_(g.roots[i].t), 0);
            }
            const std::string where = std::string(L.name) + " " + o.text() + " impl_expl_threshold " + threshold;
            for (size_t k = 0; k < solves; k++) {
                if (k == 1) {
                    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                }
                const int r = a.solve();
                tally.solves++;
                queries[first_query + k].answers.push_back(r);
                tally.unknown += r == QORV_UNKNOWN;
                tally.ours->count(r, L.unknown);
                tally.unsat += r == QORV_UNSAT;
                if (r != QORV_SAT) continue;
                tally.sat++;
                const std::string script = (k == 0 ? all : base) + model_assertions(g, tally);
                if (models.emplace(script, where + (k == 1 ? " after the pop of a level that held\n" + level : "")).second)
                    model_order.push_back(script);
            }
        }
    }

    // Every answer against z3's, every model through z3.
    void check() {
        std::vector<std::string> scripts;
        for (const Query& q : queries) scripts.push_back(q.script);
        const std::vector<std::string> expected = z3_check(scripts, kBounds, "ALL", 10000);
        ASSERT_EQ(expected.size(), queries.size());
        const std::vector<Options> opts = all_options();
        for (size_t i = 0; i < queries.size(); i++) {
            if (expected[i] == "unknown") continue;
            const Query& q = queries[i];
            for (size_t j = 0; j < q.answers.size(); j++) {
                const int r = q.answers[j];
                if (r == QORV_UNKNOWN || (r == QORV_SAT) == (expected[i] == "sat")) continue;
                tallies[q.logic].disagreements++;
                ADD_FAILURE() << q.logic << " " << opts[j].text() << " impl_expl_threshold " << q.threshold << ": " << (r == QORV_SAT ? "sat" : "unsat") << ", z3 " << expected[i] << "\n"
                              << q.script;
            }
        }
        // Fixed at the model's values, the formula stays satisfiable.
        const std::vector<std::string> answers = z3_check(model_order, kBounds, "ALL", 10000);
        ASSERT_EQ(answers.size(), model_order.size());
        int falsifying = 0;
        for (size_t i = 0; i < answers.size(); i++) {
            if (answers[i] != "unsat") continue;
            falsifying++;
            ADD_FAILURE() << "the model falsifies the formula: " << models[model_order[i]] << "\n" << model_order[i];
        }
        EXPECT_EQ(falsifying, 0);
        for (const auto& [name, t] : tallies)
            std::printf("%-14s %5d solves: %5d sat %5d unsat %3d unknown, %d disagreements, %d used variables "
                        "without a model value\n",
                        name.c_str(), t.solves, t.sat, t.unsat, t.unknown, t.disagreements, t.missing_values);
        std::printf("%zu queries, %zu distinct models checked, %d falsifying\n", queries.size(), model_order.size(),
                    falsifying);
        for (const auto& entry : tallies) entry.second.ours->check();
    }

private:
    // One query of a formula as an SMT-LIB 2 script, with the answer of each
    // option set in order.
    struct Query {
        std::string script;
        std::string logic;
        const char* threshold;
        std::vector<int> answers;
    };

    // The model's values as assertions. A variable the model leaves out may
    // take any value: 0 (false) here; an application without a value stays
    // free.
    static std::string model_assertions(Gen& g, Tally& tally) {
        std::string out;
        for (const Observable& obs : g.observables) {
            std::string v = g.value_text(obs);
            const bool variable = obs.e.smt[0] != '(';
            if (v.empty() && !variable) continue;
            if (v.empty()) {
                if (!g.unused(obs)) tally.missing_values++;
                v = Gen::default_value(obs.sort);
            }
            out += "(assert (= " + obs.e.smt + " " + v + "))\n";
        }
        return out;
    }

    std::vector<Query> queries;
    std::map<std::string, std::string> models;  // script: where it came from
    std::vector<std::string> model_order;
    std::map<std::string, Tally> tallies;
};

// Shrunk from random files: each answers as given under both dual-rail
// encodings at deduction 2 and 3 with lazy explanations, in a child process
// (the search ended the process there with "no theory implied literal").
TEST(SearchOptionsOracle, ShrunkDualRailCases) {
    struct Case {
        qorv_theory theory;
        const char* smt;
        int answer;
    };
    const Case cases[] = {
        {QORV_LIA,
         "(benchmark b :logic QF_LIA :extrafuns ((x0 Int) (x1 Int) (x2 Int)) :formula (and (<= x0 10)\n"
         " (or (> (* (~ 1) x0) 7) (<= (* 3 x0) (~ 7)) (not (= (+ (* 2 x0) x2 x1) (~ 4))))\n"
         " (not (> (+ (* 2 x2) (* 2 x1)) 7))\n"
         " (or (not (<= (+ (* (~ 2) x0) (* (~ 1) x1)) (~ 3))) (< (+ (* (~ 1) x2) x0 (* 2 x1)) 1)"
         " (<= (+ x0 (* 3 x1)) (~ 4)))\n"
         " (or (> (* 3 x0) (~ 5)) (= (+ (* (~ 2) x1) (* (~ 2) x2)) (~ 5))"
         " (>= (+ (* 3 x0) (* (~ 2) x1) (* (~ 1) x2)) (~ 5)))\n"
         " (or (<= (* (~ 2) x0) (~ 6)) (<= (+ (* 3 x2) (* (~ 2) x0) (* 3 x1)) 8)"
         " (> (+ (* (~ 2) x0) x2 x1) (~ 3)))\n"
         " (or (= x0 (~ 8)) (>= (+ x0 (* 3 x1) (* (~ 1) x2)) (~ 7)))\n"
         " (or (>= (+ (* 2 x1) x2 (* (~ 1) x0)) 1) (not (<= (+ (* 2 x2) (* 3 x1) x0) (~ 8))) (> x2 (~ 3)))\n"
         " (or (not (<= (+ (* 3 x2) (* (~ 2) x1)) 2)) (not (<= (* 2 x0) (~ 5))))\n"
         " (or (not (<= (+ x1 (* (~ 2) x2)) (~ 8))) (<= (+ x2 (* 3 x1)) 6))\n"
         " (or (not (= (+ x2 (* (~ 2) x1)) 6)) (>= (+ (* 3 x2) (* 3 x1)) (~ 5)))\n"
         " (>= (+ (* 3 x0) x2 (* 2 x1)) (~ 1))\n"
         " (not (> (+ x1 x2 (* 2 x0)) (~ 2)))\n"
         " (or (= (+ (* (~ 1) x1) (* (~ 1) x2) x0) 7) (not (= (+ x0 (* (~ 2) x2)) (~ 6))))))",
         QORV_SAT},
    };
    for (const Case& c : cases)
        for (const char* dual_rail : {"cnf", "circuit"})
            for (const char* deduction : {"2", "3"}) {
                SCOPED_TRACE(std::string(dual_rail) + " deduction " + deduction);
                const ChildResult r = run_in_child([&] {
                    ApiEnv a;
                    qorv_add_theory(a.e, c.theory);
                    qorv_set_option(a.e, "dual_rail", dual_rail);
                    qorv_set_option(a.e, "deduction", deduction);
                    qorv_set_option(a.e, "impl_expl_threshold", "1");
                    qorv_term f = qorv_from_smt(a.e, c.smt);
                    if (QORV_ERROR_TERM(f)) std::exit(2);
                    a.assert_(f);
                    std::printf("answer %d\n", a.solve());
                });
                EXPECT_TRUE(r.exited && r.status == 0) << r.err;
                EXPECT_EQ(r.out, "answer " + std::to_string(c.answer) + "\n") << r.err;
            }
}

// The bit-blasting solver ("bvb") under dual rail: its conflicts named an
// atom false because its first rail was false, while both rails were (the
// atom unassigned); the engine then analysed a conflict clause with a true
// literal and ended the process with "no theory implied literal". The
// formula of the seed found it (rail cnf, deduction 0): every rail and
// deduction level must give the answer of rail off.
TEST(SearchOptionsOracle, BitBlasterConflictsUnderDualRail) {
    const Logic* bvb = nullptr;
    for (const Logic& L : kLogics)
        if (std::string(L.name) == "QF_BV bvb") bvb = &L;
    ASSERT_NE(bvb, nullptr);
    const uint32_t seed = 3780466450u;
    auto answer = [&](const Options& o) {
        const ChildResult r = run_in_child([&] {
            ApiEnv a;
            configure(a, *bvb, o, "0");
            Gen g(a, *bvb, seed);
            for (const Expr& root : g.roots) a.assert_(root.t);
            std::printf("answer %d\n", a.solve());
        });
        EXPECT_TRUE(r.exited && r.status == 0) << o.text() << ": " << r.err;
        return r.out;
    };
    const std::string expected = answer({"off", "0"});
    ASSERT_TRUE(expected == "answer 1\n" || expected == "answer 0\n") << expected;
    for (const Options& o : all_options()) EXPECT_EQ(answer(o), expected) << o.text();
}

// With the ghost filter on, the inequalities that split an equality reach
// the arithmetic solvers, which read the equality through them: each of
// these is unsatisfiable only by its equality.
TEST(SearchOptionsOracle, GhostFilterKeepsSplitEqualities) {
    const struct {
        qorv_theory theory;
        qorv_type sort;
    } theories[] = {{QORV_LIA, QORV_INT}, {QORV_IDL, QORV_INT}, {QORV_RDL, QORV_REAL}};
    for (const auto& th : theories)
        for (const char* rail : {"off", "cnf", "circuit"}) {
            SCOPED_TRACE(std::string("theory ") + std::to_string(int(th.theory)) + ", rail " + rail);
            ApiEnv a;
            qorv_add_theory(a.e, th.theory);
            qorv_set_option(a.e, "dual_rail", rail);
            qorv_set_option(a.e, "ghost_filter", "true");
            const qorv_term x = a.var("x", th.sort), y = a.var("y", th.sort), b = a.var("b");
            // b false: x - y = 3 and x <= y + 1.
            a.assert_(a.lor(b, a.eq(qorv_make_minus(a.e, x, y), a.num("3"))));
            a.assert_(a.lor(b, qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), a.num("1"))));
            a.assert_(a.lnot(b));
            EXPECT_EQ(a.solve(), QORV_UNSAT);
        }
}

TEST(SearchOptionsOracle, EveryLogicUnderEveryDualRailAndDeductionAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    OracleRun run;
    const int formulas = scaled(8);
    const uint32_t base = oracle_seed("SearchOptionsOracle");
    int index = 0;
    for (const Logic& L : kLogics)
        for (int k = 0; k < formulas; k++) {
            if (!begin_case(index++)) continue;
            SCOPED_TRACE(std::string(L.name) + " formula " + std::to_string(k));
            run.solve_everywhere(L, base + uint32_t(k), k % 2 == 1, threshold_of(k));
        }
    run.check();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
