// C API: environments, configuration, assertions, backtrack points, solving
// and all-sat enumeration.
#include <cstdlib>
#include <vector>

#include "api/api_guard.h"

using qorv::Term;
using qorv::api::api_call;
using qorv::api::Env;
using qorv::api::env_of;
using qorv::api::env_to_change;
using qorv::api::env_to_destroy;
using qorv::api::new_handle;
using qorv::api::term_in;

extern "C" {

const qorv_term qorv_null_term = {nullptr};
const qorv_decl qorv_error_decl = {nullptr};

// ---- environments -------------------------------------------------------------------------------

qorv_env qorv_create_env(void) {
    // __func__ is read outside the lambda, where it names the C function; inside, it would name
    // the lambda's call operator.
    return api_call(__func__, [] { return new_handle(new Env(nullptr)); });
}

qorv_env qorv_create_shared_env(qorv_env e) {
    return api_call(__func__, [&] {
        Env* owner = env_of(e);
        Env* shared = new Env(owner);
        // The parent is kept as a serial and not as a pointer: assert_formula looks it up in the
        // registry on each call and merges the parent's flags only when the lookup finds it.
        shared->parent = owner->serial;
        return new_handle(shared);
    });
}

void qorv_reset_env(qorv_env e) {
    api_call(__func__, [&] { env_to_change(e)->reset(); });
}

void qorv_destroy_env(qorv_env e) {
    // Deleting null does nothing, so a null from env_to_destroy needs no test here.
    api_call(__func__, [&] { delete env_to_destroy(e); });
}

// The same, under its own name in a refusal's warning line.
void qorv_destroy_tcc_env(qorv_env e) {
    api_call(__func__, [&] { delete env_to_destroy(e); });
}

// ---- configuration ------------------------------------------------------------------------------

int qorv_add_theory(qorv_env e, qorv_theory t) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        return env->solver ? env->add_theory(t) : -1;
    });
}

int qorv_set_theory_combination(qorv_env e, int c) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        // An unknown code is refused before anything is stored or traced, so the earlier setting
        // stays in force.
        if (c != QORV_COMB_NONE && c != QORV_COMB_ACK && c != QORV_COMB_DTC) return -1;
        env->theory_combination = c;
        if (env->tracer) env->tracer->trace_set_theory_combination(qorv::ApiTracer::combination_name(c));
        return 0;
    });
}

int qorv_set_option(qorv_env e, const char* name, const char* value) {
    return api_call(__func__, [&] {
        if (name == nullptr || value == nullptr) return -1;
        return env_to_change(e)->set_option(name, value);
    });
}

// ---- assertions and backtrack points ----------------------------------------------------------------

int qorv_assert_formula(qorv_env e, qorv_term t) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        Term* f = term_in(env, t);
        // Only a Boolean term of this environment's kind can be asserted.
        if (f == nullptr || !env->solver || !f->get_output_type().is_boolean()) return -1;
        // The -1 answers above leave the environment's formulas as they were. A -1 from
        // assert_formula itself is different: the formula is already recorded on the current level
        // and will be listed by qorv_get_asserted_formulas, but it has not reached the engine.
        return env->assert_formula(f);
    });
}

int qorv_push_backtrack_point(qorv_env e) {
    return api_call(__func__, [&] { return env_of(e)->solver ? env_of(e)->push_backtrack_point() : -1; });
}

int qorv_pop_backtrack_point(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        // Popping with no open level also gives -1; the base level cannot be popped.
        return env->solver ? env->pop_backtrack_point() : -1;
    });
}

qorv_term* qorv_get_asserted_formulas(qorv_env e, int* n) {
    return api_call(__func__, [&]() -> qorv_term* {
        if (n == nullptr) return nullptr;
        Env* env = env_of(e);
        // The order is level by level from the base up, and by time of assertion within a level.
        // The list can be longer than the number of successful asserts: take_road adds a false
        // constant behind a formula that preprocessing reduced to false.
        const std::vector<Term*> all = env->asserted_formulas();
        *n = static_cast<int>(all.size());
        // malloc(0) may answer null, which would look like a failure. An empty list therefore gets
        // one slot holding the null term, with the count at 0, and the caller has a block to free
        // in both cases.
        const size_t slots = all.empty() ? 1 : all.size();
        auto* out = static_cast<qorv_term*>(std::malloc(slots * sizeof(qorv_term)));
        if (out == nullptr) return nullptr;
        out[0] = qorv_null_term;
        for (size_t i = 0; i < all.size(); i++) out[i] = env->handle(all[i]);
        return out;
    });
}

int qorv_add_preferred_for_branching(qorv_env e, qorv_term t) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        Term* a = term_in(env, t);
        if (a == nullptr || !env->solver) return -1;
        // Only Boolean constants and Boolean variables pass. A compound Boolean term such as an
        // equality or a conjunction gives -1.
        if (!a->is_boolean_constant() &&
            !(a->get_kind() == Term::TERM_VARIABLE && a->get_output_type().is_boolean()))
            return -1;
        env->solver->add_preferred_for_branching(a);
        return 0;
    });
}

int qorv_clear_preferred_for_branching(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        if (!env->solver) return -1;
        env->solver->clear_preferred_for_branching();
        return 0;
    });
}

// ---- solving -------------------------------------------------------------------------------------------

int qorv_solve(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        return env->solver ? env->solve() : -1;
    });
}

int qorv_all_sat(qorv_env e, qorv_term* important, int n, qorv_all_sat_model_callback cb,
                 void* user_data) {
    return api_call(__func__, [&] {
        Env* env = env_to_change(e);
        if (!env->solver) return -1;
        // A null list is handed on as null, and n is not looked at. It differs from a non-null
        // list with n = 0, which reaches all_sat as an empty vector.
        if (important == nullptr) return env->all_sat(nullptr, cb, user_data);
        if (n < 0) return -1;
        std::vector<Term*> atoms(static_cast<size_t>(n));
        // The whole list is checked before the enumeration starts, so one bad entry gives -1
        // without a single callback. Entries need only be Boolean; they are not required to be
        // atoms or variables.
        for (int i = 0; i < n; i++) {
            atoms[i] = term_in(env, important[i]);
            if (atoms[i] == nullptr || !atoms[i]->get_output_type().is_boolean()) return -1;
        }
        return env->all_sat(&atoms, cb, user_data);
    });
}

}  // extern "C"
