// One random test whose every case draws each switch on its own: the
// family of its formula (EUF with LRA, IDL or LIA; words of widths 1-8
// inside and around functions; words with an Int- or Real-valued function;
// LRA, LIA, IDL or UTVPI alone; Booleans mixed with theory atoms), the
// theories added (those the formula needs, at random others beside them,
// in the logic's order or shuffled), the combination mode, dual_rail,
// interpolation with 2-4 groups or off, pure_literal_filter and
// ghost_filter (unset, on or off), the logic's preset options queued or a
// bare environment, and a history of pushes, pops and solves among the
// assertions (some of its atoms asserted alone too, with either sign).
// Every solve is checked: the answer against z3 on the formulas still
// asserted, a sat answer's model through API values only, an unsatisfiable
// answer's core (z3: unsatisfiable, implied by the live formulas) and
// interpolants for every split of the groups (common symbols; z3: implied
// by A, inconsistent with B). With interpolation off the case ends with two
// all-sat enumerations over two to five atoms (a popped formula's among
// them, at times one given again with the other sign), compared with a
// brute force over the full assignments decided by z3.
//
// Each case runs in a child process (the library ends the process on some
// faults): an exit, a crash or a capped case fails the test with the case's
// seed, and the other cases run on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "cube_log.h"
#include "model_check.h"
#include "model_gen.h"
#include "support/case_records.h"
#include "support/oracle_bounds.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"
#include "word_function_gen.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum class Family { UF_LRA, UF_IDL, UF_LIA, WORDS, WORDS_INT, WORDS_REAL, LRA, LIA, IDL, UTVPI, BOOLEANS };

struct Option {
    const char* name;
    const char* value;
};

struct FamilyInfo {
    Family family;
    const char* name;
    std::vector<qorv_theory> theories;  // needed, in the logic's order
    // The library options of the logic's presets.
    std::vector<Option> preset;
};

const std::vector<Option> kWordPreset = {{"sl", "2"}, {"toplevelprop", "1"}, {"deduction", "3"},
                                         {"dyn_ack", "true"}, {"dyn_ack_threshold", "10"},
                                         {"frequent_reduce_db", "true"}};
const std::vector<Option> kDiffPreset = {{"ibliwi", "true"}, {"split_eq", "true"}, {"deduction", "2"},
                                         {"restarts", "quick"}};

const FamilyInfo kFamilies[] = {
    {Family::UF_LRA, "UF+LRA", {QORV_UF, QORV_LRA}, {{"deduction", "2"}, {"toplevelprop", "2"}, {"dyn_ack", "false"}}},
    {Family::UF_IDL,
     "UF+IDL",
     {QORV_UF, QORV_IDL},
     {{"split_eq", "true"}, {"ibliwi", "true"}, {"deduction", "3"}, {"dyn_ack", "true"},
      {"dyn_ack_threshold", "5"}, {"restarts", "adaptive"}}},
    {Family::UF_LIA,
     "UF+LIA",
     {QORV_UF, QORV_LIA},
     {{"split_eq", "true"}, {"ibliwi", "false"}, {"deduction", "2"}, {"toplevelprop", "2"}, {"dyn_ack", "false"},
      {"frequent_reduce_db", "true"}, {"impl_expl_threshold", "20"}, {"random_decisions", "true"},
      {"permanent_theory_lemmas", "false"}, {"sl", "3"}}},
    {Family::WORDS, "words+UF", {QORV_UF, QORV_WORD}, kWordPreset},
    {Family::WORDS_INT, "words+UF+Int function", {QORV_UF, QORV_WORD, QORV_LIA}, kWordPreset},
    {Family::WORDS_REAL, "words+UF+Real function", {QORV_UF, QORV_WORD, QORV_LRA}, kWordPreset},
    {Family::LRA,
     "LRA",
     {QORV_LRA},
     {{"split_eq", "false"}, {"ibliwi", "false"}, {"deduction", "2"}, {"toplevelprop", "1"}, {"dyn_ack", "false"}}},
    {Family::LIA,
     "LIA",
     {QORV_LIA},
     {{"split_eq", "true"}, {"ibliwi", "true"}, {"deduction", "2"}, {"permanent_theory_lemmas", "false"},
      {"impl_expl_threshold", "1"}, {"toplevelprop", "2"}}},
    {Family::IDL, "IDL", {QORV_IDL}, kDiffPreset},
    {Family::UTVPI, "UTVPI", {QORV_UTVPI}, kDiffPreset},
    {Family::BOOLEANS, "Booleans mixed with", {}, {}},
};
constexpr int kFamilyCount = int(sizeof kFamilies / sizeof kFamilies[0]);

