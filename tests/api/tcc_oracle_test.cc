// Random operation mixes on a tcc environment against z3, over LRA, IDL,
// LIA and UF, in both modes of the environment (flag 0 and 1): atoms and
// clauses registered before and between assumptions, assumptions of atoms
// and of their negations, approximate and complete checks, implied atoms,
// reasons and values, undo, undo-all, solves and all-sat enumerations (at
// times followed at once by a solve and a check). Some atoms hold a term
// if-then-else (its condition a Boolean variable or an atom of the logic):
// ITE(c, x, y) - z < 2, f(ITE(c, x, y)) = y. One run per logic and flag
// draws a value for every option of the library's option table at the
// environment's creation (option_draws.h; the rail and the ghost filter
// among them): a refused option (-1) is counted and the case goes on, a
// taken one must leave every answer right. Its cases run in child
// processes: a crash or an exit fails the case, and the others run on. The
// seeds move with the tree (support/run_seed.h).
//
// What is checked against z3 (A: the assumptions on the stack, C: the
// asserted clauses with the blocking clauses of every enumeration so far):
// - a check answering 0 (approximate or complete): A and C unsatisfiable;
// - a complete check answering 1: the values of the atoms it leaves assigned
//   are consistent with the theory (the complete check does not search the
//   clauses, so it may miss their conflicts, not the theory's; nor the
//   branches of an if-then-else, so the atoms over one are left out);
// - a solve: 1 exactly when A and C are satisfiable;
// - each implied atom l after a check answering 1: A, C and not l
//   unsatisfiable;
// - an enumeration: each reported model consistent with A and C under every
//   value of the important atoms it leaves out, and A and C with its
//   blocking clauses unsatisfiable afterwards;
// - undo-all answering nonzero: C unsatisfiable;
// - implied atoms read after repeated solves: none listed twice, each
//   implied by A and C.
// Without z3: a check answering 1 leaves no asserted clause false (every
// literal valued false) on its trail.
// With histories, each check and solve comes after a few of: an atom assumed
// one way and the other and undone (and again below another assumption that
// is undone), a solve between assumptions (its state reused by the next
// step), a clause asserted under assumptions, two solves and the implied
// atoms read after them, and over arithmetic a difference denied by a unit
// clause, a solve, and two assumptions that make it hold.
// With settings, the histories run over every option of the library drawn
// for the environment (as with the options, below), the ghost filter on in
// most cases.
// Without z3: the stack of the solver is the one made (a negation is its
// atom with the value flipped; an atom over a term if-then-else is held as
// the variable defined as it), every assumption holds on the trail while no
// atom is to undo, an atom to undo is on the stack, and a reason is the atom
// itself or an assumption. Each case runs under a CPU cap: a check that
// never returns fails the test at that case.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "api_kit.h"
#include "drawn_cases.h"
#include "option_draws.h"
#include "support/case_records.h"
#include "support/run_seed.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum Logic { LRA, IDL, LIA, UF, UTVPI };
const char* const kLogicName[] = {"LRA", "IDL", "LIA", "UF", "UTVPI"};
const qorv_theory kTheory[] = {QORV_LRA, QORV_IDL, QORV_LIA, QORV_UF, QORV_UTVPI};

// How a case departs from the plain operation mix.
struct Variant {
    // No theory added: checks and solves stay undecided where 1 would be a
    // guess; solves stand in for enumerations, whose cubes nothing checks
    // against a theory.
    bool theory = true;
    // Atoms already on the stack assumed again (the atom named to undo among
    // them), each undone as often as it was assumed.
    bool repeats = false;
    // Clauses asserted before the first assumption, besides the usual.
    int clauses = 0;
    // A complete check after most assumptions.
    bool check_assumed = false;
    // A history drawn before each check and solve.
    bool histories = false;
    // The share (percent) of new atoms that hold a term if-then-else.
    int ite_percent = 8;
    // Every option of the table drawn at creation.
    bool options = false;
    // With the options, the ghost filter on in most cases (its faults need
    // the blocking clauses of earlier enumerations, which few draws meet).
    bool ghost_mostly = false;
};

// One script for z3 and what our answer says of it.
struct Query {
    int case_index;
    int step;
    std::string what;
    std::string script;
    bool expect_sat;
};

struct Counts {
    int cases = 0, approx = 0, complete = 0, inconsistent = 0, solves = 0, solves_unsat = 0;
    int implied = 0, all_sat = 0, wrong = 0, ite_atoms = 0, refused_ite = 0;
    // The answers of checks, solves and enumerations, the undecided ones by
    // reason.
    OurAnswers ours{OracleBounds::decided(1.0)};
};

// The atom of a literal and whether the literal is true with it.
std::pair<Term*, bool> atom_of(Term* t) {
    bool positive = true;
    while (t->get_kind() == Term::TERM_NOT) {
        t = t->get_child(0);
        positive = !positive;
    }
    return {t, positive};
}

class TccCase {
public:
    TccCase(Logic logic, int flag, int index, uint32_t seed, std::vector<Query>& queries, Counts& counts,
            Variant variant = {})
        : logic(logic), variant(variant), index(index), rng(seed), queries(queries), counts(counts) {
        tcc = qorv_create_tcc_env(owner.e, flag);
        if (variant.options) set_options();
        make_symbols();
    }
    // The options drawn and taken, for the case's name.
    std::string options_taken;
    // The first atoms a case draws, with and without if-then-else terms,
    // for the draws' fingerprint.
    std::string drawn_atoms() {
        std::string t;
        for (int i = 0; i < 6; i++) t += text(fresh_atom()) + "\n";
        for (int i = 0; i < 6; i++) t += text(ite_atom()) + "\n";
        return t;
    }
    ~TccCase() { qorv_destroy_tcc_env(tcc); }

