// EUF with difference logic in the three combination modes (Ackermann
// expansion, delayed combination, and its Nelson-Oppen emulation under proof
// logging), in half the random solves with bit-vectors added beside the
// arithmetic: answers against z3 and against each other, models evaluated
// with functional consistency, emulation refutations through the proof
// checker, and random push/assert/pop/solve sequences against a fresh
// environment.
#include <functional>
#include <map>
#include <random>
#include <set>

#include "combination_kit.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/proof_leaves.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

constexpr Mode kModes[] = {Mode::ACK, Mode::DTC, Mode::EMULATION};

// Whether the proof holds a node of the emulation.
bool has_dtc_node(proof::InferenceRule* root) {
    bool found = false;
    for_each_proof_node(root, [&](proof::InferenceRule* r) {
        found = found || dynamic_cast<proof::ResDTCRule*>(r) != nullptr;
    });
    return found;
}

struct Tally {
    int sat = 0, unsat = 0, unknown = 0, dtc_proofs = 0, no_model = 0, bad_model = 0, refused = 0;
};

const char* const kRails[] = {"off", "cnf", "circuit"};

// The switches of one oracle case: the dual_rail value, and whether
// Ackermann expansion runs with interpolation on as well.
struct Switches {
    const char* rail = "off";
    bool ack_itp = false;
    bool words = false;  // bit-vectors added beside the logic's theories
};

Switches switches_of(size_t i) {
    std::mt19937 draw(unsigned(i) * 2654435761u + 17u);
    Switches s;
    s.rail = kRails[draw() % 3];
    s.ack_itp = draw() % 3 == 0;
    return s;
}

// A logic of the oracle: the sort, the arithmetic theory and its atoms.
struct Logic {
    const char* name;
    bool real;
    qorv_theory arith;
    bool linear;
    // Integer linear arithmetic gives no proofs, and may answer unknown.
    bool proofs;
};

constexpr Logic kIdl{"QF_UFIDL", false, QORV_IDL, false, true};
constexpr Logic kRdl{"QF_UFRDL", true, QORV_RDL, false, true};
constexpr Logic kLra{"QF_UFLRA", true, QORV_LRA, true, true};
constexpr Logic kLia{"QF_UFLIA", false, QORV_LIA, true, false};

// Ackermann expansion gives no interpolants: with interpolation on the
// formula is refused (a constant is taken) and the answer left open.
void check_refused(const Logic& logic, int constants, const NodeP& formula, const char* rail, Tally& tally) {
    CombEnv env(Mode::ACK, logic.real, logic.arith, rail, true);
    CombTerms terms(env, constants, logic.real);
    const qorv_term t = terms.build(formula);
    if (qorv_term_is_true(t) || qorv_term_is_false(t)) return;
    EXPECT_EQ(env.assert_(t), -1);
    const int answer = env.solve();
    if (answer != QORV_UNKNOWN) ADD_FAILURE() << "ack, interpolation on: answers " << answer << "\n" << CombGen::smt2(formula);
    tally.refused++;
}

// Solves one formula in one mode (with bit-vectors added beside the
// logic's theories when `sw.words`); checks the model or the proof.
int solve_checked(Mode mode, const Logic& logic, int constants, const NodeP& formula, Tally& tally,
                  Switches sw = Switches()) {
    if (mode == Mode::ACK && sw.ack_itp) check_refused(logic, constants, formula, sw.rail, tally);
    CombEnv env(mode, logic.real, logic.arith, sw.rail, false, sw.words);
    CombTerms terms(env, constants, logic.real);
    EXPECT_EQ(env.assert_(terms.build(formula)), 0);
    const int answer = env.solve();
    const char* added = sw.words ? " (+WORD)" : "";
    if (answer == QORV_SAT) {
        bool ok = true;
        if (!terms.has_model()) {
            tally.no_model++;
            ADD_FAILURE() << mode_name(mode) << added << ": no model\n" << CombGen::smt2(formula);
        } else if (!terms.holds(formula, &ok)) {
            tally.bad_model++;
            ADD_FAILURE() << mode_name(mode) << added << ": the model falsifies\n" << CombGen::smt2(formula);
        }
        tally.sat++;
    } else if (answer == QORV_UNSAT) {
        tally.unsat++;
        if (mode == Mode::EMULATION && logic.proofs) {
            SmtSolver& s = *env.env().solver;
            if (s.unsat_proof != nullptr) {
                EXPECT_TRUE(proof::check(s.unsat_proof, nullptr, &s));
                if (has_dtc_node(s.unsat_proof)) tally.dtc_proofs++;
            }
        }
    } else {
        tally.unknown++;
    }
    return answer;
}