// The families whose atoms the Boolean mix takes.
const Family kMixedFamilies[] = {Family::LRA, Family::LIA, Family::IDL, Family::WORDS, Family::UF_LRA};

const FamilyInfo& info(Family f) { return kFamilies[int(f)]; }

// The model oracles' logic of a family that ModelGen builds.
const OracleLogic* model_gen_logic(Family f) {
    const char* name = f == Family::UF_LRA ? "QF_UFLRA" : f == Family::UF_IDL ? "QF_UFIDL"
                       : f == Family::UF_LIA ? "QF_UFLIA" : f == Family::LRA ? "QF_LRA"
                       : f == Family::LIA ? "QF_LIA" : f == Family::IDL ? "QF_IDL" : nullptr;
    for (const OracleLogic& L : kOracleLogics)
        if (name != nullptr && std::string(L.name) == name) return &L;
    return nullptr;
}

const char* const kRails[] = {"off", "cnf", "circuit"};
const char* const kModes[] = {"none", "ack", "dtc"};
const char* const kSwitch[] = {"unset", "false", "true"};

bool has(const std::vector<qorv_theory>& ts, qorv_theory t) { return std::find(ts.begin(), ts.end(), t) != ts.end(); }

const char* theory_name(qorv_theory t) {
    switch (t) {
    case QORV_UF: return "UF";
    case QORV_IDL: return "IDL";
    case QORV_RDL: return "RDL";
    case QORV_LIA: return "LIA";
    case QORV_LRA: return "LRA";
    case QORV_WORD: return "WORD";
    case QORV_UTVPI: return "UTVPI";
    default: return "?";
    }
}

// Every switch of one case, drawn from its seed.
struct Draw {
    uint32_t seed = 0;
    Family family = Family::LRA;
    Family inner = Family::LRA;  // the Boolean mix's atoms
    std::vector<qorv_theory> theories;
    int mode = QORV_COMB_NONE;
    int rail = 0;
    int groups = 0;  // 0: interpolation off
    int pure_literal_filter = 0, ghost_filter = 0;  // kSwitch
    bool preset = false;

    explicit Draw(uint32_t case_seed) : seed(case_seed) {
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        family = Family(below(kFamilyCount));
        inner = kMixedFamilies[below(int(sizeof kMixedFamilies / sizeof kMixedFamilies[0]))];
        const Family atoms = family == Family::BOOLEANS ? inner : family;
        theories = info(atoms).theories;
        const bool words = has(theories, QORV_WORD);
        const bool arith = has(theories, QORV_LRA) || has(theories, QORV_LIA) || has(theories, QORV_IDL) ||
                           has(theories, QORV_UTVPI);
        // Theories beside the formula's: arithmetic beside words, words
        // beside arithmetic, EUF beside arithmetic alone.
        if (words && !arith && below(2) == 0) theories.push_back(below(2) == 0 ? QORV_LIA : QORV_LRA);
        if (arith && !words && below(5) < 2) theories.push_back(QORV_WORD);
        if (!has(theories, QORV_UF) && below(4) == 0) theories.push_back(QORV_UF);
        if (below(3) == 0) std::shuffle(theories.begin(), theories.end(), rng);
        mode = below(3);
        rail = below(3);
        groups = below(2) == 0 ? 0 : 2 + below(3);
        pure_literal_filter = below(3);
        ghost_filter = below(3);
        preset = below(2) == 0;
    }