    void run(int steps) {
        if (variant.theory) {
            EXPECT_EQ(qorv_tcc_add_theory(tcc, kTheory[logic]), 0);
        }
        for (int i = 0, n = 4 + below(6); i < n; i++) fresh_atom();
        for (int i = 0, n = below(4); i < n; i++) register_atom(atoms[size_t(below(int(atoms.size())))]);
        // Without a first assertion the environment is not set up, and the
        // theory solvers are made anew at each set-up.
        for (int i = 0, n = below(4) + variant.clauses; i < n; i++) assert_clause();
        for (step = 0; step < steps; step++) {
            const int op = below(100);
            if (op < 34) {
                assume();
                if (variant.check_assumed && chance(60)) check(true);
            } else if (op < 44) {
                undo();
            } else if (op < 47) {
                undo_all();
            } else if (op < 52) {
                assert_clause();
            } else if (op < 56) {
                register_atom(chance(50) ? fresh_atom() : atoms[size_t(below(int(atoms.size())))]);
            } else if (op < 68) {
                history();
                check(false);
            } else if (op < 82) {
                history();
                check(true);
            } else if (op < 87) {
                value_and_reason();
            } else if (op < 97) {
                history();
                solve();
            } else if (variant.theory) {
                all_sat();
            } else {
                solve();
            }
            if (broken || !invariants()) return;
        }
    }

private:
    // Never two draws in one expression (an argument list, the operands of
    // an operator): the compiler would pick their order.
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    std::string where() const {
        return std::string(kLogicName[logic]) + " case " + std::to_string(index) + " step " + std::to_string(step);
    }
    api::TccEnv& env() const { return dynamic_cast<api::TccEnv&>(*api::env_of(tcc)); }
    TccSolver& solver() const { return *env().tcc_solver; }
    // The caller's atom of a solver's atom (the atom an if-then-else
    // variable is defined as).
    Term* caller_atom(Term* held) const { return env().caller_literal(held); }

    // Each option of the table at times, with a value drawn: -1 (refused, as
    // the header allows for an option the environment cannot honour) is
    // counted, 0 (taken) must leave the answers right.
    void set_options() {
        for (const DrawnOption& o : draw_options(rng, 50)) {
            const int r = qorv_set_option(tcc, o.name.c_str(), o.value.c_str());
            options_taken += " " + o.name + "=" + o.value + (r == 0 ? "" : " (refused)");
            if (r != 0 && r != -1) ADD_FAILURE() << where() << ": qorv_set_option answers " << r;
            emit('N', (r == 0 ? "option taken: " : "option refused: ") + o.name + "=" + o.value);
        }
        if (variant.ghost_mostly && chance(80)) {
            EXPECT_EQ(qorv_set_option(tcc, "ghost_filter", "true"), 0) << where();
            options_taken += " ghost_filter=true";
        }
        log += "; options" + options_taken + "\n";
    }

    qorv_term var(const std::string& name, qorv_type type) {
        decls += "(declare-fun " + name + " () " + (type == QORV_BOOL ? "Bool" : type == QORV_REAL ? "Real" : "Int") +
                 ")\n";
        const qorv_term v = qorv_make_variable(owner.e, qorv_declare_variable(owner.e, name.c_str(), type));
        symbols_of(T(v), own_symbols);
        return v;
    }
    // An atom the environment reports (an implied one, say) is made of the
    // client's symbols: not of those it makes itself (the variables that
    // stand for if-then-else terms), which the client knows nothing of.
    bool own_atom(qorv_term t, const std::string& what) {
        std::set<const Symbol*> used;
        symbols_of(T(t), used);
        for (const Symbol* s : used)
            if (own_symbols.count(s) == 0) {
                ADD_FAILURE() << where() << ": " << what << ", " << text(t) << ", names " << s->get_name()
                              << ", a symbol the client never made\n" << log;
                return false;
            }
        return true;
    }
    qorv_term num(int n) { return qorv_make_number(owner.e, std::to_string(n).c_str()); }

    void make_symbols() {
        const int n = 2 + below(3);
        for (int i = 0; i < n; i++) vars.push_back(var("x" + std::to_string(i), logic == LRA ? QORV_REAL : QORV_INT));
        if (logic != UF) return;
        qorv_type arg = QORV_INT;
        qorv_decl f = qorv_declare_uif(owner.e, "f", QORV_INT, 1, &arg);
        decls += "(declare-fun f (Int) Int)\n";
        own_symbols.insert(T(qorv_make_uif(owner.e, f, &vars[0]))->get_symbol());
        for (int i = 0; i < n; i++) {
            qorv_term x = vars[size_t(i)];
            terms.push_back(x);
            terms.push_back(qorv_make_uif(owner.e, f, &x));
        }
        for (int i = 0; i < 2; i++) bools.push_back(var("p" + std::to_string(i), QORV_BOOL));
        f_decl = f;
    }
    // The conditions of if-then-else terms: two Boolean variables (declared
    // at their first use).
    qorv_term condition_var() {
        if (conditions.empty())
            for (int i = 0; i < 2; i++) conditions.push_back(var("c" + std::to_string(i), QORV_BOOL));
        return conditions[size_t(below(2))];
    }
    // A condition: a Boolean variable, or an atom of the logic (none with an
    // if-then-else itself).
    qorv_term condition() {
        if (chance(50) || atoms.empty()) return condition_var();
        for (int tries = 0; tries < 4; tries++) {
            qorv_term a = some_atom();
            if (!has_ite(T(a))) return a;
        }
        return condition_var();
    }
    static bool has_ite(Term* t) {
        bool found = false;
        for_each_subterm(t, [&](Term* u) { found = found || u->get_kind() == Term::TERM_ITE; });
        return found;
    }
    // An atom with a term if-then-else, of the logic's shape once the
    // if-then-else is lifted: ITE(c, x, y) - z < 2 (or without z), over
    // LRA and LIA of sums; f(ITE(c, x, y)) = t or ITE(c, f(x), y) = t over UF.
    qorv_term ite_atom() {
        const qorv_term c = condition();
        auto some_var = [&] { return vars[size_t(below(int(vars.size())))]; };
        if (logic == UF) {
            qorv_term x = terms[size_t(below(int(terms.size())))], y = terms[size_t(below(int(terms.size())))];
            qorv_term t = terms[size_t(below(int(terms.size())))];
            if (chance(50)) {
                const qorv_term otherwise = some_var(), then = some_var();
                qorv_term i = qorv_make_ite(owner.e, c, then, otherwise);
                return qorv_make_equal(owner.e, qorv_make_uif(owner.e, f_decl, &i), t);
            }
            return qorv_make_equal(owner.e, qorv_make_ite(owner.e, c, x, y), t);
        }
        const bool sums = logic == LRA || logic == LIA;
        const qorv_term otherwise = sums ? linear_sum() : some_var(), then = sums ? linear_sum() : some_var();
        qorv_term i = qorv_make_ite(owner.e, c, then, otherwise);
        if (chance(50)) {
            const qorv_term z = some_var();
            i = logic == UTVPI && chance(50) ? qorv_make_plus(owner.e, i, z) : qorv_make_minus(owner.e, i, z);
        }
        return relation(i, num(below(11) - 5));
    }