// No term can be shared between EUF and arithmetic: no application inside
// a comparison, and no class of variables joined by equalities without
// applications holds both a variable of a comparison and one of an EUF atom
// (an argument, or an equality with an application, or a predicate).
bool surely_disjoint(const NodeP& formula) {
    std::map<int, int> parent;
    std::function<int(int)> find = [&](int v) {
        if (!parent.count(v)) parent[v] = v;
        return parent[v] == v ? v : parent[v] = find(parent[v]);
    };
    std::set<int> arith, euf;
    bool app_in_arith = false;
    // Variables and applications below t.
    auto collect = [](const NodeP& t, std::vector<int>& vars, bool& apps) {
        std::vector<NodeP> stack{t};
        while (!stack.empty()) {
            NodeP u = stack.back();
            stack.pop_back();
            if (u->kind == Node::VAR) vars.push_back(u->index);
            if (u->kind == Node::APP) apps = true;
            for (const NodeP& k : u->kids) stack.push_back(k);
        }
    };
    std::vector<NodeP> stack{formula};
    while (!stack.empty()) {
        NodeP t = stack.back();
        stack.pop_back();
        std::vector<int> vars;
        bool apps = false;
        switch (t->kind) {
        case Node::NOT:
        case Node::AND:
        case Node::OR:
            for (const NodeP& k : t->kids) stack.push_back(k);
            break;
        case Node::LEQ:
        case Node::LT:
        case Node::LIN:
            collect(t, vars, apps);
            app_in_arith = app_in_arith || apps;
            arith.insert(vars.begin(), vars.end());
            break;
        default:
            collect(t, vars, apps);
            if (t->kind == Node::EQ && !apps) {
                for (int v : vars) parent[find(v)] = find(vars[0]);
            } else {
                euf.insert(vars.begin(), vars.end());
            }
        }
    }
    std::set<int> arith_classes;
    for (int v : arith) arith_classes.insert(find(v));
    for (int v : euf)
        if (arith_classes.count(find(v))) return false;
    return !app_in_arith;
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);
// By logic, the share of the answers without a combination mode that may be
// unknown by its rule. Set from today's counts (in the comments: at scales
// 1, 3 and 10) with room for a few more; a repair that skips the pairs of
// applications leaves far more open (at scale 10: 27, 11, 50 and 22).
const std::map<std::string, double> kRuleUnknowns = {
    {"QF_UFIDL", 0.005},  // 0/300, 0/900, 4/3000
    {"QF_UFRDL", 0.005},  // 0/200, 1/600, 1/2000
    {"QF_UFLRA", 0.01},   // 1/300, 1/900, 3/3000
    {"QF_UFLIA", 0.01},   // 1/200, 1/600, 1/2000
};
// The share of answers over the integers that may be unknown (today none).
constexpr double kIntegerUnknowns = 0.02;

// Random formulas against z3 in every mode. Every fourth formula conjoins an
// EUF part and an arithmetic part over disjoint constants. Without a
// combination mode, unknown is the answer left for formulas with shared
// terms; the other modes decide every formula (but for the integer search
// budget in linear integer arithmetic). Each case draws its dual_rail value,
// and whether Ackermann expansion is also tried with interpolation on
// (every formula refused, the answer left open).
void run_oracle(const Logic& logic, int cases, unsigned seed) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(seed);
    std::vector<std::string> scripts;
    std::vector<NodeP> formulas;
    std::vector<int> sizes;
    for (int i = 0; i < cases; i++) {
        const int n = 4 + (int)(rng() % (i % 4 == 0 ? 27u : 6u));
        CombGen gen(rng, n, logic.real, logic.linear);
        NodeP f;
        if (i % 4 == 3) {
            const int k = 1 + (int)(rng() % (unsigned)(n - 1));
            f = empty_conjunction();
            gen.restrict(Vocabulary::EUF, 0, k);
            f->kids.push_back(gen.formula());
            gen.restrict(Vocabulary::ARITH, k, n - k);
            f->kids.push_back(gen.formula());
            EXPECT_TRUE(surely_disjoint(f)) << CombGen::smt2(f);
        } else {
            f = gen.formula();
        }
        scripts.push_back(gen.declarations() + "(assert " + CombGen::smt2(f) + ")\n");
        formulas.push_back(f);
        sizes.push_back(n);
    }
    const std::vector<std::string> expected = z3_check(scripts, kBounds, "ALL");
    ASSERT_EQ(expected.size(), formulas.size());
    constexpr Mode modes[] = {Mode::ACK, Mode::DTC, Mode::EMULATION, Mode::NONE};
    constexpr int kNone = 3;
    Tally tally[4];
    const Unknown integer_search = logic.proofs ? Unknown::unexplained : Unknown::integer_budget;
    const OracleBounds bounds = kBounds.allow(integer_search, kIntegerUnknowns);
    std::vector<OurAnswers> ours;
    for (const Mode m : modes)
        ours.emplace_back(
            m == Mode::NONE ? bounds.allow(Unknown::combination_rule, kRuleUnknowns.at(logic.name)) : bounds,
            std::string(logic.name) + " " + mode_name(m));
    int disagreements = 0, disjoint = 0, disjoint_unknown = 0;
    for (size_t i = 0; i < formulas.size(); i++) {
        if (!begin_case(int(i))) continue;
        note_case(scripts[i]);
        const bool separate = surely_disjoint(formulas[i]);
        disjoint += separate;
        // Bit-vectors beside the arithmetic in half the solves.
        std::mt19937 draw(seed * 7919u + unsigned(i));
        for (int m = 0; m < 4; m++) {
            Switches sw = switches_of(i);
            sw.words = draw() % 2 == 0;
            const int answer = solve_checked(modes[m], logic, sizes[i], formulas[i], tally[m], sw);
            if (answer == QORV_UNKNOWN) {
                const Unknown why = m == kNone && !separate ? Unknown::combination_rule : integer_search;
                ours[m].unknown(why);
                disjoint_unknown += m == kNone && separate;
                if (why == Unknown::unexplained)
                    ADD_FAILURE() << mode_name(modes[m]) << (sw.words ? " (+WORD)" : "") << " answers unknown on\n"
                                  << scripts[i];
                continue;
            }
            ours[m].decided();
            const std::string got = answer == QORV_SAT ? "sat" : "unsat";
            if (!agrees(got, expected[i])) {
                disagreements++;
                ADD_FAILURE() << mode_name(modes[m]) << (sw.words ? " (+WORD)" : "") << " answers " << got << ", z3 "
                              << expected[i]
                              << " on\n" << scripts[i];
            }
        }
        if (disagreements > 3) break;
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(disjoint, cases / 5);
    EXPECT_GT(tally[1].sat, cases / 10);
    EXPECT_GT(tally[1].unsat, cases / 10);
    for (int m = 0; m < 4; m++)
        std::printf("%s %s: %d formulas, %d sat, %d unsat, %d unknown, emulation proofs with its rule %d, "
                    "no model from the store %d, models falsifying the formula %d, refused with interpolation "
                    "on %d\n",
                    logic.name, mode_name(modes[m]), cases, tally[m].sat, tally[m].unsat, tally[m].unknown,
                    tally[m].dtc_proofs, tally[m].no_model, tally[m].bad_model, tally[m].refused);
    std::printf("%s none: %d formulas without shared terms, %d unknown on them\n", logic.name, disjoint,
                disjoint_unknown);
    for (const OurAnswers& o : ours) o.check();
}

