// Formula-level conversion: the already-CNF shortcut, copied clauses,
// definitions with their unit clauses, sharing, logging and the clause list
// of the Formula.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

#include "cnf_support.h"
#include "core/logger.h"
#include "preprocess/cnfizer.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::node;
using test::show;
using test::var;
using Alias = std::map<const Term*, std::string>;

// One formula with the exact text its conversion has to give: the log on stdout and the rendered
// clause list. Because the comparison is textual, the order of clauses and literals counts too.
struct Example {
    const char* name;
    // Builds the root over atoms named as in the expectation; `named` gets the
    // sub-terms whose literals the expectation names (v, w).
    std::function<Term*(Formula&, std::map<std::string, Term*>& named)> build;
    const char* log;
    const char* clauses;
};

const Example EXAMPLES[] = {
    {"atom", [](Formula& f, auto&) { return var(f, "a"); }, "The formula is already in CNF\n", "{a}"},
    {"and of clauses",
     [](Formula& f, auto&) {
         // Conjuncts and literals come out last child first, so a and (b or c) gives {c,b} before
         // {a}. The constructors could reorder the children and so change the expected text, which
         // node() does not.
         return node(f, Term::TERM_AND, {var(f, "a"), node(f, Term::TERM_OR, {var(f, "b"), var(f, "c")})});
     },
     "The formula is already in CNF\n", "{c,b} {a}"},
    {"negated and",
     [](Formula& f, auto&) { return f.make_not(node(f, Term::TERM_AND, {var(f, "a"), var(f, "b")})); },
     "The formula is already in CNF\n", "{-b,-a}"},
    {"ite clause",
     [](Formula& f, auto&) {
         // An if-then-else with a literal condition splits in two: c true demands a or b, giving
         // {b,a,-c}, and c false demands d, giving {d,c}. Neither half needs a new variable.
         return node(f, Term::TERM_ITE,
                     {var(f, "c"), node(f, Term::TERM_OR, {var(f, "a"), var(f, "b")}), var(f, "d")});
     },
     "The formula is already in CNF\n", "{b,a,-c} {d,c}"},
    {"or over and",
     [](Formula& f, auto& named) {
         // w stands for the inner conjunction and is defined first, since the clauses of v mention
         // it. The closing unit {v} asserts the root; the definitions alone could be met with the
         // formula false.
         named["w"] = node(f, Term::TERM_AND, {var(f, "b"), var(f, "c")});
         return named["v"] = node(f, Term::TERM_OR, {var(f, "a"), named["w"]});
     },
     "Converting formula to CNF...done\n", "{-w,c} {-w,b} {w,-c,-b} {v,-w} {v,-a} {-v,w,a} {v}"},
    {"shared atom in a clause",
     [](Formula& f, auto&) {
         Term* x = var(f, "x");
         return node(f, Term::TERM_AND, {x, node(f, Term::TERM_OR, {x, var(f, "y")})});
     },
     "The formula is already in CNF\n", "{y,x} {x}"},
    {"shared atom conjunct",
     [](Formula& f, auto& named) {
         Term* p = var(f, "p");
         named["v"] = node(f, Term::TERM_IFF, {p, var(f, "q")});
         return node(f, Term::TERM_AND, {p, named["v"]});
     },
     "Converting formula to CNF...done\n", "{-v,-p,q} {-v,p,-q} {v,-p,-q} {v,p,q} {v} {p}"},
    {"shared conjunct met twice",
     [](Formula& f, auto& named) {
         // g is reached through both inner conjunctions. Its four defining clauses come once, at
         // the first visit, while the unit {v} comes at both; the walk goes last child first,
         // hence y, g, x, g.
         Term* g = named["v"] = node(f, Term::TERM_IFF, {var(f, "a"), var(f, "b")});
         return node(f, Term::TERM_AND, {node(f, Term::TERM_AND, {g, var(f, "x")}),
                                         node(f, Term::TERM_AND, {g, var(f, "y")})});
     },
     "Converting formula to CNF...done\n", "{y} {-v,-a,b} {-v,a,-b} {v,-a,-b} {v,a,b} {v} {x} {v}"},
};

