// C API: model values and model iterators. An iterator holds the model's
// pairs as handles, so it stays readable after the model store is dropped;
// it lives at most as long as its environment. Iterator handles are
// numbers of the handle space like every other handle: a destroyed
// iterator's handle names nothing for ever, also once a new iterator sits
// at its old address.
#include <memory>
#include <utility>
#include <vector>

#include "api/api_guard.h"

using qorv::Term;
using qorv::api::api_call;
using qorv::api::Env;
using qorv::api::env_of;
namespace EnvRegistry = qorv::api::EnvRegistry;
using qorv::api::HandleSpace;
using qorv::api::term_in;

namespace {

struct ModelIterator {
    uintptr_t env;  // the environment's handle
    std::vector<std::pair<qorv_term, qorv_term>> pairs;
    size_t next = 0;
    uintptr_t block = 0;
};

// The live iterator of a handle whose environment is live too; null for
// anything else.
ModelIterator* iterator_of(qorv_model_iterator i) {
    auto* it = static_cast<ModelIterator*>(
        HandleSpace::the().owner_of(reinterpret_cast<uintptr_t>(i.repr), HandleSpace::Kind::ITERATOR));
    return it != nullptr && EnvRegistry::find(it->env) != nullptr ? it : nullptr;
}

}  // namespace

extern "C" {

qorv_term qorv_get_model_value(qorv_env e, qorv_term t) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* x = term_in(env, t);
        if (x == nullptr || !env->solver) return qorv_null_term;
        return env->handle(env->model_value(x));
    });
}

qorv_model_iterator qorv_create_model_iterator(qorv_env e) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        if (!env->solver) return qorv_model_iterator{nullptr};
        auto it = std::make_unique<ModelIterator>();
        it->env = env->serial;
        for (const auto& [t, v] : env->model_pairs()) it->pairs.emplace_back(env->handle(t), env->handle(v));
        it->block = HandleSpace::the().reserve(HandleSpace::Kind::ITERATOR, it.get());
        if (it->block == 0) return qorv_model_iterator{nullptr};
        const uintptr_t h = HandleSpace::first_handle(it.release()->block);
        return qorv_model_iterator{reinterpret_cast<void*>(h)};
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
        *t = it->pairs[it->next].first;
        *v = it->pairs[it->next].second;
        it->next++;
        return 0;
    });
}

void qorv_destroy_model_iterator(qorv_model_iterator i) {
    api_call(__func__, [&] {
        auto* it = static_cast<ModelIterator*>(
            HandleSpace::the().owner_of(reinterpret_cast<uintptr_t>(i.repr), HandleSpace::Kind::ITERATOR));
        if (it == nullptr) return;
        HandleSpace::the().release(it->block);
        delete it;
    });
}

}  // extern "C"