    // A relation of the five kinds the API builds (some of them negations).
    qorv_term relation(qorv_term lhs, qorv_term rhs) {
        switch (below(5)) {
            case 0: return qorv_make_leq(owner.e, lhs, rhs);
            case 1: return qorv_make_lt(owner.e, lhs, rhs);
            case 2: return qorv_make_equal(owner.e, lhs, rhs);
            case 3: return qorv_make_geq(owner.e, lhs, rhs);
            default: return qorv_make_gt(owner.e, lhs, rhs);
        }
    }
    qorv_term linear_sum() {
        qorv_term sum = qorv_null_term;
        std::vector<int> used;
        for (int k = 1 + below(std::min(3, int(vars.size()))); k > 0; k--) {
            int v = below(int(vars.size()));
            while (std::find(used.begin(), used.end(), v) != used.end()) v = (v + 1) % int(vars.size());
            used.push_back(v);
            const int magnitude = 1 + below(3);
            const int c = chance(50) ? magnitude : -magnitude;
            qorv_term t = c == 1 ? vars[size_t(v)] : qorv_make_times(owner.e, num(c), vars[size_t(v)]);
            sum = QORV_ERROR_TERM(sum) ? t : qorv_make_plus(owner.e, sum, t);
        }
        return sum;
    }
    // A new literal term of the logic (an atom or, as the API builds some
    // relations, a negated atom); never a constant.
    qorv_term fresh_atom() {
        for (;;) {
            qorv_term a;
            if (chance(variant.ite_percent)) {
                a = ite_atom();
                if (qorv_term_is_true(a) || qorv_term_is_false(a)) continue;
                // Registered at once: an environment may refuse such an atom
                // (-1, as for any atom it refuses); it is then not used.
                note("add_constraint " + text(a));
                if (qorv_tcc_add_constraint(tcc, a) != 0) {
                    emit_or_count("atom with an if-then-else refused");
                    continue;
                }
                counts.ite_atoms++;
            } else if (logic == UF) {
                if (chance(20)) {
                    a = bools[size_t(below(int(bools.size())))];
                } else {
                    const size_t j = size_t(below(int(terms.size())));
                    const size_t i = size_t(below(int(terms.size())));
                    a = qorv_make_equal(owner.e, terms[i], terms[j]);
                }
            } else if (logic == IDL) {
                const int i = below(int(vars.size())), j = below(int(vars.size()));
                qorv_term lhs = i == j ? vars[size_t(i)] : qorv_make_minus(owner.e, vars[size_t(i)], vars[size_t(j)]);
                a = relation(lhs, num(below(11) - 5));
            } else if (logic == UTVPI) {
                // +-x, or +-x +- y.
                const int i = below(int(vars.size())), j = below(int(vars.size()));
                qorv_term lhs = chance(30) ? qorv_make_negate(owner.e, vars[size_t(i)]) : vars[size_t(i)];
                if (i != j && chance(75))
                    lhs = (chance(50) ? qorv_make_plus : qorv_make_minus)(owner.e, lhs, vars[size_t(j)]);
                a = relation(lhs, num(below(11) - 5));
            } else {
                const int bound = below(11) - 5;
                a = relation(linear_sum(), num(bound));
            }
            if (qorv_term_is_true(a) || qorv_term_is_false(a)) continue;
            atoms.push_back(a);
            return a;
        }
    }
    qorv_term some_atom() { return atoms[size_t(below(int(atoms.size())))]; }
    void emit_or_count(const std::string& what) {
        if (variant.options) emit('N', what);
        else counts.refused_ite++;
    }
    // The atom or its negation.
    qorv_term literal(qorv_term a) { return chance(40) ? qorv_make_not(owner.e, a) : a; }

    std::string text(qorv_term t) const { return smt2_term(T(t)); }
    std::string lit_text(qorv_term t, bool value) const {
        return value ? text(t) : "(not " + text(t) + ")";
    }
    // The declarations, the clauses and the assumptions, as a script.
    std::string state_script(bool with_assumptions = true) const {
        std::string s = decls;
        for (const std::string& c : clauses) s += "(assert " + c + ")\n";
        if (with_assumptions)
            for (const auto& [t, value] : stack) s += "(assert " + lit_text(t, value) + ")\n";
        return s;
    }
    void expect(const std::string& what, const std::string& script, bool sat) {
        queries.push_back({index, step, what, script, sat});
    }
    void note(const std::string& op) {
        log += "; " + op + "\n";
        note_case(log + state_script());
    }

    void register_atom(qorv_term a) {
        note("add_constraint " + text(a));
        EXPECT_EQ(qorv_tcc_add_constraint(tcc, literal(a)), 0) << where();
    }
    void assert_clause() {
        std::vector<qorv_term> lits{literal(some_atom())};
        for (int k = below(3); k > 0; k--) lits.push_back(literal(chance(30) ? fresh_atom() : some_atom()));
        assert_literals(std::move(lits));
    }
    // The literal that says t has the value v.
    qorv_term literal_value(qorv_term t, int v) { return v != 0 ? t : qorv_make_not(owner.e, t); }
    void assert_literals(std::vector<qorv_term> lits) {
        qorv_term c = lits[0];
        for (size_t i = 1; i < lits.size(); i++) c = qorv_make_or(owner.e, c, lits[i]);
        note("assert " + text(c));
        EXPECT_EQ(qorv_tcc_assert_formula(tcc, c), 0) << where();
        clauses.push_back(text(c));
        clause_lits.push_back(std::move(lits));
    }

    // A few steps before the one checked (see the head of the file); each
    // is checked as it comes.
    void history() {
        if (!variant.histories) return;
        for (int k = 1 + below(3); k > 0 && !broken; k--) {
            switch (below(logic == UF ? 4 : 5)) {
                case 4:
                    split_then_forced();
                    break;
                case 0: {
                    // One way, the other (recorded after a conflict, or
                    // contradicting), the latter undone; below another
                    // assumption the other way again, undone down to it.
                    // Often the first way meets a conflict of propagation:
                    // (a | b) and (a | !b) rule it out.
                    qorv_term a = some_atom();
                    const int v = below(2);
                    if (chance(40)) {
                        qorv_term b = some_atom();
                        if (atom_of(T(b)).first == atom_of(T(a)).first) break;
                        assert_literals({literal_value(a, 1 - v), b});
                        assert_literals({literal_value(a, 1 - v), qorv_make_not(owner.e, b)});
                    }
                    assume_literal(a, v);
                    assume_literal(a, 1 - v);
                    undo_term(a);
                    if (chance(50)) {
                        qorv_term r = some_atom();
                        if (atom_of(T(r)).first == atom_of(T(a)).first) break;
                        assume_literal(r, below(2));
                        assume_literal(a, 1 - v);
                        undo_term(r);
                    }
                    break;
                }
                case 1:
                    assume();
                    solve();
                    assume();
                    break;
                case 2:
                    if (stack.empty()) assume();
                    assert_clause();
                    break;
                default:
                    solve();
                    solve();
                    read_implied();
                    break;
            }
        }
    }