    bool interpolation() const { return groups > 0; }
    std::string text() const {
        std::string t = info(family).name;
        if (family == Family::BOOLEANS) t += std::string(" ") + info(inner).name;
        t += ", theories";
        for (qorv_theory th : theories) t += std::string(" ") + theory_name(th);
        t += std::string(", mode ") + kModes[mode] + ", dual_rail " + kRails[rail];
        t += interpolation() ? ", " + std::to_string(groups) + " groups" : ", interpolation off";
        t += std::string(", pure_literal_filter ") + kSwitch[pure_literal_filter] + ", ghost_filter " +
             kSwitch[ghost_filter] + (preset ? ", preset options" : ", bare");
        return t;
    }
};

// Booleans mixed into theory roots: each root joined with literals of
// Boolean variables, and a few clauses of those alone.
std::vector<qorv_term> mix_booleans(ApiEnv& a, std::mt19937& rng, const std::vector<qorv_term>& theory_roots) {
    std::vector<qorv_term> ps;
    for (int i = 0; i < 4; i++) ps.push_back(a.var(("p" + std::to_string(i)).c_str()));
    auto lit = [&] {
        qorv_term p = ps[rng() % ps.size()];
        return rng() % 3 == 0 ? a.lnot(p) : p;
    };
    std::vector<qorv_term> roots;
    for (qorv_term r : theory_roots) {
        switch (rng() % 5) {
        case 0: roots.push_back(a.lor(r, lit())); break;
        case 1: roots.push_back(qorv_make_iff(a.e, r, lit())); break;
        case 2: roots.push_back(qorv_make_ite(a.e, lit(), r, theory_roots[rng() % theory_roots.size()])); break;
        case 3: roots.push_back(a.land(r, a.lor(lit(), lit()))); break;
        default: roots.push_back(r);
        }
    }
    for (unsigned k = 1 + rng() % 2; k > 0; k--) roots.push_back(a.lor(lit(), a.lor(lit(), lit())));
    return roots;
}

// UTVPI clauses over a few integer variables.
std::vector<qorv_term> utvpi_roots(ApiEnv& a, std::mt19937& rng, int count) {
    LinearGen gen(a, rng, QORV_INT, 3 + int(rng() % 3));
    std::vector<qorv_term> roots;
    for (int i = count; i > 0; i--) {
        qorv_term c = gen.atom_over(gen.xs, AtomShape::utvpi);
        for (unsigned k = rng() % 3; k > 0; k--) c = a.lor(c, gen.atom_over(gen.xs, AtomShape::utvpi));
        roots.push_back(c);
    }
    return roots;
}

// The roots of a family's formula (count of them) for a seed.
std::vector<qorv_term> family_roots(ApiEnv& a, Family f, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    if (const OracleLogic* L = model_gen_logic(f)) return ModelGen(a, *L, seed, count).roots;
    if (f == Family::UTVPI) return utvpi_roots(a, rng, count);
    const qorv_type numbers = f == Family::WORDS_INT ? QORV_INT : f == Family::WORDS_REAL ? QORV_REAL : QORV_BOOL;
    return WordFunctionGen(a, seed, numbers, count).roots;
}

std::string answer_text(int r) { return r == QORV_SAT ? "sat" : r == QORV_UNSAT ? "unsat" : "unknown"; }

// One case, run in a child: the set-up, the steps and every check that
// needs no z3; what z3 decides goes out as scripts.
class ConfigurationCase {
public:
    explicit ConfigurationCase(const Draw& d) : d(d), rng(d.seed ^ 0x5bd1e995u), levels(1) {}

