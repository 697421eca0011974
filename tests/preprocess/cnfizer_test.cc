// The definitional core: clause order, fresh variables, chain collapsing,
// sharing, clause flags and the failure on a non-Boolean if-then-else.
#include "preprocess/cnfizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cnf_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::node;
using test::show;
using test::var;
using Alias = std::map<const Term*, std::string>;

// An atom or a constant is its own literal, so the call returns the very same term and adds no
// clause.
TEST(CNFizerCore, AtomsAndConstantsStandForThemselves) {
    Formula f;
    Term* a = var(f, "a");
    Term* x = var(f, "x", test::int_type());
    Term* lt = f.make_lt(x, f.make_number("3"));
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    EXPECT_EQ(cnf.make_cnf_term(a, clauses), a);
    EXPECT_EQ(cnf.make_cnf_term(f.make_true(), clauses), f.make_true());
    EXPECT_EQ(cnf.make_cnf_term(lt, clauses), lt);
    EXPECT_TRUE(clauses.empty());
}

TEST(CNFizerCore, NegationGetsAFreshAnnotatedVariable) {
    Formula f;
    Term* a = var(f, "a");
    Term* na = f.make_not(a);
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    Term* v = cnf.make_cnf_term(na, clauses);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get_kind(), Term::TERM_VARIABLE);
    EXPECT_EQ(v->get_output_type().get_class(), SimpleDataType::TYPE_BOOLEAN);
    const std::string name = v->get_symbol()->get_name();
    // The name is built from the id of the negation, not of a. Only the prefix is compared, so
    // whatever follows the id is left open.
    const std::string base = "_$cnf_" + std::to_string(na->get_id());
    EXPECT_EQ(name.substr(0, base.size()), base) << name;
    ASSERT_NE(f.get_term_properties(v), nullptr);
    EXPECT_TRUE(f.get_term_properties(v)->has_flag("cnfvar"));
    EXPECT_FALSE(f.get_term_properties(v)->has_flag("ackvar"));
    EXPECT_EQ(show(clauses, {{v, "v"}}), "{-v,-a} {v,a}");
    EXPECT_EQ(cnf.find_in_cache(na), v);
}

// One row per connective: the node (children in the written order) and its
// clauses with v its variable; a and b (and c) are atoms.
TEST(CNFizerCore, ClausesOfEachConnectiveInOrder) {
    struct Row {
        const char* name;
        std::function<Term*(Formula&, Term*, Term*, Term*)> build;
        const char* clauses;
    };
    // Each list states that v equals the connective, one half with -v and the other with v. For
    // "and", {-v,b} {-v,a} say that v implies each operand, and {v,-b,-a} forces v once both hold.
    // The operands run last to first there, but first to last for "nand".
    const Row rows[] = {
        {"and", [](Formula& f, Term* a, Term* b, Term*) { return node(f, Term::TERM_AND, {a, b}); },
         "{-v,b} {-v,a} {v,-b,-a}"},
        {"or", [](Formula& f, Term* a, Term* b, Term*) { return node(f, Term::TERM_OR, {a, b}); },
         "{v,-b} {v,-a} {-v,b,a}"},
        {"nand", [](Formula& f, Term* a, Term* b, Term*) { return node(f, Term::TERM_NAND, {a, b}); },
         "{v,a} {v,b} {-v,-a,-b}"},
        {"xor", [](Formula& f, Term* a, Term* b, Term*) { return node(f, Term::TERM_XOR, {a, b}); },
         "{-v,-a,-b} {-v,a,b} {v,-a,b} {v,a,-b}"},
        {"implies", [](Formula& f, Term* a, Term* b, Term*) { return f.make_implies(a, b); },
         "{-v,-a,b} {v,a} {v,-b}"},
        {"iff", [](Formula& f, Term* a, Term* b, Term*) { return node(f, Term::TERM_IFF, {a, b}); },
         "{-v,-a,b} {-v,a,-b} {v,-a,-b} {v,a,b}"},
        {"ite", [](Formula& f, Term* a, Term* b, Term* c) { return node(f, Term::TERM_ITE, {c, a, b}); },
         "{-v,-c,a} {-v,c,b} {v,-c,-a} {v,c,-b}"},
    };
    for (const Row& row : rows) {
        Formula f;
        Term* a = var(f, "a");
        Term* b = var(f, "b");
        Term* c = var(f, "c");
        CNFizer cnf(&f);
        CNFizer::ClauseList clauses;
        Term* v = cnf.make_cnf_term(row.build(f, a, b, c), clauses);
        EXPECT_EQ(show(clauses, {{v, "v"}}), row.clauses) << row.name;
    }
}