    // xi - xj = c denied by a unit clause, a solve (in which the theory may
    // split the disequality), then xi and xj assumed at values that make
    // the difference c: only the theory sees the conflict.
    void split_then_forced() {
        const int n = int(vars.size());
        const int i = below(n), j = (i + 1 + below(n - 1)) % n;
        const int vi = below(7) - 3, vj = below(7) - 3;
        const qorv_term difference = num(vi - vj);
        qorv_term e = qorv_make_equal(owner.e, qorv_make_minus(owner.e, vars[size_t(i)], vars[size_t(j)]), difference);
        qorv_term ai = qorv_make_equal(owner.e, vars[size_t(i)], num(vi));
        qorv_term aj = qorv_make_equal(owner.e, vars[size_t(j)], num(vj));
        for (qorv_term t : {e, ai, aj})
            if (qorv_term_is_true(t) || qorv_term_is_false(t)) return;
        atoms.insert(atoms.end(), {e, ai, aj});
        assert_literals({qorv_make_not(owner.e, e)});
        solve();
        assume_literal(ai, 1);
        assume_literal(aj, 1);
    }

    // The implied atoms as they stand: none twice, each implied.
    void read_implied() {
        note("implied atoms");
        const int n = qorv_tcc_has_implied(tcc);
        std::vector<qorv_term> implied(size_t(n) + 1);
        EXPECT_EQ(qorv_tcc_get_implied(tcc, implied.data()), n) << where();
        const std::string script = state_script();
        std::set<void*> seen;
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(seen.insert(implied[size_t(i)].repr).second)
                << where() << ": " << text(implied[size_t(i)]) << " listed twice\n" << log;
            counts.implied++;
            if (!own_atom(implied[size_t(i)], "an implied atom after solves")) continue;
            expect("implied after solves " + text(implied[size_t(i)]),
                   script + "(assert (not " + text(implied[size_t(i)]) + "))\n", false);
        }
    }

    // A check answering 1 leaves no asserted clause false on its trail.
    void expect_no_false_clause(const std::string& what) {
        for (const std::vector<qorv_term>& c : clause_lits) {
            if (c.empty() || !std::all_of(c.begin(), c.end(), [&](qorv_term l) { return qorv_tcc_get_value(tcc, l) == 0; }))
                continue;
            std::string lits;
            for (qorv_term l : c) lits += " " + text(l);
            ADD_FAILURE() << where() << ": " << what << " answers 1 with the clause" << lits << " false\n" << log;
            return;
        }
    }

    void assume() {
        qorv_term t = literal(some_atom());
        // The atom of an assumption on the stack, either way.
        if (variant.repeats && !stack.empty() && chance(50))
            t = literal(handle_of(tcc, atom_of(T(stack[size_t(below(int(stack.size())))].first)).first));
        assume_literal(t, below(2));
    }
    void assume_literal(qorv_term t, int value) {
        note("assume " + text(t) + " " + std::to_string(value));
        qorv_tcc_assume(tcc, t, value);
        stack.push_back({t, value != 0});
    }
    // Pops the frames down to and including the topmost one of t's atom.
    void pop_model(qorv_term t) {
        Term* a = atom_of(T(t)).first;
        size_t i = stack.size();
        while (i > 0 && atom_of(T(stack[i - 1].first)).first != a) i--;
        if (i > 0) stack.resize(i - 1);
    }
    void undo() {
        if (stack.empty()) return;
        // After an inconsistency the caller undoes the named atom or one below it.
        size_t top = stack.size();
        if (pending != nullptr) {
            while (top > 0 && atom_of(T(stack[top - 1].first)).first != pending) top--;
            if (top == 0) top = stack.size();
        }
        qorv_term t = stack[size_t(below(int(top)))].first;
        if (chance(50)) t = handle_of(tcc, atom_of(T(t)).first);
        undo_repeated(t);
    }
    // Undoes t's atom; an atom assumed more than once is often undone as
    // often, each time its topmost assumption.
    void undo_repeated(qorv_term t) {
        undo_term(t);
        if (variant.repeats && chance(50))
            while (on_stack(atom_of(T(t)).first)) undo_term(t);
    }
    bool on_stack(Term* a) const {
        return std::any_of(stack.begin(), stack.end(), [&](const auto& fr) { return atom_of(T(fr.first)).first == a; });
    }
    void undo_term(qorv_term t) {
        note("undo " + text(t));
        qorv_tcc_undo(tcc, t);
        pop_model(t);
        pending = nullptr;
    }
    void undo_all() {
        note("undo_all");
        const int rc = qorv_tcc_undo_all(tcc);
        stack.clear();
        pending = nullptr;
        if (rc != 0) expect("undo_all " + std::to_string(rc), state_script(false), false);
    }

    // An inconsistency named `named`: it is on the stack (or null), and the
    // caller mostly undoes it.
    void after_inconsistency(qorv_term named, const std::string& what) {
        Term* a = QORV_ERROR_TERM(named) ? nullptr : atom_of(T(named)).first;
        if (a != nullptr) {
            const bool on_stack = std::any_of(stack.begin(), stack.end(),
                                              [&](const auto& fr) { return atom_of(T(fr.first)).first == a; });
            EXPECT_TRUE(on_stack) << where() << ": " << what << " names " << text(named) << ", not assumed";
        }
        pending = a;
        if (a == nullptr) return;
        // Assumed again, recorded only: undone once, it still stands.
        if (variant.repeats && chance(50)) {
            const int value = below(2);
            assume_literal(literal(named), value);
        }
        if (chance(75)) undo_repeated(named);
    }

    void check(bool complete) {
        note(complete ? "check complete" : "check approximate");
        (complete ? counts.complete : counts.approx)++;
        const std::string script = state_script();
        qorv_term conflict = qorv_null_term;
        const int rc = qorv_tcc_check(tcc, complete ? 1 : 0, &conflict);
        const std::string what = complete ? "complete check" : "approximate check";
        answered(rc);
        if (rc < 0) return;
        if (rc == 0) {
            counts.inconsistent++;
            expect(what + " 0", script, false);
            after_inconsistency(conflict, what);
            return;
        }
        if (rc != 1) {
            ADD_FAILURE() << where() << ": check answered " << rc;
            broken = true;
            return;
        }
        expect_no_false_clause(what);
        if (complete) {
            // Without the atoms over a term if-then-else: their branches are
            // clauses to the check, which it does not search (the header).
            std::string values = decls;
            for (qorv_term a : atoms) {
                if (has_ite(T(a))) continue;
                const int v = qorv_tcc_get_value(tcc, a);
                if (v >= 0) values += "(assert " + lit_text(a, v == 1) + ")\n";
            }
            expect("complete check 1: assigned atoms", values, true);
        }
        const int n = qorv_tcc_has_implied(tcc);
        std::vector<qorv_term> implied(size_t(n) + 1);
        EXPECT_EQ(qorv_tcc_get_implied(tcc, implied.data()), n) << where();
        for (int i = 0; i < n; i++) {
            counts.implied++;
            if (!own_atom(implied[size_t(i)], "an implied atom")) continue;
            expect("implied " + text(implied[size_t(i)]),
                   script + "(assert (not " + text(implied[size_t(i)]) + "))\n", false);
        }
    }

    void solve() {
        note("solve");
        counts.solves++;
        const std::string script = state_script();
        qorv_term conflict = qorv_null_term;
        const int rc = qorv_tcc_solve(tcc, &conflict);
        answered(rc);
        if (rc < 0) return;
        expect("solve " + std::to_string(rc), script, rc == 1);
        if (rc == 0) {
            counts.solves_unsat++;
            after_inconsistency(conflict, "solve");
        }
    }

    struct Models {
        std::vector<std::vector<qorv_term>> cubes;
        static void callback(qorv_term* model, int size, void* user) {
            static_cast<Models*>(user)->cubes.emplace_back(model, model + size);
        }
    };
    void all_sat() {
        std::vector<qorv_term> important;
        for (int k = 1 + below(3); k > 0; k--) important.push_back(some_atom());
        note("all_sat over " + std::to_string(important.size()) + " atoms");
        counts.all_sat++;
        const std::string before = state_script();
        Models m;
        const int rc = qorv_tcc_all_sat(tcc, important.data(), int(important.size()), &Models::callback, &m);
        answered(rc);
        for (const auto& cube : m.cubes) {
            if (!std::all_of(cube.begin(), cube.end(), [&](qorv_term l) { return own_atom(l, "a cube's literal"); }))
                continue;
            std::string conj = "(and true", block = "(or false";
            std::vector<qorv_term> blocking;
            for (qorv_term l : cube) {
                conj += " " + text(l);
                block += " (not " + text(l) + ")";
                blocking.push_back(qorv_make_not(owner.e, l));
            }
            // The important atoms the cube leaves out take either value.
            std::vector<Term*> open;
            for (qorv_term a : important) {
                Term* atom = atom_of(T(a)).first;
                const bool in_cube =
                    std::any_of(cube.begin(), cube.end(), [&](qorv_term l) { return atom_of(T(l)).first == atom; });
                if (!in_cube && std::find(open.begin(), open.end(), atom) == open.end()) open.push_back(atom);
            }
            for (uint32_t bits = 0; bits < (1u << open.size()); bits++) {
                std::string values;
                for (size_t i = 0; i < open.size(); i++)
                    values += " " + lit_text(handle_of(tcc, open[i]), (bits >> i & 1) != 0);
                expect("all-sat model" + values, before + "(assert " + conj + values + "))\n", true);
            }
            clauses.push_back(block + ")");
            clause_lits.push_back(std::move(blocking));
        }
        if (rc >= 0) {
            EXPECT_EQ(rc, int(m.cubes.size())) << where();
            expect("all-sat blocks every model", state_script(), false);
        }
        // The enumeration ends as an unsatisfiable solve: an atom to undo.
        pending = nullptr;
        if (solver().to_undo != nullptr)
            after_inconsistency(handle_of(tcc, caller_atom(solver().to_undo)), "all-sat");
        // At times a solve and a check at once, over its blocking clauses.
        if (chance(50)) {
            if (chance(50)) assume();
            solve();
            check(chance(50));
        }
    }

    // Counts the answer of a check, a solve or an enumeration: negative is
    // undecided, which only the integer search may leave (its budget).
    void answered(int rc) {
        if (rc >= 0) counts.ours.decided();
        else counts.ours.unknown(logic == LIA ? Unknown::integer_budget : Unknown::unexplained);
    }

    void value_and_reason() {
        qorv_term a = some_atom();
        Term* atom = atom_of(T(a)).first;
        Term* held = env().solver_atom(atom, false);
        if (held == nullptr || solver().find_atom_var(held) < 0) return;
        qorv_term reason = qorv_null_term;
        const int v = qorv_tcc_get_value(tcc, literal(a));
        const int r = qorv_tcc_get_reason(tcc, literal(a), &reason);
        EXPECT_EQ(r, v < 0 ? 0 : 1) << where();
        if (r == 0) return;
        Term* ra = atom_of(T(reason)).first;
        const bool assumed = std::any_of(stack.begin(), stack.end(),
                                         [&](const auto& fr) { return atom_of(T(fr.first)).first == ra; });
        EXPECT_TRUE(ra == atom || assumed) << where() << ": reason " << text(reason) << " of " << text(a);
    }

    // The solver's stack is the one made; while nothing is to undo every
    // assumption holds. False (the case ends) when the stacks differ.
    bool invariants() {
        const TccSolver& s = solver();
        if (s.assumptions_stack.size() != stack.size()) {
            ADD_FAILURE() << where() << ": " << s.assumptions_stack.size() << " assumptions on the stack, "
                          << stack.size() << " made\n" << log;
            return false;
        }
        for (size_t i = 0; i < stack.size(); i++) {
            const auto [a, positive] = atom_of(T(stack[i].first));
            const TccSolver::AssumpFrame& fr = s.assumptions_stack[i];
            // The term the solver holds for the atom: the atom, or the
            // variable defined as it.
            if (fr.atom != env().solver_atom(a, false) || fr.negated() != (positive != stack[i].second)) {
                ADD_FAILURE() << where() << ": frame " << i << " is " << (fr.negated() ? "!" : "") << fr.atom
                              << " (the caller's " << caller_atom(fr.atom) << "), "
                              << lit_text(stack[i].first, stack[i].second) << " assumed\n"
                              << log;
                return false;
            }
        }
        if (s.to_undo != nullptr) return true;
        for (const auto& [t, value] : stack) {
            const int v = qorv_tcc_get_value(tcc, t);
            EXPECT_EQ(v, value ? 1 : 0) << where() << ": assumption " << lit_text(t, value) << " off the trail\n"
                                        << log;
        }
        return true;
    }

    Logic logic;
    Variant variant;
    int index;
    std::mt19937 rng;
    std::vector<Query>& queries;
    Counts& counts;
    ApiEnv owner;
    qorv_env tcc;
    std::string decls, log;
    std::vector<qorv_term> vars, terms, bools, atoms, conditions;
    qorv_decl f_decl{nullptr};
    std::set<const Symbol*> own_symbols;
    std::vector<std::string> clauses;
    std::vector<std::vector<qorv_term>> clause_lits;  // the asserted clauses' literals
    std::vector<std::pair<qorv_term, bool>> stack;  // the literal assumed and its value
    Term* pending = nullptr;                        // the atom to undo named last
    int step = 0;
    bool broken = false;
};

