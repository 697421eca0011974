// One random test whose every case draws each switch on its own: the
// family of its formula (EUF with LRA, IDL or LIA; words of widths 1-8
// inside and around functions; words with an Int- or Real-valued function,
// with if-then-else whose conditions are arithmetic; words beside Int or
// Real variables with no function; LRA, LIA, IDL or UTVPI alone; Booleans
// mixed with theory atoms), the theories added (those the formula needs,
// every other theory code at random beside them, at times a second of one
// kind: LIA with IDL or UTVPI, LRA with RDL, ...; in any order), the
// combination mode, interpolation with 2-4 groups or off, a value for every
// option of the library's option table (option_draws.h: each set or not,
// independently of any preset; the logic's preset options queued before
// them at times, or alone), and a history of pushes, pops and solves among
// the assertions (some of its atoms asserted alone too, with either sign).
// Every solve is checked: the answer against z3 on the formulas still
// asserted, a sat answer's model through API values only, an unsatisfiable
// answer's core (z3: unsatisfiable, implied by the live formulas) and
// interpolants for every split of the groups (common symbols; z3: implied
// by A, inconsistent with B). With interpolation off the case ends with two
// all-sat enumerations over two to five atoms (a popped formula's among
// them, at times one given again with the other sign), compared with a
// brute force over the full assignments decided by z3. A call that refuses
// a setting (-1) is counted, and the case goes on without it.
//
// The cases' seeds move with the tree (support/run_seed.h); the cases
// found before stay as fixed cases, drawn as they were then.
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
#include "drawn_cases.h"
#include "model_check.h"
#include "model_gen.h"
#include "option_draws.h"
#include "support/case_records.h"
#include "support/oracle_bounds.h"
#include "support/run_seed.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"
#include "word_function_gen.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

enum class Family {
    UF_LRA, UF_IDL, UF_LIA, WORDS, WORDS_INT, WORDS_REAL, LRA, LIA, IDL, UTVPI, BOOLEANS,
    // Drawn since the option table is (the fixed cases draw the families above).
    WORDS_BESIDE_INT, WORDS_BESIDE_REAL
};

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
    {Family::WORDS_BESIDE_INT, "words beside Int variables", {QORV_WORD, QORV_LIA}, kWordPreset},
    {Family::WORDS_BESIDE_REAL, "words beside Real variables", {QORV_WORD, QORV_LRA}, kWordPreset},
};
constexpr int kFamilyCount = int(sizeof kFamilies / sizeof kFamilies[0]);
// The families the fixed cases drew from.
constexpr int kFirstFamilies = int(Family::BOOLEANS) + 1;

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

// Every theory code of the header.
const qorv_theory kTheoryCodes[] = {QORV_UF, QORV_IDL, QORV_RDL, QORV_LIA, QORV_LRA, QORV_WORD, QORV_UTVPI};
// The theories of the same kind (numbers of the same sort) as an
// arithmetic theory.
std::vector<qorv_theory> same_kind(qorv_theory t) {
    switch (t) {
    case QORV_LIA: return {QORV_IDL, QORV_UTVPI};
    case QORV_IDL: return {QORV_LIA, QORV_UTVPI};
    case QORV_UTVPI: return {QORV_LIA, QORV_IDL};
    case QORV_LRA: return {QORV_RDL};
    case QORV_RDL: return {QORV_LRA};
    default: return {};
    }
}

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

// Every switch of one case, drawn from its seed. The fixed cases found
// before the option table was drawn keep their first draw (`table` false):
// a rail, the two filters and the preset or none.
struct Draw {
    uint32_t seed = 0;
    bool table = true;
    Family family = Family::LRA;
    Family inner = Family::LRA;  // the Boolean mix's atoms
    std::vector<qorv_theory> theories;  // in the order added
    int mode = QORV_COMB_NONE;
    int groups = 0;  // 0: interpolation off
    bool preset = false;
    // The first draw's switches.
    int rail = 0;
    int pure_literal_filter = 0, ghost_filter = 0;  // kSwitch
    // The table's draw: the options set after the preset (when queued),
    // and calls that must be refused (a code that is no theory, a theory
    // added twice).
    std::vector<DrawnOption> options;
    bool bad_theory_code = false, theory_twice = false;