// c is created first because the constructor puts the newer term in front; the two ASSERTs pin
// that order down, as the expected text depends on it. The three leaves then share one variable
// and four clauses, where defining inner separately would take two variables and six clauses.
TEST(CNFizerCore, UnsharedChainCollapsesIntoOneVariable) {
    Formula f;
    Term* c = var(f, "c");
    Term* b = var(f, "b");
    Term* inner = f.make_and(b, c);  // children (b, c)
    Term* a = var(f, "a");
    Term* root = f.make_and(a, inner);  // children (a, inner)
    ASSERT_EQ(root->get_child(0), a);
    ASSERT_EQ(inner->get_child(0), b);
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    Term* v = cnf.make_cnf_term(root, clauses);
    EXPECT_EQ(show(clauses, {{v, "v"}}), "{-v,c} {-v,b} {-v,a} {v,-c,-b,-a}");
    EXPECT_EQ(cnf.find_in_cache(inner), nullptr);  // never converted on its own
}

// inner occurs once below conj, and its second parent, the disjunction, is not converted here. It
// still gets its own variable w, so the parent counts of the whole formula decide; the root has to
// be set before find_parents, and find_parents has to run before the conversion.
TEST(CNFizerCore, SharedInnerNodeIsDefinedOnItsOwn) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* c = var(f, "c");
    Term* inner = node(f, Term::TERM_AND, {b, c});
    Term* conj = node(f, Term::TERM_AND, {a, inner});
    f.set_root_term(node(f, Term::TERM_OR, {conj, inner}));  // inner has two parents
    CNFizer cnf(&f);
    cnf.find_parents();
    EXPECT_TRUE(cnf.is_shared(inner));
    EXPECT_FALSE(cnf.is_shared(conj));
    EXPECT_FALSE(cnf.is_shared(f.get_root_term()));  // the root gets no count
    CNFizer::ClauseList clauses;
    Term* v = cnf.make_cnf_term(conj, clauses);
    Term* w = cnf.find_in_cache(inner);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(show(clauses, {{v, "v"}, {w, "w"}}),
              "{-w,c} {-w,b} {w,-c,-b} {-v,w} {-v,a} {v,-w,-a}");
}

// The conjunction refers to the negation through w, with {-w,-b} {w,b} making w the opposite of b,
// instead of writing -b into its own clauses. That costs one more variable and two more clauses: 2
// + 3 = 5.
TEST(CNFizerCore, NegationBelowAConnectiveIsDefinedNotInlined) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* nb = f.make_not(b);
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    Term* v = cnf.make_cnf_term(node(f, Term::TERM_AND, {a, nb}), clauses);
    Term* w = cnf.find_in_cache(nb);
    EXPECT_EQ(show(clauses, {{v, "v"}, {w, "w"}}), "{-w,-b} {w,b} {-v,w} {-v,a} {v,-w,-a}");
}

TEST(CNFizerCore, LaterCallsReuseEarlierDefinitions) {
    Formula f;
    Term* a = var(f, "a");
    Term* b = var(f, "b");
    Term* d = var(f, "d");
    Term* conj = node(f, Term::TERM_AND, {a, b});
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    Term* v = cnf.make_cnf_term(conj, clauses);
    EXPECT_EQ(cnf.make_cnf_term(conj, clauses), v);
    EXPECT_EQ(clauses.size(), 3u);
    // A chain of the same kind stops at the converted node: it is a leaf.
    Term* w = cnf.make_cnf_term(node(f, Term::TERM_AND, {d, conj}), clauses);
    // Without the earlier definition, conj would fold into w, and b and a would appear in the
    // clauses of w. Here those hold v instead, and the clauses of v are not repeated.
    EXPECT_EQ(show(clauses, {{v, "v"}, {w, "w"}}),
              "{-v,b} {-v,a} {v,-b,-a} {-w,v} {-w,d} {w,-v,-d}");
}

