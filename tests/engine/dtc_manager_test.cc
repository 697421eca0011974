// DtcManager: which terms become interface terms, over one or several calls
// (words of a width EUF crowds among them); the interface equalities between
// them (one sort each, fixed ones); the classification of a deeply shared
// term graph.
#include "engine/dtc_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_kit.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using T = SimpleDataType;

struct DtcKit : test::EngineKit {
    DtcManager m{&f};
    Symbol* declare_fun(const std::string& name, std::vector<T::type_t> sorts) {
        DataType t;
        for (auto s : sorts) t.add_type(s, 0);
        f.declare_variable(name, t);
        return f.get_symbol_table().find_symbol(name);
    }
    Term* app(Symbol* fn, std::vector<Term*> args) { return f.make_UIF(fn, args); }
    bool interface(Term* t) const {
        const auto& v = m.get_interface_terms();
        return std::find(v.begin(), v.end(), t) != v.end();
    }
    std::vector<Term*> equalities() {
        std::vector<Term*> out;
        m.get_interface_equalities(&out);
        return out;
    }
};

TEST(DtcManager, VariablesInBothTheoriesAreInterfaceTerms) {
    DtcKit k;
    Term *x = k.intv("x"), *y = k.intv("y"), *z = k.intv("z");
    Symbol* fn = k.declare_fun("f", {T::TYPE_INTEGER, T::TYPE_INTEGER});
    // f(x) = y, y + 1 <= 3: y only.
    k.m.tell_atoms({k.f.make_equal(k.app(fn, {x}), y), k.f.make_leq(k.f.make_plus(y, k.num("1")), k.num("3"))},
                   nullptr);
    EXPECT_TRUE(k.interface(y));
    EXPECT_FALSE(k.interface(x));
    // x = z joins the EUF occurrence of x with an arithmetic one of z.
    k.m.tell_atoms({k.f.make_equal(x, z), k.f.make_leq(z, k.num("7"))}, nullptr);
    EXPECT_TRUE(k.interface(x));
    EXPECT_TRUE(k.interface(z));
}

TEST(DtcManager, CommonEqualitiesOfEarlierCallsAreReexamined) {
    // x = y, f(x) = f(w) in one call; y <= w, w <= y in the next.
    for (bool one_call : {true, false}) {
        DtcKit k;
        Term *x = k.intv("x"), *y = k.intv("y"), *w = k.intv("w");
        Symbol* fn = k.declare_fun("f", {T::TYPE_INTEGER, T::TYPE_INTEGER});
        std::vector<Term*> first{k.f.make_equal(x, y), k.f.make_equal(k.app(fn, {x}), k.app(fn, {w}))};
        std::vector<Term*> second{k.f.make_leq(y, w), k.f.make_leq(w, y)};
        if (one_call) {
            first.insert(first.end(), second.begin(), second.end());
            k.m.tell_atoms(first, nullptr);
        } else {
            k.m.tell_atoms(first, nullptr);
            k.m.tell_atoms(second, nullptr);
        }
        SCOPED_TRACE(one_call ? "one call" : "two calls");
        EXPECT_TRUE(k.interface(x));
        EXPECT_TRUE(k.interface(y));
        EXPECT_TRUE(k.interface(w));
        EXPECT_EQ(k.equalities().size(), 3u);
    }
}

TEST(DtcManager, NumbersOfEufAtomsOnly) {
    DtcKit k;
    Term* x = k.intv("x");
    Symbol* p = k.declare_fun("p", {T::TYPE_INTEGER, T::TYPE_BOOLEAN});
    Term* three = k.num("3");
    k.m.tell_atoms({k.f.make_equal(x, k.num("5"))}, nullptr);
    EXPECT_TRUE(k.m.get_interface_terms().empty());
    k.m.tell_atoms({k.app(p, {three})}, nullptr);
    EXPECT_TRUE(k.interface(three));
}

// EUF takes every sort as infinite: once one width has more words in EUF
// than values, each of them is shared with the bit-vector theory, also those
// told before, applications and constants included.
TEST(DtcManager, WordsOfACrowdedWidthBecomeInterfaceTerms) {
    DtcKit k;
    auto word = [&](const std::string& name) {
        DataType bit(T::TYPE_WORD, 1);
        k.f.declare_variable(name, bit);
        return k.f.make_variable(name);
    };
    Term *a = word("a"), *b = word("b"), *c = word("c");
    DataType sig(T::TYPE_WORD, 1);
    sig.add_type(T::TYPE_WORD, 4);
    k.f.declare_variable("g", sig);
    Symbol* g = k.f.get_symbol_table().find_symbol("g");
    Term* ga = k.app(g, {a});
    k.m.tell_atoms({k.f.make_equal(ga, k.f.make_word_constant(5, 4)),
                    k.f.make_equal(k.app(g, {b}), k.f.make_word_constant(6, 4))},
                   nullptr);
    // Two 1-bit words have their two values.
    EXPECT_FALSE(k.interface(a));
    EXPECT_FALSE(k.interface(b));
    k.m.tell_atoms({k.f.make_equal(k.app(g, {c}), k.f.make_word_constant(7, 4))}, nullptr);
    for (Term* t : {a, b, c}) {
        EXPECT_TRUE(k.interface(t)) << t;
        EXPECT_TRUE(k.m.flags_of(t)->math) << t;
    }
    // Width 4 has room for the applications and constants.
    EXPECT_FALSE(k.interface(ga));
    const std::vector<Term*> eqs = k.equalities();
    EXPECT_NE(std::find(eqs.begin(), eqs.end(), k.f.make_equal(a, b)), eqs.end());
}