// Converts the example in a child at verbosity 1: the log goes to stdout,
// the clause list (and a mark when a flag is false or the count of original
// clauses is off) to stderr.
TEST(Cnfize, ExamplesGiveTheirClausesInOrderAndLog) {
    for (const Example& ex : EXAMPLES) {
        auto r = test::run_in_child([&ex] {
            Formula f;
            std::map<std::string, Term*> named;
            f.set_root_term(ex.build(f, named));
            CNFizer cnf(&f);
            the_logger().verbosity = 1;
            EXPECT_EQ(cnf.cnfize(), &f);
            the_logger().verbosity = 0;
            Alias alias;
            // The lookup has to follow cnfize, which fills the cache. `show` finds aliases by
            // literal, so the key is the variable made for t, not t itself.
            for (auto& [name, t] : named) alias[cnf.find_in_cache(t)] = name;
            std::cerr << show(f.get_clauses(), alias);
            for (bool flag : f.get_clause_flags())
                if (!flag) std::cerr << " [false flag]";
            if (f.get_clause_flags().size() != f.get_clauses().size()) std::cerr << " [flag count]";
            if (f.num_orig_clauses() != static_cast<int>(f.get_clauses().size())) std::cerr << " [orig]";
        });
        EXPECT_EQ(r.status, 0) << ex.name;
        EXPECT_EQ(r.out, ex.log) << ex.name;
        EXPECT_EQ(r.err, ex.clauses) << ex.name;
    }
}

// The negation of (a or b) amounts to two units, -a and -b, so it is not one clause, while the
// negation of (a and b) is. One CNFizer answers for both roots, so is_cnf has to judge the root
// that is set at the time of the call.
TEST(Cnfize, NegatedDisjunctionIsNotCnf) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* c = var(f, "c");
    f.set_root_term(f.make_and(c, f.make_not(f.make_or(a, b))));
    CNFizer cnf(&f);
    EXPECT_FALSE(cnf.is_cnf());
    f.set_root_term(f.make_and(c, f.make_not(f.make_and(a, b))));
    EXPECT_TRUE(cnf.is_cnf());
}

TEST(Cnfize, ShapeTests) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* c = var(f, "c");
    Term* x = var(f, "x", test::int_type());
    Term* lt = f.make_lt(x, f.make_number("3"));
    Term* ab = f.make_or(a, b);
    TermMap<bool> memo;
    CNFizer cnf(&f);
    EXPECT_TRUE(CNFizer::is_literal(lt));
    EXPECT_TRUE(CNFizer::is_literal(f.make_not(a)));
    EXPECT_TRUE(CNFizer::is_literal(f.make_true()));
    EXPECT_FALSE(CNFizer::is_literal(ab));
    EXPECT_FALSE(CNFizer::is_literal(x));  // an integer variable is no atom

    EXPECT_TRUE(cnf.is_clause(f.make_or(f.make_not(lt), ab), memo));
    EXPECT_TRUE(cnf.is_clause(f.make_not(f.make_and(f.make_not(a), b)), memo));
    EXPECT_FALSE(cnf.is_clause(f.make_or(c, f.make_and(a, b)), memo));
    EXPECT_FALSE(cnf.is_clause(f.make_iff(a, b), memo));

    Term* ite = node(f, Term::TERM_ITE, {f.make_not(c), ab, b});
    EXPECT_TRUE(cnf.is_ite_clause(ite, memo));
    EXPECT_FALSE(cnf.is_ite_clause(node(f, Term::TERM_ITE, {ab, a, b}), memo));
    EXPECT_FALSE(cnf.is_ite_clause(node(f, Term::TERM_ITE, {c, f.make_iff(a, b), b}), memo));

    CNFizer::Clause c1, c2;
    // The condition is -c, so the then clause gets its negation, written as plain c: {a,b,c}. The
    // else clause gets the condition as it stands: {b,-c}.
    cnf.get_ite_clauses(ite, c1, c2);
    EXPECT_EQ(show({c1, c2}), "{a,b,c} {b,-c}");
    // c1 still holds a, b and c from the call above; the expected {-b,a} requires get_clause to
    // replace the contents, not append to them.
    cnf.get_clause(f.make_not(f.make_and(f.make_not(a), b)), c1);
    EXPECT_EQ(show({c1}), "{-b,a}");
}