// The flag of a clause holding not v is "not only negative", of one holding
// v "not only positive"; with no entry or UNKNOWN every flag is true.
TEST(CNFizerCore, FlagsFollowTheNodePolarity) {
    const Term::nodetype_t kinds[] = {Term::TERM_AND, Term::TERM_OR, Term::TERM_NOT, Term::TERM_NAND,
                                      Term::TERM_XOR, Term::TERM_IMPLIES, Term::TERM_IFF, Term::TERM_ITE};
    for (Term::nodetype_t kind : kinds) {
        // -1 means no entry in the map; 0 to 3 are cast to Polarity, 0 being UNKNOWN. Both -1 and
        // 0 have to read back as BOTH, so that missing knowledge leaves every clause flagged.
        for (int entry : {-1, 0, 1, 2, 3}) {
            Formula f;
            Term* a = var(f, "a");
            Term* b = var(f, "b");
            Term* c = var(f, "c");
            Term* t = kind == Term::TERM_NOT   ? f.make_not(a)
                      : kind == Term::TERM_ITE ? node(f, kind, {c, a, b})
                                               : node(f, kind, {a, b});
            PolarityMap map;
            if (entry >= 0) map[t] = static_cast<Polarity>(entry);
            CNFizer cnf(&f, &map);
            const Polarity p = cnf.get_polarity(t);
            EXPECT_EQ(p, entry <= 0 ? BOTH : static_cast<Polarity>(entry));
            CNFizer::ClauseList clauses;
            std::vector<bool> flags;
            cnf.make_cnf(t, clauses, flags);
            Term* v = cnf.find_in_cache(t);
            // The clauses are searched for this term by pointer, which works because make_not
            // gives the same node for the same operand.
            Term* nv = f.make_not(v);
            ASSERT_EQ(flags.size(), clauses.size());
            for (size_t i = 0; i < clauses.size(); ++i) {
                const bool has_nv = std::count(clauses[i].begin(), clauses[i].end(), nv) > 0;
                const bool has_v = std::count(clauses[i].begin(), clauses[i].end(), v) > 0;
                ASSERT_NE(has_nv, has_v);
                // For "and" with POS, {-v,b} and {-v,a} get true, as v has to imply its operands,
                // and {v,-b,-a} gets false, as nothing needs v forced true. NEG swaps the two, and
                // BOTH flags all three.
                EXPECT_EQ(flags[i], has_nv ? p != NEG : p != POS)
                    << "kind " << kind << " entry " << entry << " clause " << i;
            }
        }
    }
}

TEST(CNFizerCore, NoPolarityMapMeansEveryNodeIsBoth) {
    Formula f;
    CNFizer cnf(&f);
    EXPECT_EQ(cnf.get_polarity(var(f, "a")), BOTH);
}

// The value of the term is a number, so no literal can stand for it and the call answers null. The
// child process lets the messages on stderr be compared, and the exit codes 3, 4 and 5 tell which
// step went wrong.
TEST(CNFizerCore, NonBooleanIteGetsNoLiteral) {
    auto r = test::run_in_child([] {
        Formula f;
        Term* p = var(f, "p");
        Term* q = var(f, "q");
        Term* ite = f.make_ite(f.make_and(p, q), f.make_number("1"), f.make_number("2"));
        CNFizer cnf(&f);
        CNFizer::ClauseList clauses;
        if (cnf.make_cnf_term(ite, clauses) != nullptr) std::exit(3);
        // The condition is converted even though the if-then-else itself is refused, so its three
        // clauses stay in the list after a null answer.
        if (clauses.size() != 3) std::exit(4);  // the condition is defined
        // Nested: the inner one has no literal either, and the walk ends.
        Term* nested = f.make_ite(q, ite, f.make_number("3"));
        if (cnf.make_cnf_term(nested, clauses) != nullptr) std::exit(5);
    });
    EXPECT_EQ(r.status, 0);
    // One message for ite in the first call, then two in the second, for ite and for nested. ite
    // is reported again, so a refusal is not remembered in the cache.
    EXPECT_EQ(r.err, "Term Type: 52\nTerm Type: 52\nTerm Type: 52\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
