// C API: term and declaration inspection. Reading only. Every handle is
// read back through the handle space first: the null handle, one of a
// destroyed environment's terms or declarations (whose memory is gone) and
// a handle of another kind answer the neutral value (0, the null term or
// declaration, QORV_OTHER, NULL).
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "api/api_guard.h"
#include "api/caller_text.h"
#include "api/sort_checks.h"
#include "core/symbol.h"

using qorv::Symbol;
using qorv::Term;
using qorv::api::api_call;
using qorv::api::copy_string;
using qorv::api::env_of;
using qorv::api::live_symbol;
using qorv::api::live_term;
using qorv::api::TermHandles;

namespace {

// A 0 has two meanings: the term is of another kind, or the handle names no live term. Callers
// that must tell these apart need another test first.
int kind_is(qorv_term t, Term::nodetype_t kind) {
    const Term* x = live_term(t);
    return x != nullptr && x->get_kind() == kind ? 1 : 0;
}

// The handles of a term's own Formula (the one `t` was read back through).
TermHandles& handles_of(qorv_term t) { return *TermHandles::owner_of(t); }

}  // namespace

extern "C" {

// Functions here that make a handle or allocate text run inside api_call; those that answer a
// plain number or a type code, like this one, do not.
int qorv_term_id(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr ? static_cast<int>(x->get_id()) : 0;
}

int qorv_term_arity(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr ? static_cast<int>(x->get_arity()) : 0;
}

qorv_term qorv_term_get_arg(qorv_term t, int i) {
    return api_call(__func__, [&] {
        const Term* x = live_term(t);
        // For arity 2 the indexes 0 and 1 pass; a term without children refuses every index. The
        // liveness test has to come first, since handles_of dereferences the owner it finds for
        // the handle.
        if (x == nullptr || i < 0 || static_cast<unsigned>(i) >= x->get_arity()) return qorv_null_term;
        return handles_of(t).handle(x->get_child(static_cast<unsigned>(i)));
    });
}

qorv_type qorv_term_get_type(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr ? qorv::api::code_of_sort(x->get_output_type()) : QORV_OTHER;
}

qorv_decl qorv_term_get_decl(qorv_term t) {
    return api_call(__func__, [&] {
        // Only variables and TERM_UIF applications carry a declaration to the caller. A sum, a
        // number or a connective answers the error declaration, even though the term itself is
        // live.
        const Term* x = live_term(t);
        if (x == nullptr || (x->get_kind() != Term::TERM_VARIABLE && x->get_kind() != Term::TERM_UIF))
            return qorv_error_decl;
        return handles_of(t).handle(x->get_symbol());
    });
}

char* qorv_term_repr(qorv_term t) {
    // The return type is spelled out because nullptr and char* in separate return statements would
    // not deduce to one type. The text is the caller's to free, and null also stands for memory
    // that ran out while printing.
    return api_call(__func__, [&]() -> char* {
        const Term* x = qorv::api::live_term(t);
        if (x == nullptr) return nullptr;
        return qorv::api::caller_text([x](std::ostream& out) { out << x; });
    });
}

char* qorv_term_get_name(qorv_env e, qorv_term t) {
    return api_call(__func__, [&]() -> char* {
        const qorv::api::Env* env = env_of(e);
        // The term is read through the environment and not with live_term alone, because the name
        // of a defined term is looked up in that environment's symbol table.
        const Term* x = qorv::api::term_in(env, t);
        if (x == nullptr) return nullptr;
        // A variable is named by its printed form. Any other term has a name only if the symbol
        // table holds a define symbol for it; without one the answer is null, although
        // qorv_term_repr would still print the term.
        if (x->get_kind() == Term::TERM_VARIABLE) return qorv::api::caller_text([x](std::ostream& out) { out << x; });
        const Symbol* s = env->formula->get_symbol_table().find_define_symbol(x);
        return s == nullptr ? nullptr : copy_string(s->get_name());
    });
}

char* qorv_decl_get_name(qorv_decl d) {
    return api_call(__func__, [&] {
        const Symbol* s = live_symbol(d);
        return s != nullptr ? copy_string(s->get_name()) : nullptr;
    });
}

int qorv_decl_get_arity(qorv_decl d) {
    const Symbol* s = live_symbol(d);
    // The type list holds the argument sorts and one more entry for the result, so a function of
    // two arguments has size 3 and arity 2, and a constant has size 1 and arity 0. The test for an
    // empty list keeps the unsigned subtraction from wrapping.
    return s != nullptr && s->get_type()->size() > 0 ? static_cast<int>(s->get_type()->size() - 1) : 0;
}

qorv_type qorv_decl_get_arg_type(qorv_decl d, int i) {
    const Symbol* s = live_symbol(d);
    // The bound is the arity and not the list's size: with arity 2, index 2 is inside the list but
    // lies past the arguments, so it answers QORV_OTHER.
    if (s == nullptr || i < 0 || i >= qorv_decl_get_arity(d)) return QORV_OTHER;
    return qorv::api::code_of_sort((*s->get_type())[static_cast<size_t>(i)]);
}

qorv_type qorv_decl_get_return_type(qorv_decl d) {
    const Symbol* s = live_symbol(d);
    return s == nullptr ? QORV_OTHER : qorv::api::code_of_sort(s->get_type()->get_output_type());
}

// ---- node tests ------------------------------------------------------------------------------------

#define QORV_KIND_TEST(api, kind) \
    int api(qorv_term t) { return kind_is(t, Term::kind); }
// Each line defines one exported function that looks at the top node alone: a negated equality
// answers 1 to qorv_term_is_not and 0 to qorv_term_is_equal. A new kind needs its line before the
// #undef.
QORV_KIND_TEST(qorv_term_is_true, TERM_TRUE)
QORV_KIND_TEST(qorv_term_is_false, TERM_FALSE)
QORV_KIND_TEST(qorv_term_is_and, TERM_AND)
QORV_KIND_TEST(qorv_term_is_or, TERM_OR)
QORV_KIND_TEST(qorv_term_is_not, TERM_NOT)
QORV_KIND_TEST(qorv_term_is_iff, TERM_IFF)
QORV_KIND_TEST(qorv_term_is_implies, TERM_IMPLIES)
QORV_KIND_TEST(qorv_term_is_xor, TERM_XOR)
QORV_KIND_TEST(qorv_term_is_variable, TERM_VARIABLE)
QORV_KIND_TEST(qorv_term_is_uif, TERM_UIF)
QORV_KIND_TEST(qorv_term_is_equal, TERM_EQUAL)
QORV_KIND_TEST(qorv_term_is_lt, TERM_LT)
QORV_KIND_TEST(qorv_term_is_leq, TERM_LEQ)
QORV_KIND_TEST(qorv_term_is_gt, TERM_GT)
QORV_KIND_TEST(qorv_term_is_geq, TERM_GEQ)
QORV_KIND_TEST(qorv_term_is_plus, TERM_PLUS)
QORV_KIND_TEST(qorv_term_is_minus, TERM_MINUS)
QORV_KIND_TEST(qorv_term_is_times, TERM_TIMES)
QORV_KIND_TEST(qorv_term_is_negate, TERM_NEGATE)
QORV_KIND_TEST(qorv_term_is_bv_concat, TERM_WORD_CONCAT)
QORV_KIND_TEST(qorv_term_is_bv_select, TERM_WORD_SELECT)
QORV_KIND_TEST(qorv_term_is_bv_or, TERM_WORD_OR)
QORV_KIND_TEST(qorv_term_is_bv_xor, TERM_WORD_XOR)
QORV_KIND_TEST(qorv_term_is_bv_and, TERM_WORD_AND)
QORV_KIND_TEST(qorv_term_is_bv_not, TERM_WORD_NOT)
QORV_KIND_TEST(qorv_term_is_bv_lsl, TERM_WORD_LSL)
QORV_KIND_TEST(qorv_term_is_bv_lsr, TERM_WORD_LSR)
QORV_KIND_TEST(qorv_term_is_bv_asr, TERM_WORD_ASR)
QORV_KIND_TEST(qorv_term_is_bv_zext, TERM_WORD_ZEXT)
QORV_KIND_TEST(qorv_term_is_bv_sext, TERM_WORD_SEXT)
QORV_KIND_TEST(qorv_term_is_bv_plus, TERM_WORD_ADD)
QORV_KIND_TEST(qorv_term_is_bv_minus, TERM_WORD_SUB)
QORV_KIND_TEST(qorv_term_is_bv_times, TERM_WORD_MUL)
QORV_KIND_TEST(qorv_term_is_bv_udiv, TERM_WORD_UDIV)
QORV_KIND_TEST(qorv_term_is_bv_urem, TERM_WORD_UREM)
QORV_KIND_TEST(qorv_term_is_bv_sdiv, TERM_WORD_SDIV)
QORV_KIND_TEST(qorv_term_is_bv_srem, TERM_WORD_SREM)
QORV_KIND_TEST(qorv_term_is_bv_smod, TERM_WORD_SMOD)
QORV_KIND_TEST(qorv_term_is_bv_ult, TERM_WORD_ULT)
QORV_KIND_TEST(qorv_term_is_bv_uleq, TERM_WORD_ULE)
QORV_KIND_TEST(qorv_term_is_bv_slt, TERM_WORD_SLT)
QORV_KIND_TEST(qorv_term_is_bv_sleq, TERM_WORD_SLE)
#undef QORV_KIND_TEST

// The term core builds greater-than comparisons of words as less-than
// comparisons over swapped operands, so no term is one of these.
int qorv_term_is_bv_ugt(qorv_term) { return 0; }
int qorv_term_is_bv_ugeq(qorv_term) { return 0; }
int qorv_term_is_bv_sgt(qorv_term) { return 0; }
int qorv_term_is_bv_sgeq(qorv_term) { return 0; }

int qorv_term_is_number(qorv_term t) {
    // Numerals come in two node kinds, and either one counts. A dead handle fails both tests and
    // gives 0.
    return kind_is(t, Term::TERM_NUMBER) || kind_is(t, Term::TERM_UNSIGNED) ? 1 : 0;
}

int qorv_term_is_boolean_var(qorv_term t) {
    const Term* x = live_term(t);
    if (x == nullptr) return 0;
    // The constants true and false count as Boolean variables here, while qorv_term_is_variable
    // answers 0 for them. These are the same terms that qorv_add_preferred_for_branching accepts,
    // so the two conditions should change together.
    return x->is_boolean_constant() ||
                   (x->get_kind() == Term::TERM_VARIABLE && x->get_output_type().is_boolean())
               ? 1
               : 0;
}

int qorv_term_is_atom(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr && x->is_atom() ? 1 : 0;
}
// If-then-else has no line in the table of kinds above; this test and the next ask the term itself
// which of the two forms it is.
int qorv_term_is_bool_ite(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr && x->is_bool_ite() ? 1 : 0;
}
int qorv_term_is_term_ite(qorv_term t) {
    const Term* x = live_term(t);
    return x != nullptr && x->is_term_ite() ? 1 : 0;
}

}  // extern "C"
