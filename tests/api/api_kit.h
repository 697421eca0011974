// Helpers of the C API tests: an environment that destroys itself, short
// builders over the C functions, and views of the engine behind a handle
// (the clauses it holds, in a printable form).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex"

#include "api/api_guard.h"
#include "api/env.h"
#include "core/logger.h"

namespace qorv::test {

// Owns one environment handle.
struct ApiEnv {
    qorv_env e;
    ApiEnv() : e(qorv_create_env()) {}
    explicit ApiEnv(qorv_env handle) : e(handle) {}
    ~ApiEnv() { qorv_destroy_env(e); }
    ApiEnv(const ApiEnv&) = delete;
    ApiEnv& operator=(const ApiEnv&) = delete;

    api::Env& env() const { return *api::env_of(e); }

    qorv_decl decl(const char* name, qorv_type type) { return qorv_declare_variable(e, name, type); }
    qorv_term var(const char* name, qorv_type type = QORV_BOOL) {
        return qorv_make_variable(e, decl(name, type));
    }
    qorv_term num(const char* text) { return qorv_make_number(e, text); }
    qorv_term t() { return qorv_make_true(e); }
    qorv_term f() { return qorv_make_false(e); }
    qorv_term lnot(qorv_term a) { return qorv_make_not(e, a); }
    qorv_term land(qorv_term a, qorv_term b) { return qorv_make_and(e, a, b); }
    qorv_term lor(qorv_term a, qorv_term b) { return qorv_make_or(e, a, b); }
    qorv_term eq(qorv_term a, qorv_term b) { return qorv_make_equal(e, a, b); }
    int assert_(qorv_term a) { return qorv_assert_formula(e, a); }
    int solve() { return qorv_solve(e); }
};

// The term behind a live term handle (null for anything else), and the
// handle of a term of e's term manager.
inline Term* T(qorv_term t) { return api::live_term(t); }
inline qorv_term handle_of(qorv_env e, Term* t) { return api::env_of(e)->handle(t); }

// The printed form of a term (freed here).
inline std::string repr(qorv_term t) {
    char* s = qorv_term_repr(t);
    std::string r = s ? s : "<null>";
    std::free(s);
    return r;
}

inline std::string repr(const Term* t) { return t ? t->to_str() : "<null>"; }

// A text the API returned, freed here ("" for NULL).
inline std::string take_text(char* text) {
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

// The engine's problem clauses and its level-0 units, each as the sorted
// list of its literals' printed atoms ("!" in front of a false one). Input
// clauses and the units of popped levels are all here.
inline std::multiset<std::string> engine_clauses(const api::Env& env) {
    const SmtSolver& s = *env.solver;
    auto lit_text = [&](Lit l) {
        std::ostringstream out;
        out << (sign(l) ? "!" : "") << s.var_to_atom[var(l)];
        return out.str();
    };
    std::multiset<std::string> all;
    auto add = [&](std::vector<std::string> lits) {
        std::sort(lits.begin(), lits.end());
        std::string c;
        for (const std::string& l : lits) c += (c.empty() ? "" : " ") + l;
        all.insert("{" + c + "}");
    };
    for (int i = 0; i < s.clauses.size(); i++) {
        std::vector<std::string> lits;
        for (int j = 0; j < s.clauses[i]->size(); j++) lits.push_back(lit_text((*s.clauses[i])[j]));
        add(lits);
    }
    for (int i = 0; i < s.trail.size(); i++)
        if (s.level(var(s.trail[i])) == 0) add({lit_text(s.trail[i])});
    return all;
}

// Solves at verbosity 1 and keeps what the solve wrote to the log.
inline int solve_logged(qorv_env e, std::string* log) {
    Logger& logger = the_logger();
    const int saved = logger.verbosity;
    qorv_set_verbosity(1);
    ::testing::internal::CaptureStdout();
    const int answer = qorv_solve(e);
    *log = ::testing::internal::GetCapturedStdout();
    logger.verbosity = saved;
    return answer;
}

// Records the models an all-sat enumeration reports.
struct ModelLog {
    std::vector<std::vector<std::string>> models;
    static void callback(qorv_term* model, int size, void* user) {
        auto* log = static_cast<ModelLog*>(user);
        std::vector<std::string> m;
        for (int i = 0; i < size; i++) m.push_back(repr(model[i]));
        log->models.push_back(m);
    }
};

}  // namespace qorv::test