struct Mode {
    Logic logic;
    int flag;
};

// The first atoms of a few cases of every logic, for the draws'
// fingerprint.
std::string drawn_tcc_cases() {
    std::string t;
    for (Logic logic : {LRA, IDL, LIA, UF, UTVPI})
        for (uint32_t seed = 1; seed <= 6; seed++) {
            std::vector<Query> queries;
            Counts counts;
            t += TccCase(logic, 0, 0, seed, queries, counts).drawn_atoms();
        }
    return t;
}
const RegisterDrawnCases kDrawnTccCases("tcc oracle (TccCase's atoms)", 0x647637e7c6768349ull, drawn_tcc_cases);

// Measured: z3 decides every script.
const OracleBounds kBounds = OracleBounds::decided(1.0);
// The answers that z3 contradicts, each reported as a failure.
int wrong_answers(const std::vector<Query>& queries, const std::string& label) {
    std::vector<std::string> scripts;
    for (const Query& q : queries) scripts.push_back(q.script);
    const std::vector<std::string> z3 = z3_check(scripts, kBounds, "ALL", 2000);
    EXPECT_EQ(z3.size(), scripts.size());
    int wrong = 0;
    for (size_t i = 0; i < queries.size() && i < z3.size(); i++) {
        const Query& q = queries[i];
        if (agrees(q.expect_sat ? "sat" : "unsat", z3[i])) continue;
        wrong++;
        ADD_FAILURE() << label << " case " << q.case_index << " step " << q.step << ": " << q.what << ", z3 " << z3[i]
                      << "\n" << q.script;
    }
    return wrong;
}