    Draw() = default;
    // The first draw: the fixed cases.
    static Draw first(uint32_t case_seed) {
        Draw d;
        d.seed = case_seed;
        d.table = false;
        std::mt19937 rng(case_seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        d.family = Family(below(kFirstFamilies));
        d.inner = kMixedFamilies[below(int(sizeof kMixedFamilies / sizeof kMixedFamilies[0]))];
        d.theories = info(d.atoms()).theories;
        const bool words = has(d.theories, QORV_WORD);
        const bool arith = has(d.theories, QORV_LRA) || has(d.theories, QORV_LIA) || has(d.theories, QORV_IDL) ||
                           has(d.theories, QORV_UTVPI);
        // Theories beside the formula's: arithmetic beside words, words
        // beside arithmetic, EUF beside arithmetic alone.
        if (words && !arith && below(2) == 0) d.theories.push_back(below(2) == 0 ? QORV_LIA : QORV_LRA);
        if (arith && !words && below(5) < 2) d.theories.push_back(QORV_WORD);
        if (!has(d.theories, QORV_UF) && below(4) == 0) d.theories.push_back(QORV_UF);
        if (below(3) == 0) std::shuffle(d.theories.begin(), d.theories.end(), rng);
        d.mode = below(3);
        d.rail = below(3);
        d.groups = below(2) == 0 ? 0 : 2 + below(3);
        d.pure_literal_filter = below(3);
        d.ghost_filter = below(3);
        d.preset = below(2) == 0;
        return d;
    }

    // The table's draw.
    explicit Draw(uint32_t case_seed) : seed(case_seed) {
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        family = Family(below(kFamilyCount));
        inner = kMixedFamilies[below(int(sizeof kMixedFamilies / sizeof kMixedFamilies[0]))];
        theories = info(atoms()).theories;
        // A second arithmetic theory of the kind of one the formula needs.
        std::vector<qorv_theory> twins;
        for (qorv_theory t : theories)
            for (qorv_theory u : same_kind(t))
                if (!has(theories, u)) twins.push_back(u);
        if (!twins.empty() && below(100) < 35) theories.push_back(twins[size_t(below(int(twins.size())))]);
        // Any other theory code.
        for (qorv_theory t : kTheoryCodes)
            if (!has(theories, t) && below(100) < 15) theories.push_back(t);
        // Any order; the logic's order (needed theories first) at times.
        if (below(4) != 0) std::shuffle(theories.begin(), theories.end(), rng);
        mode = below(3);
        groups = below(2) == 0 ? 0 : 2 + below(3);
        preset = below(3) == 0;
        options = draw_options(rng, preset ? 25 : 50);
        bad_theory_code = below(10) == 0;
        theory_twice = below(10) == 0;
    }

    Family atoms() const { return family == Family::BOOLEANS ? inner : family; }
    // Whether EUF's dynamic Ackermann expansion is on (the last value set:
    // the preset's, then the table's).
    bool dyn_ack() const {
        bool on = false;
        if (preset)
            for (const Option& o : info(atoms()).preset)
                if (std::string(o.name) == "dyn_ack") on = std::string(o.value) == "true";
        for (const DrawnOption& o : options)
            if (o.name == "dyn_ack") on = o.value == "true";
        return on;
    }
    bool interpolation() const { return groups > 0; }
    // Two arithmetic theories of one kind among those added.
    bool twins() const {
        for (qorv_theory t : theories)
            for (qorv_theory u : same_kind(t))
                if (has(theories, u)) return true;
        return false;
    }
    std::string text() const {
        std::string t = info(family).name;
        if (family == Family::BOOLEANS) t += std::string(" ") + info(inner).name;
        t += ", theories";
        for (qorv_theory th : theories) t += std::string(" ") + theory_name(th);
        t += std::string(", mode ") + kModes[mode];
        t += interpolation() ? ", " + std::to_string(groups) + " groups" : ", interpolation off";
        if (!table) {
            t += std::string(", dual_rail ") + kRails[rail] + ", pure_literal_filter " + kSwitch[pure_literal_filter] +
                 ", ghost_filter " + kSwitch[ghost_filter] + (preset ? ", preset options" : ", bare");
            return t + ", first draw";
        }
        return t + (preset ? ", preset options then " : ", ") + options_text(options);
    }
};

// Booleans mixed into theory roots: each root joined with literals of
// Boolean variables, and a few clauses of those alone. The literals of one
// root are drawn one statement at a time, last to first (the order the
// fixed cases were found with).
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
        case 2: {
            const qorv_term otherwise = theory_roots[rng() % theory_roots.size()];
            const qorv_term c = lit();
            roots.push_back(qorv_make_ite(a.e, c, r, otherwise));
            break;
        }
        case 3: {
            const qorv_term y = lit(), x = lit();
            roots.push_back(a.land(r, a.lor(x, y)));
            break;
        }
        default: roots.push_back(r);
        }
    }
    for (unsigned k = 1 + rng() % 2; k > 0; k--) {
        const qorv_term z = lit(), y = lit();
        const qorv_term inner = a.lor(y, z);
        const qorv_term x = lit();
        roots.push_back(a.lor(x, inner));
    }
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