// A word equated with a word constant is the bit-vector solver's term: s in
// s = 40 and in h(a) = s is shared; the constant is no number of EUF's.
TEST(DtcManager, WordEquatedWithAConstantIsTheWordSolversTerm) {
    DtcKit k;
    DataType w6(T::TYPE_WORD, 6);
    k.f.declare_variable("s", w6);
    k.f.declare_variable("a", w6);
    Term *s = k.f.make_variable("s"), *a = k.f.make_variable("a");
    DataType sig(T::TYPE_WORD, 6);
    sig.add_type(T::TYPE_WORD, 6);
    k.f.declare_variable("h", sig);
    Term* forty = k.f.make_word_constant(40, 6);
    Term* atom = k.f.make_equal(s, forty);
    EXPECT_TRUE(DtcManager::is_math(atom));
    k.m.tell_atoms({atom, k.f.make_equal(k.app(k.f.get_symbol_table().find_symbol("h"), {a}), s)}, nullptr);
    EXPECT_TRUE(k.interface(s));
    EXPECT_TRUE(k.m.flags_of(s)->math);
    EXPECT_FALSE(k.interface(forty));
    EXPECT_FALSE(k.interface(a));
}

TEST(DtcManager, EqualitiesPairOneSortAndRecordFixedOnes) {
    DtcKit k;
    Term *a = k.intv("a"), *b = k.intv("b"), *r = k.realv("r");
    Symbol* fi = k.declare_fun("fi", {T::TYPE_INTEGER, T::TYPE_INTEGER});
    Symbol* fr = k.declare_fun("fr", {T::TYPE_REAL, T::TYPE_REAL});
    Symbol* p = k.declare_fun("p", {T::TYPE_INTEGER, T::TYPE_BOOLEAN});
    k.m.tell_atoms({k.f.make_equal(k.app(fi, {a}), b), k.f.make_leq(a, b), k.f.make_equal(k.app(fr, {r}), r),
                    k.f.make_leq(r, k.num("1")), k.app(p, {k.num("2")}), k.app(p, {k.num("4")})},
                   nullptr);
    const std::vector<Term*> eqs = k.equalities();
    // Interface terms a, b, r, 2, 4: integer and real pair freely; 2 = 4
    // folds to false and is dropped.
    EXPECT_EQ(k.m.get_interface_terms().size(), 5u);
    EXPECT_EQ(eqs.size(), 9u);
    for (Term* e : eqs) EXPECT_FALSE(e->is_boolean_constant());
    // The equalities of a later call include the earlier ones.
    k.m.tell_atoms({k.f.make_leq(k.app(fi, {k.intv("c")}), k.intv("c"))}, nullptr);
    const std::vector<Term*> more = k.equalities();
    EXPECT_TRUE(std::equal(eqs.begin(), eqs.end(), more.begin()));
    std::vector<std::pair<Term*, bool>> fixed{{a, true}};
    k.m.get_fixed_interface_equalities(&fixed);
    for (const auto& e : fixed) EXPECT_NE(std::find(more.begin(), more.end(), e.first), more.end());
}

TEST(DtcManager, DeepSharedGraphIsClassifiedAtOnce) {
    // t(i+1) = g(t(i), t(i)) 60 deep: 2^60 paths, one walk per node.
    DtcKit k;
    Term* x = k.intv("x");
    Symbol* g = k.declare_fun("g", {T::TYPE_INTEGER, T::TYPE_INTEGER, T::TYPE_INTEGER});
    Term* t = x;
    for (int i = 0; i < 60; i++) t = k.app(g, {t, t});
    Term* y = k.intv("y");
    k.m.tell_atoms({k.f.make_equal(t, y), k.f.make_leq(x, y)}, nullptr);
    EXPECT_TRUE(k.interface(x));
    EXPECT_TRUE(k.interface(y));
}

TEST(DtcManager, EngineSkipsSplitInequalitiesAndInterfaceEqualities) {
    DtcKit k;
    SmtSolver& e = k.make_engine();
    Term *x = k.intv("x"), *y = k.intv("y");
    Symbol* fn = k.declare_fun("f", {T::TYPE_INTEGER, T::TYPE_INTEGER});
    Term* eq = k.f.make_equal(x, y);
    int v;
    e.add_atom(eq, &v);
    e.add_interface_var(v);
    // An interface equality is not classified again: x, y stay non-interface.
    k.m.tell_atoms({eq, k.f.make_equal(k.app(fn, {x}), k.app(fn, {x}))}, &e);
    k.m.tell_atoms({k.f.make_leq(y, k.num("3"))}, &e);
    EXPECT_FALSE(k.interface(x));
    EXPECT_FALSE(k.interface(y));
    EXPECT_EQ(k.m.flags_of(eq), nullptr);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
