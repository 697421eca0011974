// C API: model values and model iterators. An iterator holds a copy of the
// model's pairs, so it stays readable after the model store is dropped;
// iterator handles are checked against the live ones.
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/api_guard.h"

using qorv::Term;
using qorv::api::api_call;
using qorv::api::Env;
using qorv::api::env_of;
using qorv::api::handle;
using qorv::api::term_in;

namespace {

struct ModelIterator {
    std::vector<std::pair<Term*, Term*>> pairs;
    size_t next = 0;
};

std::unordered_set<const void*>& live_iterators() {
    static std::unordered_set<const void*> iterators;
    return iterators;
}

ModelIterator* iterator_of(qorv_model_iterator i) {
    return live_iterators().count(i.repr) != 0 ? static_cast<ModelIterator*>(i.repr) : nullptr;
}

}  // namespace

extern "C" {

qorv_term qorv_get_model_value(qorv_env e, qorv_term t) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* x = term_in(env, t);
        if (x == nullptr || !env->solver) return qorv_null_term;
        Term* v = env->model_value(x);
        return v == nullptr ? qorv_null_term : handle(v);
    });
}

qorv_model_iterator qorv_create_model_iterator(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        if (!env->solver) return qorv_model_iterator{nullptr};
        auto* it = new ModelIterator{env->model_pairs(), 0};
        live_iterators().insert(it);
        return qorv_model_iterator{it};
    });
}

int qorv_model_iterator_has_next(qorv_model_iterator i) {
    return api_call(__func__, [&] {
        const ModelIterator* it = iterator_of(i);
        return it != nullptr && it->next < it->pairs.size() ? 1 : 0;
    });
}

int qorv_model_iterator_next(qorv_model_iterator i, qorv_term* t, qorv_term* v) {
    return api_call(__func__, [&] {
        ModelIterator* it = iterator_of(i);
        if (it == nullptr || t == nullptr || v == nullptr || it->next >= it->pairs.size()) return -1;
        *t = handle(it->pairs[it->next].first);
        *v = handle(it->pairs[it->next].second);
        it->next++;
        return 0;
    });
}

void qorv_destroy_model_iterator(qorv_model_iterator i) {
    api_call(__func__, [&] {
        ModelIterator* it = iterator_of(i);
        if (it == nullptr) return;
        live_iterators().erase(it);
        delete it;
    });
}

}  // extern "C"