// The roots of a family's formula (count of them) for a seed; the table's
// draws put arithmetic conditions in the if-then-else terms over words.
std::vector<qorv_term> family_roots(ApiEnv& a, Family f, uint32_t seed, int count, bool table) {
    std::mt19937 rng(seed);
    if (const OracleLogic* L = model_gen_logic(f)) return ModelGen(a, *L, seed, count).roots;
    if (f == Family::UTVPI) return utvpi_roots(a, rng, count);
    const qorv_type numbers = f == Family::WORDS_INT || f == Family::WORDS_BESIDE_INT     ? QORV_INT
                              : f == Family::WORDS_REAL || f == Family::WORDS_BESIDE_REAL ? QORV_REAL
                                                                                          : QORV_BOOL;
    WordFunctionGen::Shape shape;
    shape.arith_ite = table;
    shape.functions = f != Family::WORDS_BESIDE_INT && f != Family::WORDS_BESIDE_REAL;
    return WordFunctionGen(a, seed, numbers, count, shape).roots;
}

// How a failure names a case, for QORV_CONFIG_CASE.
std::string replay_text(const Draw& d) { return (d.table ? "" : "first ") + std::to_string(d.seed); }

std::string answer_text(int r) { return r == QORV_SAT ? "sat" : r == QORV_UNSAT ? "unsat" : "unknown"; }

// One case, run in a child: the set-up, the steps and every check that
// needs no z3; what z3 decides goes out as scripts.
class ConfigurationCase {
public:
    explicit ConfigurationCase(const Draw& d) : d(d), rng(d.seed ^ 0x5bd1e995u), levels(1) {}

