// "lazold" inside the engine, beside "laz" and z3, on random integer
// problems of four families: (a) bounded problems with Boolean structure;
// (b) problems whose rational relaxation is feasible but which have no
// integer solution (even sums with an odd side, strips 1 <= k(x - y) <= k-1,
// pairs the elimination combines, slabs without a unit coefficient through
// small boxes with no integer point on them); (c) equality-heavy problems;
// (d) push and pop through guard variables. Every variable is boxed. The
// options are the QF_LIA preset with the list "-tsolver=euf -tsolver=lazold"
// parsed by the full option table. Every answer is compared with "laz" and
// z3 (runs in which the integer solver left a check undecided, which end
// the solve undecided, are counted apart); every model is integral
// and satisfies the active clauses; every conflict the integer solver
// returns is unsatisfiable for z3.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "core/formula.h"
#include "core/option_parser.h"
#include "core/options.h"
#include "core/smt_options.h"
#include "core/smtlib_presets.h"
#include "engine/smt_solver.h"
#include "engine/theory_solver_manager.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"
#include "theorysolver/eulersolver/euler_solver_interface.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"
#include "theorysolver/lasolver/laz_solver_interface.h"
#include "../eulersolver/scratch_dir.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct RecordingFactory;

// "lazold" that keeps every conflict its integer solver gives out and, when
// the engine drops it, adds its counters to the factory's.
struct RecordingLazold : LaZSolverInterface {
    RecordingLazold(SmtSolver& e, RecordingFactory* factory) : LaZSolverInterface(e), factory(factory) {}
    ~RecordingLazold() override;
    void get_conflict_set(std::vector<Lit>* out) override;
    IhSolverCW& core() {
        return dynamic_cast<IhSolverCW&>(dynamic_cast<EulerSolverInterface&>(*euler).front_end().core());
    }
    int undecided() { return dynamic_cast<EulerSolverInterface&>(*euler).front_end().dontknow_count; }
    RecordingFactory* factory;
};

struct RecordingFactory : TheorySolverFactory {
    TheorySolver* operator()(SmtSolver& e) override {
        auto* s = new RecordingLazold(e, this);
        live.push_back(s);
        return s;
    }
    // Counters of the solvers made so far, live or gone.
    int undecided() {
        int n = gone_undecided;
        for (RecordingLazold* z : live) n += z->undecided();
        return n;
    }
    IhSolverCW::Statistics stats() {
        IhSolverCW::Statistics total = gone_stats;
        for (RecordingLazold* z : live) add(total, z->core().stats);
        return total;
    }
    static void add(IhSolverCW::Statistics& to, const IhSolverCW::Statistics& s) {
        to.relaxation_conflicts += s.relaxation_conflicts;
        to.elimination_conflicts += s.elimination_conflicts;
        to.branch_conflicts += s.branch_conflicts;
    }
    std::vector<std::vector<Term*>> conflicts;
    std::vector<RecordingLazold*> live;
    int gone_undecided = 0;
    IhSolverCW::Statistics gone_stats;
};

RecordingLazold::~RecordingLazold() {
    factory->gone_undecided += undecided();
    RecordingFactory::add(factory->gone_stats, core().stats);
    factory->live.erase(std::find(factory->live.begin(), factory->live.end(), this));
}

void RecordingLazold::get_conflict_set(std::vector<Lit>* out) {
    LaZSolverInterface::get_conflict_set(out);
    if (last_answer != INTEGER_SOLVER) return;
    std::vector<Term*> lits;
    for (Lit l : *out) {
        Term* atom = smt_solver.var_to_atom[var(l)];
        lits.push_back(sign(l) ? smt_solver.formula->make_not(atom) : atom);
    }
    factory->conflicts.push_back(lits);
}

class ScopedRecording {
public:
    ScopedRecording() { previous = the_theory_solver_manager().replace_factory("lazold", factory = new RecordingFactory); }
    ~ScopedRecording() { delete the_theory_solver_manager().replace_factory("lazold", previous); }
    RecordingFactory* factory;

private:
    TheorySolverFactory* previous;
};