// Small satisfiable formulas whose models went wrong: each mode must give a
// model that satisfies the formula.
TEST(CombinationModels, SmallFormulasInEveryMode) {
    struct Case {
        const Logic& logic;
        const char* text;
        int constants = 8;
    };
    const Case cases[] = {
        // Fresh values must avoid the numbers of disequalities and predicates.
        {kIdl, "(and (not (= (f x1) 2)) (not (p (f x6))))"},
        {kIdl, "(and (not (= 2 (f 1))) (= x1 0))"},
        {kIdl, "(and (or (not (< (- 0 x2) (- 2))) (= (g 0 x2) 2)) (not (< (- 0 x2) (- 2))) (not (<= (- x4 x2) 0)))"},
        {kRdl, "(and (not (= (g x7 x5) 1)) (<= (- x5 x2) 0))"},
        {kRdl, "(and (<= (- x4 x0) 0) (not (= 2 (g x1 (g x1 x1)))) (= x0 x1))"},
        // Equalities of variables only: both theories hold them, the
        // arithmetic's values are not matched with EUF's classes.
        {kLra, "(and (= x5 x2) (not (= (f x5) (f x0))) (= x0 x6))"},
        // The repair lost the argument of a predicate Ackermann expansion
        // replaced.
        {kLra, "(and (p x2) (= x0 (g (g x5 x0) (g x3 x7))))"},
        // The integer solver never saw the purifying equalities the
        // emulation's engine asserts, so its integral points were refused
        // and branch and bound climbed for ever.
        {kLia,
         "(and (or (< (- (f x1) (g x0 x1)) 3)) (or (not (<= (+ (* 2 (f x1)) (* (- 3) x2) (g x1 x1)) 0)) (and (<= (+ (* 2 (f x1)) (* (- 3) x2) (g x1 x1)) 0) (<= (+ (* 2 (f x1)) (* (- 3) x2) (g x1 x1)) 0))) (or (<= (- x1 x2) 0) (not (<= (- x2 x1) 0))) (or (and (< (- (f x1) (g x0 x1)) 3) (not (<= (+ (* 2 (f x1)) (* (- 3) x2) (g x1 x1)) 0))) (and (not (<= (- x1 x2) 0)) (<= (- x1 x2) 0))) (or (not (<= (- x2 x1) 0)) (not (< (- (f x1) (g x0 x1)) 3))))"},
        // An input inequality that is also a half of a split equality
        // (x4 = x2 here) still makes its variables arithmetic ones.
        {kIdl, "(and (<= (- x6 x0) 0) (not (= x6 x0)))"},
        {kRdl, "(and (or (not (<= (- x3 x0) 0)) (<= (- x3 x2) 0)) (or (not (<= (- x3 x0) 0)) (= x0 x3)))"},
        {kIdl, "(and (not (= x4 x2)) (<= (- x4 x2) 0) (< (- (g x3 x0) x3) (- 1)))"},
        {kIdl, "(and (not (= x2 x3)) (not (<= (- x2 x3) 0)) (not (= 2 (f (g x3 x1)))))"},
        {kRdl, "(and (not (= x1 x3)) (= (f 2) x2) (or (not (<= (- x3 x1) 0)) (and (= x0 x3) (not (= x0 x3))) "
               "(not (= (f 2) x2))))"},
        // p(f(x0)) occurs only negatively and the search left it true, unseen
        // by EUF, while the emulation made x0 = x6 with p(f(x6)) false: its
        // truth value made the table of p contradict itself.
        {kLia,
         "(and (= 1 (g (g x3 x2) x7)) (or (<= (- x5 x0) 1) (and (not (<= (+ (* 2 x4) (* (- 3) x2) 1) 2)) "
         "(= x7 x3)) (not (p (f x0)))) (not (= x7 x3)) (<= (+ (* 2 x3) (* (- 3) 0) (f x5)) 2) "
         "(<= (+ (* 2 x4) (* (- 3) x2) 1) 2) (not (p (f x6))) (or (and (<= (- x6 x7) 0) (= 1 (g (g x3 x2) x7)))))"},
        // Branch and bound on a variable whose bounds are halves of interface
        // equalities, atoms the search did not decide yet: the branch stayed
        // open and was asked for again for ever.
        {kLia,
         "(and (not (<= (- x1 x3) 0)) (not (= (f x0) 1)) (= x1 (f (f x1))) "
         "(or (<= (+ (* 2 x0) (* (- 3) (f x1)) (f x3)) (- 1)) (= (f (f x0)) x3)) (= x1 (g 0 (f x3))))"},
        // Branch and bound climbed for ever: under Ackermann expansion on
        // an unbounded relaxation without integer points, which only the
        // integer solver's elimination refutes,
        {kLia,
         "(and (or (not (= x4 (f x4)))) (or (= x5 (f (g x6 x0)))) (or (<= (- x6 (g x5 x7)) 0)) "
         "(or (and (= x5 x1) (not (= x4 (f x4))))) (or (<= (+ (* 2 x0) (* (- 3) x1) (f x4)) 2)) "
         "(or (<= (+ (* 2 x5) (* (- 3) x7) (f x2)) 3)) (or (and (= x4 x2) (not (= x4 (f x4))))))"},
        // and under the emulation, where the integer solver lacked the
        // relaxation's equality of a variable and an application.
        {kLia,
         "(and (or (= x3 (g (g x1 x4) x4))) (or (= x5 (f (g x6 x0)))) (or (<= (- x5 x3) (- 2))) "
         "(or (not (<= (+ (* 2 x5) (* (- 3) x7) (f x2)) 3))))"},
        // Branch and bound climbed for ever on two variables under Ackermann
        // expansion (27 constants): the integer solver's relaxation had
        // integral points that neither its rounding nor its bounded
        // elimination reached; its own bounded search finds one.
        {kLia,
         "(and (or (and (= (g (f x26) x12) (g x22 (g x3 x9))) (not (= 0 x25)))) (or (= (f x26) x0)) (or "
         "(<= (- x8 x0) 1)) (or (not (<= (- (g x25 x6) (g x15 x22)) (- 2)))) (or (not (< (- (g x25 x2) (g "
         "x8 x25)) 1))) (or (not (< (- (g x25 x2) (g x8 x25)) 1))) (or (and (p (f x14)) (not (<= (- x26 "
         "(g x3 x12)) 0)))) (or (not (<= (+ (* 2 (f x2)) (* (- 3) x23) (f x9)) (- 1)))) (or (not (= x23 "
         "x22))))",
         27},
        // A branch of the integer solver on a purifying variable took the
        // half p <= 1 of the interface equality p = 1 as its atom, so the
        // engine set that half and the shared solvers held it, while the
        // emulation's search left it out of its facts and decided it the
        // other way: their conflicts over it never closed the check (the
        // search looped), or lost the half in the conflict clause (a
        // satisfiable formula refuted).
        {kLia,
         "(and (or (<= (- x2 x1) 0) (not (= (g 2 1) x2))) (not (<= (+ (* 2 (f x0)) (* (- 3) 0) x4) 2)) (not (< "
         "(- (f x3) x4) (- 1))) (= x2 x5) (or (not (= x5 x1)) (not (= (g (f x2) x6) x5))) (or (and (not (= x0 "
         "(f (f x2)))) (not (= (g (f x2) x6) x5))) (not (<= (- x2 x0) 0))) (<= (+ (* 2 x6) (* (- 3) x5) x2) "
         "0))"},
        // Folds to true: a model without values.
        {kIdl, "(and (< (- x0 x0) 1) (or (not (= x2 x2)) (= x2 x2) (not (= x2 x0))))"},
    };
    for (const Case& c : cases) {
        const NodeP formula = CombReader(c.text).read();
        ASSERT_EQ(CombGen::smt2(formula), c.text);
        for (Mode mode : kModes) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " " + c.logic.name + " " + c.text);
            Tally tally;
            EXPECT_EQ(solve_checked(mode, c.logic, c.constants, formula, tally), QORV_SAT);
            EXPECT_EQ(tally.no_model + tally.bad_model, 0);
        }
    }
}

