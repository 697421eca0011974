// The simplification and cluster steps on random QF_BV problems against
// z3: random conjunctions under the scripted engine (answers, models by
// evaluation, conflict sets unsatisfiable alone), the components' own
// promises on the same conjunctions (dropping filterable atoms and
// eliminating variables keep satisfiability, clusters share no term), and
// problems with Boolean structure, push and pop behind the real engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bv_kit.h"
#include "bv_test_support.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/bvsolver/atom_clusterizer.h"
#include "theorysolver/bvsolver/bv_freecoder.h"
#include "theorysolver/bvsolver/engine_road.h"
#include "theorysolver/bvsolver/var_elim.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvtest::RandomFormulas;

// Fields not set here keep their defaults. Callers install the result with assign(1, ...), so the
// step under test is the only one in the list and no other step can answer in its place.
SmtOptions::bv_options one_step(bool cluster, bool simp) {
    SmtOptions::bv_options s;
    s.cluster = cluster;
    s.simp = simp;
    return s;
}

// Folds the literals into one conjunction starting from true, so an empty list yields "(assert
// true)". The constants are written by hand because the conjunction may fold to one, which leaves
// no atom to print.
std::string script_of(Formula& f, const std::vector<Term*>& lits) {
    Term* all = f.make_true();
    for (Term* l : lits) all = f.make_and(all, l);
    if (all->get_kind() == Term::TERM_TRUE) return "(assert true)\n";
    if (all->get_kind() == Term::TERM_FALSE) return "(assert false)\n";
    return test::bvtest::to_smt2(all);
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const test::OracleBounds kBounds = test::OracleBounds::decided(0.95);

// Scripts for z3 with the answer each must get; "same:i" asks for the
// answer of script i. Our own answers, counted.
struct Expectations {
    // Parallel vectors: expected[i] belongs to scripts[i]. A caller that wants to refer to a
    // script later reads scripts.size() just before adding it.
    std::vector<std::string> scripts, expected;
    test::OurAnswers ours{kBounds, "bv with one step"};
    void add(std::string script, std::string want) {
        scripts.push_back(std::move(script));
        expected.push_back(std::move(want));
    }
    void check() {
        // z3 gets all scripts in one call, so nothing is compared until every case has been
        // generated.
        const std::vector<std::string> answers = test::z3_check(scripts, kBounds, "QF_BV");
        ASSERT_EQ(answers.size(), scripts.size());
        int disagreements = 0;
        for (size_t i = 0; i < answers.size(); ++i) {
            std::string want = expected[i];
            // "same:7" takes z3's own answer to script 7 as the expected one. This compares two z3
            // answers and so tests a transformation independently of what our solver said.
            if (want.rfind("same:", 0) == 0) want = answers[std::stoul(want.substr(5))];
            // An expected "unknown" arises when z3 left the referenced script undecided; there is
            // then nothing to compare with.
            if (want == "unknown" || test::agrees(want, answers[i])) continue;
            // All disagreements are counted but only the first three print their script, to keep a
            // broad failure readable.
            if (++disagreements <= 3)
                ADD_FAILURE() << "expected " << want << ", z3 says " << answers[i] << " to\n" << scripts[i];
        }
        EXPECT_EQ(disagreements, 0) << "of " << scripts.size();
        ours.check();
    }
};

Term* literal_term(Formula& f, Term* atom, bool negated) { return negated ? f.make_not(atom) : atom; }

// The non-constant sub-terms of an atom.
void collect(Term* t, std::set<Term*>& out) {
    std::vector<Term*> todo{t};
    while (!todo.empty()) {
        Term* n = todo.back();
        todo.pop_back();
        const Term::nodetype_t k = n->get_kind();
        // Constants are left out because two clusters may both mention the same number without
        // being linked by it.
        if (k == Term::TERM_NUMBER || k == Term::TERM_UNSIGNED || k == Term::TERM_TRUE || k == Term::TERM_FALSE)
            continue;
        // A term already in the set has had its children pushed, so shared sub-terms are expanded
        // once.
        if (!out.insert(n).second) continue;
        for (unsigned i = 0; i < n->get_arity(); ++i) todo.push_back(n->get_child(i));
    }
}

// The components on one conjunction of literals: the scripts that must be
// equisatisfiable with it (index `original`), and the cluster check.
void component_promises(Formula& f, const std::vector<std::pair<Term*, bool>>& lits, size_t original,
                        Expectations& z3) {
    // The coder has to see every atom before process(), since whether one atom can be dropped
    // depends on where else its variables occur.
    bv_freecoder coder(&f, 0);
    for (const auto& l : lits) coder.add(l.first);
    coder.process();
    std::vector<Term*> kept;
    atom_clusterizer clusters(0);
    for (const auto& l : lits) {
        // Both conditions are needed: filterable() looks at the atom alone, may_drop() also at its
        // polarity. Only atoms that stay are handed to the clusterizer.
        if (coder.filterable(l.first) && bv_freecoder::may_drop(l.first, l.second)) continue;
        kept.push_back(literal_term(f, l.first, l.second));
        clusters.add(l.first);
    }
    // With nothing dropped the script would only repeat the original, so it is added only when
    // kept is shorter.
    if (kept.size() < lits.size()) z3.add(script_of(f, kept), "same:" + std::to_string(original));
    clusters.process();
    std::set<Term*> seen;
    for (const std::vector<Term*>& c : clusters.clusters()) {
        std::set<Term*> mine;
        for (Term* a : c) collect(a, mine);
        // The terms of one cluster are tested against those of all earlier clusters and merged
        // afterwards, so sharing within a cluster is not reported.
        for (Term* t : mine) EXPECT_EQ(seen.count(t), 0u) << "two clusters share " << t;
        seen.insert(mine.begin(), mine.end());
    }

    var_elim elim(&f);
    // Owns the literals while elim works on raw pointers to them. The unique_ptr keeps each
    // address stable when the vector grows.
    std::vector<std::unique_ptr<literal>> records;
    for (size_t i = 0; i < lits.size(); ++i) {
        records.push_back(std::make_unique<literal>());
        records.back()->atom = lits[i].first;
        records.back()->negated = lits[i].second;
        // The reason is the index into lits, not an engine variable. If a refuted literal carries
        // reasons 0 and 2, the core below is built from lits[0] and lits[2].
        records.back()->reasons.insert(Lit((int)i, false));
        elim.add(records.back().get());
    }
    elim.process();
    literal* bad = nullptr;
    if (elim.is_inconsistent(bad)) {
        std::vector<Term*> core;
        for (Lit r : bad->reasons) core.push_back(literal_term(f, lits[(size_t)var(r)].first, lits[(size_t)var(r)].second));
        // The reasons must be unsatisfiable by themselves, which is stronger than the whole
        // conjunction being so.
        z3.add(script_of(f, core), "unsat");
        return;
    }
    // What is left after elimination plus each substitution written back as an equation. Together
    // they must be satisfiable exactly when the original is.
    std::vector<Term*> rest;
    for (literal* l : elim.constraints) rest.push_back(literal_term(f, l->atom, l->negated));
    for (const var_elim::substitution_t& s : elim.substitutions) rest.push_back(f.make_equal(s.var, s.value));
    z3.add(script_of(f, rest), "same:" + std::to_string(original));
}

void random_conjunctions(bool cluster, bool simp, int count, uint32_t seed) {
    // The skip returns from this helper only; the tests calling it have nothing after the call.
    if (!test::have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    Expectations z3;
    std::vector<std::unique_ptr<test::bvz::BvKit>> kits;
    int refuted = 0, sat = 0;
    for (int p = 0; p < count; ++p) {
        if (!test::begin_case(p)) continue;
        kits.push_back(std::make_unique<test::bvz::BvKit>());
        test::bvz::BvKit& k = *kits.back();
        k.options.bv.assign(1, one_step(cluster, simp));
        // The case number varies the shape: p = 3 gives 10-bit words and a last argument of 3, p =
        // 4 gives 6-bit words and 2.
        RandomFormulas gen(k.f, seed + p, 1, p % 3 == 0 ? 10 : 6, 2 + p % 2);
        std::vector<Term*> atoms;
        while (atoms.size() < 6) {
            Term* a = gen.atom(1 + p % 2);
            if (a->is_word_atom()) atoms.push_back(a);
        }
        k.tell(atoms);
        std::mt19937 rng(seed + p);
        std::vector<Lit> asserted;
        std::vector<std::pair<Term*, bool>> lits;
        std::vector<Term*> lit_terms;
        std::set<int> vars;
        for (Term* a : atoms) {
            // The generator may draw an atom twice. Keeping one literal per engine variable
            // prevents the same atom from being asserted in both polarities.
            if (!vars.insert(k.var_of(a)).second) continue;
            const bool negated = rng() % 3 == 0;
            asserted.push_back(k.lit(a, !negated));
            lits.push_back({a, negated});
            lit_terms.push_back(literal_term(k.f, a, negated));
        }
        k.assign(asserted);
        // Taken before the add below, so it is the index of this conjunction's script, to which
        // the "same:" entries point.
        const size_t original = z3.scripts.size();
        test::note_case(script_of(k.f, lit_terms));
        bool answer;
        try {
            answer = k.check();
        } catch (const TheorySolver::ExceptionIncomplete&) {
            // An incomplete check is counted and leaves no script, so the component checks are
            // skipped for this case too.
            z3.ours.unknown();
            continue;
        }
        z3.ours.decided();
        z3.add(script_of(k.f, lit_terms), answer ? "sat" : "unsat");
        component_promises(k.f, lits, original, z3);
        if (answer) {
            sat++;
            test::bvtest::Values values;
            for (Term* l : lit_terms)
                for (const Term* v : test::bvtest::variables(l)) {
                    Term* value = k.ts->get_model_value(const_cast<Term*>(v));
                    ASSERT_NE(value, nullptr) << v;
                    values[v] = test::low_u64(value->to_number()->get_num());
                }
            // The model is checked by evaluating the literals as asserted, including those the
            // step dropped or eliminated.
            for (Term* l : lit_terms) EXPECT_EQ(test::bvtest::eval(l, values), 1u) << "the model falsifies " << l;
            continue;
        }
        refuted++;
        const std::vector<Lit> conflict = k.conflict();
        ASSERT_FALSE(conflict.empty());
        std::vector<Term*> core;
        for (Lit c : conflict) {
            // A conflict may name only literals that were assigned, in the polarity they were
            // assigned with.
            EXPECT_NE(std::find(asserted.begin(), asserted.end(), c), asserted.end());
            core.push_back(literal_term(k.f, k.engine.var_to_atom[(size_t)var(c)], sign(c)));
        }
        z3.add(script_of(k.f, core), "unsat");
    }
    z3.check();
    // Guards against a run whose random problems all fall on one side and leave the model or the
    // conflict checks unused.
    EXPECT_GT(refuted, 0);
    EXPECT_GT(sat, 0);
    std::printf("%d conjunctions: %d sat, %d refuted, %zu z3 scripts\n", count, sat, refuted, z3.scripts.size());
}

TEST(BvStepsOracle, ClusterStepOnRandomConjunctions) { random_conjunctions(true, false, test::scaled(100), 61000); }

TEST(BvStepsOracle, SimplificationStepOnRandomConjunctions) {
    random_conjunctions(false, true, test::scaled(100), 73000);
}

// A formula without a Boolean constant at the top.
Term* draw(RandomFormulas& gen, int depth) {
    for (;;) {
        Term* phi = gen.formula(depth);
        if (!phi->is_boolean_constant()) return phi;
    }
}

// Solves three times per problem, around a push and a pop, so that state kept by the engine from
// one solve is exercised by the next.
void engine_problems(bool cluster, bool simp, int count, uint32_t seed) {
    if (!test::have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    Expectations z3;
    int solves = 0, sat = 0;
    for (int p = 0; p < count; ++p) {
        if (!test::begin_case(p)) continue;
        test::EngineRoad road("bv");
        road.remove_term_ites = true;
        road.options.bv.assign(1, one_step(cluster, simp));
        static const unsigned widths[] = {4, 6, 8, 10};
        RandomFormulas gen(road.f, seed + p, 1, widths[p % 4], 2);
        auto solve = [&] {
            // One snapshot serves the z3 script and the model evaluation, so both judge the same
            // set of formulas.
            const std::vector<Term*> active = road.active_formulas();
            test::note_case(script_of(road.f, active));
            bool answer = false;
            try {
                answer = road.solve();
            } catch (const TheorySolver::ExceptionIncomplete&) {
                z3.ours.unknown();
                return;
            }
            z3.ours.decided();
            solves++;
            z3.add(script_of(road.f, active), answer ? "sat" : "unsat");
            if (!answer) return;
            sat++;
            test::bvtest::Values values;
            for (Term* phi : active)
                for (const Term* v : test::bvtest::variables(phi)) {
                    if (values.count(v)) continue;
                    Term* value = road.engine->get_model_value(const_cast<Term*>(v));
                    // A variable without a value in the engine counts as 0, and the evaluation
                    // below then shows whether that choice satisfies the formulas. Booleans are
                    // stored as 1 or 0.
                    values[v] = value == nullptr ? 0
                                : v->is_word()   ? test::low_u64(value->to_number()->get_num())
                                                 : (value->get_kind() == Term::TERM_TRUE ? 1 : 0);
                }
            for (Term* phi : active) EXPECT_EQ(test::bvtest::eval(phi, values), 1u) << "the model falsifies " << phi;
        };
        road.assert_formula(draw(gen, 2));
        solve();
        road.push();
        road.assert_formula(draw(gen, 2));
        road.assert_formula(draw(gen, 1));
        solve();
        // Drops the two formulas asserted since the push; the last solve sees the first formula
        // and the one drawn next.
        road.pop();
        road.assert_formula(draw(gen, 2));
        solve();
        std::vector<Term*> lemmas;
        road.engine->get_theory_lemmas(&lemmas);
        // A theory lemma must hold whatever is asserted, so its negation alone has to be
        // unsatisfiable, even for lemmas learned inside the popped scope.
        for (Term* lemma : lemmas) z3.add(script_of(road.f, {road.f.make_not(lemma)}), "unsat");
    }
    z3.check();
    EXPECT_GT(sat, 0);
    EXPECT_GT(solves, 0);
}

TEST(BvStepsOracle, ClusterStepBehindTheEngine) { engine_problems(true, false, test::scaled(12), 81000); }
TEST(BvStepsOracle, SimplificationStepBehindTheEngine) { engine_problems(false, true, test::scaled(12), 82000); }

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
