/*
 * Registers the solver's options and turns the parsed values into settings. parse_cmdline runs the
 * parser, answers -help and -version, then hands the parser to read_general_options and
 * read_solver_options, which copy the given options into SmtOptions and, when it is not null,
 * GlobalOptions. The order of these steps matters: a later step may overwrite a field that a
 * preset or an earlier option set. Values that fail a check go through invalid to
 * option_error_handler, which does not return.
 */
#include "core/options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/logger.h"
#include "core/os.h"
#include "core/smtlib_presets.h"
#include "core/version.h"
#include "engine/theory_solver_manager.h"

namespace qorv {

const char* program_name = nullptr;

namespace {

// The name serves as both the parser key and the option name. A row carries no default value: a
// field keeps what its record already holds until a reading step writes it.
struct OptionRow {
    const char* name;
    OptionType type;
    bool library;  // a library caller may set it
    const char* help;
};

// The option table in registration order.
const OptionRow kOptionTable[] = {
    {"input", OPT_STRING, false, "Select input language. VAL can be qorv, smt or dimacs."},
    {"output", OPT_STRING, false, "Select output language (if not given, it is equal to input)."},
    {"outfile", OPT_STRING, false, "Set output file name (if not given, defaults to stdout)."},
    {"canonize", OPT_FLAG, false, "Perform canonization of arithmetic terms in the formula."},
    {"check_daisy_csp", OPT_BOOL, false,
     "Check whether the problem is a daisy-shaped CSP (such as n-queens), to encode it into "
     "SAT."},
    {"cnf", OPT_FLAG, false, "Puts the input formula in cnf."},
    {"tcomb", OPT_STRING, false,
     "Select theory combination method:\n"
     "- off: do not use theory combination (default).\n"
     "- ack: use Ackermann's expansion.\n"
     "- dtc: use Delayed Theory Combination.\n"
     "- decide: use heuristics to select ack or dtc.\n"},
    {"purify", OPT_FLAG, false, "Purify input formula."},
    {"sl", OPT_INT, true, "Perform static learning (0 to disable, default: 2)."},
    {"solve", OPT_FLAG, false,
     "Activates the SMT solver. Implies -cnf, and suppresses output generation."},
    {"logic", OPT_STRING, false, "Setup the solver for the SMT-LIB logic VAL."},
    {"allsat", OPT_FLAG, false, "Enumerate all models of the formula."},
    {"allsat_important", OPT_STRING, false, "Read list of important symbols from file 'VAL'."},
    {"tsolver", OPT_LIST, false,
     "Enables theory-solver VAL. Possible values are 'bv', 'euf', 'dl', 'la' and 'laz'. (the "
     "order of solvers is relevant)."},
    {"toplevelprop", OPT_INT, true,
     "Propagate toplevel information to simplify the formula (0 disabled, 1 standard, 2 "
     "aggressive)."},
    {"split_eq", OPT_BOOL, true,
     "Rewrite equalities (x = y) as (x <= y) & (x >= y). Useful for difference logic in "
     "general, required for IDL and LIA on the integers."},
    {"ibliwi", OPT_BOOL, true,
     "Increase initial weight of boolean variables introduced by the cnf conversion in the "
     "splitting heuristic."},
    {"pure_literal_filter", OPT_BOOL, true,
     "Activate pure literal filtering of constraints given to the theory solvers. May affect "
     "negatively theory deduction, but can be a benefit for complex theories."},
    {"restarts", OPT_STRING, true, "Restarting policy: normal (default), quick, adaptive."},
    {"random_decisions", OPT_BOOL, true, "Perform randomly about 5% of the branching decisions."},
    {"deduction", OPT_LIST, true,
     "Set the deduction level of the theory solvers (0 to disable. Default: solver specific)."},
    {"dual_rail", OPT_STRING, true,
     "Dual rail encoding. Possible values are: off (default), cnf or circuit."},
    {"print_model", OPT_FLAG, false, "Print model for satisfiable problems."},
    {"bit_blast", OPT_BOOL, false, "Bit-blast bit-vector terms."},
    {"smtcomp", OPT_FLAG, false, "SMT-COMP'07 configuration. Overrides any other option."},
    {"info", OPT_FLAG, false, "Display some information about the input problem."},
    {"verbosity", OPT_INT, false, "Set the vebosity level (Default: 1)."},
    {"version", OPT_FLAG, false, "Shows version number and exits."},
    {"help", OPT_FLAG, false, "Displays this help message."},
    {"dyn_ack", OPT_BOOL, true, "Enable dynamic Ackermann's expansion (default: yes)."},
    {"dyn_ack_threshold", OPT_INT, true,
     "Number of times a congruence must be used before activating its dynamic Ackermann's "
     "expansion."},
    {"dyn_ack_limit", OPT_INT, true,
     "Maximum number of clauses added by dynamic Ackermann's expansion (0: unlimited)."},
    {"ghost_filter", OPT_BOOL, true,
     "Don't split on variables appearing only in already-satisfied clauses (default: false)."},
    {"mixed_cs", OPT_BOOL, true, "Use mixed boolean+theory conflict clauses (default: true)."},
    {"impl_expl_threshold", OPT_LIST, true,
     "Threshold for lazy explanation of implications (only for tsolvers supporting it, 0 to "
     "disable)."},
    {"frequent_reduce_db", OPT_BOOL, true,
     "Aggressively delete learned clauses that are considered unrelevant (default: false)."},
    {"expensive_ccmin", OPT_BOOL, true,
     "Enable full boolean conflict clause minimization during conflict analysis (default: "
     "true)."},
    {"permanent_theory_lemmas", OPT_BOOL, true, "Never delete theory lemmas (default: true)."},
    {"use_proof_logging", OPT_FLAG, false, "Use proof logging."},
    {"print_proof", OPT_STRING, false,
     "If -use_proof_logging, print the proof to the given 'VAL' file."},
    {"unsat_core", OPT_STRING, false,
     "Dump the unsatisfiable core of the problem to the given file."},
    {"interpolate", OPT_STRING, false,
     "Compute Craig interpolants for the input formulas, and store them in 'VAL.itpX.qorv'."},
    {"itp_debug_files", OPT_BOOL, false,
     "Print some debugging files for checking interpolant validity (default: false)."},
    {"ext_unsat_core", OPT_BOOL, false,
     "Compute the unsat core with and external unsat-core extractor (default: false)."},
    {"aep", OPT_BOOL, true, "Use Adaptive Early Pruning (default: yes)."},
    {"conservative_memory_usage", OPT_INT, true,
     "Try to use less memory. 0 disables it (default). The higher the value, the more "
     "aggressive the strategy is. Notice that this can have a negative impact on performance"},
};

// An empty value ends in the unknown-option message, because the handler tells its two messages
// apart by the value alone.
[[noreturn]] void invalid(const char* option, const std::string& value) {
    option_error_handler(option, value.c_str());
}

// A level of a list option: decimal digits of a value up to the largest int32.
bool int32_digits(const std::string& s, int32_t* out) {
    // An empty string has no digits to reject in the loop, so without this test it would pass as
    // 0.
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v within int32 before the next multiplication, so the
        // int64 cannot overflow however long the text is. For "2147483648" the last step gives
        // 214748364 * 10 + 8, one above the limit, and the text is refused.
        if (v > INT32_MAX) return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Decimal value of text: optional sign, then digits up to the first other
// character; saturates at the int32 limits.
int32_t decimal_value(const std::string& s) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // The cap is one above INT32_MAX so that both signs saturate correctly: "-99999999999"
        // stops at 2147483648 and is negated to exactly INT32_MIN, while the positive form is cut
        // to INT32_MAX below. Text without digits gives 0.
        if (v > INT32_MAX) {
            v = int64_t(INT32_MAX) + 1;
            break;
        }
    }
    v = neg ? -v : v;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Reads a bool/int option into a field when it was given.
void read(const OptionParser& p, const char* key, bool* field) { p.get_bool_option(key, field); }
// The field is written only when the getter answers true, so a default or a preset value survives
// when the option was not given.
void read(const OptionParser& p, const char* key, int32_t* field) {
    int v;
    if (p.get_int_option(key, &v)) *field = v;
}

// A list of digit strings: one value sets `single`, several append to `list`.
void read_levels(const OptionParser& p, const char* key, int32_t* single,
                 std::vector<int32_t>* list) {
    std::vector<std::string> values;
    if (!p.get_list_option(key, &values)) return;
    // All values are converted before either target is written, so a bad one later in the list
    // leaves both targets as they were.
    std::vector<int32_t> levels(values.size());
    for (size_t i = 0; i < values.size(); i++)
        if (!int32_digits(values[i], &levels[i])) invalid(key, values[i]);
    // The two targets are exclusive. One -deduction=2 sets `single` to 2 and leaves the list
    // alone; -deduction=1 -deduction=3 appends 1 and 3 to the list and leaves `single` alone.
    if (levels.size() == 1) {
        *single = levels[0];
        return;
    }
    list->insert(list->end(), levels.begin(), levels.end());
}

// Maps a keyword option to its code; an unknown keyword is an invalid value.
struct Keyword {
    const char* text;
    int32_t code;
};
// Answers false, with `code` untouched, when the option was not given, so callers may pass an
// uninitialized variable and read it only after true. Keywords must match exactly, including case.
bool read_keyword(const OptionParser& p, const char* key, std::initializer_list<Keyword> words,
                  int32_t* code) {
    std::string value;
    if (!p.get_str_option(key, &value)) return false;
    for (const Keyword& w : words) {
        if (value == w.text) {
            *code = w.code;
            return true;
        }
    }
    // No return follows because invalid never comes back.
    invalid(key, value);
}

// The "bv" list: flags of the last step, new steps, and step timeouts.
void read_bv_steps(const OptionParser& p, SmtOptions* o) {
    std::vector<std::string> values;
    if (!p.get_list_option("bv", &values)) return;
    for (const std::string& v : values) {
        // Every word except "step" acts on the last step, so one must exist before back() is used.
        // The words horiz, step, timeout=30 on an empty list give two steps: the first with horiz
        // set, the second with timeout 30. A leading "step" on an empty list also gives two, the
        // first without flags.
        if (o->bv.empty()) o->bv.emplace_back();
        if (v == "horiz") {
            o->bv.back().horiz = true;
        } else if (v == "cluster") {
            o->bv.back().cluster = true;
        } else if (v == "simp") {
            o->bv.back().simp = true;
        } else if (v == "step") {
            o->bv.emplace_back();
        } else {
            size_t eq = v.find('=');
            // The npos test is needed for a bare "timeout": compare would then take the whole word
            // and find it equal, and substr(eq + 1) would start at the beginning of the word.
            if (eq == std::string::npos || v.compare(0, eq, "timeout") != 0) invalid("bv", v);
            // The number is read leniently, unlike the levels above: reading stops at the first
            // character that is not a digit, and "timeout=" gives 0.
            o->bv.back().timeout = decimal_value(v.substr(eq + 1));
        }
    }
}

void read_front_end_proof_options(const OptionParser& p, SmtOptions* o, GlobalOptions* g) {
    // Proof logging is raised only from 0, here and for the two file options below, so that a
    // higher level already in the record is not lowered to 1.
    if (p.get_flag_option("use_proof_logging") && o->use_proof_logging == 0)
        o->use_proof_logging = 1;
    p.get_str_option("print_proof", &g->print_proof);
    // Must be read before unsat_core, whose step looks at it: with the external extractor chosen,
    // asking for a core does not switch proof logging on.
    p.get_bool_option("ext_unsat_core", &g->ext_unsat_core);
    if (p.get_str_option("unsat_core", &g->unsat_core) && o->use_proof_logging == 0 &&
        !g->ext_unsat_core)
        o->use_proof_logging = 1;
    // Interpolation brings its own settings. Since read_general_options has already run, the 0
    // written here also replaces a level given with -toplevelprop.
    if (p.get_str_option("interpolate", &g->interpolate)) {
        g->solve = true;
        o->canonize = true;
        o->toplevelprop = 0;
        if (o->use_proof_logging == 0) o->use_proof_logging = 1;
    }
    // Comes after the steps that only raise the level, because a given value decides it outright:
    // true sets 2 and false sets 1.
    if (p.get_bool_option("itp_proof_manip", &o->itp_proof_manip))
        o->use_proof_logging = o->itp_proof_manip ? 2 : 1;
    p.get_bool_option("itp_debug_files", &g->itp_debug_files);
    p.get_bool_option("itp_unsat_core", &g->itp_unsat_core);
}

// Steps up to the theory-solver list: front-end records, presets, search.
void read_general_options(const OptionParser& p, SmtOptions* o, GlobalOptions* g) {
    if (g && p.get_flag_option("smtcomp")) {
        g->input = 2;
        g->smtcomp = true;
    }
    std::string text;
    // The preset for the logic is applied before the single options are read, so that a value
    // given explicitly can replace the one the preset chose.
    if (g && p.get_str_option("logic", &text)) {
        if (!smtlib::logic_supported(text)) invalid("logic", text);
        g->logic = text;
        smtlib::set_options(text, o);
    }
    if (g) {
        int32_t code;
        if (read_keyword(p, "input", {{"qorv", 1}, {"smt", 2}, {"foci", 4}, {"dimacs", 3}},
                         &code)) {
            g->input = code;
            // DIMACS input switches both conversions off, but only as a starting point: -cnf, -sl,
            // -canonize and others read further down can switch them on again.
            if (code == 3) {
                o->canonize = false;
                g->cnf = false;
            }
        }
        if (read_keyword(p, "output",
                         {{"qorv", 1}, {"smt", 2}, {"foci", 4}, {"dot", 5}, {"dimacs", 3}},
                         &code)) {
            g->output = code;
            // Has to follow the input step. With both -input=dimacs and -output=dimacs, the input
            // clears cnf and this sets it again.
            if (code == 3) g->cnf = true;
        }
        p.get_str_option("outfile", &g->outfile);
        if (p.get_flag_option("cnf")) g->cnf = true;
    }
    // get_flag_option answers whether an option was given, whatever its type, so -sl=0 switches
    // cnf on as well.
    if (p.get_flag_option("sl")) {
        read(p, "sl", &o->sl);
        if (g) g->cnf = true;
    }
    if (p.get_flag_option("canonize")) o->canonize = true;
    int level;
    // Only the upper bound needs a test, since the parser takes nothing but decimal digits for an
    // integer option and a negative level cannot arrive.
    if (p.get_int_option("toplevelprop", &level)) {
        // 0 off, 1 standard, 2 aggressive: there is no other level.
        if (level > 2) invalid("toplevelprop", std::to_string(level));
        o->toplevelprop = level;
    }
    read(p, "check_daisy_csp", &o->check_daisy_csp);
    // This key has no row in kOptionTable, and neither have the bv keys below. A getter answers
    // false for an unregistered key, so such a field changes only when the caller registered the
    // option on the parser.
    read(p, "ack", &o->ack);
    read(p, "pure_literal_filter", &o->pure_literal_filter);
    read_keyword(p, "restarts", {{"normal", 0}, {"quick", 1}, {"adaptive", 2}}, &o->restarts);
    read(p, "random_decisions", &o->random_decisions);
    if (p.get_flag_option("solve")) {
        if (g) {
            g->solve = true;
            g->cnf = true;
            // Relies on the input step having run. For DIMACS input, canonize is left as it is, so
            // an explicit -canonize still counts.
            if (g->input != 3) o->canonize = true;
        } else {
            o->canonize = true;
        }
    }
    if (p.get_flag_option("allsat")) o->allsat = true;
    if (g) p.get_str_option("allsat_important", &g->allsat_important);
    int verbosity;
    // Acts on the shared logger at once instead of going into a record. Positive levels collapse
    // to 1, so -verbosity=3 and -verbosity=1 do the same, while 0 stays 0.
    if (p.get_int_option("verbosity", &verbosity)) the_logger().verbosity = verbosity > 0 ? 1 : verbosity;
    read(p, "split_eq", &o->split_eq);
    read(p, "ibliwi", &o->ibliwi);
    read_keyword(p, "dual_rail", {{"off", 0}, {"cnf", 1}, {"circuit", 2}}, &o->dual_rail);
    if (g) {
        if (p.get_flag_option("info")) g->info = true;
        // The engine record and the front-end record each have their own field, so both are set
        // together.
        if (p.get_flag_option("print_model")) g->print_model = o->print_model = true;
    }
    read(p, "bit_blast", &o->bit_blast);
    read_bv_steps(p, o);
    read(p, "bv_preproc", &o->bv_preproc);
    read(p, "bv_verbose", &o->bv_verbose);
    read(p, "bv_tier", &o->bv_tier);
    read(p, "bv_lazy_tier", &o->bv_lazy_tier);
    read(p, "bv_simp", &o->bv_simp);
}

// Steps from the theory combination to the end.
void read_solver_options(const OptionParser& p, SmtOptions* o, GlobalOptions* g) {
    int32_t comb;
    if (read_keyword(p, "tcomb", {{"off", 0}, {"dtc", 1}, {"ack", 2}, {"decide", 3}}, &comb)) {
        // The method is spread over two switches, and "decide" (3) turns on both. Both are
        // assigned, not just raised, so -tcomb=off clears what a preset or the earlier ack step
        // had set.
        o->dtc = comb == 1 || comb == 3;
        o->ack = comb == 2 || comb == 3;
        if (comb == 1 && g) g->purify = true;
    }
    if (g && p.get_flag_option("purify")) g->purify = true;
    std::vector<std::string> names;
    // The names are all checked against the registry before the record changes. The list then
    // replaces a preset's solvers instead of extending them, and keeps the command-line order,
    // which matters to the solver.
    if (p.get_list_option("tsolver", &names)) {
        const TheorySolverManager& registry = the_theory_solver_manager();
        for (const std::string& n : names)
            if (!registry.has_solver(n)) invalid("tsolver", n);
        o->tsolver = names;
    }
    read_levels(p, "deduction", &o->deduction, &o->deduction_per_solver);
    // Runs after read_general_options so that interpolation can override the canonize and
    // toplevelprop values read there.
    if (g) read_front_end_proof_options(p, o, g);
    read_keyword(p, "la_itp_mode", {{"orig", 0}, {"new", 1}}, &o->la_itp_mode);
    read(p, "dyn_ack", &o->dyn_ack);
    int threshold;
    if (p.get_int_option("dyn_ack_threshold", &threshold)) {
        // Zero would pass the parser's digit check, so it is refused here; there is no other bound
        // on the threshold.
        if (threshold == 0) invalid("dyn_ack_threshold", "0");
        o->dyn_ack_threshold = threshold;
    }
    read(p, "dyn_ack_limit", &o->dyn_ack_limit);
    read(p, "incr_tsolvers", &o->incr_tsolvers);
    read(p, "ghost_filter", &o->ghost_filter);
    read(p, "mixed_cs", &o->mixed_cs);
    // Follows the same rule as deduction: one value for the common field, several for the
    // per-solver list.
    read_levels(p, "impl_expl_threshold", &o->impl_expl_threshold,
                &o->impl_expl_threshold_per_solver);
    read(p, "frequent_reduce_db", &o->frequent_reduce_db);
    read(p, "expensive_ccmin", &o->expensive_ccmin);
    read(p, "permanent_theory_lemmas", &o->permanent_theory_lemmas);
    read(p, "aep", &o->aep);
    read(p, "conservative_memory_usage", &o->conservative_memory_usage);
}

}  // namespace

void option_error_handler(const char* name, const char* value) {
    // A null and an empty value both count as "no value" and select the unknown-option message.
    if (value && *value)
        std::fprintf(stderr, "Invalid value `%s' for option `%s'\n", value, name);
    else
        std::fprintf(stderr, "Unknown option `%s'\n", name);
    std::fprintf(stderr, "Try %s -help for a list of valid options\n",
                 program_name ? program_name : "");
    std::fflush(stderr);
    // In a fuzzing build this leaves by an exception, so callers must not rely on the process
    // being gone.
    os::exit_process(1);
}

void set_options(OptionParser& parser, bool library) {
    // The result of add_option is ignored on purpose of keeping entries: a key the caller
    // registered earlier makes it answer false and change nothing.
    for (const OptionRow& row : kOptionTable)
        if (!library || row.library) parser.add_option(row.name, row.type, row.help);
}

std::vector<std::string> parse_cmdline(OptionParser& parser, int argc, const char* const* argv,
                                       SmtOptions* options, GlobalOptions* global) {
    std::vector<std::string> rest;
    // Replaces a handler the caller may have set, and stays installed on the parser afterwards.
    parser.set_error_handler(option_error_handler);
    // The answer needs no test: at the first bad argument the parser calls the handler just
    // installed, which does not return, so coming back means every argument was accepted.
    parser.parse_args(argc, argv, rest);

    // Comes before the values are interpreted, so -help works together with, say, an unsupported
    // -logic; an argument the parser itself rejects has already ended the run. When both are
    // given, -help wins over -version.
    if (parser.get_flag_option("help")) {
        std::string header = "Usage: ";
        header += program_name ? program_name : "";
        header += " [options] input_file";
        parser.print_help(stdout, header, ORDER_NAME);
        std::fflush(stdout);
        os::exit_process(0);
    }
    if (parser.get_flag_option("version")) {
        std::printf("%s\n", version_string().c_str());
        std::fflush(stdout);
        os::exit_process(0);
    }
    // The general step must come first, since the solver step overrides some of its results.
    // `options` must not be null here, while `global` may be.
    read_general_options(parser, options, global);
    read_solver_options(parser, options, global);
    return rest;
}

}  // namespace qorv