// Without a combination mode a satisfiable search over terms that EUF and
// arithmetic share stands only on a model that makes the formula true.
// These unsatisfiable formulas fool the search (each solver alone is
// satisfied): the answer is unknown, the log says to choose a combination,
// and the values read, if the model could be completed, make the formula
// false; Ackermann expansion and delayed combination refute them.
TEST(CombinationModels, NoCombinationLeavesSharedTermsOpen) {
    struct Case {
        const Logic& logic;
        const char* text;
    };
    const char* const ordered = "(and (not (= (f x0) (f x1))) (<= (- x0 x1) 0) (<= (- x1 x0) 0))";
    const Case cases[] = {
        {kIdl, ordered},
        {kRdl, ordered},
        {kLia, ordered},
        {kLra, ordered},
        {kIdl, "(and (p x0) (not (p x1)) (<= (- x0 x1) 0) (<= (- x1 x0) 0))"},
        // Applications below comparisons, their arguments equal for EUF.
        {kLra, "(and (<= (- (f x0) (f x1)) (- 1)) (= x0 x1))"},
        // Through an equality of plain terms both solvers hold.
        {kLia, "(and (not (= (f x0) (f x2))) (= x0 x1) (<= (- x1 x2) 0) (<= (- x2 x1) 0))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logic.name) + " " + c.text);
        const NodeP formula = CombReader(c.text).read();
        {
            CombEnv env(Mode::NONE, c.logic.real, c.logic.arith);
            CombTerms terms(env, 3, c.logic.real);
            ASSERT_EQ(env.assert_(terms.build(formula)), 0);
            std::string log;
            EXPECT_EQ(solve_logged(env.e, &log), QORV_UNKNOWN);
            EXPECT_NE(log.find("qorv_set_theory_combination"), std::string::npos) << log;
            // The search's model, when the store could complete one, stays
            // readable: it makes the formula false.
            bool ok = true;
            if (qorv_get_model_value(env.e, terms.vars[0]).repr != nullptr) {
                EXPECT_FALSE(terms.holds(formula, &ok));
            }
        }
        for (Mode mode : {Mode::ACK, Mode::DTC}) {
            Tally tally;
            EXPECT_EQ(solve_checked(mode, c.logic, 3, formula, tally), QORV_UNSAT) << mode_name(mode);
        }
    }
}

// Formulas over disjoint vocabularies keep their answers without a
// combination mode, with models that make them true. Difference logic reads
// the equalities between constants and applications too, and its values of
// the applications ignore EUF's congruences: x0 = x1 makes f(x0) and f(x1)
// one class although difference logic gave them two values.
TEST(CombinationModels, NoCombinationOverDisjointVocabularies) {
    struct Case {
        const Logic& logic;
        const char* text;
        int answer;
    };
    const Case cases[] = {
        {kIdl, "(and (= x0 x1) (= x2 (f x0)) (= x3 (f x1)) (< (- x4 x5) 0))", QORV_SAT},
        {kIdl, "(and (= 0 x0) (= x0 x1) (= x2 (f x0)) (not (= x3 (f x1))) (<= (- x4 x5) 1))", QORV_SAT},
        {kLra, "(and (= (f x0) x1) (not (= (f x2) x1)) (<= (- x3 x4) 0) (< (- x4 x3) 0))", QORV_UNSAT},
        {kLia, "(and (= (g x0 x1) 2) (not (p x1)) (<= (+ (* 2 x3) (* (- 3) x4) x5) 1))", QORV_SAT},
        // An input inequality that is also a half of a split equality
        // orders its constants for the arithmetic's values.
        {kRdl, "(and (<= (- x1 x0) 0) (not (= x1 x0)))", QORV_SAT},
        {kRdl,
         "(and (or (not (<= (- x1 x0) 0)) (not (= x1 x0)) (<= (- x2 x5) 1)) (or (<= (- x1 x0) 0)) "
         "(or (not (= x1 x0)) (not (<= (- x1 x0) 0))))",
         QORV_SAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logic.name) + " " + c.text);
        const NodeP formula = CombReader(c.text).read();
        ASSERT_TRUE(surely_disjoint(formula));
        Tally tally;
        EXPECT_EQ(solve_checked(Mode::NONE, c.logic, 6, formula, tally), c.answer);
        EXPECT_EQ(tally.no_model + tally.bad_model, 0);
    }
}