// The equivalence is no clause, so it gets v in both runs. The disjunction is one: by default it
// is copied as {b,a}, but with the flag it gets w, three defining clauses and the unit {w}.
TEST(Cnfize, AlwaysDefineDefinesClauseConjuncts) {
    for (bool always : {false, true}) {
        Formula f;
        Term* a = var(f, "a");
        Term* b = var(f, "b");
        Term* ab = node(f, Term::TERM_OR, {a, b});
        Term* iff = node(f, Term::TERM_IFF, {var(f, "c"), var(f, "d")});
        f.set_root_term(node(f, Term::TERM_AND, {ab, iff}));
        CNFizer cnf(&f, nullptr, always);
        cnf.cnfize();
        Alias alias{{cnf.find_in_cache(iff), "v"}};
        if (always) alias[cnf.find_in_cache(ab)] = "w";
        EXPECT_EQ(show(f.get_clauses(), alias),
                  std::string("{-v,-c,d} {-v,c,-d} {v,-c,-d} {v,c,d} {v} ") +
                      (always ? "{w,-b} {w,-a} {-w,b,a} {w}" : "{b,a}"));
    }
}

TEST(Cnfize, ASecondConversionReplacesTheClauseList) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    f.set_root_term(f.make_or(a, f.make_and(a, b)));
    CNFizer(&f).cnfize();
    // Three clauses define the conjunction, three the disjunction over it, and one unit asserts
    // the root: 3 + 3 + 1 = 7.
    EXPECT_EQ(f.get_clauses().size(), 7u);
    f.set_root_term(f.make_or(a, b));
    CNFizer(&f).cnfize();
    EXPECT_EQ(show(f.get_clauses()), "{a,b}");
    EXPECT_EQ(f.get_clause_flags().size(), 1u);
    EXPECT_EQ(f.num_orig_clauses(), 1);
}

// A formula without a root has no clauses: the conversion leaves an empty
// clause list (dropping an earlier one) and the shape test answers true.
TEST(Cnfize, FormulaWithoutRootGivesNoClauses) {
    Formula f;
    f.get_clauses().push_back({var(f, "a")});
    f.get_clause_flags().push_back(true);
    EXPECT_TRUE(CNFizer(&f).is_cnf());
    CNFizer(&f).cnfize();
    EXPECT_TRUE(f.get_clauses().empty());
    EXPECT_TRUE(f.get_clause_flags().empty());
    EXPECT_EQ(f.num_orig_clauses(), 0);
}

// A conjunction shared inside an already-CNF root is walked once: its
// clauses come once per conjunction that holds it, not once per path.
TEST(Cnfize, SharedConjunctionsInACnfRootStayLinear) {
    Formula f;
    std::vector<Term*> x;
    for (int i = 0; i < 64; ++i) x.push_back(var(f, "x" + std::to_string(i)));
    Term* t = f.make_or(x[0], x[1]);
    // Each round uses t twice, so 62 rounds give 2^62 paths down to the first disjunction but only
    // two conjunctions a round, 124 in all. The bound of 200 therefore holds for a walk over nodes
    // and not for one over paths, which would not end in practice.
    for (int i = 2; i < 64; ++i) t = f.make_and(t, f.make_and(t, f.make_or(x[i], x[i - 1])));
    f.set_root_term(t);
    CNFizer(&f).cnfize();
    EXPECT_LT(f.get_clauses().size(), 200u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