SmtOptions lazold_options() {
    SmtOptions o;
    smtlib::set_options("QF_LIA", &o);
    OptionParser p;
    set_options(p, false);
    const char* argv[] = {"", "-tsolver=euf", "-tsolver=lazold"};
    parse_cmdline(p, 3, argv, &o, nullptr);
    return o;
}

enum Family { BOUNDED, NO_INTEGER_POINT, EQUALITIES, PUSH_POP, FAMILIES };
const char* const family_names[FAMILIES] = {"(a) bounded", "(b) no integer point", "(c) equalities", "(d) push/pop"};

// One random problem as clauses over atoms, built in two formulas (one per
// engine) from the same draws.
struct Problem {
    explicit Problem(uint32_t seed, Family family) : rng(seed), family(family) {
        nvars = family == EQUALITIES ? 4 + below(9) : family == NO_INTEGER_POINT ? 4 + below(4) : 2 + below(6);
    }
    int below(int n) { return int(rng() % uint32_t(n)); }
    int pick(int lo, int hi) { return lo + below(hi - lo + 1); }

    // sum c_i x_i rel k as text; rel one of <=, >=, =, <, >.
    std::string atom(const std::vector<std::pair<int, int>>& terms, const char* rel, int k) {
        std::string s = std::string("(") + rel + " (+ 0";
        for (const auto& [c, v] : terms)
            if (c != 0) s += " (* " + num(c) + " x" + std::to_string(v) + ")";
        return s + ") " + num(k) + ")";
    }
    static std::string num(int v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); }
    // Distinct variables, nonzero coefficients (no atom folds to a constant).
    std::vector<std::pair<int, int>> random_terms(int width, int span) {
        std::vector<std::pair<int, int>> t;
        const int first = below(nvars);
        for (int i = 0; i < std::min(width, nvars); i++) {
            int c = pick(-span, span - 1);
            t.emplace_back(c >= 0 ? c + 1 : c, (first + i) % nvars);
        }
        return t;
    }
    std::string random_atom(int span) {
        static const char* const rels[] = {"<=", ">=", "=", "<", ">"};
        const int constant = pick(-12, 12);  // drawn last to first
        const char* const rel = rels[below(5)];
        return atom(random_terms(1 + below(std::min(3, nvars)), span), rel, constant);
    }
    std::string literal(const std::string& a) { return below(3) == 0 ? "(not " + a + ")" : a; }
    std::string clause(int width, int span) {
        if (width == 1) return literal(random_atom(span));
        std::string s = "(or";
        for (int i = 0; i < width; i++) s += " " + literal(random_atom(span));
        return s + ")";
    }

    // The clauses of one step.
    std::vector<std::string> step() {
        std::vector<std::string> out;
        switch (family) {
            case BOUNDED:
            case PUSH_POP:
                for (int i = 1 + below(4); i > 0; i--) out.push_back(clause(1 + below(3), 3));
                break;
            case NO_INTEGER_POINT: {
                const int u = below(nvars), v = (u + 1) % nvars, w = (u + 2) % nvars;
                switch (below(4)) {
                    case 0: {
                        std::vector<std::pair<int, int>> t{{2, u}, {-2, v}};
                        if (nvars > 2 && below(2) == 0) t.emplace_back(2 * pick(1, 2), w);
                        out.push_back(atom(t, "=", 2 * pick(-3, 3) + 1));
                        break;
                    }
                    case 1: {
                        const int k = pick(2, 4);
                        out.push_back(atom({{k, u}, {-k, v}}, ">=", 1));
                        out.push_back(atom({{k, u}, {-k, v}}, "<=", k - 1));
                        break;
                    }
                    case 2:
                        lattice_free_slab(out, u);
                        break;
                    default: {
                        const int k = pick(2, 3), t = (u + 3) % nvars;
                        out.push_back(atom({{1, u}, {-k, v}}, "<=", 0));
                        out.push_back(atom({{-1, u}, {k, w}}, "<=", -1));
                        out.push_back(atom({{k, v}, {-k, w}, {1, t}}, "<=", 1));
                        out.push_back(atom({{1, t}}, ">=", 0));
                        break;
                    }
                }
                for (int i = below(3); i > 0; i--) out.push_back(clause(1 + below(2), 3));
                break;
            }
            case EQUALITIES:
                for (int i = pick(3, 8); i > 0; i--) {
                    const int constant = pick(-40, 40);
                    out.push_back(atom(random_terms(2 + below(3), 30), "=", constant));
                }
                for (int i = below(4); i > 0; i--) out.push_back(clause(1 + below(2), 5));
                break;
            default: break;
        }
        return out;
    }

    // Three variables from `first` in small boxes and a slab c.x in [lo, hi]
    // that crosses the box but holds no integer point of it (found by
    // enumeration). No coefficient is a unit, so a single round of
    // combinations over unit pivots seldom settles it: branch and cut must.
    void lattice_free_slab(std::vector<std::string>& out, int first) {
        for (;;) {
            std::vector<std::pair<int, int>> terms;
            int low[3], high[3];
            for (int i = 0; i < 3; i++) {
                const int sign = below(2) == 0 ? -1 : 1;
                terms.emplace_back(sign * pick(2, 7), (first + i) % nvars);
                low[i] = pick(-6, 3);
                high[i] = low[i] + pick(1, 3);
            }
            std::vector<bool> hit(400, false);  // c.x + 200 over the box's integer points
            for (int a = low[0]; a <= high[0]; a++)
                for (int b = low[1]; b <= high[1]; b++)
                    for (int c = low[2]; c <= high[2]; c++)
                        hit[size_t(terms[0].first * a + terms[1].first * b + terms[2].first * c + 200)] = true;
            std::vector<int> gaps;  // values strictly inside the range that no point takes
            const auto first_hit = std::find(hit.begin(), hit.end(), true) - hit.begin();
            const auto last_hit = hit.rend() - std::find(hit.rbegin(), hit.rend(), true) - 1;
            for (auto v = first_hit; v < last_hit; v++)
                if (!hit[size_t(v)]) gaps.push_back(int(v) - 200);
            if (gaps.empty()) continue;
            int lo = gaps[size_t(below((int)gaps.size()))], hi = lo;
            while (!hit[size_t(lo - 1 + 200)]) lo--;
            while (!hit[size_t(hi + 1 + 200)]) hi++;
            for (int i = 0; i < 3; i++) {
                out.push_back(atom({{1, terms[size_t(i)].second}}, ">=", low[i]));
                out.push_back(atom({{1, terms[size_t(i)].second}}, "<=", high[i]));
            }
            out.push_back(atom(terms, ">=", lo));
            out.push_back(atom(terms, "<=", hi));
            return;
        }
    }

    std::mt19937 rng;
    Family family;
    int nvars;
};