class TccOracle : public ::testing::TestWithParam<Mode> {};

// The share of the integer checks, solves and enumerations that may be
// undecided (the integer search's budget). Measured: none of about 1000 at
// scale 1, nor of 9350 at scale 10.
constexpr double kIntegerUndecided = 0.005;

TEST_P(TccOracle, OperationMixesAgreeWithZ3) {
    const Mode mode = GetParam();
    const std::string name = std::string(kLogicName[mode.logic]) + " flag " + std::to_string(mode.flag);
    const uint32_t seed = oracle_seed("TccOracle " + name);
    const int cases = scaled_at_least(40, 20);
    std::vector<Query> queries;
    Counts counts;
    counts.ours = OurAnswers(mode.logic == LIA ? kBounds.allow(Unknown::integer_budget, kIntegerUndecided) : kBounds,
                             "tcc oracle " + name);
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        counts.cases++;
        TccCase c(mode.logic, mode.flag, k, seed + uint32_t(k), queries, counts);
        c.run(30);
    }
    end_cases();

    counts.wrong = wrong_answers(queries, name);
    std::printf("tcc oracle %s flag %d: cases %d, checks %d approximate + %d complete (%d inconsistent), "
                "solves %d (%d unsat), implied %d, all-sat %d, undecided %d, atoms with if-then-else %d (%d refused), "
                "z3 scripts %zu, wrong %d\n",
                kLogicName[mode.logic], mode.flag, counts.cases, counts.approx, counts.complete, counts.inconsistent,
                counts.solves, counts.solves_unsat, counts.implied, counts.all_sat, counts.ours.unknowns(),
                counts.ite_atoms, counts.refused_ite, queries.size(), counts.wrong);
    counts.ours.check();
    EXPECT_GT(counts.inconsistent, 0);
    EXPECT_GT(counts.solves_unsat, 0);
    EXPECT_LT(counts.solves_unsat, counts.solves);
}

INSTANTIATE_TEST_SUITE_P(Logics, TccOracle,
                         ::testing::Values(Mode{LRA, 0}, Mode{LRA, 1}, Mode{IDL, 0}, Mode{IDL, 1}, Mode{LIA, 0},
                                           Mode{LIA, 1}, Mode{UF, 0}, Mode{UF, 1}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(kLogicName[info.param.logic]) + "_flag" +
                                    std::to_string(info.param.flag);
                         });

// ---- UTVPI, repeated assumptions, no theory, histories -----------------------------------
// Runs with a variant each, checked against z3 as above: UTVPI with complete
// checks after assumptions (and the atoms their implied atoms propagate),
// every logic with assumptions repeated and undone as often, LRA and LIA
// without a theory, and every logic with a history before each check and
// solve.

struct OracleRun {
    Logic logic;
    int flag;
    Variant variant;
    const char* name;
};

void PrintTo(const OracleRun& run, std::ostream* out) { *out << run.name << " flag " << run.flag; }

class TccOracleRuns : public ::testing::TestWithParam<OracleRun> {};