    void run() {
        if (!set_up()) return;
        const Family atoms = d.family == Family::BOOLEANS ? d.inner : d.family;
        // Enough roots that a good share of the formulas is unsatisfiable.
        roots = family_roots(a, atoms, d.seed, 3 + below(6));
        if (d.family == Family::BOOLEANS) roots = mix_booleans(a, rng, roots);
        add_units();
        std::vector<Term*> terms;
        for (qorv_term r : roots) terms.push_back(T(r));
        decls = smt2_roots_declarations(terms);
        for (size_t i = 0; i < roots.size(); i++) {
            if (chance(30)) push();
            if (d.interpolation()) {
                group = below(d.groups);
                qorv_set_itp_group(a.e, group);
                trace += "\n  group " + std::to_string(group);
            }
            assert_root(roots[i]);
            if (i + 1 < roots.size() && chance(20)) solve_and_check();
            if (i + 1 < roots.size() && levels.size() > 1 && chance(15)) pop();
        }
        solve_and_check();
        if (levels.size() > 1) {
            pop();
            solve_and_check();
        }
        if (!d.interpolation()) all_sat();
    }

private:
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // A failure of a kind (counted by kind) with its details.
    void fail(const std::string& kind, const std::string& what) {
        emit('N', "failure: " + kind);
        emit('F', kind + ": " + what + "\n  steps:" + trace);
    }

    // A few atoms of the formula asserted alone too, with either sign, at
    // random places: unit assertions over shared terms, and atoms that meet
    // their negations across pushes, pops and solves.
    void add_units() {
        std::vector<Term*> atoms;
        for (qorv_term r : roots)
            for (const Term* t : CubeLog::atoms_of(T(r)))
                if (!t->is_boolean_constant()) atoms.push_back(const_cast<Term*>(t));
        std::sort(atoms.begin(), atoms.end(), [](const Term* x, const Term* y) { return x->get_id() < y->get_id(); });
        atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
        if (atoms.empty()) return;
        for (int k = below(4); k > 0; k--) {
            const qorv_term u = handle_of(a.e, atoms[size_t(below(int(atoms.size())))]);
            roots.insert(roots.begin() + below(int(roots.size()) + 1), chance(50) ? u : a.lnot(u));
        }
    }

    bool set_up() {
        auto refused_call = [&](const std::string& what) {
            fail("set-up", what + " refused");
            return false;
        };
        for (qorv_theory t : d.theories)
            if (qorv_add_theory(a.e, t) != 0) return refused_call("qorv_add_theory");
        if (d.mode != QORV_COMB_NONE) qorv_set_theory_combination(a.e, d.mode);
        const Family atoms = d.family == Family::BOOLEANS ? d.inner : d.family;
        if (d.preset)
            for (const Option& o : info(atoms).preset)
                if (qorv_set_option(a.e, o.name, o.value) != 0) return refused_call(o.name);
        qorv_set_option(a.e, "dual_rail", kRails[d.rail]);
        if (d.pure_literal_filter > 0) qorv_set_option(a.e, "pure_literal_filter", kSwitch[d.pure_literal_filter]);
        if (d.ghost_filter > 0) qorv_set_option(a.e, "ghost_filter", kSwitch[d.ghost_filter]);
        if (d.interpolation()) {
            if (qorv_init_interpolation(a.e) != 0) return refused_call("qorv_init_interpolation");
            for (int g = 0; g < d.groups; g++)
                if (qorv_create_itp_group(a.e) != g) return refused_call("qorv_create_itp_group");
        }
        return true;
    }

    void push() {
        qorv_push_backtrack_point(a.e);
        levels.emplace_back();
        trace += "\n  push";
    }
    void pop() {
        qorv_pop_backtrack_point(a.e);
        levels.pop_back();
        trace += "\n  pop";
    }
    void assert_root(qorv_term r) {
        const int status = a.assert_(r);
        trace += "\n  assert " + repr(r).substr(0, 300) + (status != 0 ? " (refused)" : "");
        // Refused only under Ackermann expansion with interpolation on; the
        // formula is recorded on its level all the same.
        if (status != 0 && !(d.mode == QORV_COMB_ACK && d.interpolation()))
            fail("assertion refused", repr(r));
        if (status != 0) refused++;
        levels.back().push_back({group, r});
    }

    std::vector<qorv_term> live() const {
        std::vector<qorv_term> out;
        for (const auto& level : levels)
            for (const auto& entry : level) out.push_back(entry.second);
        return out;
    }
    // The script of the live formulas and `more` (assertions).
    std::string script(const std::vector<qorv_term>& formulas, const std::string& more = "") const {
        Smt2Dag dag;
        std::string body;
        for (qorv_term t : formulas) body += "(assert " + dag.name(T(t)) + ")";
        return decls + dag.text + body + more + "\n";
    }
    qorv_term conjunction(const std::vector<qorv_term>& formulas) {
        qorv_term c = a.t();
        for (qorv_term t : formulas) c = a.land(c, t);
        return c;
    }
    void count(const std::string& kind, int answer, Unknown why) {
        emit('N', "answer\t" + kind + " " + kModes[d.mode] + "\t" + std::to_string(answer < 0 ? int(why) : -1));
    }

