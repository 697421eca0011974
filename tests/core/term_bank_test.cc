#include "core/term_bank.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/formula.h"
#include "support/child_process.h"
#include "term_builders.h"

namespace qorv {

// Reaches the bank's id counter so that the id limit can be tested without
// building 2^26 terms.
struct TermBankTestAccess {
    static void set_id_counter(TermBank& b, uint32_t v) { b.id_counter = v; }
    // Mean number of entries a lookup of a kept term walks (1 is ideal).
    static double mean_probes(const TermBank& b) {
        double walked = 0;
        for (uint32_t i = 0; i < b.nbuckets; ++i) {
            size_t len = 0;
            for (uint32_t at = b.heads[i]; at; at = b.entry(at - 1).next) ++len;
            walked += double(len) * double(len + 1) / 2;
        }
        return walked / double(b.size());
    }
};

namespace {
namespace QORV_UNITY_ID {

using test::app;
using test::int_type;
using test::var;
using test::word_type;
using T = Term;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto WORD = SimpleDataType::TYPE_WORD;

TEST(TermBank, IdsInCreationOrderDuplicatesConsumeNone) {
    Formula f;
    TermBank& bank = f.get_term_bank();
    EXPECT_EQ(bank.get_id_counter(), 0u);
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    EXPECT_EQ(p->get_id(), 1u);
    EXPECT_EQ(q->get_id(), 2u);
    EXPECT_EQ(var(f, "p"), p);  // a second variable of one symbol is the same term
    Term* a = f.make_and(p, q);
    EXPECT_EQ(a->get_id(), 3u);
    EXPECT_EQ(f.make_and(q, p), a);
    EXPECT_EQ(f.make_binary_operator(T::TERM_AND, p, q, BOOL, 0), a);
    EXPECT_EQ(bank.get_id_counter(), 3u);
    EXPECT_EQ(bank.size(), 3u);
    EXPECT_EQ(f.make_or(p, q)->get_id(), 4u);
}

TEST(TermBank, StructuralEquality) {
    Formula f;
    Term* w = var(f, "w", word_type(8));
    Term* x = var(f, "x", int_type());
    Term* y = var(f, "y", int_type());
    // Same kind, child and class, different widths: distinct.
    EXPECT_NE(f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 16),
              f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 32));
    EXPECT_EQ(f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 16),
              f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 16));
    // Different class of output type: distinct.
    EXPECT_NE(f.make_binary_operator(T::TERM_MINUS, x, y, INT, 0),
              f.make_binary_operator(T::TERM_MINUS, x, y, SimpleDataType::TYPE_REAL, 0));
    // Applications: argument order matters, equal applications are shared.
    DataType fun(INT, 0);
    fun.add_type(INT, 0);
    fun.add_type(INT, 0);
    Term* fxy = app(f, "f", fun, {x, y});
    EXPECT_EQ(app(f, "f", fun, {x, y}), fxy);
    EXPECT_NE(app(f, "f", fun, {y, x}), fxy);
    EXPECT_NE(app(f, "g", fun, {x, y}), fxy);
    // Non-symmetric children keep their order.
    EXPECT_NE(f.make_binary_operator(T::TERM_MINUS, x, y, INT, 0),
              f.make_binary_operator(T::TERM_MINUS, y, x, INT, 0));
    // Numbers are one term exactly when their symbols agree.
    Term* five = test::num(f, "5");
    EXPECT_EQ(test::num(f, "5"), five);
    EXPECT_NE(test::num(f, "0d8_5", word_type(8)), five);
}

