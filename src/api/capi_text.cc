// C API: reading text into terms, printing terms, the version text and the
// log verbosity. The readers and printers work on a Formula and its root
// term: these functions supply the root and restore it.
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include "api/api_guard.h"
#include "api/caller_text.h"
#include "core/logger.h"
#include "core/version.h"
#include "parser/parser_manager.h"
#include "printer/writer.h"

using qorv::Formula;
using qorv::ParserManager;
using qorv::Term;
using qorv::Writer;
using qorv::api::api_call;
using qorv::api::Env;
using qorv::api::env_of;
using qorv::api::term_in;

namespace {

// Parsed text may hold anything a constructor would have flagged.
Formula& prepare_parse(Env* env) {
    env->formula->set_root_term(nullptr);
    env->mark_all();
    return *env->formula;
}

// The parsed root, which leaves the Formula; null when the reader gave up.
Term* take_root(Formula& f, bool parsed) {
    Term* t = parsed ? f.get_root_term() : nullptr;
    f.set_root_term(nullptr);
    return t;
}

qorv_term read_text(qorv_env e, const char* text, ParserManager::format_t format) {
    Env* env = env_of(e);
    Formula& f = prepare_parse(env);
    if (text == nullptr) return qorv_null_term;
    const bool ok = qorv::the_parser_manager().parse_string(&f, text, format);
    return env->handle(take_root(f, ok));
}

qorv_term read_file(qorv_env e, FILE* in, ParserManager::format_t format) {
    Env* env = env_of(e);
    Formula& f = prepare_parse(env);
    if (in == nullptr) return qorv_null_term;
    const bool ok = qorv::the_parser_manager().parse_file(&f, in, "", format);
    return env->handle(take_root(f, ok));
}

// A formula of the native language over declared symbols: the text of a
// FORMULA section.
Term* read_formula(Env* env, const char* text) {
    Formula& f = prepare_parse(env);
    if (text == nullptr) return nullptr;
    qorv::the_logger() << qorv::loglevel(2) << "PARSING: " << text << qorv::EndLog;
    const std::string wrapped = std::string("FORMULA\n") + text + "\n";
    const bool ok = qorv::the_parser_manager().parse_string(&f, wrapped, ParserManager::FORMAT_NATIVE);
    return take_root(f, ok);
}

// Prints t as the root of its Formula; the previous root comes back, also
// when printing throws. A term of another Formula is a bad handle.
template <class Print>
void print_root(qorv_env e, qorv_term t, Print print) {
    Env* env = env_of(e);
    Term* x = term_in(env, t);
    if (x == nullptr) throw qorv::api::BadHandle{};
    Formula& f = *env->formula;
    struct Restore {
        Formula& f;
        Term* saved;
        ~Restore() { f.set_root_term(saved); }
    } restore{f, f.get_root_term()};
    f.set_root_term(x);
    print(f);
}

// The text `print(Formula&, std::ostream&)` writes for t, for the caller;
// NULL when memory runs out.
template <class Print>
char* printed_text(qorv_env e, qorv_term t, Print print) {
    char* text = nullptr;
    print_root(e, t, [&](Formula& f) {
        text = qorv::api::caller_text([&](std::ostream& out) { print(f, out); });
    });
    return text;
}

// Prints t into a file: 0, or -1 when memory runs out on the way.
template <class Print>
int printed_to_file(qorv_env e, qorv_term t, Print print) {
    try {
        print_root(e, t, print);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

extern "C" {

qorv_term qorv_from_qorv(qorv_env e, const char* text) {
    return api_call(__func__, [&] { return read_text(e, text, ParserManager::FORMAT_NATIVE); });
}
qorv_term qorv_from_smt(qorv_env e, const char* text) {
    return api_call(__func__, [&] { return read_text(e, text, ParserManager::FORMAT_SMTLIB); });
}
qorv_term qorv_from_foci(qorv_env e, const char* text) {
    return api_call(__func__, [&] { return read_text(e, text, ParserManager::FORMAT_FOCI); });
}
qorv_term qorv_from_qorv_file(qorv_env e, FILE* f) {
    return api_call(__func__, [&] { return read_file(e, f, ParserManager::FORMAT_NATIVE); });
}
qorv_term qorv_from_smt_file(qorv_env e, FILE* f) {
    return api_call(__func__, [&] { return read_file(e, f, ParserManager::FORMAT_SMTLIB); });
}
qorv_term qorv_from_foci_file(qorv_env e, FILE* f) {
    return api_call(__func__, [&] { return read_file(e, f, ParserManager::FORMAT_FOCI); });
}

qorv_term qorv_from_string(qorv_env e, const char* text) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* t = read_formula(env, text);
        if (t == nullptr) return qorv_null_term;
        env->formula->get_symbol_table().add_new_symbol("_def_", qorv::DataType(t->get_output_type()), t);
        return env->handle(t);
    });
}

qorv_term qorv_from_string_and_name(qorv_env e, const char* text, const char* name) {
    return api_call(__func__, [&] {
        Env* env = env_of(e);
        Term* t = read_formula(env, text);
        if (t == nullptr || name == nullptr) return qorv_null_term;
        qorv::DataType type(t->get_output_type());
        env->formula->declare_define(name, type, t);
        return env->handle(t);
    });
}

char* qorv_to_qorv(qorv_env e, qorv_term t) {
    return api_call(__func__, [&]() -> char* {
        if (t.repr == nullptr) return nullptr;
        return printed_text(e, t, [](Formula& f, std::ostream& out) { Writer::print_quorvex(f, out); });
    });
}

char* qorv_to_smtlib(qorv_env e, qorv_term t) {
    return api_call(__func__, [&]() -> char* {
        if (t.repr == nullptr) return nullptr;
        return printed_text(e, t,
                            [](Formula& f, std::ostream& out) { Writer::print_smt(f, out, "unnamed", "", ""); });
    });
}

int qorv_to_qorv_file(qorv_env e, qorv_term t, FILE* file) {
    return api_call(__func__, [&] {
        if (t.repr == nullptr || file == nullptr) return -1;
        return printed_to_file(e, t, [&](Formula& f) { Writer::print_quorvex(f, file); });
    });
}

int qorv_to_smtlib_file(qorv_env e, qorv_term t, FILE* file) {
    return api_call(__func__, [&] {
        if (t.repr == nullptr || file == nullptr) return -1;
        return printed_to_file(e, t, [&](Formula& f) { Writer::print_smt(f, file, "unnamed", "", ""); });
    });
}

char* qorv_get_version(void) {
    return api_call(__func__,
                    [] { return qorv::api::caller_text([](std::ostream& out) { out << qorv::version_string(); }); });
}

void qorv_set_verbosity(int level) {
    api_call(__func__, [&] { qorv::the_logger().verbosity = level > 0 ? 1 : 0; });
}

}  // extern "C"