    void run() {
        if (!set_up()) return;
        draw_roots();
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

    // The roots a case draws and the atoms an enumeration would take right
    // after them (no set-up, no solve), for the draws' fingerprint.
    std::string drawn_text() {
        draw_roots();
        std::string t;
        for (qorv_term r : roots) t += repr(r) + "\n";
        std::vector<Term*> terms;
        for (qorv_term x : important(terms)) t += " " + repr(x);
        return t + "\n";
    }

private:
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    void draw_roots() {
        // Enough roots that a good share of the formulas is unsatisfiable.
        roots = family_roots(a, d.atoms(), d.seed, 3 + below(6), d.table);
        if (d.family == Family::BOOLEANS) roots = mix_booleans(a, rng, roots);
        add_units();
    }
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
            const bool positive = chance(50);
            const int at = below(int(roots.size()) + 1);
            roots.insert(roots.begin() + at, positive ? u : a.lnot(u));
        }
    }

    bool set_up() { return d.table ? set_up_from_table() : set_up_first(); }

    // The fixed cases' set-up, as it was.
    bool set_up_first() {
        auto refused_call = [&](const std::string& what) {
            fail("set-up", what + " refused");
            return false;
        };
        for (qorv_theory t : d.theories)
            if (qorv_add_theory(a.e, t) != 0) return refused_call("qorv_add_theory");
        if (d.mode != QORV_COMB_NONE) qorv_set_theory_combination(a.e, d.mode);
        if (d.preset)
            for (const Option& o : info(d.atoms()).preset)
                if (qorv_set_option(a.e, o.name, o.value) != 0) return refused_call(o.name);
        qorv_set_option(a.e, "dual_rail", kRails[d.rail]);
        if (d.pure_literal_filter > 0) qorv_set_option(a.e, "pure_literal_filter", kSwitch[d.pure_literal_filter]);
        if (d.ghost_filter > 0) qorv_set_option(a.e, "ghost_filter", kSwitch[d.ghost_filter]);
        return set_up_interpolation();
    }

    // A setting the library refuses (-1, as the header allows for a
    // combination it cannot honour) is counted and left out; a refused
    // theory the formula needs ends the case (counted: the test bounds
    // their share).
    bool set_up_from_table() {
        const std::vector<qorv_theory>& needed = info(d.atoms()).theories;
        for (qorv_theory t : d.theories) {
            const int r = qorv_add_theory(a.e, t);
            trace += "\n  add theory " + std::string(theory_name(t)) + (r != 0 ? " (refused)" : "");
            if (r == 0) continue;
            emit('N', std::string("refused: add ") + theory_name(t) + (has(needed, t) ? ", needed" : ""));
            if (has(needed, t)) {
                emit('N', "set-up refused");
                return false;
            }
        }
        if (d.bad_theory_code && qorv_add_theory(a.e, qorv_theory(7)) != -1)
            fail("set-up", "qorv_add_theory takes the code 7, which is no theory");
        if (d.theory_twice && qorv_add_theory(a.e, d.theories[0]) != -1)
            fail("set-up", std::string("qorv_add_theory takes ") + theory_name(d.theories[0]) + " a second time");
        if (d.mode != QORV_COMB_NONE && qorv_set_theory_combination(a.e, d.mode) != 0) {
            emit('N', std::string("refused: combination ") + kModes[d.mode]);
            emit('N', "set-up refused");
            return false;
        }
        if (d.preset)
            for (const Option& o : info(d.atoms()).preset) set_option(o.name, o.value);
        for (const DrawnOption& o : d.options) set_option(o.name, o.value);
        return set_up_interpolation();
    }
    void set_option(const std::string& name, const std::string& value) {
        emit('N', "option set");
        if (qorv_set_option(a.e, name.c_str(), value.c_str()) == 0) return;
        trace += "\n  option " + name + "=" + value + " refused";
        emit('N', "refused: option " + name + "=" + value);
        emit('N', "option refused");
    }

    bool set_up_interpolation() {
        if (!d.interpolation()) return true;
        if (qorv_init_interpolation(a.e) != 0) {
            fail("set-up", "qorv_init_interpolation refused");
            return false;
        }
        for (int g = 0; g < d.groups; g++)
            if (qorv_create_itp_group(a.e) != g) {
                fail("set-up", "qorv_create_itp_group refused");
                return false;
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
    // An unknown answer's counter names the case, for the bounds' failures.
    void count(const std::string& kind, int answer, Unknown why) {
        emit('N', "answer\t" + kind + " " + kModes[d.mode] + "\t" + std::to_string(answer < 0 ? int(why) : -1) +
                      (answer < 0 ? "\tQORV_CONFIG_CASE=\"" + replay_text(d) + "\"" : ""));
    }

    // Why an answer or an enumeration is -1, from its log line.
    Unknown unknown_reason(const std::string& log) const {
        if (refused > 0) return Unknown::refused_assertion;
        if (log.find("terms shared between EUF") != std::string::npos) return Unknown::combination_rule;
        if (log.find("no theory of the environment") != std::string::npos) return Unknown::unexplained;
        // The README's gap of the graph solvers: an equality of differences
        // that EUF's dynamic Ackermann expansion makes ((x - z) = (z - y)),
        // which neither reads, beside no linear solver that would.
        if (log.find("solver cannot decide: it was handed literals that it does not read") != std::string::npos)
            return d.dyn_ack() && has(d.theories, QORV_UF) && !has(d.theories, QORV_LRA) &&
                           !has(d.theories, QORV_LIA)
                       ? Unknown::graph_atom
                       : Unknown::unexplained;
        // The integer search gives up only on the integer atoms it is there
        // for: LIA added beside a formula of other atoms answers them all.
        return has(info(d.atoms()).theories, QORV_LIA) ? Unknown::integer_budget : Unknown::unexplained;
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
            if (!itp_case) emit('N', "cases asking interpolants");
            itp_case = true;
            const qorv_term i = qorv_get_interpolant(a.e, named.data(), int(named.size()));
            const std::string where = tag + ", groups mask " + std::to_string(mask);
            if (i.repr == nullptr) {
                // A lemma without a proof (the integer search, the word
                // solver) has no place in an interpolant unless one side
                // holds its vocabulary.
                // So do the other gaps the README names, by the reason the
                // library logs.
                if (refutation_has_unproved_lemma(a)) {
                    note_gap("no interpolant: a lemma without proof");
                    continue;
                }
                const std::string why = logged_interpolation_failure(a, named);
                if (documented_interpolation_gap(why))
                    note_gap("no interpolant: " + why);
                else
                    fail("no interpolant", where + (why.empty() ? std::string() : " (" + why + ")"));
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
        if (!atoms.empty() && chance(30)) {
            const qorv_term negated = a.lnot(atoms[size_t(below(int(atoms.size())))]);
            atoms.insert(atoms.begin() + below(int(atoms.size()) + 1), negated);
        }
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

    // An interpolant missing by a gap the README names; the case counts
    // once among the cases with one.
    void note_gap(const std::string& what) {
        emit('N', what);
        if (!gap_case) emit('N', "cases with a documented gap");
        gap_case = true;
    }

    const Draw& d;
    std::mt19937 rng;
    ApiEnv a;
    std::vector<qorv_term> roots;  // every formula of the case
    std::string decls, trace;
    std::vector<std::vector<std::pair<int, qorv_term>>> levels;  // (group, formula) by level
    int group = 0, solves = 0, refused = 0;
    bool gap_case = false, itp_case = false;
};

// The draws of the fixed cases and of a few more seeds, both ways.
std::string drawn_configuration_cases() {
    std::string t;
    std::vector<uint32_t> seeds = {842873u,     832105u,     859801u,    847432u,     829806u,     824280u,
                                   2550888546u, 1811117757u, 3052827588u, 259552693u, 2718147813u, 2550888516u,
                                   366696302u};
    for (uint32_t seed = 1000; seed < 1040; seed++) seeds.push_back(seed);
    for (uint32_t seed : seeds)
        for (const Draw& d : {Draw(seed), Draw::first(seed)}) t += d.text() + "\n" + ConfigurationCase(d).drawn_text();
    return t;
}
const RegisterDrawnCases kDrawnConfigurationCases("configuration oracle (Draw, its roots, units, enumeration atoms)",
                                                  0xc64422905902ee22ull, drawn_configuration_cases);

// The share of our answers each setting may leave undecided, by reason
// (answers of one kind, "solve" or "all-sat", in one combination mode).
// Under ACK and DTC only the integer search may give up (over formulas with
// integer atoms), an answer after a refused assertion (Ackermann expansion
// with interpolation on) may stay open, and so may one in any mode where
// EUF's dynamic Ackermann expansion hands a graph solver an equality of
// differences that no solver reads (rare: in enumerations over UF+IDL,
// where a case's two enumerations both count). Mode 0 leaves answers
// open by its rule where shared terms need a combination (a model that
// fails the check, or none found); an enumeration checks many cubes, so its
// share is far above a solve's. From the counts per batch of 32 batches of
// the option table's draws (in the comments) with room; on fewer than 30
// answers (the sanitizer build's tenth) the share says nothing and is not
// bounded.
OracleBounds setting_bounds(const std::string& setting, int answers) {
    const bool few = answers < 30;
    const bool all_sat = setting.rfind("all-sat", 0) == 0;
    OracleBounds b = OracleBounds::decided(0.95)
                         .allow(Unknown::integer_budget, few ? 1.0 : all_sat ? 0.1 : 0.05)  // 0-1/90, 0-2/30
                         .allow(Unknown::refused_assertion, 1.0)
                         .allow(Unknown::graph_atom, few ? 1.0 : all_sat ? 0.1 : 0.02);  // 0-2/50, 0/200
    if (setting == "solve none")
        b = b.allow(Unknown::combination_rule, few ? 1.0 : 0.05)  // 0-3/92
                .allow(Unknown::combination_no_model, few ? 1.0 : 0.05);  // 0-3/95
    if (setting == "all-sat none") b = b.allow(Unknown::combination_rule, few ? 1.0 : 0.25);  // 0-2/24
    return b;
}

void run_draws(const std::vector<Draw>& draws) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 not installed";
    Totals totals;
    const int cases = int(draws.size());
    run_cases(
        0, cases, [&](int k) { ConfigurationCase(draws[size_t(k)]).run(); },
        [&](int k) {
            return "case " + std::to_string(draws[size_t(k)].seed) + " (" + draws[size_t(k)].text() +
                   "; QORV_CONFIG_CASE=\"" + replay_text(draws[size_t(k)]) + "\")";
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
    // Our answers by setting ("answer<TAB>setting<TAB>reason", -1: decided;
    // an unknown's with "<TAB>case" after it).
    std::map<std::string, std::map<std::pair<int, std::string>, int>> by_setting;
    std::string counts;
    for (const auto& [key, n] : totals.counts) {
        if (key.rfind("answer\t", 0) != 0) {
            counts += ", " + key + " " + std::to_string(n);
            continue;
        }
        const size_t tab = key.find('\t', 7), named = key.find('\t', tab + 1);
        const std::string name = named == std::string::npos ? "" : key.substr(named + 1);
        by_setting[key.substr(7, tab - 7)][{std::stoi(key.substr(tab + 1)), name}] += n;
    }
    for (const auto& [setting, reasons] : by_setting) {
        int answers = 0;
        for (const auto& [why, n] : reasons) answers += n;
        OurAnswers o(setting_bounds(setting, answers), setting);
        for (const auto& [why, n] : reasons)
            for (int i = 0; i < n; i++) why.first < 0 ? o.decided() : o.unknown(Unknown(why.first), why.second);
        o.check();
    }
    std::printf("configuration oracle: %d cases, %zu z3 scripts, %d decided%s, %d failures\n", cases,
                totals.scripts.size(), report.decided, counts.c_str(), totals.failures);
    // Settings refused by the library (a combination it cannot honour) are
    // left out of their cases; a library that refused most would check
    // little.
    EXPECT_LE(totals.counts["set-up refused"] * 10, cases) << "more than a tenth of the cases refused at set-up";
    EXPECT_LE(totals.counts["option refused"] * 10, totals.counts["option set"])
        << "more than a tenth of the options refused";
    // Likewise the cases missing interpolants by a gap the README names
    // (one case misses many at a time): a tenth of the cases that ask for
    // interpolants, two in any run however few they are. They come in about
    // one case in a hundred, so on the twenty cases of a batch at the
    // normal scale two happen (about one batch in seventy) and three do not.
    EXPECT_LE(totals.counts["cases with a documented gap"], std::max(2, totals.counts["cases asking interpolants"] / 10))
        << "more than a tenth of the cases missing interpolants";
    EXPECT_EQ(totals.failures, 0);
}

class ConfigurationOracle : public ::testing::TestWithParam<int> {};

TEST_P(ConfigurationOracle, EverySwitchDrawnPerCase) {
    const uint32_t base = oracle_seed("ConfigurationOracle batch " + std::to_string(GetParam()));
    std::vector<Draw> draws;
    for (int k = 0; k < scaled(100); k++) draws.emplace_back(base + uint32_t(k));
    run_draws(draws);
}

INSTANTIATE_TEST_SUITE_P(Batches, ConfigurationOracle, ::testing::Range(0, 4));

// Cases the batches found at larger scales, drawn as they were before the
// option table was: a word comparison clash in an interpolated equality
// conflict (842873), an assertion made false by preprocessing, which
// decides without a search and so without a core (832105), and a clause
// defining a split equality deleted by clause-database reduction because
// one of its inequalities was an atom before the split (859801: a sat
// answer whose model makes a disequality false; 847432: an all-sat cube z3
// finds unsatisfiable); a solve with every formula popped, whose script
// is empty (829806: the records' reader took its newline for the header's);
// and a word lemma without proof in a combination conflict, A's literal
// over a shared word only (824280: no interpolant, the lemma taken for one
// mixing both sides).
TEST(ConfigurationOracle, CasesFoundAtLargerScales) {
    std::vector<Draw> draws;
    for (uint32_t seed : {842873u, 832105u, 859801u, 847432u, 829806u, 824280u}) draws.push_back(Draw::first(seed));
    run_draws(draws);
}

// Cases the option table's draws found (drawn by the code as it is, so a
// change of the draws may change them): the process ended with "numeric
// arguments required" over words beside Real variables with split_eq
// (2550888546), and over words with an Int-valued function under ACK in an
// enumeration (1811117757); with "internal type mismatch" over words with
// a Real-valued function and UTVPI added under DTC (3052827588); models
// that make a formula false with a second arithmetic theory of one kind
// (259552693: LIA and IDL under DTC), over words beside Real variables
// under DTC (2718147813) and under ACK (2550888516); an unsat core over
// words beside Real variables whose if-then-else of two numerals became a
// real variable under an integer product (366696302: z3 rejected the
// core's script, a sort mismatch).
TEST(ConfigurationOracle, CasesFoundByTheTableDraws) {
    std::vector<Draw> draws;
    for (uint32_t seed :
         {2550888546u, 1811117757u, 3052827588u, 259552693u, 2718147813u, 2550888516u, 366696302u})
        draws.emplace_back(seed);
    run_draws(draws);
}

// Cases the table's draws found whose answers were unknown by a reason the
// README names that the test did not tell: enumerations over UF+IDL with
// dyn_ack on, under ACK with UTVPI added (1807329588: EUF's dynamic
// Ackermann expansion made (x2 - t) = (x1 - x2), which neither graph solver
// reads) and without a combination mode (3247559035).
TEST(ConfigurationOracle, CasesFoundWithADocumentedUnknown) {
    run_draws({Draw(1807329588u), Draw(3247559035u)});
}

// One case in this process, to follow it in a debugger:
// QORV_CONFIG_CASE="seed" (or "first seed", as a failure names it). Its
// records go to standard output.
TEST(ConfigurationOracle, DISABLED_OneCase) {
    const char* text = std::getenv("QORV_CONFIG_CASE");
    ASSERT_TRUE(text != nullptr);
    unsigned seed = 0;
    const bool first = std::sscanf(text, "first %u", &seed) == 1;
    ASSERT_TRUE(first || std::sscanf(text, "%u", &seed) == 1) << text;
    const Draw d = first ? Draw::first(seed) : Draw(seed);
    if (const char* v = std::getenv("QORV_ITP_VERBOSE")) the_logger().verbosity = std::atoi(v);
    std::printf("%s\n", d.text().c_str());
    ConfigurationCase(d).run();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