// An engine over its own formula, fed SMT-LIB 2 clauses through the parser
// of the formula's terms (built here by a tiny reader of the texts above).
struct Engine {
    Engine(const SmtOptions& o, int nvars) : options(o) {
        for (int i = 0; i < nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            DataType t(SimpleDataType::TYPE_INTEGER, 0);
            f.declare_variable(name, t);
            vars.push_back(f.make_variable(name));
        }
        engine.reset(new SmtSolver(options, &f));
    }
    // Reads one term of the texts Problem writes.
    Term* read(const std::string& s, size_t& i) {
        while (s[i] == ' ') i++;
        if (s[i] != '(') {
            size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != ')') j++;
            const std::string word = s.substr(i, j - i);
            i = j;
            if (word[0] == 'x') return vars[(size_t)std::stoi(word.substr(1))];
            if (word[0] == 'g') return guard(word);
            return f.make_number(word);
        }
        i++;
        size_t j = i;
        while (s[j] != ' ') j++;
        const std::string op = s.substr(i, j - i);
        i = j;
        std::vector<Term*> args;
        while (true) {
            while (s[i] == ' ') i++;
            if (s[i] == ')') break;
            args.push_back(read(s, i));
        }
        i++;
        if (op == "-" && args.size() == 1) return f.make_number("-" + std::string(args[0]->to_number()->get_str()));
        if (op == "not") return f.make_not(args[0]);
        if (op == "*") return f.make_times(args[0], args[1]);
        if (op == "+") {
            Term* sum = args[0];
            for (size_t k = 1; k < args.size(); k++) sum = f.make_plus(sum, args[k]);
            return sum;
        }
        if (op == "<=") return f.make_leq(args[0], args[1]);
        if (op == ">=") return f.make_geq(args[0], args[1]);
        if (op == "<") return f.make_lt(args[0], args[1]);
        if (op == ">") return f.make_gt(args[0], args[1]);
        if (op == "=") return f.make_equal(args[0], args[1]);
        ADD_FAILURE() << "unknown operator " << op;
        return nullptr;
    }
    Term* guard(const std::string& name) {
        DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable(name, t);  // again: accepted
        return f.make_variable(name);
    }
    void add(const std::string& clause, const std::string& guard_name) {
        std::vector<Term*> lits;
        if (clause.rfind("(or", 0) == 0) {
            size_t i = 3;
            while (true) {
                while (clause[i] == ' ') i++;
                if (clause[i] == ')') break;
                lits.push_back(read(clause, i));
            }
        } else {
            size_t i = 0;
            lits.push_back(read(clause, i));
        }
        if (!guard_name.empty()) lits.push_back(f.make_not(guard(guard_name)));
        engine->add_clause(lits, false, true);
    }

    SmtOptions options;
    Formula f;
    std::unique_ptr<SmtSolver> engine;
    std::vector<Term*> vars;
};

