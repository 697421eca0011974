// The rule classes of bv_normaliser: the evaluation rules (constant
// folding), rule1 to rule155 (rewrites of comparisons, equalities,
// arithmetic, shifts, bitwise operators, selections, concatenations and
// if-then-else) and the norm_* rules. Each class is a norm_fun registered
// under one kind; its operator() answers a term of another kind unchanged
// and otherwise calls its rewrite().
//
// The lists below give each class with its kind, in registration order.
#pragma once

#include "theorysolver/bvsolver/bv_normaliser.h"

namespace qorv {

// Evaluation rules, in the order add_evaluation_rules registers them. The
// rules listed through H hold other rules (declared by hand below).
#define QORV_BV_EVAL_RULES(X, H)     \
    X(eval_eq, TERM_EQUAL)           \
    X(eval_ult, TERM_WORD_ULT)       \
    X(eval_ule, TERM_WORD_ULE)       \
    X(eval_slt, TERM_WORD_SLT)       \
    X(eval_sle, TERM_WORD_SLE)       \
    X(eval_add, TERM_WORD_ADD)       \
    X(eval_add2, TERM_WORD_ADD)      \
    X(eval_sub, TERM_WORD_SUB)       \
    X(eval_mul, TERM_WORD_MUL)       \
    X(eval_neg, TERM_WORD_NEG)       \
    X(eval_udiv, TERM_WORD_UDIV)     \
    H(eval_sdiv, TERM_WORD_SDIV)     \
    X(eval_urem, TERM_WORD_UREM)     \
    H(eval_srem, TERM_WORD_SREM)     \
    X(eval_lsl, TERM_WORD_LSL)       \
    X(eval_lsr, TERM_WORD_LSR)       \
    X(eval_select, TERM_WORD_SELECT) \
    X(eval_concat, TERM_WORD_CONCAT) \
    X(eval_and, TERM_WORD_AND)       \
    X(eval_or, TERM_WORD_OR)         \
    X(eval_xor, TERM_WORD_XOR)       \
    X(eval_not, TERM_WORD_NOT)       \
    X(eval_zext, TERM_WORD_ZEXT)     \
    X(eval_sext, TERM_WORD_SEXT)

// rule1 to rule155 in increasing number.
#define QORV_BV_REWRITE_RULES(X)                                                              \
    X(rule1, TERM_WORD_ULT) X(rule2, TERM_WORD_ULT) X(rule3, TERM_WORD_ULT)                   \
    X(rule4, TERM_WORD_ULT) X(rule5, TERM_WORD_ULT) X(rule6, TERM_WORD_ULT)                   \
    X(rule7, TERM_WORD_ULT) X(rule8, TERM_WORD_ULE) X(rule9, TERM_WORD_ULE)                   \
    X(rule10, TERM_WORD_ULE) X(rule11, TERM_WORD_ULE) X(rule12, TERM_WORD_ULE)                \
    X(rule13, TERM_WORD_ULE) X(rule14, TERM_WORD_SLT) X(rule15, TERM_WORD_SLT)                \
    X(rule16, TERM_WORD_SLT) X(rule17, TERM_WORD_SLT) X(rule18, TERM_WORD_SLE)                \
    X(rule19, TERM_WORD_SLE) X(rule20, TERM_WORD_SLE) X(rule21, TERM_WORD_SLE)                \
    X(rule22, TERM_WORD_SLE) X(rule23, TERM_EQUAL) X(rule24, TERM_EQUAL)                      \
    X(rule25, TERM_EQUAL) X(rule26, TERM_EQUAL) X(rule27, TERM_EQUAL) X(rule28, TERM_EQUAL)   \
    X(rule29, TERM_WORD_ADD) X(rule30, TERM_WORD_ADD) X(rule31, TERM_WORD_ADD)                \
    X(rule32, TERM_WORD_ADD) X(rule33, TERM_WORD_ADD) X(rule34, TERM_WORD_ADD)                \
    X(rule35, TERM_WORD_ADD) X(rule36, TERM_WORD_ADD) X(rule37, TERM_WORD_ADD)                \
    X(rule38, TERM_WORD_SUB) X(rule39, TERM_WORD_SUB) X(rule40, TERM_EQUAL)                   \
    X(rule41, TERM_WORD_ADD) X(rule42, TERM_WORD_SUB) X(rule43, TERM_WORD_SUB)                \
    X(rule44, TERM_WORD_SUB) X(rule45, TERM_EQUAL) X(rule46, TERM_EQUAL) X(rule47, TERM_EQUAL) \
    X(rule48, TERM_EQUAL) X(rule49, TERM_EQUAL) X(rule50, TERM_EQUAL) X(rule51, TERM_EQUAL)   \
    X(rule52, TERM_EQUAL) X(rule53, TERM_EQUAL) X(rule54, TERM_EQUAL) X(rule55, TERM_EQUAL)   \
    X(rule56, TERM_EQUAL) X(rule57, TERM_EQUAL) X(rule58, TERM_EQUAL)                         \
    X(rule59, TERM_WORD_NEG) X(rule60, TERM_WORD_MUL) X(rule61, TERM_WORD_MUL)                \
    X(rule62, TERM_WORD_MUL) X(rule63, TERM_WORD_MUL) X(rule64, TERM_WORD_UDIV)               \
    X(rule65, TERM_WORD_UDIV) X(rule66, TERM_WORD_UDIV) X(rule67, TERM_WORD_UREM)             \
    X(rule68, TERM_WORD_UREM) X(rule69, TERM_WORD_SDIV) X(rule70, TERM_WORD_SDIV)             \
    X(rule71, TERM_WORD_SDIV) X(rule72, TERM_WORD_SREM) X(rule73, TERM_WORD_SREM)             \
    X(rule74, TERM_WORD_LSL) X(rule75, TERM_WORD_LSL) X(rule76, TERM_WORD_LSL)                \
    X(rule77, TERM_WORD_LSL) X(rule78, TERM_WORD_LSR) X(rule79, TERM_WORD_LSR)                \
    X(rule80, TERM_WORD_LSR) X(rule81, TERM_WORD_LSR) X(rule82, TERM_WORD_ASR)                \
    X(rule83, TERM_WORD_ASR) X(rule84, TERM_WORD_ASR) X(rule85, TERM_WORD_ASR)                \
    X(rule86, TERM_WORD_UDIV) X(rule87, TERM_WORD_MUL) X(rule88, TERM_WORD_NOT)               \
    X(rule89, TERM_WORD_AND) X(rule90, TERM_WORD_AND) X(rule91, TERM_WORD_AND)                \
    X(rule92, TERM_WORD_AND) X(rule93, TERM_WORD_AND) X(rule94, TERM_WORD_AND)                \
    X(rule95, TERM_WORD_AND) X(rule96, TERM_WORD_AND) X(rule97, TERM_WORD_AND)                \
    X(rule98, TERM_WORD_AND) X(rule99, TERM_WORD_AND) X(rule100, TERM_WORD_AND)               \
    X(rule101, TERM_WORD_AND) X(rule102, TERM_WORD_AND) X(rule103, TERM_EQUAL)                \
    X(rule104, TERM_EQUAL) X(rule105, TERM_EQUAL) X(rule106, TERM_EQUAL)                      \
    X(rule107, TERM_EQUAL) X(rule108, TERM_WORD_ULE) X(rule109, TERM_WORD_ULE)                \
    X(rule110, TERM_WORD_ULT) X(rule111, TERM_WORD_OR) X(rule112, TERM_WORD_OR)               \
    X(rule113, TERM_WORD_OR) X(rule114, TERM_WORD_OR) X(rule115, TERM_WORD_OR)                \
    X(rule116, TERM_WORD_OR) X(rule117, TERM_WORD_OR) X(rule118, TERM_WORD_OR)                \
    X(rule119, TERM_WORD_OR) X(rule120, TERM_WORD_XOR) X(rule121, TERM_WORD_XOR)              \
    X(rule122, TERM_WORD_XOR) X(rule123, TERM_WORD_XOR) X(rule124, TERM_WORD_XOR)             \
    X(rule125, TERM_WORD_XOR) X(rule126, TERM_WORD_XOR) X(rule127, TERM_EQUAL)                \
    X(rule128, TERM_EQUAL) X(rule129, TERM_EQUAL) X(rule130, TERM_EQUAL)                      \
    X(rule131, TERM_WORD_NOT) X(rule132, TERM_WORD_NOT) X(rule133, TERM_EQUAL)                \
    X(rule134, TERM_WORD_SELECT) X(rule135, TERM_WORD_SELECT) X(rule136, TERM_WORD_SELECT)    \
    X(rule137, TERM_WORD_SELECT) X(rule138, TERM_WORD_SELECT) X(rule139, TERM_WORD_SELECT)    \
    X(rule140, TERM_WORD_SELECT) X(rule141, TERM_WORD_SELECT) X(rule142, TERM_WORD_SELECT)    \
    X(rule143, TERM_WORD_SELECT) X(rule144, TERM_WORD_CONCAT) X(rule145, TERM_WORD_CONCAT)    \
    X(rule146, TERM_EQUAL) X(rule147, TERM_EQUAL) X(rule148, TERM_ITE) X(rule149, TERM_ITE)   \
    X(rule150, TERM_ITE) X(rule151, TERM_ITE) X(rule152, TERM_ITE) X(rule153, TERM_ITE)       \
    X(rule154, TERM_ITE) X(rule155, TERM_EQUAL)

// The norm_* rules, in the order add_builtin_rules registers them. The
// rules listed through Z hold a zero rational.
#define QORV_BV_BUILTIN_RULES(X, Z)  \
    X(norm_addsym, TERM_WORD_ADD)    \
    X(norm_add0, TERM_WORD_ADD)      \
    X(norm_sub0, TERM_WORD_SUB)      \
    X(norm_subself, TERM_WORD_SUB)   \
    X(norm_mul0, TERM_WORD_MUL)      \
    X(norm_mul1, TERM_WORD_MUL)      \
    X(norm_mul2, TERM_WORD_MUL)      \
    X(norm_udiv1, TERM_WORD_UDIV)    \
    X(norm_sdiv1, TERM_WORD_SDIV)    \
    X(norm_eq01, TERM_EQUAL)         \
    X(norm_slt01, TERM_WORD_SLT)     \
    X(norm_ult01, TERM_WORD_ULT)     \
    X(norm_slt02, TERM_WORD_SLT)     \
    X(norm_sle01, TERM_WORD_SLE)     \
    X(norm_ult02, TERM_WORD_ULT)     \
    X(norm_ule01, TERM_WORD_ULE)     \
    X(norm_ule02, TERM_WORD_ULE)     \
    X(norm_select, TERM_WORD_SELECT) \
    Z(norm_and01, TERM_WORD_AND)     \
    Z(norm_or01, TERM_WORD_OR)       \
    Z(norm_xor01, TERM_WORD_XOR)

// The members every rule class shares: construction, kind, name, and the
// kind test in front of rewrite(), which sees only terms of the rule's kind.
#define QORV_BV_RULE_MEMBERS(NAME, KIND)                               \
public:                                                                \
    explicit NAME(Formula* f);                                         \
    Term::nodetype_t kind() const override { return Term::KIND; }      \
    const char* name() const override { return #NAME; }                \
    Term* operator()(Term* t) override {                               \
        return t->get_kind() == Term::KIND ? rewrite(t) : t;           \
    }                                                                  \
                                                                       \
private:                                                               \
    Term* rewrite(Term* t);

// Expands to a class that holds only the inherited Formula pointer, plus its constructor. The
// constructor stands outside the class because the shared member block only declares it, which
// leaves each variant free to initialise its own fields; it is inline because several source files
// include this header. For X(eval_add, TERM_WORD_ADD), kind() answers Term::TERM_WORD_ADD and
// name() answers "eval_add". rewrite() is only declared, and the virtual operator() calls it, so a
// name added to a list also needs a rewrite() definition in a source file or the program does not
// link.
#define QORV_BV_DECLARE_RULE(NAME, KIND)                            \
    class NAME final : public norm_fun {                            \
        QORV_BV_RULE_MEMBERS(NAME, KIND)                            \
    };                                                              \
    inline NAME::NAME(Formula* f) : norm_fun(f) {}

// Expands to nothing, so the two entries listed through H get no class from the list expansion; a
// generated one would clash with the handwritten definition below. They stay in the list all the
// same, because registration walks it too and takes its order from there: eval_sdiv comes right
// after eval_udiv.
#define QORV_BV_DECLARE_LATER(NAME, KIND)

// The bitwise rules with a zero or all-ones operand hold a zero rational.
#define QORV_BV_DECLARE_ZERO_HOLDER(NAME, KIND)                  \
    class NAME final : public norm_fun {                         \
        QORV_BV_RULE_MEMBERS(NAME, KIND)                         \
        mpq_class zero;                                          \
    };                                                           \
    inline NAME::NAME(Formula* f) : norm_fun(f), zero(0) {}

// The classes. All but five hold nothing beyond the base.
QORV_BV_EVAL_RULES(QORV_BV_DECLARE_RULE, QORV_BV_DECLARE_LATER)
QORV_BV_REWRITE_RULES(QORV_BV_DECLARE_RULE)
QORV_BV_BUILTIN_RULES(QORV_BV_DECLARE_RULE, QORV_BV_DECLARE_ZERO_HOLDER)

// Signed division and remainder reach their results through the unsigned
// rule and negation applied to terms they build.
class eval_sdiv final : public norm_fun {
    // rewrite() divides the magnitudes through udiv and negates the quotient when the signs
    // differ, so the result rounds toward zero. At width 4, -7 sdiv 2 is 9 sdiv 2: 9 has its sign
    // bit set and becomes 7, 7 udiv 2 is 3, and negating gives 13, which is -3. The one
    // overflowing case wraps: for -8 sdiv -1 the magnitudes are 8 and 1, the signs agree, and the
    // quotient 8 reads as -8 again.
    QORV_BV_RULE_MEMBERS(eval_sdiv, TERM_WORD_SDIV)
    eval_udiv udiv;
    // Serves up to three times in one rewrite: for a negative dividend, for a negative divisor and
    // for the quotient. A zero divisor needs no branch of its own. At width 4, 9 sdiv 0 takes the
    // magnitude 7, udiv answers 15, and since only the dividend is negative, 15 is negated to 1.
    eval_neg neg;
};
// Both helpers get the same Formula as the rule itself, so the intermediate terms and the result
// belong to one term graph. The helpers are plain members and are not entered in the rule table:
// the normaliser deletes the eval_sdiv and they go with it. They are built in place because a
// norm_fun cannot be copied.
inline eval_sdiv::eval_sdiv(Formula* f) : norm_fun(f), udiv(f), neg(f) {}

// Here the sign of the result follows the dividend alone; the divisor's sign is dropped once its
// magnitude is taken. This keeps the remainder consistent with eval_sdiv, so that a = q * b + r
// modulo 2^w. At width 4, 9 srem 2 (-7 and 2) takes 7 urem 2 = 1 and negates it to 15, which is
// -1; with the quotient -3 from eval_sdiv, -3 * 2 - 1 is -7.
class eval_srem final : public norm_fun {
    // With an argument that is not a constant, rewrite() returns the term itself before it touches
    // the helpers, and the normaliser goes on to the next rule registered for this kind. A
    // negative divisor changes nothing in the result: at width 4, 7 srem 14 (7 and -2) uses the
    // magnitudes 7 and 2 and answers 1.
    QORV_BV_RULE_MEMBERS(eval_srem, TERM_WORD_SREM)
    eval_urem urem;
    // Undoes on the remainder what was done to a negative dividend, which is also why a zero
    // divisor gives the dividend back: at width 4, 9 srem 0 takes the magnitude 7, urem answers 7,
    // and negating it yields 9. A remainder of 0 stays 0 under negation.
    eval_neg neg;
};
// The initialisers follow the declaration order of the members, urem before neg, after the base.
// The helper macros are dropped below, but the three rule lists stay defined, since
// bv_normaliser.cc expands them again with its own macro to create one object per entry from a
// Formula pointer. A handwritten class must therefore keep this one-argument constructor.
inline eval_srem::eval_srem(Formula* f) : norm_fun(f), urem(f), neg(f) {}

#undef QORV_BV_DECLARE_LATER
#undef QORV_BV_DECLARE_ZERO_HOLDER
#undef QORV_BV_DECLARE_RULE
#undef QORV_BV_RULE_MEMBERS

}  // namespace qorv
