/*
 * Fills an SmtOptions record for one of ten SMT-LIB logics, either from the logic name alone
 * (set_options) or from the name and counts taken from the formula (guess_options). Both first
 * write a common baseline and then let the branch for the logic override it, so later assignments
 * win. The guessing path collects its counts in a FormulaInfo and hands them to a helper per
 * logic, whose tests run in order with the first match deciding. Fields that a path does not
 * assign keep the value the caller left in the record, so its starting state matters. Every
 * supported logic has a branch in both functions, but they treat an unknown name differently.
 */
#include "core/smtlib_presets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/logger.h"
#include "core/term.h"
#include "preprocess/formula_info.h"

namespace qorv::smtlib {

namespace {

// A logic added here also needs a branch in set_options and in guess_options; the latter aborts on
// a name it does not handle.
const char* const kSupported[] = {"QF_UF",    "QF_IDL",   "QF_RDL",   "QF_LRA",   "QF_LIA",
                                  "QF_UFIDL", "QF_UFRDL", "QF_UFLIA", "QF_UFLRA", "QF_BV"};

// Replaces the whole list rather than adding to it, so a helper may call it early for a default
// and again in a special case. The order of the names is kept.
void set_solvers(SmtOptions* o, std::initializer_list<const char*> names) {
    o->tsolver.clear();
    for (const char* n : names) o->tsolver.emplace_back(n);
}

// The settings every preset and every guessed configuration starts from.
void reset_common(SmtOptions* o) {
    // Runs before any choice specific to a logic, so these values are only defaults: guess_uflia,
    // for example, later raises sl from 2 to 3 and turns random_decisions on.
    o->sl = 2;
    o->ack = false;
    o->canonize = true;
    o->restarts = 0;
    o->check_daisy_csp = false;
    o->toplevelprop = 1;
    o->random_decisions = false;
}

// The last bit-vector step becomes `timeout` with no flags.
void reset_last_bv_step(SmtOptions* o, int32_t timeout) {
    // back() needs an element, so an empty list first gets a default step. Assigning a fresh
    // record then drops any cluster, horiz or simp flag the step carried. Earlier steps are left
    // alone.
    if (o->bv.empty()) o->bv.emplace_back();
    o->bv.back() = SmtOptions::bv_options{};
    o->bv.back().timeout = timeout;
}

// Rewrites the last step to a plain 30 and appends cluster, horiz and simp.
void set_qf_bv_steps(SmtOptions* o) {
    // The list is extended, not rebuilt. From the single default step the result is four steps:
    // plain 30, cluster 30, horiz 30, simp 0. Steps already present before the last one stay in
    // front of these.
    reset_last_bv_step(o, 30);
    SmtOptions::bv_options s;
    s.timeout = 30;
    s.cluster = true;
    o->bv.push_back(s);
    // The same s is copied into the list three times, so the flag of the previous step must be
    // cleared before the next is set, or the steps would accumulate flags.
    s.cluster = false;
    s.horiz = true;
    o->bv.push_back(s);
    s.horiz = false;
    // The closing step gets timeout 0, the value bv_tier_case uses for an unlimited last step.
    s.timeout = 0;
    s.simp = true;
    o->bv.push_back(s);
}

}  // namespace

// The match is exact and case-sensitive. Comparing a table entry with a std::string compares the
// text, not the pointers.
bool logic_supported(const std::string& logic) {
    return std::find(std::begin(kSupported), std::end(kSupported), logic) != std::end(kSupported);
}

// Expects a record that has been reset: ibliwi and dtc, for instance, are only ever switched on
// here, so a true left from earlier use would survive a QF_LRA preset.
void set_options(const std::string& logic, SmtOptions* o) {
    reset_common(o);
    o->deduction = 2;
    o->split_eq = false;
    o->pure_literal_filter = false;
    o->ghost_filter = false;
    o->dyn_ack = false;
    // For a name that matches no branch below, the function returns normally with this empty
    // solver list and the baseline settings. Callers can ask logic_supported first.
    o->tsolver.clear();

    if (logic == "QF_UF") {
        set_solvers(o, {"euf"});
        o->dyn_ack = true;
    } else if (logic == "QF_IDL") {
        set_solvers(o, {"dl"});
        o->split_eq = true;
        o->ibliwi = true;
    } else if (logic == "QF_RDL") {
        set_solvers(o, {"dl"});
        o->split_eq = true;
        o->restarts = 1;
        o->ibliwi = true;
    } else if (logic == "QF_LRA") {
        set_solvers(o, {"euf", "la"});
        o->pure_literal_filter = true;
    } else if (logic == "QF_LIA") {
        set_solvers(o, {"euf", "laz"});
        o->split_eq = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_UFIDL" || logic == "QF_UFRDL") {
        set_solvers(o, {"euf", "dl"});
        o->split_eq = true;
        o->ibliwi = true;
        o->dtc = true;
    } else if (logic == "QF_UFLIA") {
        set_solvers(o, {"euf", "laz"});
        o->split_eq = true;
        o->dtc = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_UFLRA") {
        set_solvers(o, {"euf", "la"});
        o->dtc = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_BV") {
        set_solvers(o, {"euf", "bv"});
        o->bit_blast = false;
        o->bv_preproc = true;
        o->deduction = 3;
        o->pure_literal_filter = true;
        o->ghost_filter = true;
        o->dual_rail = 0;
        o->bv_tier = 0;
        o->bv_simp = true;
        o->bv_lazy_tier = true;
        set_qf_bv_steps(o);
    }
}

namespace {

void log_configuration(const char* text) { the_logger() << loglevel(2) << text << EndLog; }

// The bit-vector tier case: tiers from the start, the last step unlimited.
void bv_tier_case(SmtOptions* o) {
    // Differs from bv_lazy_case in using tier 4 with the lazy tier off, and in leaving dual_rail
    // and ghost_filter as guess_bv set them.
    o->bv_tier = 4;
    o->bv_simp = true;
    o->bv_lazy_tier = false;
    reset_last_bv_step(o, 0);
}

void bv_lazy_case(SmtOptions* o) {
    o->dual_rail = 2;
    o->ghost_filter = false;
    o->bv_tier = 0;
    o->bv_simp = true;
    o->bv_lazy_tier = true;
    // Only the last step is rewritten, so a record with the single default step ends up with
    // exactly one unflagged step of timeout 0.
    reset_last_bv_step(o, 0);
}

void guess_rdl(const FormulaInfo& fi, SmtOptions* o) {
    set_solvers(o, {"dl"});
    o->ibliwi = true;
    o->dual_rail = 0;
    o->restarts = 1;
    // Tested before the size check, so a CNF formula without Boolean variables takes this branch
    // however large it is. It undoes the restarts and ibliwi values set just above.
    if (fi.is_cnf && fi.num_bool_vars == 0) {
        log_configuration("Configuration: RDL 2");
        o->restarts = 0;
        o->ibliwi = false;
        o->deduction = 1;
        o->split_eq = true;
        // All three limits must be exceeded: 20000 nodes, 3000 atoms and 1000 theory variables
        // qualify, while 999 variables do not. This case replaces dl by la.
        o->impl_expl_threshold = 1;
    } else if (fi.dag_size > 19999 && fi.num_atoms > 2999 && fi.num_theory_vars > 999) {
        log_configuration("Configuration: large RDL");
        o->split_eq = false;
        o->deduction = 0;
        o->pure_literal_filter = true;
        o->ghost_filter = true;
        set_solvers(o, {"la"});
    } else {
        log_configuration("Configuration: RDL");
        o->split_eq = true;
        o->deduction = 2;
    }
}

void guess_uf(const FormulaInfo& fi, SmtOptions* o) {
    log_configuration("Configuration: UF");
    set_solvers(o, {"euf"});
    o->split_eq = false;
    o->ibliwi = false;
    o->dual_rail = 0;
    o->deduction = 3;
    o->dyn_ack = true;
    o->dyn_ack_threshold = 10;
    o->dyn_ack_limit = 0;
    o->frequent_reduce_db = true;
    o->ghost_filter = true;
    // This and the next test exclude each other through the symbol count. A CNF formula with
    // uninterpreted symbols meets neither and keeps the settings above, with sl at the baseline 2.
    if (fi.num_uninterp_symbols == 0) o->sl = 4;
    if (!fi.is_cnf && fi.num_uninterp_symbols > 0) {
        // Takes back the dynamic Ackermann and clause-reduction choices made above for non-CNF
        // input. The threshold of 10 remains in the record.
        o->dyn_ack = false;
        o->frequent_reduce_db = false;
        o->deduction = 2;
        o->aep = false;
    }
}

void guess_idl(const FormulaInfo& fi, SmtOptions* o) {
    log_configuration("Configuration: IDL");
    if (fi.is_cnf) o->check_daisy_csp = true;
    set_solvers(o, {"dl"});
    o->ibliwi = true;
    o->dual_rail = 0;
    o->split_eq = true;
    o->deduction = 2;
    o->restarts = 1;
    o->ghost_filter = false;
    if (fi.is_cnf && fi.num_bool_vars == 0) {
        o->deduction = 3;
        o->toplevelprop = 2;
        o->restarts = 0;
        // Both limits are inclusive: 1999 atoms with 4999 nodes gets the extra settings, 2000
        // atoms does not.
        if (fi.num_atoms <= 1999 && fi.dag_size <= 4999) {
            o->impl_expl_threshold = 1;
            o->frequent_reduce_db = true;
            o->permanent_theory_lemmas = false;
        }
    }
}

void plain_lra(SmtOptions* o) {
    log_configuration("Configuration: LRA");
    o->dual_rail = 0;
    o->pure_literal_filter = true;
    o->ghost_filter = true;
}

void guess_lra(const FormulaInfo& fi, SmtOptions* o) {
    set_solvers(o, {"la"});
    o->split_eq = false;
    o->ibliwi = false;
    o->deduction = 2;
    o->toplevelprop = 1;
    o->dyn_ack = false;
    const uint32_t b = fi.num_bool_vars, t = fi.num_theory_vars, ites = fi.num_ites;
    const std::vector<uint32_t>& h = fi.vars_per_atom;
    // Every later branch can assume a non-CNF formula, and those after the two b == 0 tests also
    // at least one Boolean variable. With b == 0, t = 999 selects the circuit encoding and t =
    // 1000 the cnf one.
    if (fi.is_cnf) {
        plain_lra(o);
        set_solvers(o, {"la"});
        o->split_eq = true;
        o->impl_expl_threshold = 1;
    } else if (b == 0 && t <= 999) {
        log_configuration("Configuration: LRA dual rail circuit");
        o->dual_rail = 2;
        set_solvers(o, {"euf", "dl", "la"});
    } else if (b == 0) {
        log_configuration("Configuration: LRA dual rail cnf");
        o->dual_rail = 1;
    } else if (ites == 0 && h.size() >= 26) {
        set_solvers(o, {"la"});
        o->deduction = 2;
        o->split_eq = true;
        o->dual_rail = 2;
        o->pure_literal_filter = true;
        o->ghost_filter = false;
        o->restarts = 0;
    } else if (b > 50) {
        log_configuration("Configuration: LRA dual rail cnf");
        // The size test must stay ahead of h[0], because it guarantees the element exists. With b
        // = 10, t = 20, ites = 31 and four entries starting with 21, this branch is taken; with
        // h[0] = 20 the plain settings are.
        o->dual_rail = 1;
    } else if (h.size() == 4 && h[0] > t && ites > 30) {
        log_configuration("Configuration: LRA dual rail circuit");
        set_solvers(o, {"euf", "la"});
        o->dual_rail = 2;
        o->deduction = 3;
    } else {
        plain_lra(o);
    }
}

void guess_lia(const FormulaInfo& fi, SmtOptions* o) {
    log_configuration("Configuration: LIA");
    o->split_eq = true;
    o->deduction = 2;
    o->toplevelprop = 2;
    if (fi.is_cnf || fi.num_bool_vars > 0) {
        // A CNF formula runs laz alone; one that is not CNF but has Boolean variables also gets
        // euf.
        if (fi.is_cnf)
            set_solvers(o, {"laz"});
        else
            set_solvers(o, {"euf", "laz"});
        o->ibliwi = true;
        o->pure_literal_filter = true;
        o->ghost_filter = true;
        o->permanent_theory_lemmas = false;
        o->impl_expl_threshold = 1;
    } else {
        set_solvers(o, {"euf", "laz"});
        o->ibliwi = false;
        o->pure_literal_filter = false;
        o->ghost_filter = false;
        o->dyn_ack_threshold = 0;
        o->dyn_ack = false;
        o->dual_rail = 2;
    }
}

// Also serves QF_UFRDL: the dl solver handles real difference logic alike.
void guess_ufidl(const FormulaInfo& fi, SmtOptions* o) {
    log_configuration("Configuration: UFIDL");
    set_solvers(o, {"euf", "dl"});
    o->ack = true;
    o->dtc = true;
    o->split_eq = true;
    o->ibliwi = true;
    o->deduction = 3;
    o->dyn_ack = true;
    o->dyn_ack_threshold = 5;
    o->restarts = 2;
    o->ghost_filter = true;
    o->pure_literal_filter = true;
    const uint32_t u = fi.num_uninterp_symbols;
    if (fi.num_bool_vars == 0 && u == 3 && fi.num_ites > 0 && !fi.is_cnf) {
        set_solvers(o, {"euf", "laz"});
        // Two entries, as many as the solvers chosen on the line above; keep the two lists in step
        // when changing either.
        o->deduction_per_solver = {2, 3};
        o->toplevelprop = 2;
        o->ghost_filter = false;
        o->pure_literal_filter = false;
        // Without uninterpreted symbols dl is the only solver, so the combination settings dtc and
        // ack switched on above are turned off again.
        o->dual_rail = 2;
    } else if (u == 0) {
        o->dtc = false;
        o->ack = false;
        set_solvers(o, {"dl"});
        o->toplevelprop = 0;
        o->deduction = 3;
        o->ghost_filter = false;
        o->pure_literal_filter = false;
        o->dual_rail = 0;
        o->ibliwi = true;
        if (fi.is_cnf) {
            o->sl = 0;
            o->restarts = 1;
        }
    }
}

void guess_uflia(SmtOptions* o) {
    // Needs no formula counts: this logic gets one fixed configuration.
    set_solvers(o, {"euf", "laz"});
    o->ack = true;
    o->dtc = true;
    o->split_eq = true;
    o->ibliwi = false;
    o->deduction = 2;
    o->pure_literal_filter = true;
    o->toplevelprop = 2;
    o->ghost_filter = true;
    o->dyn_ack = false;
    o->frequent_reduce_db = true;
    o->impl_expl_threshold = 20;
    o->random_decisions = true;
    o->permanent_theory_lemmas = false;
    o->sl = 3;
}

void guess_bv(const FormulaInfo& fi, SmtOptions* o) {
    o->sl = 2;
    o->toplevelprop = 1;
    o->bit_blast = false;
    o->bv_preproc = true;
    o->canonize = true;
    set_solvers(o, {"euf", "bv"});
    o->deduction = 3;
    o->pure_literal_filter = true;
    o->ghost_filter = true;
    o->dual_rail = 0;

    const std::vector<uint32_t>& k = fi.kind_counts;
    // The counts are looked up by term kind, so kind_counts must reach at least the largest kind
    // used here.
    const uint32_t mul = k[Term::TERM_WORD_MUL], udiv = k[Term::TERM_WORD_UDIV],
                   sdiv = k[Term::TERM_WORD_SDIV], smod = k[Term::TERM_WORD_SMOD],
                   urem = k[Term::TERM_WORD_UREM], srem = k[Term::TERM_WORD_SREM];
    const uint32_t b = fi.num_bool_vars, ites = fi.num_ites;
    const bool no_division = udiv == 0 && sdiv == 0 && smod == 0 && urem == 0 && srem == 0;
    // Does not require a signed division to be present; the branches that use it test sdiv for an
    // exact count themselves.
    const bool only_sdiv = udiv == 0 && urem == 0 && srem == 0 && smod == 0;
    if (no_division && mul > 0 && b > 0 && ites > 0) {
        // Order matters among the multiplication cases. With no division, mul = 1, b = 5 and ites
        // = 0 also fits the lazy case further down, but the exact mul == 1 test comes first and
        // picks the tiers with sl = 0.
        bv_tier_case(o);
    } else if (no_division && mul == 1 && ites == 0) {
        o->sl = 0;
        bv_tier_case(o);
    } else if (no_division && mul > 0 && b > 0 && ites == 0) {
        bv_lazy_case(o);
    } else if (only_sdiv && sdiv == 3 && mul == 3 && b == 0) {
        bv_lazy_case(o);
    } else if (fi.vars_per_atom.size() >= 11 && ites > 15 && mul == 0) {
        // Bit-blasting replaces the theory solvers here, so the euf and bv entries set above are
        // removed.
        o->tsolver.clear();
        o->pure_literal_filter = false;
        o->ghost_filter = false;
        o->bit_blast = true;
    } else if (only_sdiv && sdiv == 7 && mul == 5 && ites >= 41 && ites <= 49 && b == 0) {
        o->ibliwi = true;
        bv_tier_case(o);
    } else {
        o->bv_tier = 0;
        o->bv_simp = true;
        o->bv_lazy_tier = true;
        set_qf_bv_steps(o);
    }
}

void guess_uflra(SmtOptions* o) {
    // split_eq and ibliwi are not assigned for this logic and keep the caller's values.
    set_solvers(o, {"euf", "la"});
    o->ack = true;
    o->dtc = true;
    o->deduction = 2;
    o->pure_literal_filter = true;
    o->toplevelprop = 2;
    o->ghost_filter = true;
    o->dyn_ack = false;
}

}  // namespace

void guess_options(Formula* formula, const std::string& logic, SmtOptions* o) {
    // The formula is analysed before the name is checked, so it must be valid even for a logic
    // that ends in the abort below.
    const FormulaInfo fi(formula, logic);
    reset_common(o);
    o->dyn_ack = false;

    if (logic == "QF_RDL") {
        guess_rdl(fi, o);
    } else if (logic == "QF_UF") {
        guess_uf(fi, o);
    } else if (logic == "QF_IDL") {
        guess_idl(fi, o);
    } else if (logic == "QF_LRA") {
        guess_lra(fi, o);
    } else if (logic == "QF_LIA") {
        guess_lia(fi, o);
    } else if (logic == "QF_UFIDL" || logic == "QF_UFRDL") {
        guess_ufidl(fi, o);
    } else if (logic == "QF_UFLIA") {
        guess_uflia(o);
    } else if (logic == "QF_BV") {
        guess_bv(fi, o);
    } else if (logic == "QF_UFLRA") {
        guess_uflra(o);
    } else {
        // Reported both to the log and on stderr, since the logger may filter by level; the flush
        // comes first because abort need not flush open streams.
        the_logger() << loglevel(1) << "Unknown configuration: `" << logic << "'" << EndLog;
        std::fprintf(stderr, "Unknown configuration: `%s'\n", logic.c_str());
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace qorv::smtlib