TEST(TermBank, GrowsBeforeTheCountWouldExceedTheBuckets) {
    Formula f;
    TermBank& bank = f.get_term_bank();
    EXPECT_EQ(bank.bucket_count(), 193u);
    for (int i = 0; i < 193; ++i) var(f, "v" + std::to_string(i));
    EXPECT_EQ(bank.size(), 193u);
    EXPECT_EQ(bank.bucket_count(), 193u);
    var(f, "v193");
    EXPECT_EQ(bank.bucket_count(), 389u);
    for (int i = 194; i < 389; ++i) var(f, "v" + std::to_string(i));
    EXPECT_EQ(bank.bucket_count(), 389u);
    var(f, "v389");
    EXPECT_EQ(bank.bucket_count(), 769u);
    // Every term stays findable after the moves.
    for (int i = 0; i < 390; ++i)
        EXPECT_EQ(var(f, "v" + std::to_string(i))->get_id(), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(bank.size(), 390u);
}

TEST(TermBank, IterationVisitsEveryKeptTermOnce) {
    Formula f;
    std::set<Term*> made;
    Term* acc = var(f, "a0");
    made.insert(acc);
    for (int i = 1; i < 700; ++i) {
        Term* v = var(f, "a" + std::to_string(i));
        made.insert(v);
        acc = f.make_or(acc, v);
        made.insert(acc);
        made.insert(f.make_or(acc, v));  // duplicates change nothing
    }
    std::multiset<Term*> seen;
    for (Term* t : f.get_term_bank()) seen.insert(t);
    EXPECT_EQ(seen.size(), made.size());
    EXPECT_EQ(std::set<Term*>(seen.begin(), seen.end()), made);
}

// The same construction script gives the same ids and texts in any formula.
std::vector<std::pair<uint32_t, std::string>> script(Formula& f) {
    std::vector<Term*> pool;
    for (int i = 0; i < 20; ++i) pool.push_back(var(f, "p" + std::to_string(i)));
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::pair<uint32_t, std::string>> out;
    for (int i = 0; i < 2000; ++i) {
        Term* a = pool[next() % pool.size()];
        Term* b = pool[next() % pool.size()];
        Term* t = nullptr;
        switch (next() % 6) {
            case 0: t = f.make_and(a, b); break;
            case 1: t = f.make_or(a, b); break;
            case 2: t = f.make_xor(a, b); break;
            case 3: t = f.make_iff(a, b); break;
            case 4: t = f.make_implies(a, b); break;
            default: t = f.make_not(a); break;
        }
        pool.push_back(t);
        out.emplace_back(t->get_id(), i % 50 == 0 ? t->to_str() : std::string());
    }
    return out;
}

TEST(TermBank, SameScriptSameIdsInAnyFormula) {
    Formula f1;
    auto first = script(f1);
    auto* f2 = new Formula;
    var(*f2, "unrelated");
    delete f2;
    Formula f3;
    EXPECT_EQ(script(f3), first);
}

TEST(TermBank, ManyFormulasComeAndGo) {
    // Terms go with their formulas; the sanitizer build checks that nothing
    // they own leaks or is freed twice.
    for (int round = 0; round < 50; ++round) {
        Formula f;
        Term* x = var(f, "x", int_type());
        Term* arr_read = f.make_binary_operator(T::TERM_ARRAY_READ, x, x, INT, 0);
        f.make_ternary_operator(T::TERM_ITE, var(f, "p"), arr_read, x, INT, 0);
        f.make_ternary_operator(T::TERM_ITE, var(f, "p"), arr_read, x, INT, 0);
        test::num(f, "7");
        test::num(f, "7");
        app(f, "h", int_type(), {});
    }
}

// Past 65,536 symbols the leaves must still spread over the buckets (a hash
// that kept only 16 bits of the symbol id gave chains of n / 65,536).
TEST(TermBank, LeavesOfManySymbolsSpreadOverTheBuckets) {
    Formula f;
    const DataType boolean(BOOL, 0);
    for (int i = 0; i < 600000; ++i)
        f.make_variable(f.get_symbol_table().add_symbol("v" + std::to_string(i), boolean, nullptr));
    EXPECT_LT(TermBankTestAccess::mean_probes(f.get_term_bank()), 2.0);
}

TEST(TermBank, IdLimitIsAFatalError) {
    auto r = test::run_in_child([] {
        Formula f;
        TermBankTestAccess::set_id_counter(f.get_term_bank(), Term::MAX_ID - 1);
        Term* p = var(f, "p");
        std::cout << p->get_id() << std::endl;
        var(f, "p");  // a duplicate needs no id
        var(f, "q");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "67108863\nerror : too many terms: a formula holds at most 67108863 terms.\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
