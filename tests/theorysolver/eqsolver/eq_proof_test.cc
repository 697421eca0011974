// Equality proofs: printed forms, sides, hypothesis proofs, the lazy
// conflict proof and reference counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/term.h"
#include "eq_kit.h"
#include "support/child_process.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// Proof steps are built by hand or obtained from an EqSolver, then compared as text, asked for
// their sides or handed to check_conflict_proof, whose empty answer means that the proof was
// accepted. A step takes over the steps given to it, so a test releases just the outermost one
// with unref(). A lazy conflict proof holds only literals; compute() replays them in a solver and
// returns a real proof with a reference of its own, so both have to be released.
std::string printed(EqProof* p, int indent = 0) {
    std::ostringstream out;
    p->print(out, indent);
    return out.str();
}

// Expected strings are put together from this, so the tests fix the layout of the proofs and not
// the way terms are printed.
std::string text(Term* t) { return t->to_str(); }

struct Proofs : ::testing::Test {
    EufKit k;
    EqSolver s{&k.f, 0};
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *ac = k.eq(a, c);

    // Set before anything is pushed, because an equality asserted with the flag off keeps no
    // hypothesis proof.
    Proofs() { s.produce_proofs = true; }
    void push(Term* atom, bool positive) {
        s.tell_atom(atom, 0);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(s.push_constraint(atom, positive)) << atom;
    }
};

TEST_F(Proofs, TransitivityPrintsOneStepPerLine) {
    auto* t = new EqTransProof(a, c);
    t->push_proof_back(new EqHypProof(ab, &k.f));
    t->push_proof_back(new EqHypProof(bc, &k.f));
    // Each nested step starts on a new line, one column further in, and the closing bracket of the
    // outer step follows the last one directly.
    EXPECT_EQ(printed(t), "(EQTRANS: " + text(a) + " = " + text(c) + "\n (EQHYP: " + text(ab) +
                              ")\n (EQHYP: " + text(bc) + "))");
    t->unref();
}

TEST_F(Proofs, PrintedFormsOfEveryStep) {
    Term* one = k.num(1);
    Term* two = k.num(2);
    Term* lt = k.lt(a, b);
    Term* fac = k.app("f", {a, c});
    Term* fbc = k.app("f", {b, c});
    // Makes a fresh step on each call, since every parent releases the steps it was given and two
    // parents must not share one without a further reference.
    auto hyp = [&](Term* t) { return new EqHypProof(t, &k.f); };
    auto* congr = new EqCongrProof(fac, fbc);
    congr->arguments.push_back(hyp(ab));
    // A null argument proof stands for a pair that is identical on both sides, here c and c, and
    // prints as (REFL).
    congr->arguments.push_back(nullptr);
    const std::string congr_text = "(EQCONGR: " + text(fac) + " = " + text(fbc) + "\n  (EQHYP: " +
                                   text(ab) + ")\n  (REFL))";
    // The expected text is written for indent 1: one space before the step itself, two before its
    // arguments.
    EXPECT_EQ(printed(congr, 1), " " + congr_text);
    congr->unref();

    struct Case {
        EqProof* proof;
        std::string expected;
    };
    // Each row owns its proof until the loop has compared and released it. In the numeric relation
    // the first side has no proof, which again prints as (REFL), and the lazy conflict proof
    // prints a fixed text without being computed.
    const std::vector<Case> cases = {
        {new EqReflProof(a), "(EQREFL: " + text(a) + ")"},
        {new EqSymmProof(hyp(ab)), "(EQSYMM:\n (EQHYP: " + text(ab) + "))"},
        {new EqNeqProof(ac, hyp(ab), nullptr), "(EQNEQ: " + text(ac) + "\n (EQHYP: " + text(ab) + "))"},
        {new EqNumericNeqProof(one, two, hyp(ab)),
         "(EQNUMNEQ: " + text(one) + " = " + text(two) + "\n (EQHYP: " + text(ab) + "))"},
        {new EqNumericRelProof(one, two, lt, nullptr, hyp(ab)),
         "(EQNUMREL: (" + text(one) + ", " + text(two) + ") " + text(lt) + "\n (REFL)\n (EQHYP: " +
             text(ab) + "))"},
        {new EqConflictProof(&s, std::vector<Term*>{ab}), "(EQ CONFILCT)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed(c.proof), c.expected);
        c.proof->unref();
    }
}

TEST_F(Proofs, Sides) {
    Term* p = k.pred("p", {a});
    // A predicate taken as a hypothesis is read as an equality with true, so it has two sides like
    // any other step. These proofs live on the stack and are not released with unref().
    EqHypProof hp(p, &k.f);
    EXPECT_EQ(hp.get_left(), p);
    EXPECT_EQ(hp.get_right(), k.f.make_true());
    EqHypProof he(ab, &k.f);
    EXPECT_EQ(he.get_left(), ab->get_child(0));
    EXPECT_EQ(he.get_right(), ab->get_child(1));
    EqSymmProof symm(nullptr);
    EXPECT_EQ(symm.get_left(), nullptr);
    // Without a third argument the left side is taken from the equality atom itself. With one, as
    // for the predicate below, the atom is the left side and the given term the right.
    EqNeqProof n1(ab, nullptr, nullptr);
    EXPECT_EQ(n1.get_left(), ab->get_child(0));
    EqNeqProof n2(p, nullptr, k.f.make_true());
    EXPECT_EQ(n2.get_left(), p);
    EXPECT_EQ(n2.get_right(), k.f.make_true());
}

TEST_F(Proofs, HypothesisProofsFollowTheAssertedPairs) {
    // Told below the checkpoint, so the nodes of a and b outlast the backtrack and can still be
    // looked up afterwards.
    s.tell_atom(ab, 0);
    s.push_checkpoint();
    push(ab, true);
    // Asked for as (b, a) although a = b was asserted: the lookup does not depend on the order of
    // the pair.
    EqProof* h = s.get_hyp_proof(s.find_node(b), s.find_node(a));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->refcount, 2);  // the solver's and ours
    // The solver gives up its reference here, taking the count from 2 to 1; ours keeps the proof
    // alive until the unref() below.
    s.backtrack();
    EXPECT_EQ(h->refcount, 1);
    EXPECT_EQ(s.get_hyp_proof(s.find_node(a), s.find_node(b)), nullptr);
    h->unref();
}

