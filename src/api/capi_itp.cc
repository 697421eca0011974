// C API: interpolation groups, interpolants, unsat cores and theory lemmas.
#include <cstdlib>
#include <vector>

#include "api/api_guard.h"

using namespace qorv;
using namespace qorv::api;

extern "C" {

int qorv_init_interpolation(qorv_env e) {
    return api_call(__func__, [&] { return env_to_change(e)->init_interpolation(); });
}

int qorv_create_itp_group(qorv_env e) {
    return api_call(__func__, [&] { return env_to_change(e)->create_itp_group(); });
}

// assert_formula records the current group beside each formula, so a group has to be set before
// the formulas meant for it are asserted.
int qorv_set_itp_group(qorv_env e, int g) {
    return api_call(__func__, [&] { return env_to_change(e)->set_itp_group(g); });
}

qorv_term qorv_get_interpolant(qorv_env e, int* groups, int n) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        // A null array is fine with n = 0: the range is then empty, and so is the list of ids.
        if (n < 0 || (n > 0 && groups == nullptr)) return qorv_null_term;
        std::vector<int> ids(groups, groups + n);
        // Group ids are non-negative.
        for (int g : ids)
            if (g < 0) return qorv_null_term;
        return env->handle(env->get_interpolant(ids));
    });
}

qorv_term qorv_get_unsat_core(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        return env->handle(env->get_unsat_core());
    });
}

int qorv_get_theory_lemmas(qorv_env e, qorv_term** out) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        if (out == nullptr) return -1;
        std::vector<Term*> lemmas;
        const int k = env->get_theory_lemmas(&lemmas);
        // With no lemmas, or a negative count, the answer is 0 and *out is left untouched, so a
        // caller may read or free it only after a positive result. When the allocation fails, *out
        // is null and the answer is -1.
        if (k <= 0) return 0;
        *out = static_cast<qorv_term*>(std::malloc(static_cast<size_t>(k) * sizeof(qorv_term)));
        if (*out == nullptr) return -1;
        for (int i = 0; i < k; i++) (*out)[i] = env->handle(lemmas[static_cast<size_t>(i)]);
        return k;
    });
}

}  // extern "C"