TEST_P(TccOracleRuns, AgreeWithZ3) {
    const OracleRun run = GetParam();
    const std::string label = std::string(run.name) + " flag " + std::to_string(run.flag);
    const uint32_t seed = oracle_seed("TccOracleRuns " + label);
    // The biased runs look for faults that a few cases in a thousand meet.
    const int cases = scaled_at_least(run.variant.check_assumed ? 400 : run.variant.ghost_mostly ? 200 : 60, 20);
    std::vector<Query> queries;
    Counts counts;
    counts.ours = OurAnswers(run.logic == LIA ? kBounds.allow(Unknown::integer_budget, kIntegerUndecided) : kBounds,
                             "tcc oracle " + label);
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        counts.cases++;
        TccCase c(run.logic, run.flag, k, seed + uint32_t(k), queries, counts, run.variant);
        c.run(30);
    }
    end_cases();
    counts.wrong = wrong_answers(queries, label);
    std::printf("tcc oracle %s: cases %d, checks %d approximate + %d complete (%d inconsistent), solves %d (%d unsat), "
                "implied %d, all-sat %d, undecided %d, z3 scripts %zu, wrong %d\n",
                label.c_str(), counts.cases, counts.approx, counts.complete, counts.inconsistent, counts.solves,
                counts.solves_unsat, counts.implied, counts.all_sat, counts.ours.unknowns(), queries.size(),
                counts.wrong);
    EXPECT_GT(counts.inconsistent, 0);
    EXPECT_GT(counts.solves_unsat, 0);
    if (!run.variant.theory) {
        // Every case registers theory atoms: most checks and solves stay
        // undecided.
        EXPECT_GT(counts.ours.unknowns(), counts.solves / 4);
    } else {
        counts.ours.check();
    }
}

const Variant kChecked{true, false, 4, true}, kRepeats{true, true, 2, true}, kNoTheory{false, false},
    kHistories{true, false, 2, false, true};
// Histories over every option drawn, the ghost filter on in most cases.
const Variant kSettings = [] {
    Variant v{true, true, 2, false, true};
    v.options = true;
    v.ghost_mostly = true;
    return v;
}();

INSTANTIATE_TEST_SUITE_P(
    Runs, TccOracleRuns,
    ::testing::Values(OracleRun{UTVPI, 0, kChecked, "UTVPI"}, OracleRun{UTVPI, 1, kChecked, "UTVPI"},
                      OracleRun{UTVPI, 0, kRepeats, "UTVPI_repeats"}, OracleRun{UTVPI, 1, kRepeats, "UTVPI_repeats"},
                      OracleRun{LRA, 0, kRepeats, "LRA_repeats"}, OracleRun{LRA, 1, kRepeats, "LRA_repeats"},
                      OracleRun{IDL, 0, kRepeats, "IDL_repeats"}, OracleRun{IDL, 1, kRepeats, "IDL_repeats"},
                      OracleRun{LIA, 0, kRepeats, "LIA_repeats"}, OracleRun{LIA, 1, kRepeats, "LIA_repeats"},
                      OracleRun{UF, 0, kRepeats, "UF_repeats"}, OracleRun{UF, 1, kRepeats, "UF_repeats"},
                      OracleRun{LRA, 0, kNoTheory, "LRA_no_theory"}, OracleRun{LRA, 1, kNoTheory, "LRA_no_theory"},
                      OracleRun{LIA, 0, kNoTheory, "LIA_no_theory"}, OracleRun{LIA, 1, kNoTheory, "LIA_no_theory"},
                      OracleRun{LRA, 0, kHistories, "LRA_histories"}, OracleRun{LRA, 1, kHistories, "LRA_histories"},
                      OracleRun{IDL, 0, kHistories, "IDL_histories"}, OracleRun{IDL, 1, kHistories, "IDL_histories"},
                      OracleRun{LIA, 0, kHistories, "LIA_histories"}, OracleRun{LIA, 1, kHistories, "LIA_histories"},
                      OracleRun{UF, 0, kHistories, "UF_histories"}, OracleRun{UF, 1, kHistories, "UF_histories"},
                      OracleRun{UTVPI, 0, kHistories, "UTVPI_histories"},
                      OracleRun{UTVPI, 1, kHistories, "UTVPI_histories"},
                      OracleRun{LRA, 0, kSettings, "LRA_settings"}, OracleRun{LRA, 1, kSettings, "LRA_settings"},
                      OracleRun{IDL, 0, kSettings, "IDL_settings"}, OracleRun{IDL, 1, kSettings, "IDL_settings"},
                      OracleRun{LIA, 0, kSettings, "LIA_settings"}, OracleRun{LIA, 1, kSettings, "LIA_settings"},
                      OracleRun{UF, 0, kSettings, "UF_settings"}, OracleRun{UF, 1, kSettings, "UF_settings"},
                      OracleRun{UTVPI, 0, kSettings, "UTVPI_settings"},
                      OracleRun{UTVPI, 1, kSettings, "UTVPI_settings"}),
    [](const ::testing::TestParamInfo<OracleRun>& info) {
        return std::string(info.param.name) + "_flag" + std::to_string(info.param.flag);
    });

// Cases the draws found, by their own seeds (the run's seed of the oracle,
// as its [ SEED ] line gives it, plus the case's index), each decided in
// full: over LIA with repeated assumptions (3305874785 + 33), solves and a
// complete check whose branch and bound climbed along an unbounded cone
// that has integer points, past the case's CPU cap, before answering
// undecided.
TEST(TccOracleRuns, CasesFoundByTheDraws) {
    const struct {
        OracleRun run;
        uint32_t seed;
    } found[] = {// Laz spent its nodes on one ray of an unbounded cone with integer points.
                 {{LIA, 0, kRepeats, "LIA_repeats"}, 3305874818u},
                 // The ghost filter kept x1 != x0 from EUF: a complete check
                 // answered consistent beside f(x0) = x1 and f(x0) = x0.
                 {{UF, 1, kSettings, "UF_settings"}, 2138202439u}};
    std::vector<Query> queries;
    Counts counts;
    counts.ours = OurAnswers(kBounds, "tcc oracle found cases");
    for (int k = 0; k < int(sizeof found / sizeof found[0]); k++) {
        if (!begin_case(k)) continue;
        TccCase c(found[k].run.logic, found[k].run.flag, k, found[k].seed, queries, counts, found[k].run.variant);
        c.run(30);
    }
    end_cases();
    if (have_program("z3")) {
        EXPECT_EQ(wrong_answers(queries, "tcc oracle found cases"), 0);
    }
    counts.ours.check();
}

// ---- every option drawn at creation ------------------------------------------------------
// Each case draws a value for every option of the table (option_draws.h)
// and sets it on the new environment, then runs the histories' mix with
// atoms holding if-then-else terms more often; checked against z3 as
// above. In child processes: a crash or an exit (a setting the environment
// takes but cannot honour) fails its case, and the others run on.

const Variant kOptions{true, false, 2, false, true, 15, true};

struct OptionsRun {
    Logic logic;
    int flag;
};
void PrintTo(const OptionsRun& run, std::ostream* out) { *out << kLogicName[run.logic] << " flag " << run.flag; }