TEST_F(Proofs, ConflictProofReplaysTheClashingAtomLast) {
    Term* x = k.var("x");
    Term* y = k.var("y");
    Term* z = k.var("z");
    Term *xy = k.eq(x, y), *xz = k.eq(x, z), *zy = k.eq(z, y);
    const std::vector<Term*> conflict = {k.neg(xy), xz, zy};
    auto* lazy = new EqConflictProof(&s, conflict);
    // The literals are kept in reverse. A conflict set starts with the clashing literal, so
    // reversing it means that x = z and z = y are replayed first and x != y then fails inside a
    // finished class.
    EXPECT_EQ(lazy->literals, (std::vector<Term*>{zy, xz, k.neg(xy)}));
    const unsigned trail = s.trail_size();
    // Two rounds show that compute() undoes its replay: the solver is consistent, its trail is as
    // long as before, and the same proof can be made again.
    for (int round = 0; round < 2; ++round) {
        EqProof* real = static_cast<EqProof*>(lazy->compute());
        ASSERT_NE(real, nullptr);
        EXPECT_NE(dynamic_cast<EqNeqProof*>(real), nullptr);
        EXPECT_EQ(check_conflict_proof(k.f, real, {{xy, false}, {xz, true}, {zy, true}}), "");
        EXPECT_TRUE(s.check());
        EXPECT_EQ(s.trail_size(), trail);
        real->unref();
    }
    lazy->unref();
}

TEST_F(Proofs, ImplicationProofLiteralsEndWithTheNegatedImplication) {
    EqConflictProof p(&s, ac, {ab, bc});
    // The reason keeps its given order and the negated implied atom goes last, which turns "a = b
    // and b = c imply a = c" into a conflict.
    EXPECT_EQ(p.literals, (std::vector<Term*>{ab, bc, k.neg(ac)}));
    EqProof* real = static_cast<EqProof*>(p.compute());
    EXPECT_EQ(check_conflict_proof(k.f, real, {{ab, true}, {bc, true}, {ac, false}}), "");
    real->unref();
}

TEST_F(Proofs, ProofsWorkEvenWhenTheSolverMadeNone) {
    EqSolver plain(&k.f, 0);
    plain.tell_atom(ab, 0);
    // The replay will meet a = b already in the closure without a proof, and must still produce a
    // complete one.
    ASSERT_TRUE(plain.push_constraint(ab, true));  // no hypothesis proof kept
    EqConflictProof p(&plain, ac, {ab, bc});
    EqProof* real = static_cast<EqProof*>(p.compute());
    EXPECT_EQ(check_conflict_proof(k.f, real, {{ab, true}, {bc, true}, {ac, false}}), "");
    // The replay must leave the solver's own setting as it found it.
    EXPECT_FALSE(plain.produce_proofs);
    real->unref();
}

