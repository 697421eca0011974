/*
 * Tests the bookkeeping of Formula itself: initial state, clause counts, operand order of
 * symmetric terms, property objects attached to terms, and the sort checks. Passing checks simply
 * return, while failing ones print a message and end the process, so the latter run in a child.
 * The property test counts live objects to show when the formula deletes what was handed to it.
 */
#include "core/formula.h"

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::int_type;
using test::num;
using test::var;
using test::word_type;
using T = Term;

TEST(Formula, FreshState) {
    Formula f;
    EXPECT_EQ(f.get_root_term(), nullptr);
    EXPECT_FALSE(f.get_expand_connectives());
    EXPECT_TRUE(f.get_clauses().empty());
    EXPECT_EQ(f.num_orig_clauses(), 0);
    EXPECT_EQ(f.get_name_prefix(), "");
    // The first term built gets id 1, whatever its kind.
    EXPECT_EQ(f.make_false()->get_id(), 1u);
    EXPECT_EQ(f.make_false(), f.make_false());
    EXPECT_EQ(f.make_true()->get_id(), 2u);
    EXPECT_EQ(f.make_true(), f.make_true());
    EXPECT_EQ(f.make_true()->get_kind(), T::TERM_TRUE);
}

TEST(Formula, OriginalClauseCount) {
    Formula f;
    Term* p = var(f, "p");
    for (int i = 0; i < 5; ++i) {
        // Each clause is pushed together with a flag, so both lists stay the same length.
        f.get_clauses().push_back({p});
        f.get_clause_flags().push_back(true);
    }
    EXPECT_EQ(f.end_orig_clauses(), 5);
    f.get_clauses().push_back({p, p});
    f.get_clause_flags().push_back(false);
    // The sixth clause leaves num_orig_clauses at 5, while end_orig_clauses counts the whole list
    // and gives 6.
    EXPECT_EQ(f.num_orig_clauses(), 5);
    EXPECT_EQ(f.end_orig_clauses(), 6);
    f.set_root_term(p);
    EXPECT_EQ(f.get_root_term(), p);
}

TEST(Formula, ReorderSymmetric) {
    Formula f;
    Term* x = var(f, "x", int_type());
    Term* y = var(f, "y", int_type());
    Term* three = num(f, "3");
    Term* four = num(f, "4");
    Term* five = num(f, "5");
    const struct {
        Term *a, *b, *first, *second;
    } rows[] = {
        {five, x, x, five},    // a number goes second
        {x, five, x, five},    //
        {three, four, three, four},  // two numbers keep their order
        {x, y, y, x},          // the larger id first
        {y, x, y, x},          //
        {x, x, x, x},
    };
    for (const auto& r : rows) {
        Term* a = r.a;
        Term* b = r.b;
        // The arguments are swapped in place through references, hence the local copies of the
        // const row. Two numbers stay put although 4 was created after 3 and has the larger id.
        Formula::reorder_symmetric(a, b);
        EXPECT_EQ(a, r.first);
        EXPECT_EQ(b, r.second);
    }
}

// Counts its living instances through a pointer to the test's counter. The counter has to outlive
// the formula, which destroys the attached objects at its own end.
struct Counted : TermProperties {
    explicit Counted(int* live) : live(live) { ++*live; }
    ~Counted() override { --*live; }
    bool has_flag(const std::string& name) const override { return name == "counted"; }
    int* live;
};

TEST(Formula, TermPropertiesAreOwnedAndReplaced) {
    int live = 0;
    {
        Formula f;
        Term* p = var(f, "p");
        Term* q = var(f, "q");
        EXPECT_EQ(f.get_term_properties(p), nullptr);
        auto* p1 = new Counted(&live);
        // The formula takes ownership of the raw pointer, so the test itself deletes neither p1
        // nor p2.
        EXPECT_EQ(f.set_term_properties(p, p1), p1);
        EXPECT_EQ(f.get_term_properties(p), p1);
        auto* p2 = new Counted(&live);
        f.set_term_properties(p, p2);  // the earlier object is released
        EXPECT_EQ(live, 1);
        EXPECT_EQ(f.get_term_properties(p), p2);
        // Releasing the old object unconditionally would delete p2 while it is being stored again.
        f.set_term_properties(p, p2);  // the same object again stays
        EXPECT_EQ(live, 1);
        // This object is not a Counted, so live stays at 1 and the 500 objects below bring it to
        // 501.
        f.set_term_properties(q, new SplittedEqProperties);
        EXPECT_TRUE(f.get_term_properties(q)->has_flag("splittedeqvar"));
        for (int i = 0; i < 500; ++i)  // growth keeps every entry
            f.set_term_properties(var(f, "v" + std::to_string(i)), new Counted(&live));
        EXPECT_EQ(live, 501);
        EXPECT_EQ(f.get_term_properties(p), p2);
    }
    EXPECT_EQ(live, 0);  // the formula deletes what is attached
}

