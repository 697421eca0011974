// Declared names that read as numbers: a number term is a number of its
// value's type whatever the caller declared, and a declared symbol stays
// that symbol whatever numbers are built, through the constructors and
// through both readers. (That such a name prints quoted and reads back as
// the symbol is part of the round trips of hostile_names_test.cc.) Each
// case runs in a child: a number that took a declared symbol over once
// ended the process.
#include <string>
#include <utility>
#include <vector>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The value of a model number as text ("" when there is none).
std::string value_text(qorv_env e, qorv_term t) {
    qorv_term v = qorv_get_model_value(e, t);
    return QORV_ERROR_TERM(v) || qorv_term_is_number(v) == 0 ? "" : repr(v);
}

// x - y < 1/2 and x = y: sat (x = y makes the difference 0), with a
// variable named "1/2" declared first (never used) in every arithmetic
// theory; the model must make both conjuncts true.
TEST(NumeralNames, ADeclaredNameDoesNotTakeItsNumberOver) {
    const struct {
        qorv_theory theory;
        qorv_type sort;
    } cases[] = {{QORV_LIA, QORV_INT}, {QORV_IDL, QORV_INT}, {QORV_LRA, QORV_REAL},
                 {QORV_RDL, QORV_REAL}, {QORV_UTVPI, QORV_INT}};
    for (const auto& c : cases) {
        for (qorv_type declared : {c.sort, QORV_BOOL, QORV_BV + 8}) {
            EXPECT_TRUE(passes_in_child([&] {
                ApiEnv a;
                qorv_add_theory(a.e, c.theory);
                a.decl("1/2", declared);
                qorv_term x = a.var("x", c.sort), y = a.var("y", c.sort);
                qorv_term half = a.num("1/2");
                if (qorv_term_get_type(half) != QORV_REAL || qorv_term_is_number(half) != 1) return false;
                a.assert_(qorv_make_lt(a.e, qorv_make_minus(a.e, x, y), half));
                a.assert_(a.eq(x, y));
                const int answer = a.solve();
                const std::string xv = value_text(a.e, x), yv = value_text(a.e, y);
                std::printf("answer %d, x = %s, y = %s\n", answer, xv.c_str(), yv.c_str());
                return answer == QORV_SAT && !xv.empty() && xv == yv;
            })) << "theory " << c.theory << ", \"1/2\" declared with sort " << declared;
        }
    }
}

// A Boolean, word or real variable named 3 (or -3): the number 3 stays an
// integer number, x <= 3 is an integer comparison, and the variable keeps
// its own sort. A formula holding both prints, in either language, a text
// that reads back as that formula.
TEST(NumeralNames, NumbersKeepTheirTypeAndSymbolsTheirSort) {
    for (const char* name : {"3", "-3"}) {
        for (qorv_type declared : {QORV_BOOL, QORV_BV + 8, QORV_REAL}) {
            EXPECT_TRUE(passes_in_child([&] {
                ApiEnv a;
                qorv_add_theory(a.e, QORV_LIA);
                qorv_term named = a.var(name, declared);
                qorv_term x = a.var("x", QORV_INT);
                qorv_term n = a.num(name);
                if (qorv_term_is_number(n) != 1 || qorv_term_get_type(n) != QORV_INT ||
                    qorv_term_get_type(named) != declared || qorv_term_is_variable(named) != 1)
                    return false;
                qorv_term f = a.land(qorv_make_leq(a.e, x, n), qorv_make_geq(a.e, x, n));
                if (declared == QORV_BOOL) f = a.land(f, named);
                for (auto [print, read] :
                     {std::pair{&qorv_to_qorv, &qorv_from_qorv}, std::pair{&qorv_to_smtlib, &qorv_from_smt}}) {
                    const std::string text = take_text(print(a.e, f));
                    if (read(a.e, text.c_str()).repr != f.repr) return std::printf("%s", text.c_str()), false;
                }
                a.assert_(f);
                return a.solve() == QORV_SAT && value_text(a.e, x) == name;
            })) << name << " declared with sort " << declared;
        }
    }
}

// The readers: a quoted name that reads as a number declares a symbol, and
// the number of the same text stays a number. The native text the printer
// writes for -3/4 reads back while a Boolean named -3 is declared.
TEST(NumeralNames, ReadersKeepNamesAndNumbersApart) {
    const struct {
        const char* what;
        qorv_term (*read)(qorv_env, const char*);
        const char* text;
    } cases[] = {
        {"native", qorv_from_qorv,
         "VAR '1/2' : integer VAR x, y : integer FORMULA ((x - y) < (1/2)) & (x = y) & ('1/2' = 0)"},
        {"SMT-LIB 1", qorv_from_smt,
         "(benchmark b :extrafuns (('1/2' Int) (x Int) (y Int))\n"
         ":formula (and (< (- x y) (/ 1 2)) (= x y) (= '1/2' 0)))"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(passes_in_child([&] {
            ApiEnv a;
            qorv_add_theory(a.e, QORV_LIA);
            qorv_term f = c.read(a.e, c.text);
            return !QORV_ERROR_TERM(f) && a.assert_(f) == 0 && a.solve() == QORV_SAT;
        })) << c.what;
    }
    EXPECT_TRUE(passes_in_child([] {
        ApiEnv a;
        qorv_add_theory(a.e, QORV_LRA);
        a.var("-3");
        qorv_term x = a.var("x", QORV_REAL);
        qorv_term f = qorv_make_lt(a.e, x, a.num("-3/4"));
        const std::string text = take_text(qorv_to_qorv(a.e, f));
        std::printf("%s", text.c_str());
        return qorv_from_qorv(a.e, text.c_str()).repr == f.repr;
    }));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