TEST_F(Proofs, EveryConflictKindHasACheckableProof) {
    Term *x = k.var("x"), *y = k.var("y");
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term *p_a = k.pred("p", {a}), *p_b = k.pred("p", {b});
    // In turn: a congruence against a disequality, a predicate true and false on equal arguments,
    // two numbers in one class (1 = x = y = 2), 3 < 2, a strict comparison of equal terms, a
    // negated weak one of equal terms, and a set that clashes before its last literal is pushed.
    const std::vector<std::vector<Literal>> sets = {
        {{ab, true}, {k.eq(fa, fb), false}},
        {{ab, true}, {p_a, true}, {p_b, false}},
        {{k.eq(x, k.num(1)), true}, {k.eq(x, y), true}, {k.eq(y, k.num(2)), true}},
        {{k.eq(x, k.num(3)), true}, {k.eq(y, k.num(2)), true}, {k.lt(x, y), true}},
        {{k.eq(x, y), true}, {k.lt(x, y), true}},
        {{k.eq(x, y), true}, {k.leq(x, y), false}},
        {{k.eq(x, k.num(3)), true}, {k.eq(y, k.num(2)), true}, {k.leq(x, y), true}, {k.leq(y, x), false}},
    };
    for (const auto& lits : sets) {
        s.push_checkpoint();
        bool ok = true;
        for (const auto& [atom, pos] : lits) {
            s.tell_atom(atom, 0);
            // The push stands before && ok, so the remaining literals are still offered after a
            // conflict instead of being skipped.
            ok = s.push_constraint(atom, pos) && ok;
        }
        ASSERT_FALSE(ok);
        std::vector<Term*> conflict;
        bool first_negated;
        EqProof* p = s.get_conflict(conflict, first_negated);
        const auto clits = conflict_literals(conflict, first_negated);
        EXPECT_EQ(check_conflict_proof(k.f, p, clits), "") << lits[0].first;
        // Checks the conflict set on its own, independently of the proof: a proof could be well
        // formed while the set is compared with the wrong literals.
        EXPECT_TRUE(naive_inconsistent(k.f, clits));
        p->unref();
        s.backtrack();
    }
}

// The search may deduce a comparison from the numbers of its sides; its
// explanation is replayed with the literals in any order.
TEST_F(Proofs, ComparisonsClashingWithNumbersAreProvedInAnyOrder) {
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    // In the first set not (x <= y) asks for -1 > 1, where y gets its 1 only through z. The third
    // reaches 3 < 2 in the same indirect way.
    const std::vector<std::vector<Literal>> sets = {
        {{k.leq(x, y), false}, {k.eq(x, k.num(-1)), true}, {k.eq(z, y), true}, {k.eq(z, k.num(1)), true}},
        {{k.lt(x, y), true}, {k.eq(x, k.num(3)), true}, {k.eq(y, k.num(2)), true}},
        {{k.lt(x, y), true}, {k.eq(x, z), true}, {k.eq(z, k.num(3)), true}, {k.eq(y, k.num(2)), true}},
    };
    for (auto lits : sets) {
        // next_permutation stops after the last order in sorted sequence, so starting sorted is
        // what makes the loop see every order: 24 for four literals, 6 for three.
        std::sort(lits.begin(), lits.end());
        do {
            std::vector<Term*> terms;
            for (const auto& [atom, pos] : lits) terms.push_back(pos ? atom : k.f.make_not(atom));
            EqProof* p = s.get_proof(terms);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(check_conflict_proof(k.f, p, lits), "") << text(terms[0]);
            p->unref();
        } while (std::next_permutation(lits.begin(), lits.end()));
    }
}

TEST_F(Proofs, NonConflictingLiteralsAreAnInternalError) {
    // Run in a child process, because the error ends the process. a = b and b = c are consistent,
    // so there is nothing to prove.
    auto r = qorv::test::run_in_child([&] {
        std::vector<Term*> lits = {ab, bc};
        s.get_proof(lits);
    });
    EXPECT_FALSE(r.exited);
    EXPECT_NE(r.out.find("ERROR in EqSolver::get_proof, unable to prove inconsistency!\nCONFLICT SET:\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("do not conflict"), std::string::npos);
}

TEST_F(Proofs, DeepProofsReleaseWithoutDeepStacks) {
    EqProof* p = new EqHypProof(ab, &k.f);
    // A million nested steps, released by one unref() of the outermost. A release that recursed
    // into its child would need one stack frame per step.
    for (int i = 0; i < 1000000; ++i) p = new EqSymmProof(p);
    p->unref();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