    // Why an answer or an enumeration is -1, from its log line.
    Unknown unknown_reason(const std::string& log) const {
        if (refused > 0) return Unknown::refused_assertion;
        if (log.find("terms shared between EUF") != std::string::npos) return Unknown::combination_rule;
        if (log.find("no theory of the environment") != std::string::npos) return Unknown::unexplained;
        return has(d.theories, QORV_LIA) ? Unknown::integer_budget : Unknown::unexplained;
    }

    void solve_and_check() {
        const std::vector<qorv_term> formulas = live();
        const qorv_term all = conjunction(formulas);
        std::string log;
        std::fflush(stdout);
        const int answer = solve_logged(a.e, &log);
        solves++;
        trace += "\n  solve " + std::to_string(answer);
        const std::string tag = "solve " + std::to_string(solves);
        Unknown why = unknown_reason(log);
        if (answer >= 0) emit('Z', script(formulas), answer_text(answer) + " wrong answer: the answer of " + tag);
        if (answer == QORV_SAT) check_model(all, tag);
        if (answer == QORV_UNKNOWN && why == Unknown::combination_rule) why = check_rule(all, log, tag);
        count("solve", answer, why);
        emit('N', "solve " + answer_text(answer));
        if (answer == QORV_UNSAT && d.interpolation() && refused == 0) {
            check_core(formulas, all, tag);
            check_interpolants(tag);
        }
    }

    void check_model(qorv_term all, const std::string& tag) {
        ApiModelCheck check(a.e, chance(50));
        const bool holds = check.holds(all);
        if (!holds || !check.problems().empty())
            fail(holds ? "model with holes" : "falsifying model",
                 tag + "\n" + check.report() + "the model:\n" + check.listing());
    }
    // Mode 0 leaves an answer open only where the model read through the
    // API makes the formula false.
    Unknown check_rule(qorv_term all, const std::string& log, const std::string& tag) {
        if (qorv_get_model_value(a.e, all).repr == nullptr && log.find("no model") != std::string::npos)
            return Unknown::combination_no_model;
        ApiModelCheck check(a.e);
        if (check.holds(all) && check.problems().empty())
            fail("mode 0 rule", tag + ": unknown, but the model makes the formula true");
        return Unknown::combination_rule;
    }

    bool recorded_false() const {
        int n = 0;
        qorv_term* recorded = qorv_get_asserted_formulas(a.e, &n);
        bool found = false;
        for (int i = 0; i < n; i++) found = found || qorv_term_is_false(recorded[i]);
        std::free(recorded);
        return found;
    }

    void check_core(const std::vector<qorv_term>& formulas, qorv_term all, const std::string& tag) {
        const qorv_term core = qorv_get_unsat_core(a.e);
        // No search ran: the conjunction is false, or preprocessing made a
        // live formula false (it is then recorded beside it as false).
        if (qorv_term_is_false(all) || recorded_false()) return;
        if (core.repr == nullptr) return fail("no unsat core", tag);
        // The core is made of input clauses: it may name the fresh symbols
        // of the assert road (if-then-else terms, say), which the live
        // formulas do not define.
        std::set<const Symbol*> own, used;
        for (qorv_term t : formulas) symbols_of(T(t), own);
        symbols_of(T(core), used);
        const bool fresh = !std::includes(own.begin(), own.end(), used.begin(), used.end());
        Smt2Dag dag;
        const std::string c = dag.name(T(core));
        std::string more;  // declarations of the fresh symbols
        const std::string core_decls = smt2_declarations(T(core));
        for (size_t at = 0, end; at < core_decls.size(); at = end + 1) {
            end = core_decls.find('\n', at);
            const std::string line = core_decls.substr(at, end - at + 1);
            if (decls.find(line) == std::string::npos) more += line;
        }
        emit('Z', decls + more + dag.text + "(assert " + c + ")\n",
             "unsat core: the core of " + tag + " is satisfiable");
        emit('N', fresh ? "core with fresh symbols" : "core");
        if (!fresh)
            emit('Z', script(formulas, "(assert (not " + smt2_term(T(core)) + "))"),
                 "unsat core: the live formulas do not imply the core of " + tag);
    }