std::string options_case_name(const OptionsRun& run, int k, uint32_t seed) {
    return std::string(kLogicName[run.logic]) + " flag " + std::to_string(run.flag) + " case " + std::to_string(k) +
           " (QORV_TCC_CASE=\"" + std::to_string(int(run.logic)) + " " + std::to_string(run.flag) + " " +
           std::to_string(seed) + "\")";
}

// One case in the child: its queries and counts go out as records.
void options_case(const OptionsRun& run, int k, uint32_t seed) {
    std::vector<Query> queries;
    Counts counts;
    counts.ours = OurAnswers(kBounds);
    {
        TccCase c(run.logic, run.flag, k, seed, queries, counts, kOptions);
        // Named on standard error, which a crash's report shows.
        std::fprintf(stderr, "options:%s\n", c.options_taken.c_str());
        c.run(30);
    }
    for (const Query& q : queries)
        emit('Z', q.script, std::string(q.expect_sat ? "sat" : "unsat") + " step " + std::to_string(q.step) + ": " + q.what);
    const std::pair<const char*, int> tallies[] = {
        {"approximate checks", counts.approx}, {"complete checks", counts.complete},
        {"inconsistent", counts.inconsistent}, {"solves", counts.solves},
        {"solves unsat", counts.solves_unsat}, {"implied", counts.implied},
        {"all-sat", counts.all_sat}, {"atoms with if-then-else", counts.ite_atoms},
        {"decided", counts.ours.answers() - counts.ours.unknowns()},
        {"undecided: integer search", counts.ours.unknowns(Unknown::integer_budget)},
        {"undecided: unexplained", counts.ours.unknowns(Unknown::unexplained)}};
    for (const auto& [name, n] : tallies)
        for (int i = 0; i < n; i++) emit('N', name);
}

class TccOptionsOracle : public ::testing::TestWithParam<OptionsRun> {};

TEST_P(TccOptionsOracle, EveryOptionDrawnAgreesWithZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    const OptionsRun run = GetParam();
    const uint32_t seed = oracle_seed(std::string("TccOptionsOracle ") + kLogicName[run.logic] + " flag " +
                                      std::to_string(run.flag));
    const int cases = scaled(40);
    Totals totals;
    run_cases(
        1000 * (2 * int(run.logic) + run.flag), cases, [&](int k) { options_case(run, k, seed + uint32_t(k)); },
        [&](int k) { return options_case_name(run, k, seed + uint32_t(k)); }, totals);
    end_cases();
    const std::vector<std::string> z3 = z3_check(totals.scripts, kBounds, "ALL", 2000);
    ASSERT_EQ(z3.size(), totals.scripts.size());
    for (size_t i = 0; i < z3.size(); i++)
        if (!agrees(totals.expected[i], z3[i])) {
            totals.counts["wrong"]++;
            totals.fail(totals.what[i] + ", z3 " + z3[i] + "\n" + totals.scripts[i]);
        }
    OurAnswers ours(run.logic == LIA ? kBounds.allow(Unknown::integer_budget, kIntegerUndecided) : kBounds,
                    std::string("tcc options oracle ") + kLogicName[run.logic]);
    for (int i = totals.counts["decided"]; i > 0; i--) ours.decided();
    for (int i = totals.counts["undecided: integer search"]; i > 0; i--) ours.unknown(Unknown::integer_budget);
    for (int i = totals.counts["undecided: unexplained"]; i > 0; i--) ours.unknown(Unknown::unexplained);
    std::string counts;
    for (const auto& [key, n] : totals.counts) counts += ", " + key + " " + std::to_string(n);
    std::printf("tcc options oracle %s flag %d: %d cases, %zu z3 scripts%s, %d failures\n", kLogicName[run.logic],
                run.flag, cases, totals.scripts.size(), counts.c_str(), totals.failures);
    ours.check();
    EXPECT_EQ(totals.failures, 0);
    EXPECT_GT(totals.counts["inconsistent"], 0);
    EXPECT_GT(totals.counts["atoms with if-then-else"], 0);
}

INSTANTIATE_TEST_SUITE_P(Logics, TccOptionsOracle,
                         ::testing::Values(OptionsRun{LRA, 0}, OptionsRun{LRA, 1}, OptionsRun{IDL, 0},
                                           OptionsRun{IDL, 1}, OptionsRun{LIA, 0}, OptionsRun{LIA, 1},
                                           OptionsRun{UF, 0}, OptionsRun{UF, 1}, OptionsRun{UTVPI, 0},
                                           OptionsRun{UTVPI, 1}),
                         [](const ::testing::TestParamInfo<OptionsRun>& info) {
                             return std::string(kLogicName[info.param.logic]) + "_flag" +
                                    std::to_string(info.param.flag);
                         });

// Cases the draws found (as QORV_TCC_CASE names them; drawn by the code as
// it is): with dual_rail=cnf taken, a crash (4 0 2992905583, UTVPI), and
// with circuit an exit, "the EUF solver was asked to explain"
// (3 0 795569196, UF).
TEST(TccOptionsOracle, CasesFoundByTheDraws) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    const struct {
        OptionsRun run;
        uint32_t seed;
    } found[] = {{{UTVPI, 0}, 2992905583u}, {{UF, 0}, 795569196u}};
    Totals totals;
    const int cases = int(sizeof found / sizeof found[0]);
    run_cases(
        930000, cases, [&](int k) { options_case(found[k].run, k, found[k].seed); },
        [&](int k) { return options_case_name(found[k].run, k, found[k].seed); }, totals);
    end_cases();
    const std::vector<std::string> z3 = z3_check(totals.scripts, kBounds, "ALL", 2000);
    ASSERT_EQ(z3.size(), totals.scripts.size());
    for (size_t i = 0; i < z3.size(); i++)
        if (!agrees(totals.expected[i], z3[i])) totals.fail(totals.what[i] + ", z3 " + z3[i] + "\n" + totals.scripts[i]);
    EXPECT_EQ(totals.failures, 0);
}

// One case in this process, to follow it in a debugger:
// QORV_TCC_CASE="logic flag seed" (as a failure names it). Its records go
// to standard output.
TEST(TccOptionsOracle, DISABLED_OneCase) {
    const char* text = std::getenv("QORV_TCC_CASE");
    int logic = 0, flag = 0;
    unsigned seed = 0;
    ASSERT_TRUE(text != nullptr && std::sscanf(text, "%d %d %u", &logic, &flag, &seed) == 3 && logic >= 0 &&
                logic <= int(UTVPI));
    options_case(OptionsRun{Logic(logic), flag}, 0, seed);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