// Without a combination mode the search's arithmetic may give two
// applications of one function equal arguments and values apart (x2 = x0,
// f(x2) and f(x0) two apart): the model's repair asks of every such pair
// that an argument differs or the values agree, and reaches a model. The
// formulas are shrunk from the random oracle's.
TEST(CombinationModels, NoCombinationRepairKeepsApplicationsFunctional) {
    struct Case {
        const Logic& logic;
        int constants;
        const char* text;
    };
    const Case cases[] = {
        {kLra, 4, "(and (<= (- x2 x0) 0) (not (< (- (f x2) (f x0)) 2)))"},
        {kLra, 6, "(and (<= (- x1 x4) 0) (<= (+ (* 2 x2) (* (- 3) (g x4 x3)) (g x2 x3)) (- 2)))"},
        {kLia, 8, "(and (not (<= (- x1 (f x6)) (- 1))) (not (<= (+ (* 2 x4) (* (- 3) (f x4)) x6) 3)))"},
        {kLia, 5,
         "(and (< (- x4 (f x1)) 2) (<= (- x3 (f x0)) (- 1)) (not (<= (+ (* 2 (f x4)) (* (- 3) (f x2)) x0) 2)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logic.name) + " " + c.text);
        const NodeP formula = CombReader(c.text).read();
        ASSERT_EQ(CombGen::smt2(formula), c.text);
        Tally tally;
        EXPECT_EQ(solve_checked(Mode::NONE, c.logic, c.constants, formula, tally), QORV_SAT);
        EXPECT_EQ(tally.no_model + tally.bad_model, 0);
    }
}

TEST(CombinationOracle, IntegerDifferenceLogicInEveryMode) { run_oracle(kIdl, scaled(300), 11); }

TEST(CombinationOracle, RealDifferenceLogicInEveryMode) { run_oracle(kRdl, scaled(200), 23); }

TEST(CombinationOracle, LinearRealArithmeticInEveryMode) { run_oracle(kLra, scaled(300), 31); }

TEST(CombinationOracle, LinearIntegerArithmeticInEveryMode) { run_oracle(kLia, scaled(200), 37); }

// Sequences of push, assert, pop and solve; every solve is compared with a
// fresh environment that asserts the formulas still on the levels.
void run_sequences(Mode mode, bool real, int sequences, unsigned seed) {
    std::mt19937 rng(seed);
    for (int s = 0; s < sequences; s++) {
        if (!begin_case(s)) continue;
        const int n = 4 + (int)(rng() % 5);
        CombGen gen(rng, n, real);
        CombEnv env(mode, real);
        CombTerms terms(env, n, real);
        std::vector<std::vector<NodeP>> levels(1);
        for (int step = 0; step < 12; step++) {
            const unsigned r = rng() % 10;
            if (r < 2) {
                ASSERT_EQ(qorv_push_backtrack_point(env.e), 0);
                levels.emplace_back();
            } else if (r < 3 && levels.size() > 1) {
                ASSERT_EQ(qorv_pop_backtrack_point(env.e), 0);
                levels.pop_back();
            } else if (r < 7) {
                auto clause = std::make_shared<Node>();
                clause->kind = Node::OR;
                for (int k = 0; k < 1 + (int)(rng() % 2); k++) clause->kids.push_back(gen.atom());
                if (rng() % 2) {
                    auto neg = std::make_shared<Node>();
                    neg->kind = Node::NOT;
                    neg->kids = {clause};
                    clause = neg;
                }
                ASSERT_EQ(env.assert_(terms.build(clause)), 0);
                levels.back().push_back(clause);
            } else {
                auto all = std::make_shared<Node>();
                all->kind = Node::AND;
                for (const auto& l : levels) all->kids.insert(all->kids.end(), l.begin(), l.end());
                Tally tally;
                const int fresh = solve_checked(mode, real ? kRdl : kIdl, n, all, tally);
                const int got = env.solve();
                ASSERT_EQ(got, fresh) << mode_name(mode) << " sequence " << s << " step " << step;
                // The incremental environment's model satisfies what is on
                // the levels too.
                bool ok = true;
                if (got == QORV_SAT && terms.has_model()) {
                    EXPECT_TRUE(terms.holds(all, &ok))
                        << mode_name(mode) << " sequence " << s << " step " << step << "\n" << CombGen::smt2(all);
                }
            }
        }
    }
}

TEST(CombinationSequences, DelayedCombination) {
    run_sequences(Mode::DTC, false, scaled(60), 5);
    run_sequences(Mode::DTC, true, scaled(30), 6);
}

TEST(CombinationSequences, Emulation) {
    run_sequences(Mode::EMULATION, false, scaled(60), 7);
    run_sequences(Mode::EMULATION, true, scaled(30), 8);
}

// Atoms asserted after a satisfiable solve get their interface equalities:
// f(y) != f(z) with y = z forced by arithmetic only.
TEST(CombinationIncremental, LaterAtomsGetInterfaceEqualities) {
    for (Mode mode : {Mode::DTC, Mode::EMULATION}) {
        SCOPED_TRACE(mode_name(mode));
        CombEnv env(mode, false);
        CombTerms terms(env, 3, false);
        auto var = [](int i) {
            auto t = std::make_shared<Node>();
            t->kind = Node::VAR;
            t->index = i;
            return t;
        };
        auto app = [](NodeP a) {
            auto t = std::make_shared<Node>();
            t->kind = Node::APP;
            t->kids = {a};
            return t;
        };
        auto bin = [](Node::Kind k, NodeP a, NodeP b, int index = 0) {
            auto t = std::make_shared<Node>();
            t->kind = k;
            t->index = index;
            t->kids = {a, b};
            return t;
        };
        // x0 = f(x0) + ... : a satisfiable start over x0 and f(x0).
        ASSERT_EQ(env.assert_(terms.build(bin(Node::LEQ, app(var(0)), var(0), 2))), 0);
        ASSERT_EQ(env.solve(), QORV_SAT);
        auto ne = std::make_shared<Node>();
        ne->kind = Node::NOT;
        ne->kids = {bin(Node::EQ, app(var(1)), app(var(2)))};
        ASSERT_EQ(env.assert_(terms.build(bin(Node::LEQ, var(1), var(2)))), 0);
        ASSERT_EQ(env.assert_(terms.build(bin(Node::LEQ, var(2), var(1)))), 0);
        ASSERT_EQ(env.assert_(terms.build(ne)), 0);
        EXPECT_EQ(env.solve(), QORV_UNSAT);
        SmtSolver& s = *env.env().solver;
        if (mode == Mode::EMULATION) {
            ASSERT_NE(s.unsat_proof, nullptr);
            EXPECT_TRUE(proof::check(s.unsat_proof, nullptr, &s));
            EXPECT_GT(s.no_emulator.num_checks(), 0);
        }
    }
}

// An inequality that first came as a half of a split equality and is
// asserted later, as a clause or (after a push) as an assumption, makes its
// variables arithmetic ones from then on.
TEST(CombinationIncremental, LaterInputAtomThatWasASplitHalf) {
    struct Case {
        bool real;
        const char* first;
        const char* later;
    };
    const Case cases[] = {
        {false, "(not (= x6 x0))", "(<= (- x6 x0) 0)"},
        {true, "(not (= x6 x0))", "(<= (- x6 x0) 0)"},
        {false, "(and (not (= x6 x0)) (= (f x6) (f x0)))", "(<= (- x6 x0) 0)"},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::DTC, Mode::EMULATION}) {
            for (bool push : {false, true}) {
                SCOPED_TRACE(std::string(mode_name(mode)) + (push ? " push " : " ") + c.first + " then " + c.later);
                CombEnv env(mode, c.real);
                CombTerms terms(env, 8, c.real);
                const NodeP all = empty_conjunction();
                for (const char* text : {c.first, c.later}) {
                    if (push && text == c.later) {
                        ASSERT_EQ(qorv_push_backtrack_point(env.e), 0);
                    }
                    ASSERT_EQ(terms.assert_text(text, all), 0);
                    ASSERT_EQ(env.solve(), QORV_SAT);
                    EXPECT_TRUE(terms.model_satisfies(all));
                }
            }
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Purification makes the input atom f(s1) = 1, wanted false only, the
// interface equality pur = 1; arithmetic must hear it once EUF implies it.
TEST(CombinationPurification, InputAtomThatIsAnInterfaceEquality) {
    struct Case {
        const char* text;
        int answer;
    };
    const Case cases[] = {
        {"!(-1 <= s0 - f(s1)) & l = -1 & s1 = -1 & f(l) = 1 & (0 <= s0 | !(f(s1) = 1))", QORV_UNSAT},
        {"!(-1 <= s0 - f(s1)) & l = -1 & s1 = -1 & f(l) = 1 & !(!(0 <= s0) & f(s1) = 1)", QORV_UNSAT},
        {"!(-1 <= s0 - f(s1)) & l = -1 & s1 = -1 & f(l) = 2 & (0 <= s0 | !(f(s1) = 1))", QORV_SAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ApiEnv a;
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_LRA);
        qorv_set_theory_combination(a.e, QORV_COMB_DTC);
        qorv_term s0 = a.var("s0", QORV_REAL), s1 = a.var("s1", QORV_REAL);
        qorv_term l = a.var("l", QORV_REAL);
        qorv_type real = QORV_REAL;
        qorv_declare_uif(a.e, "f", QORV_REAL, 1, &real);
        ASSERT_EQ(a.assert_(qorv_from_string(a.e, c.text)), 0);
        ASSERT_EQ(a.solve(), c.answer);
        if (c.answer != QORV_SAT) continue;
        // l = s1 = -1 makes f(s1) = f(l) = 2, so s0 < 1.
        const mpq_class v0(repr(qorv_get_model_value(a.e, s0)));
        EXPECT_EQ(repr(qorv_get_model_value(a.e, s1)), "-1");
        EXPECT_EQ(repr(qorv_get_model_value(a.e, l)), "-1");
        EXPECT_LT(v0, 1);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Pigeons h_i in fewer holes, told apart by f(h_i) = i only: the emulation's
// refutations share subproofs, and each conflict it hands the engine must
// take a shared theory leaf once (a walk of every path through the proof
// grows exponentially with the pigeons).
TEST(CombinationEmulation, SharedSubproofsGiveEachLeafOnce) {
    const int pigeons = 5, holes = 4;
    ApiEnv a;
    ASSERT_EQ(qorv_init_interpolation(a.e), 0);
    qorv_add_theory(a.e, QORV_UF);
    qorv_add_theory(a.e, QORV_IDL);
    qorv_set_theory_combination(a.e, QORV_COMB_DTC);
    a.var("z", QORV_INT);
    qorv_type one = QORV_INT;
    qorv_declare_uif(a.e, "f", QORV_INT, 1, &one);
    std::string text = "true";
    for (int i = 0; i < pigeons; i++) {
        const std::string h = "h" + std::to_string(i);
        a.var(h.c_str(), QORV_INT);
        text += " & 0 <= " + h + " - z & " + h + " - z <= " + std::to_string(holes - 1) + " & f(" + h +
                ") - z = " + std::to_string(i + 1);
    }
    ASSERT_EQ(a.assert_(qorv_from_string(a.e, text.c_str())), 0);
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    SmtSolver& s = *a.env().solver;
    ASSERT_NE(s.unsat_proof, nullptr);
    EXPECT_TRUE(proof::check(s.unsat_proof, nullptr, &s));
    EXPECT_GT(s.no_emulator.num_checks(), 0);
    std::vector<proof::InferenceRule*> stack{s.unsat_proof};
    std::set<proof::InferenceRule*> seen;
    int dtc_nodes = 0;
    while (!stack.empty()) {
        proof::InferenceRule* r = stack.back();
        stack.pop_back();
        if (r == nullptr || !seen.insert(r).second) continue;
        if (auto* d = dynamic_cast<proof::ResDTCRule*>(r)) {
            dtc_nodes++;
            std::set<proof::InferenceRule*> leaves{d->first};
            for (const auto& step : d->chain) EXPECT_TRUE(leaves.insert(step.second).second);
            continue;
        }
        if (auto* c = dynamic_cast<proof::BaseResRule*>(r)) {
            stack.push_back(c->first);
            for (const auto& step : c->chain) stack.push_back(step.second);
        }
    }
    EXPECT_GT(dtc_nodes, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Asserts and solves in turn: an interface literal the engine set above
// level 0 stays held by the shared solvers while the emulation checks, so
// theory conflicts over it must still close the check.
TEST(CombinationIncremental, EmulationWithInterfaceLiteralsOfTheEngine) {
    struct Step {
        std::vector<const char*> asserts;
        int answer;
    };
    const Step steps[] = {
        {{"(or (= (f x2) (f x5)) (<= (- x0 (g x4 x2)) 2))", "(or (= (f (g x6 x6)) x4))", "(or (<= (- x0 x6) 0))"},
         QORV_SAT},
        {{"(or (= (f (g x6 x0)) x1) (<= (- 0 x4) 1))", "(not (or (<= (- x2 x0) 2) (<= (- x3 x2) 0)))"}, QORV_SAT},
        {{"(or (= (g (g x3 x1) x1) x6) (<= (- x6 x0) 0))"}, QORV_SAT},
    };
    CombEnv env(Mode::EMULATION, false);
    CombTerms terms(env, 8, false);
    const NodeP all = empty_conjunction();
    for (const Step& st : steps) {
        for (const char* text : st.asserts) ASSERT_EQ(terms.assert_text(text, all), 0);
        ASSERT_EQ(env.solve(), st.answer);
        EXPECT_TRUE(terms.model_satisfies(all));
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A conflict the emulation built while x6 <= x0 was only a half of x6 = x0
// stays usable, and its proof checks, once the input holds that atom.
TEST(CombinationIncremental, EmulationLemmaOverAHalfTheInputTakesLater) {
    CombEnv env(Mode::EMULATION, false);
    CombTerms terms(env, 8, false);
    const char* chain[] = {"(<= (- x6 x1) 0)", "(<= (- x1 x0) 0)", "(<= (- x0 x6) 0)", "(not (= (f x6) (f x0)))"};
    ASSERT_EQ(qorv_push_backtrack_point(env.e), 0);
    for (const char* text : chain) ASSERT_EQ(env.assert_(terms.build(CombReader(text).read())), 0);
    ASSERT_EQ(env.solve(), QORV_UNSAT);
    ASSERT_EQ(qorv_pop_backtrack_point(env.e), 0);
    ASSERT_EQ(env.assert_(terms.build(CombReader("(or (<= (- x6 x0) 0) (= (f x2) x3))").read())), 0);
    ASSERT_EQ(env.solve(), QORV_SAT);
    for (const char* text : chain) ASSERT_EQ(env.assert_(terms.build(CombReader(text).read())), 0);
    ASSERT_EQ(env.solve(), QORV_UNSAT);
    SmtSolver& s = *env.env().solver;
    ASSERT_NE(s.unsat_proof, nullptr);
    EXPECT_TRUE(proof::check(s.unsat_proof, nullptr, &s));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
