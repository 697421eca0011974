// word_pigeonhole, the counting check of the bit-vector solver: which sets
// of asserted disequalities it reports (2^w + 1 words of width w pairwise
// different, constants needing no literal between them) and which it must
// not (one pair left free, equalities, a set one word short); and the
// solver's complete check answering such a set at once with its
// disequalities as the conflict.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bv_kit.h"
#include "support/case_cap.h"
#include "theorysolver/bvsolver/direct/word_pigeonhole.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using bv::zsolver::word_pigeonhole;
using test::bvz::BvKit;

struct Pigeons {
    BvKit k;
    std::vector<Term*> atoms;
    std::vector<Lit> lits;

    std::vector<Term*> words(const std::string& prefix, int n, unsigned width) {
        std::vector<Term*> out;
        for (int i = 0; i < n; i++) out.push_back(k.word(prefix + std::to_string(i), width));
        return out;
    }
    void apart(Term* x, Term* y, bool different = true) {
        Term* e = k.f.make_equal(x, y);
        atoms.push_back(e);
        lits.push_back(k.lit(e, !different));
    }
    // Every pair apart except those `skip` names.
    void all_apart(const std::vector<Term*>& ws, bool (*skip)(size_t, size_t) = nullptr) {
        for (size_t i = 0; i < ws.size(); i++)
            for (size_t j = i + 1; j < ws.size(); j++)
                if (skip == nullptr || !skip(i, j)) apart(ws[i], ws[j]);
    }
    // What the check reports over the recorded literals.
    std::vector<Lit> found() {
        word_pigeonhole check;
        check.clear();
        for (size_t i = 0; i < atoms.size(); i++) check.add(atoms[i], lits[i]);
        std::vector<Lit> out;
        const bool reported = check.find(&out);
        EXPECT_EQ(reported, !out.empty());
        return out;
    }
    // Every reported literal is a recorded disequality.
    void expect_recorded(const std::vector<Lit>& out) {
        for (Lit l : out) {
            EXPECT_TRUE(sign(l));
            EXPECT_NE(std::find(lits.begin(), lits.end(), l), lits.end());
        }
        EXPECT_EQ(std::set<Lit>(out.begin(), out.end()).size(), out.size());
    }
};

TEST(WordPigeonhole, ReportsMoreWordsPairwiseDifferentThanValues) {
    Pigeons p;
    const std::vector<Term*> w = p.words("x", 17, 4);
    // Noise first: other widths, an equality, a word apart from few.
    const std::vector<Term*> narrow = p.words("n", 3, 2);
    p.all_apart(narrow);
    p.apart(w[0], w[1], false);
    p.all_apart(w);
    const std::vector<Lit> out = p.found();
    EXPECT_EQ(out.size(), 17u * 16u / 2u);
    p.expect_recorded(out);
}

TEST(WordPigeonhole, DifferentConstantsNeedNoLiteral) {
    Pigeons p;
    std::vector<Term*> w = p.words("x", 15, 4);
    p.all_apart(w);
    for (Term* c : {p.k.num(0, 4), p.k.num(9, 4)})
        for (Term* x : w) p.apart(x, c);
    const std::vector<Lit> out = p.found();
    EXPECT_EQ(out.size(), 15u * 14u / 2u + 2u * 15u);
    p.expect_recorded(out);
}

TEST(WordPigeonhole, ReportsNothingWhereTheWordsFit) {
    struct Case {
        const char* name;
        void (*record)(Pigeons&);
    } cases[] = {
        {"one pair of 17 left free",
         [](Pigeons& p) { p.all_apart(p.words("x", 17, 4), [](size_t i, size_t j) { return i == 3 && j == 11; }); }},
        {"16 words", [](Pigeons& p) { p.all_apart(p.words("x", 16, 4)); }},
        {"17 words equal, not apart",
         [](Pigeons& p) {
             std::vector<Term*> w = p.words("x", 17, 4);
             for (size_t i = 0; i < w.size(); i++)
                 for (size_t j = i + 1; j < w.size(); j++) p.apart(w[i], w[j], false);
         }},
        {"15 words apart from 1 and from 17, one value in 4 bits",
         [](Pigeons& p) {
             std::vector<Term*> w = p.words("x", 15, 4);
             p.all_apart(w);
             // Written with more digits than 4 bits hold: 17 is 1.
             for (Term* c : {p.k.num(1, 4), p.k.f.make_word_constant(17u, 4u)})
                 for (Term* x : w) p.apart(x, c);
         }},
        {"5 and 4 words of width 3, one pair apart across",
         [](Pigeons& p) {
             std::vector<Term*> w = p.words("x", 5, 3), v = p.words("y", 4, 3);
             p.all_apart(w);
             p.all_apart(v);
             p.apart(w[0], v[0]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pigeons p;
        c.record(p);
        EXPECT_TRUE(p.found().empty());
    }
}

// The solver's complete check: 17 nibbles pairwise different are refuted at
// once (the embedded solver alone does not end), 16 get a model with 16
// different values.
TEST(WordPigeonhole, CompleteCheckRefutesAtOnce) {
    const int sizes[] = {17, 16};
    for (int k = 0; k < 2; k++) {
        const int n = sizes[k];
        SCOPED_TRACE(n);
        if (!test::begin_case(k)) continue;
        std::string script = "(set-logic QF_BV)\n";
        for (int i = 0; i < n; i++) script += "(declare-fun x" + std::to_string(i) + " () (_ BitVec 4))\n";
        script += "(assert (distinct";
        for (int i = 0; i < n; i++) script += " x" + std::to_string(i);
        test::note_case(script + "))\n(check-sat)\n");
        Pigeons p;
        const std::vector<Term*> w = p.words("x", n, 4);
        p.all_apart(w);
        p.k.tell(p.atoms);
        p.k.assign(p.lits);
        const bool consistent = p.k.check();
        EXPECT_EQ(consistent, n == 16);
        EXPECT_EQ(p.k.inner().pigeonhole_conflicts, consistent ? 0u : 1u);
        if (!consistent) {
            const std::vector<Lit> conflict = p.k.conflict();
            EXPECT_EQ(conflict.size(), p.lits.size());
            p.expect_recorded(conflict);
            continue;
        }
        std::set<int64_t> values;
        for (Term* x : w) values.insert(p.k.value(x));
        EXPECT_EQ(values.size(), 16u);
        EXPECT_EQ(values.count(-1), 0u);
    }
    test::end_cases();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