struct Query {
    std::string script;
    bool lazold, laz;
    bool undecided;
    Family family;
};

// z3 decides all of these scripts today; "lazold" leaves none undecided.
const OracleBounds kBounds = OracleBounds::decided(0.95).allow(Unknown::integer_budget, 0.01);

TEST(LazoldEngineOracle, FourFamiliesBesideLazAndZ3) {
    ih_test::ScratchDir scratch;  // a fresh working directory for the solves
    ScopedRecording recording;
    const SmtOptions lazold = lazold_options();
    ASSERT_EQ(lazold.tsolver, (std::vector<std::string>{"euf", "lazold"}));
    ASSERT_TRUE(lazold.split_eq);
    SmtOptions laz;
    smtlib::set_options("QF_LIA", &laz);

    std::vector<Query> queries;
    std::vector<std::string> conflict_scripts;
    uint64_t elimination[FAMILIES] = {}, branch[FAMILIES] = {}, relaxation[FAMILIES] = {};
    const int problems = scaled(160);
    int models = 0;  // of the queries, the SAT models fixed into their formulas
    OurAnswers ours(kBounds, "lazold");
    for (int n = 0; n < problems; n++) {
        if (!begin_case(n)) continue;
        const Family family = (Family)(n % FAMILIES);
        Problem p(9000 + (uint32_t)n, family);
        Engine a(lazold, p.nvars), b(laz, p.nvars);
        const IhSolverCW::Statistics before = recording.factory->stats();
        std::ostringstream decls;
        for (int i = 0; i < p.nvars; i++) decls << "(declare-fun x" << i << " () Int)\n";
        std::vector<std::vector<std::string>> frames(1);
        std::vector<std::string> guards;
        // Every variable boxed (so that "laz", which branches on its own
        // while its integer solver is a stand-in, always ends).
        const int box = family == EQUALITIES ? 20 : 8;
        for (int i = 0; i < p.nvars; i++)
            for (const std::string& c : {p.atom({{1, i}}, "<=", box), p.atom({{1, i}}, ">=", -box)}) {
                    a.add(c, "");
                    b.add(c, "");
                    frames[0].push_back(c);
                }
        const int steps = family == PUSH_POP ? 3 + p.below(4) : 1 + p.below(3);
        for (int s = 0; s < steps; s++) {
            if (family == PUSH_POP) {
                if (p.below(3) == 0 && !guards.empty()) {
                    const std::string off = "(not " + guards.back() + ")";
                    a.engine->add_clause({a.f.make_not(a.guard(guards.back()))}, false, true);
                    b.engine->add_clause({b.f.make_not(b.guard(guards.back()))}, false, true);
                    guards.pop_back();
                    frames.pop_back();
                } else {
                    guards.push_back("g" + std::to_string(s));
                    frames.emplace_back();
                }
            }
            const std::string g = guards.empty() ? "" : guards.back();
            for (const std::string& c : p.step()) {
                a.add(c, g);
                b.add(c, g);
                frames.back().push_back(c);
            }
            std::vector<Term*> ga, gb;
            for (const std::string& name : guards) {
                ga.push_back(a.guard(name));
                gb.push_back(b.guard(name));
            }
            std::ostringstream script;
            script << decls.str();
            for (const auto& frame : frames)
                for (const std::string& c : frame) script << "(assert " << c << ")\n";
            note_case(script.str());
            const int undecided_before = recording.factory->undecided();
            // An undecided integer check ends the solve undecided.
            bool ra = false, incomplete = false;
            try {
                ra = a.engine->solve(ga);
            } catch (const TheorySolver::ExceptionIncomplete&) {
                incomplete = true;
            }
            const bool rb = b.engine->solve(gb);
            const int undecided_after = recording.factory->undecided();
            EXPECT_EQ(incomplete, undecided_after > undecided_before);
            ours.count(incomplete ? -1 : 1, Unknown::integer_budget);
            queries.push_back({script.str(), ra, rb, undecided_after > undecided_before, family});
            if (ra && !queries.back().undecided) {
                // The model, integral, fixed into the active clauses: z3
                // evaluates them independently of both engines.
                std::ostringstream model;
                model << script.str();
                for (size_t i = 0; i < a.vars.size(); i++) {
                    Term* v = a.engine->get_model_value(a.vars[i]);
                    if (v == nullptr) continue;  // in no constraint
                    ASSERT_EQ(v->get_kind(), Term::TERM_NUMBER);
                    ASSERT_EQ(v->to_number()->get_den(), 1) << "x" << i << " not integral\n" << script.str();
                    model << "(assert (= x" << i << " " << smt2_term(v) << "))\n";
                }
                queries.push_back({model.str(), true, true, false, family});
                models++;
            }
            if (!ra && !incomplete && guards.empty()) break;
        }
        const IhSolverCW::Statistics after = recording.factory->stats();
        elimination[family] += after.elimination_conflicts - before.elimination_conflicts;
        branch[family] += after.branch_conflicts - before.branch_conflicts;
        relaxation[family] += after.relaxation_conflicts - before.relaxation_conflicts;
        for (const auto& lits : recording.factory->conflicts) {
            std::string sc = decls.str();
            for (Term* l : lits) sc += "(assert " + smt2_term(l) + ")\n";
            conflict_scripts.push_back(sc);
        }
        recording.factory->conflicts.clear();
    }

    std::vector<std::string> scripts;
    for (const Query& q : queries) scripts.push_back(q.script);
    const std::vector<std::string> z3 = z3_check(scripts, kBounds, "QF_LIA", 5000);
    ASSERT_EQ(z3.size(), scripts.size());
    int disagreements = 0, unknown = 0;
    int runs[FAMILIES] = {}, undecided[FAMILIES] = {};
    for (size_t i = 0; i < queries.size(); i++) {
        const Query& q = queries[i];
        runs[q.family]++;
        if (q.undecided) {
            undecided[q.family]++;
            continue;
        }
        if (z3[i] == "unknown") {
            unknown++;
            continue;
        }
        if ((z3[i] == "sat") == q.lazold && q.lazold == q.laz) continue;
        if (++disagreements <= 5)
            ADD_FAILURE() << "lazold " << q.lazold << ", laz " << q.laz << ", z3 " << z3[i] << "\n" << q.script;
    }
    EXPECT_EQ(disagreements, 0);
    const std::vector<std::string> core_answers = z3_check(conflict_scripts, kBounds, "QF_LIA", 5000);
    int bad_conflicts = 0;
    for (size_t i = 0; i < core_answers.size(); i++)
        if (core_answers[i] == "sat" && ++bad_conflicts <= 5) ADD_FAILURE() << "satisfiable conflict\n" << conflict_scripts[i];
    EXPECT_EQ(bad_conflicts, 0);
    ours.check();
    // Both kinds of conflict in family (b): looked for only in the full count.
    if (problems == 160) {
        EXPECT_GT(elimination[NO_INTEGER_POINT], 0u);
        EXPECT_GT(branch[NO_INTEGER_POINT], 0u);
    }
    std::cout << problems << " problems, " << queries.size() << " queries (" << models << " of them models), " << unknown << " unknown to z3, "
              << conflict_scripts.size() << " integer conflicts re-solved";
    for (int f = 0; f < FAMILIES; f++)
        std::cout << "; " << family_names[f] << ": " << runs[f] << " runs, " << undecided[f] << " undecided, conflicts "
                  << relaxation[f] << " relaxation / " << elimination[f] << " elimination / " << branch[f]
                  << " branch and cut";
    std::cout << std::endl;
}