    void check_interpolants(const std::string& tag) {
        Formula* fm = a.env().formula;
        for (int mask = 1; mask + 1 < (1 << d.groups); mask++) {
            std::vector<int> named;
            std::vector<Term*> sides[2];
            for (int g = 0; g < d.groups; g++)
                if (mask >> g & 1) named.push_back(g);
            for (const auto& level : levels)
                for (const auto& [g, t] : level) sides[mask >> g & 1 ? 0 : 1].push_back(T(t));
            const qorv_term i = qorv_get_interpolant(a.e, named.data(), int(named.size()));
            const std::string where = tag + ", groups mask " + std::to_string(mask);
            if (i.repr == nullptr) {
                // A lemma without a proof (the integer search, the word
                // solver) has no place in an interpolant unless one side
                // holds its vocabulary.
                if (refutation_has_unproved_lemma(a))
                    emit('N', "no interpolant: a lemma without proof");
                else
                    fail("no interpolant", where);
                continue;
            }
            Term* A = sides[0].empty() ? fm->make_true() : fm->make_and(sides[0]);
            Term* B = sides[1].empty() ? fm->make_true() : fm->make_and(sides[1]);
            const std::vector<const Symbol*> uncommon = uncommon_symbols(A, B, T(i));
            for (const Symbol* s : uncommon)
                fail("interpolant symbol", where + ": " + s->get_name() + " is not common in " + repr(i));
            emit('N', "interpolant");
            if (!uncommon.empty()) continue;  // z3 would reject the unknown symbols
            const auto scripts = interpolant_scripts(decls, A, B, T(i));
            emit('Z', scripts.first, "unsat interpolant: A does not imply " + repr(i) + ", " + where);
            emit('Z', scripts.second, "unsat interpolant: B is consistent with " + repr(i) + ", " + where);
        }
    }

    // Up to five atoms of the case's formulas (a popped one's too, which
    // the live formulas may lack), and at times one of them again with the
    // other sign.
    std::vector<qorv_term> important(std::vector<Term*>& terms) {
        std::set<const Term*> pool;
        for (qorv_term r : roots)
            for (const Term* t : CubeLog::atoms_of(T(r)))
                if (!t->is_boolean_constant()) pool.insert(t);
        terms.clear();
        for (const Term* t : pool) terms.push_back(const_cast<Term*>(t));
        std::sort(terms.begin(), terms.end(), [](const Term* x, const Term* y) { return x->get_id() < y->get_id(); });
        std::shuffle(terms.begin(), terms.end(), rng);
        terms.resize(std::min<size_t>(terms.size(), 2 + size_t(below(4))));
        std::vector<qorv_term> atoms;
        for (Term* t : terms) atoms.push_back(handle_of(a.e, t));
        if (!atoms.empty() && chance(30))
            atoms.insert(atoms.begin() + below(int(atoms.size()) + 1), a.lnot(atoms[size_t(below(int(atoms.size())))]));
        return atoms;
    }

    // Each literal of a cube once (an atom given twice is reported twice).
    static void drop_repeats(CubeLog& log) {
        for (CubeLog::Cube& cube : log.cubes) {
            std::sort(cube.begin(), cube.end());
            cube.erase(std::unique(cube.begin(), cube.end()), cube.end());
        }
    }