TEST(Formula, PropertyFlags) {
    TermProperties base;
    SplittedEqProperties split;
    AtomProperties atom;
    EXPECT_FALSE(base.has_flag("atom"));
    EXPECT_EQ(base.get("atom"), nullptr);
    EXPECT_TRUE(split.has_flag("splittedeqvar"));
    EXPECT_FALSE(split.has_flag("splittedeq"));
    EXPECT_TRUE(atom.has_flag("atom"));
    EXPECT_FALSE(atom.has_flag("cnfvar"));
    // A flag is only a yes-or-no answer: get gives a null pointer even for atom, whose has_flag is
    // true.
    EXPECT_EQ(atom.get("atom"), nullptr);
}

TEST(Formula, ChecksThatPass) {
    Formula f;
    Term* x = var(f, "x", int_type());
    Term* p = var(f, "p");
    Term* w = var(f, "w", word_type(8));
    // The second argument may be null, which checks a single term.
    f.check_numeric(x, nullptr);
    f.check_numeric(x, num(f, "1/2", DataType(SimpleDataType::TYPE_REAL, 0)));
    f.check_boolean(p);
    // A word and an integer pass as operands of an equality, whereas words of different widths do
    // not.
    f.check_equality(w, x);
    f.check_equality(x, num(f, "1/2", DataType(SimpleDataType::TYPE_REAL, 0)));
    f.check_equality(w, var(f, "v", word_type(8)));
}

TEST(Formula, FailingChecksEndTheProcess) {
    // A body gets an empty formula and declares what it needs; the failing check ends the child,
    // so nothing after it runs.
    struct Case {
        const char* name;
        void (*body)(Formula&);
        const char* out;
    } cases[] = {
        {"boolean", [](Formula& f) { f.check_boolean(var(f, "x", int_type())); },
         "error : boolean arguments required.\n"},
        {"numeric word", [](Formula& f) { f.check_numeric(var(f, "w", word_type(8)), nullptr); },
         "error : numeric arguments required.\n"},
        {"numeric second",
         [](Formula& f) { f.check_numeric(var(f, "x", int_type()), var(f, "p")); },
         "error : numeric arguments required.\n"},
        {"numeric object",
         [](Formula& f) {
             f.check_numeric(var(f, "o", DataType(SimpleDataType::TYPE_OBJECT, 0)), nullptr);
         },
         "error : numeric arguments required.\n"},
        {"widths",
         [](Formula& f) { f.check_equality(var(f, "x", word_type(8)), var(f, "y", word_type(16))); },
         "x === y\nerror : internal type mismatch.\n"},
        {"integer and boolean",
         [](Formula& f) { f.check_equality(var(f, "x", int_type()), var(f, "p")); },
         "x === p\nerror : internal type mismatch.\n"},
        {"and of nothing", [](Formula& f) { f.make_and(std::vector<Term*>{}); },
         "error : conjunction of an empty list of terms.\n"},
        {"or of nothing", [](Formula& f) { f.make_or(std::vector<Term*>{}); },
         "error : disjunction of an empty list of terms.\n"},
        {"and of an integer", [](Formula& f) { f.make_and(var(f, "p"), var(f, "x", int_type())); },
         "error : boolean arguments required.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Formula per child keeps x, which is an integer in some cases and a word in others,
        // from being declared twice.
        auto r = test::run_in_child([&] {
            Formula f;
            c.body(f);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