// 2 x1 + 3 x2 = -1 leaves x2 = 2 a - 1 without tracking monome: the
// conflict with x2 = 4 must name the equality, or the engine learns
// not(x2 <= 4) or not(x2 >= 4) and x2 = 4 alone becomes unsatisfiable.
TEST(LazoldEngine, ConflictsCarryTheEqualitiesTheyRestOn) {
    ih_test::ScratchDir scratch;
    const SmtOptions options = lazold_options();
    Engine e(options, 2);
    Problem p(1, BOUNDED);
    const std::string eq = p.atom({{2, 0}, {3, 1}}, "=", -1);
    const std::string le = p.atom({{1, 1}}, "<=", 4), ge = p.atom({{1, 1}}, ">=", 4);
    for (const std::string& c : {eq, le, ge}) e.add(c, "g1");
    EXPECT_FALSE(e.engine->solve({e.guard("g1")}));
    e.engine->add_clause({e.f.make_not(e.guard("g1"))}, false, true);
    for (const std::string& c : {le, ge}) e.add(c, "g2");
    EXPECT_TRUE(e.engine->solve({e.guard("g2")}));
    // One level above the equality, then alone.
    e.add(eq, "g3");
    e.add(p.atom({{1, 1}}, "=", 4), "g4");
    EXPECT_FALSE(e.engine->solve({e.guard("g3"), e.guard("g4")}));
    EXPECT_TRUE(e.engine->solve({e.guard("g4")}));
}