    // Two enumerations over a few important atoms (the second over the
    // atoms of the first); the assignments they cover are checked against
    // z3 one by one.
    void all_sat() {
        const std::vector<qorv_term> formulas = live();
        const qorv_term all = conjunction(formulas);
        if (T(all)->is_boolean_constant()) return;
        std::vector<Term*> terms;
        std::vector<qorv_term> atoms = important(terms);
        if (atoms.empty()) return;
        trace += "\n  important:";
        for (qorv_term t : atoms) trace += " " + repr(t).substr(0, 100);
        std::set<unsigned> first;
        bool decided = false;
        for (int round = 0; round < 2; round++) {
            const std::string tag = round == 0 ? "the first all-sat" : "the second all-sat (the first's atoms)";
            CubeLog log;
            std::string problems;
            log.inside = [&](const CubeLog::Cube& cube) { problems += CubeLog::model_of_cube_problems(a.e, all, cube); };
            std::fflush(stdout);
            qorv_set_verbosity(1);
            ::testing::internal::CaptureStdout();
            const int n = round == 0 ? qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log)
                                     : qorv_all_sat(a.e, nullptr, 0, &CubeLog::callback, &log);
            const std::string said = ::testing::internal::GetCapturedStdout();
            qorv_set_verbosity(0);
            trace += "\n  all-sat " + std::to_string(n);
            if (!problems.empty()) fail("all-sat cube model", tag + ": " + problems);
            count("all-sat", n, unknown_reason(said));
            if (n < 0) continue;
            drop_repeats(log);
            std::string why;
            const std::set<unsigned> covered = log.covered(terms, &why);
            if (!why.empty()) fail("all-sat cubes", tag + ": " + why);
            if (n != int(log.cubes.size()))
                fail("all-sat count", tag + ": " + std::to_string(n) + " after " + std::to_string(log.cubes.size()) +
                                          " cubes");
            if (decided && covered != first) fail("all-sat cubes", tag + ": the two enumerations cover different assignments");
            if (!decided) first = covered;
            decided = true;
        }
        if (!decided) return;
        for (unsigned m = 0; m < 1u << terms.size(); m++) {
            std::string cube;
            for (size_t i = 0; i < terms.size(); i++) {
                const std::string atom = smt2_term(terms[i]);
                cube += (m >> i & 1u) ? "(assert " + atom + ")" : "(assert (not " + atom + "))";
            }
            const bool in = first.count(m) != 0;
            emit('Z', script(formulas, cube),
                 std::string(in ? "sat" : "unsat") + " all-sat: it " + (in ? "covers" : "misses") + " the assignment " +
                     std::to_string(m) + " of its atoms");
        }
        emit('N', "all-sat brute force");
    }

    const Draw& d;
    std::mt19937 rng;
    ApiEnv a;
    std::vector<qorv_term> roots;  // every formula of the case
    std::string decls, trace;
    std::vector<std::vector<std::pair<int, qorv_term>>> levels;  // (group, formula) by level
    int group = 0, solves = 0, refused = 0;
};

// The share of our answers each setting may leave undecided, by reason
// (answers of one kind, "solve" or "all-sat", in one combination mode).
// Under ACK and DTC only the integer search may give up (today never), and
// an answer after a refused assertion (Ackermann expansion with
// interpolation on) may stay open. Mode 0 leaves answers open by its rule
// where shared terms need a combination; an enumeration checks many cubes,
// so its share is far above a solve's. From today's counts per batch (in
// the comments: at scales 1 and 10) with room; on fewer than 30 answers
// (the sanitizer build's tenth) the share says nothing and is not bounded.
OracleBounds setting_bounds(const std::string& setting, int answers) {
    OracleBounds b = OracleBounds::decided(0.95)
                         .allow(Unknown::integer_budget, 0.02)
                         .allow(Unknown::refused_assertion, 1.0);
    const bool few = answers < 30;
    if (setting == "solve none") b = b.allow(Unknown::combination_rule, few ? 1.0 : 0.02);  // 0-1/110, 0-2/660
    if (setting == "all-sat none") b = b.allow(Unknown::combination_rule, few ? 1.0 : 0.25);  // 2-3/30, 19-26/200
    return b;
}

uint32_t case_seed(int batch, int k) { return 820000u + 10000u * uint32_t(batch) + uint32_t(k); }

