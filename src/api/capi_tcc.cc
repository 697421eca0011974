// C API: incremental theory checks on a tcc environment. Every function
// refuses (-1, or nothing for qorv_tcc_assume) an environment of another
// kind and terms of another Formula. Where a function takes an atom, the
// negation of one stands for the atom with the value flipped; any other
// term is refused with a warning line. An atom over a term if-then-else is
// held by the solver as a variable defined as the atom (TccEnv::solver_atom):
// atoms go in through it and come out through TccEnv::caller_literal.
#include <vector>

#include "api/api_guard.h"

using qorv::lbool;
using qorv::Term;
using qorv::TheorySolver;
using qorv::api::api_call;
using qorv::api::BadHandle;
using qorv::api::Busy;
using qorv::api::Env;
using qorv::api::env_of;
using qorv::api::new_handle;
using qorv::api::report_refused;
using qorv::api::TccEnv;
using qorv::api::term_in;

namespace {

TccEnv* tcc_of(Env* env) {
    auto* tcc = dynamic_cast<TccEnv*>(env);
    if (tcc == nullptr) throw BadHandle{};
    return tcc;
}
// The tcc environment of a handle, for a call that only reads it.
TccEnv* tcc_to_read(qorv_env e) { return tcc_of(env_of(e)); }
// The same for a call that changes it (refused from an all-sat callback).
TccEnv* tcc_to_change(qorv_env e) {
    TccEnv* tcc = tcc_to_read(e);
    if (tcc->searching > 0) throw Busy{};
    return tcc;
}
// The same for a call that has the solver take or answer something: the
// environment is set up first.
TccEnv* tcc_to_use(qorv_env e) {
    TccEnv* tcc = tcc_to_change(e);
    tcc->set_up();
    return tcc;
}

// The atom behind a literal handle, with `*negated` set when the handle is
// its negation (an odd number of nots); null for a term of another Formula
// and, with a warning line of `function`, for a term that is neither an atom
// (a constant included) nor the negation of one.
Term* atom_in(TccEnv* tcc, qorv_term t, const char* function, bool* negated = nullptr) {
    Term* x = term_in(tcc, t);
    if (x == nullptr) return nullptr;
    bool flip = false;
    while (x->get_kind() == Term::TERM_NOT) {
        x = x->get_child(0);
        flip = !flip;
    }
    if (!x->is_atom()) {
        report_refused(function, "the term is neither an atom nor the negation of one");
        return nullptr;
    }
    if (negated != nullptr) *negated = flip;
    return x;
}

// The outcome of a check or solve: 1, or 0 with the atom to undo written.
int check_result(TccEnv* tcc, bool consistent, Term* to_undo, qorv_term* conflict) {
    if (consistent) return 1;
    if (conflict != nullptr) *conflict = tcc->handle(to_undo == nullptr ? nullptr : tcc->caller_literal(to_undo));
    return 0;
}

}  // namespace

extern "C" {

qorv_env qorv_create_tcc_env(qorv_env e, int flag) {
    return api_call(__func__, [&] { return new_handle(new TccEnv(env_of(e), flag != 0)); });
}

int qorv_tcc_add_theory(qorv_env e, qorv_theory t) {
    return api_call(__func__, [&] { return tcc_to_change(e)->tcc_add_theory(t); });
}

int qorv_tcc_assert_formula(qorv_env e, qorv_term f) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        Term* x = term_in(tcc, f);
        if (x == nullptr || !x->get_output_type().is_boolean()) return -1;
        return tcc->tcc_assert_formula(x);
    });
}

int qorv_tcc_add_constraint(qorv_env e, qorv_term atom) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        Term* x = atom_in(tcc, atom, "qorv_tcc_add_constraint");
        return x != nullptr && tcc->tcc_register(x) != nullptr ? 0 : -1;
    });
}

void qorv_tcc_assume(qorv_env e, qorv_term atom, int value) {
    api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        bool negated = false;
        Term* x = atom_in(tcc, atom, "qorv_tcc_assume", &negated);
        // An atom is registered on its first assumption.
        Term* held = x == nullptr ? nullptr : tcc->tcc_register(x);
        if (held == nullptr) return;
        tcc->tcc_solver->assume(held, (value == 0) != negated);
    });
}