// 9 (x0 + x3 + x4) + 25 (x1 + x2) = 173 has no solution in the boxes, but
// the relaxation has, the elimination finds no unit pivot between the two
// sides and branch and cut runs out of nodes: the integer check is
// undecided, so the solve must end undecided, not satisfiable.
TEST(LazoldEngine, AnUndecidedIntegerCheckEndsTheSolveUndecided) {
    ih_test::ScratchDir scratch;
    const SmtOptions options = lazold_options();
    Engine e(options, 5);
    Problem p(1, BOUNDED);
    const int high[] = {2, 4, 4, 3, 8};
    for (int i = 0; i < 5; i++) {
        e.add(p.atom({{1, i}}, ">=", 0), "");
        e.add(p.atom({{1, i}}, "<=", high[i]), "");
    }
    const std::vector<std::pair<int, int>> sum{{9, 0}, {25, 1}, {25, 2}, {9, 3}, {9, 4}};
    e.add(p.atom(sum, ">=", 173), "g");
    e.add(p.atom(sum, "<=", 173), "g");
    EXPECT_THROW(e.engine->solve({e.guard("g")}), TheorySolver::ExceptionIncomplete);
    // The engine is back at level 0 and answers the next queries: with
    // x1 + x2 <= 0 the slab's tightening refutes it at once.
    e.add(p.atom({{1, 1}, {1, 2}}, "<=", 0), "");
    EXPECT_FALSE(e.engine->solve({e.guard("g")}));
    EXPECT_TRUE(e.engine->solve());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