void run_draws(const std::vector<Draw>& draws) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Totals totals;
    const int cases = int(draws.size());
    run_cases(
        0, cases, [&](int k) { ConfigurationCase(draws[size_t(k)]).run(); },
        [&](int k) {
            return "case " + std::to_string(draws[size_t(k)].seed) + " (" + draws[size_t(k)].text() +
                   "; QORV_CONFIG_CASE=" + std::to_string(draws[size_t(k)].seed) + ")";
        },
        totals);
    end_cases();
    Z3Report report;
    const std::vector<std::string> answers =
        z3_check(totals.scripts, OracleBounds::decided(0.95), z3_options("ALL", 5000 * kZ3RlimitPerMs, &report));
    ASSERT_EQ(answers.size(), totals.scripts.size());
    for (size_t i = 0; i < answers.size(); i++)
        if (!agrees(totals.expected[i], answers[i])) {
            totals.fail(totals.what[i] + " (z3: " + answers[i] + ")", "z3 " + totals.labels[i]);
            totals.counts["failure: z3 " + totals.labels[i]]++;
        }
    // Our answers by setting ("answer<TAB>setting<TAB>reason", -1: decided).
    std::map<std::string, std::map<int, int>> by_setting;
    std::string counts;
    for (const auto& [key, n] : totals.counts) {
        if (key.rfind("answer\t", 0) != 0) {
            counts += ", " + key + " " + std::to_string(n);
            continue;
        }
        const size_t tab = key.find('\t', 7);
        by_setting[key.substr(7, tab - 7)][std::stoi(key.substr(tab + 1))] += n;
    }
    for (const auto& [setting, reasons] : by_setting) {
        int answers = 0;
        for (const auto& [why, n] : reasons) answers += n;
        OurAnswers o(setting_bounds(setting, answers), setting);
        for (const auto& [why, n] : reasons)
            for (int i = 0; i < n; i++) why < 0 ? o.decided() : o.unknown(Unknown(why));
        o.check();
    }
    std::printf("configuration oracle: %d cases, %zu z3 scripts, %d decided%s, %d failures\n", cases,
                totals.scripts.size(), report.decided, counts.c_str(), totals.failures);
    EXPECT_EQ(totals.failures, 0);
}

class ConfigurationOracle : public ::testing::TestWithParam<int> {};

TEST_P(ConfigurationOracle, EverySwitchDrawnPerCase) {
    std::vector<Draw> draws;
    for (int k = 0; k < scaled(100); k++) draws.emplace_back(case_seed(GetParam(), k));
    run_draws(draws);
}

INSTANTIATE_TEST_SUITE_P(Batches, ConfigurationOracle, ::testing::Range(0, 4));

// One case in this process, to follow it in a debugger:
// QORV_CONFIG_CASE=seed (as a failure names it). Its records go to
// standard output.
// Cases the batches found at larger scales: a word comparison clash in an
// interpolated equality conflict (842873), an assertion made false by
// preprocessing, which decides without a search and so without a core
// (832105), and a clause defining a split equality deleted by clause-database
// reduction because one of its inequalities was an atom before the split
// (859801: a sat answer whose model makes a disequality false; 847432: an
// all-sat cube z3 finds unsatisfiable); a solve with every formula
// popped, whose script is empty (829806: the records' reader took its
// newline for the header's); and a word lemma without proof in a
// combination conflict, A's literal over a shared word only (824280: no
// interpolant, the lemma taken for one mixing both sides).
TEST(ConfigurationOracle, CasesFoundAtLargerScales) {
    std::vector<Draw> draws;
    for (uint32_t seed : {842873u, 832105u, 859801u, 847432u, 829806u, 824280u}) draws.emplace_back(seed);
    run_draws(draws);
}

TEST(ConfigurationOracle, DISABLED_OneCase) {
    const char* seed = std::getenv("QORV_CONFIG_CASE");
    ASSERT_TRUE(seed != nullptr);
    const Draw d(uint32_t(std::strtoul(seed, nullptr, 10)));
    if (const char* v = std::getenv("QORV_ITP_VERBOSE")) the_logger().verbosity = std::atoi(v);
    std::printf("%s\n", d.text().c_str());
    ConfigurationCase(d).run();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