int qorv_tcc_undo(qorv_env e, qorv_term atom) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        Term* x = atom_in(tcc, atom, "qorv_tcc_undo");
        if (x == nullptr) return -1;
        // An atom without its variable was never assumed.
        if (Term* held = tcc->solver_atom(x, false)) tcc->tcc_solver->undo(held);
        return 0;
    });
}

int qorv_tcc_undo_all(qorv_env e) {
    return api_call(__func__, [&] {
        tcc_to_use(e)->tcc_solver->undo_all();
        return 0;
    });
}

int qorv_tcc_check(qorv_env e, int complete, qorv_term* conflict) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        try {
            Term* c = nullptr;
            const bool ok = tcc->tcc_solver->is_consistent(complete == 0, &c);
            return tcc->decided(check_result(tcc, ok, c, conflict));
        } catch (const TheorySolver::ExceptionIncomplete&) {
            return -1;
        }
    });
}

int qorv_tcc_solve(qorv_env e, qorv_term* conflict) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        try {
            Term* c = nullptr;
            const bool ok = tcc->tcc_solver->solve(&c);
            return tcc->decided(check_result(tcc, ok, c, conflict));
        } catch (const TheorySolver::ExceptionIncomplete&) {
            return -1;
        }
    });
}

int qorv_tcc_get_value(qorv_env e, qorv_term atom) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_read(e);
        bool negated = false;
        Term* x = atom_in(tcc, atom, "qorv_tcc_get_value", &negated);
        if (x == nullptr) return -1;
        x = tcc->solver_atom(x, false);
        // An atom the solver does not know has no value.
        if (x == nullptr || (!x->is_boolean_constant() && tcc->tcc_solver->find_atom_var(x) < 0)) return -1;
        const lbool v = tcc->tcc_solver->get_value(x);
        if (v != qorv::l_True && v != qorv::l_False) return -1;
        return (v == qorv::l_True) != negated ? 1 : 0;
    });
}

int qorv_tcc_has_implied(qorv_env e) {
    return api_call(__func__, [&] { return tcc_to_read(e)->tcc_solver->has_implied(); });
}

int qorv_tcc_get_implied(qorv_env e, qorv_term* out) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_change(e);
        if (out == nullptr) return -1;
        std::vector<Term*> implied;
        const int n = tcc->tcc_solver->get_implied(&implied);
        for (int i = 0; i < n; i++) out[i] = tcc->handle(tcc->caller_literal(implied[static_cast<size_t>(i)]));
        return n;
    });
}

int qorv_tcc_get_reason(qorv_env e, qorv_term atom, qorv_term* reason) {
    if (reason == nullptr) return -1;
    // A refused call (no live tcc environment) leaves no stale term behind.
    *reason = qorv_null_term;
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_change(e);
        Term* x = atom_in(tcc, atom, "qorv_tcc_get_reason");
        if (x != nullptr) x = tcc->solver_atom(x, false);
        Term* r = x == nullptr ? nullptr : tcc->tcc_solver->get_reason(x);
        if (r == nullptr) return 0;
        *reason = tcc->handle(tcc->caller_literal(r));
        return 1;
    });
}

int qorv_tcc_all_sat(qorv_env e, qorv_term* important, int n, qorv_all_sat_model_callback cb,
                     void* user_data) {
    return api_call(__func__, [&] {
        TccEnv* tcc = tcc_to_use(e);
        if (important == nullptr) return tcc->tcc_all_sat(nullptr, cb, user_data);
        if (n < 0) return -1;
        std::vector<Term*> atoms(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            atoms[static_cast<size_t>(i)] = atom_in(tcc, important[i], "qorv_tcc_all_sat");
            if (atoms[static_cast<size_t>(i)] == nullptr) return -1;
        }
        return tcc->tcc_all_sat(&atoms, cb, user_data);
    });
}

}  // extern "C"
