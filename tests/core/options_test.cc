/*
 * Exercises the option table, the parsing of command lines into option records, and the version
 * line. Each parse gets a fresh parser from library_parser or full_parser, and run passes it the
 * arguments together with the records to fill. The tests then compare those records with expected
 * values, either as a whole through options_diff or field by field. Parses that end the process or
 * touch process-wide state run in a child and are judged by its exit status and captured output.
 */
#include "core/options.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/logger.h"
#include "core/version.h"
#include "options_compare.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using Strings = std::vector<std::string>;

// The option names of `p` in registration order.
Strings names_in_order(const OptionParser& p) {
    // The options are stored by key, so walking them need not give registration order. With the
    // index first in the pair, the default pair comparison sorts by index.
    std::vector<std::pair<int32_t, std::string>> by_index;
    for (const auto& [key, opt] : p.options) by_index.emplace_back(opt.index, opt.name);
    std::sort(by_index.begin(), by_index.end());
    Strings names;
    for (auto& e : by_index) names.push_back(e.second);
    return names;
}

// Returns what parse_cmdline hands back, the arguments that are not options. Leaving out g means
// parsing without a front-end record, which changes what several options do.
std::vector<std::string> run(OptionParser& p, const Strings& args, SmtOptions* o,
                             GlobalOptions* g = nullptr) {
    // Slot 0 is where a C argument vector holds the program name, so the real arguments start at
    // 1. The pointers borrow from args, which must stay unchanged until parse_cmdline returns.
    std::vector<const char*> argv{""};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parse_cmdline(p, static_cast<int>(argv.size()), argv.data(), o, g);
}

// Passing true selects the reduced table of 20 options; false gives the 46 of the full one.
OptionParser library_parser() {
    OptionParser p;
    set_options(p, true);
    return p;
}

// The full table plus the keys the option setup reads but does not register.
OptionParser full_parser() {
    OptionParser p;
    set_options(p, false);
    // Without these entries the parser would reject the names as unknown options, and the setup
    // code behind them could not be reached from a command line.
    p.add_option("ack", OPT_BOOL, "");
    p.add_option("incr_tsolvers", OPT_BOOL, "");
    p.add_option("la_itp_mode", OPT_STRING, "");
    p.add_option("itp_proof_manip", OPT_BOOL, "");
    p.add_option("itp_unsat_core", OPT_BOOL, "");
    p.add_option("bv", OPT_LIST, "");
    p.add_option("bv_preproc", OPT_BOOL, "");
    p.add_option("bv_verbose", OPT_INT, "");
    p.add_option("bv_tier", OPT_INT, "");
    p.add_option("bv_lazy_tier", OPT_BOOL, "");
    p.add_option("bv_simp", OPT_BOOL, "");
    return p;
}

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// reads as an empty string, so the golden test then fails on the mismatch.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OptionTable, LibraryTableHoldsTheTwentyOptionsInOrder) {
    OptionParser p = library_parser();
    // The whole list is compared, so an option that is added, dropped or moved fails here.
    EXPECT_EQ(names_in_order(p),
              (Strings{"sl", "toplevelprop", "split_eq", "ibliwi", "pure_literal_filter", "restarts",
                       "random_decisions", "deduction", "dual_rail", "dyn_ack",
                       "dyn_ack_threshold", "dyn_ack_limit", "ghost_filter", "mixed_cs",
                       "impl_expl_threshold", "frequent_reduce_db", "expensive_ccmin",
                       "permanent_theory_lemmas", "aep", "conservative_memory_usage"}));
    // This is the parser's own counter, checked apart from the names, which come from the stored
    // entries.
    EXPECT_EQ(p.num_registered, 20);
}

TEST(OptionTable, FullTableRegistersFortySixOptionsWithTheirTypes) {
    // Built directly because full_parser adds eleven more options, which would spoil the count.
    OptionParser p;
    set_options(p, false);
    Strings names = names_in_order(p);
    // Must be an ASSERT: the lines below index into names and would read past the end of a shorter
    // list.
    ASSERT_EQ(names.size(), 46u);
    EXPECT_EQ(names.front(), "input");
    EXPECT_EQ(names[8], "sl");
    EXPECT_EQ(names[27], "version");
    EXPECT_EQ(names.back(), "conservative_memory_usage");
    const struct {
        const char* name;
        OptionType type;
    } types[] = {{"input", OPT_STRING},   {"canonize", OPT_FLAG}, {"check_daisy_csp", OPT_BOOL},
                 {"tsolver", OPT_LIST},   {"sl", OPT_INT},        {"deduction", OPT_LIST},
                 {"restarts", OPT_STRING}, {"verbosity", OPT_INT}, {"use_proof_logging", OPT_FLAG},
                 {"aep", OPT_BOOL}};
    for (const auto& t : types) {
        OptionType got = OPT_FLAG;
        // Two rows expect OPT_FLAG, which is also the starting value of got. Asserting that the
        // option exists keeps a missing one from passing on that value.
        ASSERT_TRUE(p.has_option(t.name, &got)) << t.name;
        EXPECT_EQ(got, t.type) << t.name;
    }
    // A second registration keeps what is there.
    p.set_option_help("sl", "mine");
    set_options(p, false);
    // Registering a name again does not advance the counter: 46, not 92.
    EXPECT_EQ(p.num_registered, 46);
    EXPECT_EQ(p.get_option_help("sl"), "mine");
}

TEST(OptionTable, LibraryHelpMatchesTheGoldenText) {
    OptionParser p = library_parser();
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    p.print_help(f, "Library options:", ORDER_REGISTRATION);
    // buf and len are dependable only after the stream is flushed or closed, so the close comes
    // before the copy. The buffer is then the caller's to free.
    std::fclose(f);
    std::string help(buf, len);
    free(buf);
    // The match is byte for byte, so a wanted change to a library option's help also needs the
    // golden file updated.
    EXPECT_EQ(help, read_file(std::string(QORV_TEST_DATA_DIR) + "/core/library_options_help.txt"));
}

TEST(OptionTable, TcombHelpShowsOneLinePerMethod) {
    OptionParser p;
    set_options(p, false);
    // The longest expected line has 47 characters and so fits the width of 48. The 33-character
    // heading leaves room for more words, so the splits cannot come from the width alone. The
    // empty last entry is part of the expected result.
    std::vector<std::string> lines = wrap_help_text(p.get_option_help("tcomb"), 48);
    EXPECT_EQ(lines, (Strings{"Select theory combination method:",
                              "- off: do not use theory combination (default).",
                              "- ack: use Ackermann's expansion.",
                              "- dtc: use Delayed Theory Combination.",
                              "- decide: use heuristics to select ack or dtc.", ""}));
}

// Options and the record changes they make, from a default record.
struct SetupCase {
    Strings args;
    std::function<void(SmtOptions&)> expect;
};

// make is called once per case, so nothing parsed in one case carries over to the next. Both
// records start from defaults; run fills got and expect edits want. Because options_diff looks at
// the listed fields and not just the edited ones, a case also fails on a side effect it does not
// mention. The message shows the differing names and the command line.
void check_cases(const std::vector<SetupCase>& cases, OptionParser (*make)()) {
    for (const SetupCase& c : cases) {
        OptionParser p = make();
        SmtOptions got, want;
        run(p, c.args, &got);
        c.expect(want);
        std::string where;
        for (const std::string& a : c.args) where += a + " ";
        EXPECT_EQ(test::options_diff(got, want), "") << where;
    }
}

// One -deduction or -impl_expl_threshold sets the plain field. With two or more, the values go in
// order to the _per_solver vector and the plain field keeps its default: -deduction=2 -deduction=1
// gives {2, 1}. For -restarts and -dual_rail the last value wins, so normal followed by adaptive
// stores 2, and circuit followed by off is back at the default.
TEST(OptionSetup, LibraryOptionsReachTheRecord) {
    check_cases(
        {
            {{}, [](SmtOptions&) {}},
            {{"-deduction=2"}, [](SmtOptions& o) { o.deduction = 2; }},
            {{"-deduction=2", "-deduction=1"},
             [](SmtOptions& o) { o.deduction_per_solver = {2, 1}; }},
            {{"-impl_expl_threshold=5"}, [](SmtOptions& o) { o.impl_expl_threshold = 5; }},
            {{"-impl_expl_threshold=0", "-impl_expl_threshold=30", "-impl_expl_threshold=4"},
             [](SmtOptions& o) { o.impl_expl_threshold_per_solver = {0, 30, 4}; }},
            {{"-restarts=quick"}, [](SmtOptions& o) { o.restarts = 1; }},
            {{"-restarts=normal", "-restarts=adaptive"}, [](SmtOptions& o) { o.restarts = 2; }},
            {{"-dual_rail=cnf"}, [](SmtOptions& o) { o.dual_rail = 1; }},
            {{"-dual_rail=circuit"}, [](SmtOptions& o) { o.dual_rail = 2; }},
            {{"-dual_rail=circuit", "-dual_rail=off"}, [](SmtOptions&) {}},
            {{"-split_eq", "-ibliwi", "-pure_literal_filter", "-random_decisions", "-dyn_ack",
              "-ghost_filter", "-frequent_reduce_db"},
             [](SmtOptions& o) {
                 o.split_eq = o.ibliwi = o.pure_literal_filter = o.random_decisions = true;
                 o.dyn_ack = o.ghost_filter = o.frequent_reduce_db = true;
             }},
            {{"-no_mixed_cs", "-no_expensive_ccmin", "-no_permanent_theory_lemmas", "-no_aep"},
             [](SmtOptions& o) {
                 o.mixed_cs = o.expensive_ccmin = o.permanent_theory_lemmas = o.aep = false;
             }},
            {{"-sl=3", "-toplevelprop=2", "-dyn_ack_threshold=7", "-dyn_ack_limit=9",
              "-conservative_memory_usage=4"},
             [](SmtOptions& o) {
                 // The five values are all different, so a value stored in the wrong field shows
                 // up in the diff.
                 o.sl = 3;
                 o.toplevelprop = 2;
                 o.dyn_ack_threshold = 7;
                 o.dyn_ack_limit = 9;
                 o.conservative_memory_usage = 4;
             }},
        },
        library_parser);
}

TEST(OptionSetup, FullTableWithoutFrontEndRecord) {
    check_cases(
        {
            {{"-tsolver=la", "-tsolver=euf"}, [](SmtOptions& o) { o.tsolver = {"la", "euf"}; }},
            {{"-tcomb=dtc"}, [](SmtOptions& o) { o.dtc = true; }},
            {{"-tcomb=ack"}, [](SmtOptions& o) { o.ack = true; }},
            {{"-tcomb=decide"}, [](SmtOptions& o) { o.ack = o.dtc = true; }},
            {{"-solve"}, [](SmtOptions& o) { o.canonize = true; }},
            {{"-canonize", "-allsat", "-bit_blast", "-check_daisy_csp"},
             [](SmtOptions& o) { o.canonize = o.allsat = o.bit_blast = o.check_daisy_csp = true; }},
            // Front-end options change nothing without a front-end record.
            {{"-logic=QF_LRA", "-print_model", "-input=smt", "-unsat_core=f", "-interpolate=x",
              "-use_proof_logging", "-itp_proof_manip"},
             [](SmtOptions&) {}},
            {{"-ack", "-incr_tsolvers", "-la_itp_mode=new", "-bv_preproc", "-bv_verbose=2",
              "-bv_tier=3", "-bv_lazy_tier", "-bv_simp"},
             [](SmtOptions& o) {
                 // These options exist only because full_parser adds them. The interpolation mode
                 // is typed as a word and stored as a number, new becoming 1.
                 o.ack = o.incr_tsolvers = o.bv_preproc = o.bv_lazy_tier = o.bv_simp = true;
                 o.la_itp_mode = 1;
                 o.bv_verbose = 2;
                 o.bv_tier = 3;
             }},
            {{"-bv=cluster", "-bv=timeout=12", "-bv=step", "-bv=horiz", "-bv=simp", "-bv=step",
              "-bv=timeout=7"},
             [](SmtOptions& o) {
                 // -bv=step separates steps, and the settings between two separators build one
                 // step in any order. Here cluster and timeout=12 form the first, horiz and simp
                 // the second with its timeout left at 0, and timeout=7 the third, which needs no
                 // closing separator.
                 o.bv = {test::bv_step(12, true), test::bv_step(0, false, true, true),
                         test::bv_step(7)};
             }},
        },
        full_parser);
}

TEST(OptionSetup, NegatedBooleansStoreFalseAndListsReplace) {
    OptionParser p = full_parser();
    SmtOptions o;
    // The fields start out set, so the test can tell storing false from leaving them alone. The
    // preset "bv" must be gone afterwards: parsed solvers replace the list and are not appended to
    // it. -tcomb=off has to clear both dtc and ack.
    o.split_eq = o.dtc = o.ack = true;
    o.tsolver = {"bv"};
    run(p, {"-no_split_eq", "-tcomb=off", "-tsolver=dl"}, &o);
    EXPECT_FALSE(o.split_eq);
    EXPECT_FALSE(o.dtc);
    EXPECT_FALSE(o.ack);
    EXPECT_EQ(o.tsolver, Strings{"dl"});
}

TEST(OptionSetup, ReturnsTheArgumentsThatAreNotOptions) {
    OptionParser p = library_parser();
    SmtOptions o;
    // Options may stand between other arguments: -sl=1 is taken out and the rest keep their order,
    // the empty argument included.
    EXPECT_EQ(run(p, {"a.smt", "-sl=1", "b", ""}, &o), (Strings{"a.smt", "b", ""}));
    EXPECT_EQ(o.sl, 1);
    OptionParser q = library_parser();
    EXPECT_EQ(run(q, {"x", "y"}, &o), (Strings{"x", "y"}));
}

TEST(OptionSetup, FrontEndRecord) {
    // Unlike check_cases, each check looks just at the fields it names, so other changes to the
    // records go unnoticed here.
    struct Case {
        Strings args;
        std::function<void(SmtOptions&, GlobalOptions&)> check;
    };
    const std::vector<Case> cases = {
        {{"-logic=QF_LRA", "-sl=0"},
         [](SmtOptions& o, GlobalOptions& g) {
             EXPECT_EQ(g.logic, "QF_LRA");
             // No -tsolver is given, so this list comes from the logic. The next case swaps the
             // two options and still expects sl to be 0: position on the command line does not
             // decide between preset and explicit value.
             EXPECT_EQ(o.tsolver, (Strings{"euf", "la"}));
             EXPECT_EQ(o.sl, 0);  // the explicit option beats the preset
             EXPECT_TRUE(g.cnf);
         }},
        {{"-sl=0", "-logic=QF_LRA"}, [](SmtOptions& o, GlobalOptions&) { EXPECT_EQ(o.sl, 0); }},
        {{"-input=dimacs", "-solve"},
         [](SmtOptions& o, GlobalOptions& g) {
             // Formats are stored as numbers, and input and output count separately: foci is input
             // 4, dot is output 5, and dimacs is 3 in both.
             EXPECT_EQ(g.input, 3);
             // With a front-end record -solve sets g.solve and leaves canonize off; without one it
             // sets canonize.
             EXPECT_FALSE(o.canonize);
             EXPECT_TRUE(g.solve);
             EXPECT_TRUE(g.cnf);
         }},
        {{"-input=dimacs", "-interpolate=x"},
         [](SmtOptions& o, GlobalOptions& g) {
             // Neither -solve nor -canonize is on this command line, yet both effects are expected
             // along with proof logging.
             EXPECT_TRUE(o.canonize);
             EXPECT_TRUE(g.solve);
             EXPECT_EQ(g.interpolate, "x");
             EXPECT_EQ(o.toplevelprop, 0);
             EXPECT_EQ(o.use_proof_logging, 1);
         }},
        {{"-smtcomp", "-output=dot"},
         [](SmtOptions&, GlobalOptions& g) {
             // There is no -input here, so the input format follows from -smtcomp.
             EXPECT_EQ(g.input, 2);
             EXPECT_TRUE(g.smtcomp);
             EXPECT_EQ(g.output, 5);
             // The first case, without these two options, ends with cnf true.
             EXPECT_FALSE(g.cnf);
         }},
        {{"-input=foci", "-output=dimacs", "-outfile=o.cnf"},
         [](SmtOptions&, GlobalOptions& g) {
             EXPECT_EQ(g.input, 4);
             EXPECT_EQ(g.output, 3);
             EXPECT_TRUE(g.cnf);
             EXPECT_EQ(g.outfile, "o.cnf");
         }},
        {{"-unsat_core=core.txt"},
         [](SmtOptions& o, GlobalOptions& g) {
             EXPECT_EQ(g.unsat_core, "core.txt");
             EXPECT_EQ(o.use_proof_logging, 1);
         }},
        {{"-unsat_core=core.txt", "-ext_unsat_core"},
         [](SmtOptions& o, GlobalOptions& g) {
             EXPECT_TRUE(g.ext_unsat_core);
             // -ext_unsat_core takes back the proof logging that -unsat_core asks for by itself: 0
             // here, 1 in the case before.
             EXPECT_EQ(o.use_proof_logging, 0);
         }},
        {{"-use_proof_logging", "-itp_proof_manip", "-print_proof=p"},
         [](SmtOptions& o, GlobalOptions& g) {
             // This field is a level and not a flag: 2 with -itp_proof_manip, 1 in the next case,
             // where that option is negated.
             EXPECT_EQ(o.use_proof_logging, 2);
             EXPECT_TRUE(o.itp_proof_manip);
             EXPECT_EQ(g.print_proof, "p");
         }},
        {{"-no_itp_proof_manip", "-itp_debug_files", "-itp_unsat_core"},
         [](SmtOptions& o, GlobalOptions& g) {
             EXPECT_EQ(o.use_proof_logging, 1);
             EXPECT_TRUE(g.itp_debug_files);
             EXPECT_TRUE(g.itp_unsat_core);
         }},
        {{"-tcomb=dtc", "-print_model", "-info", "-allsat_important=imp"},
         [](SmtOptions& o, GlobalOptions& g) {
             EXPECT_TRUE(o.dtc);
             // Follows from -tcomb=dtc, as -purify is not given.
             EXPECT_TRUE(g.purify);
             EXPECT_TRUE(g.print_model);
             // The option lands in both records, while without a front-end record it leaves
             // SmtOptions untouched.
             EXPECT_TRUE(o.print_model);
             EXPECT_TRUE(g.info);
             EXPECT_EQ(g.allsat_important, "imp");
         }},
        {{"-purify", "-cnf"},
         [](SmtOptions&, GlobalOptions& g) {
             EXPECT_TRUE(g.purify);
             EXPECT_TRUE(g.cnf);
         }},
    };
    for (const Case& c : cases) {
        OptionParser p = full_parser();
        SmtOptions o;
        GlobalOptions g;
        run(p, c.args, &o, &g);
        // front() requires every case to have at least one argument.
        SCOPED_TRACE(c.args.front());
        c.check(o, g);
    }
}

TEST(OptionSetup, VerbosityIsCappedAtOne) {
    for (const char* arg : {"-verbosity=5", "-verbosity=1", "-verbosity=0"}) {
        auto r = test::run_in_child([arg] {
            OptionParser p = full_parser();
            SmtOptions o;
            // Starts above the cap, so a parse that failed to write the level would print 3. A
            // value of 5 is cut to 1, while 1 and 0 are kept. The logger is process-wide, hence
            // the child.
            the_logger().verbosity = 3;
            run(p, {arg}, &o);
            std::printf("%d", the_logger().verbosity);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(arg) == "-verbosity=0" ? "0" : "1") << arg;
    }
}

// Option errors end the process with status 1 and a message on stderr.
TEST(OptionSetup, BadOptionsEndTheProcess) {
    // An unregistered name is quoted as typed, with dash and value, but -sl and -split_eq= lack a
    // value and are reported by bare name. Bad values are quoted next to the option name without
    // its no_ prefix, so -no_aep=1 complains about `1' for `aep'. The value 2147483648 is one more
    // than a 32-bit signed integer can hold. In repeated options a good first value does not
    // excuse a bad second one.
    const struct {
        // Selects the parser. -logic and -verbosity are in the full table, so they are unknown
        // just for the library one.
        bool library;
        Strings args;
        // Holds the first line of the message; the hint that follows it is the same for all cases
        // and is added in the check.
        const char* err;
    } cases[] = {
        {true, {"-logic=QF_LRA"}, "Unknown option `-logic=QF_LRA'\n"},
        {true, {"-verbosity=1"}, "Unknown option `-verbosity=1'\n"},
        {true, {"-sl"}, "Unknown option `sl'\n"},
        {true, {"-dyn_ack_threshold=0"}, "Invalid value `0' for option `dyn_ack_threshold'\n"},
        {true, {"-toplevelprop=3"}, "Invalid value `3' for option `toplevelprop'\n"},
        {true, {"-sl=2147483648"}, "Invalid value `2147483648' for option `sl'\n"},
        {true, {"-deduction=2147483648"}, "Invalid value `2147483648' for option `deduction'\n"},
        {true, {"-impl_expl_threshold=1", "-impl_expl_threshold=99999999999"},
         "Invalid value `99999999999' for option `impl_expl_threshold'\n"},
        {true, {"-split_eq=yes"}, "Invalid value `yes' for option `split_eq'\n"},
        {true, {"-split_eq="}, "Unknown option `split_eq'\n"},
        {true, {"-deduction=x"}, "Invalid value `x' for option `deduction'\n"},
        {true, {"-deduction=2", "-deduction=-1"}, "Invalid value `-1' for option `deduction'\n"},
        {true, {"-impl_expl_threshold=1.5"}, "Invalid value `1.5' for option `impl_expl_threshold'\n"},
        {true, {"-restarts=fast"}, "Invalid value `fast' for option `restarts'\n"},
        {true, {"-dual_rail=both"}, "Invalid value `both' for option `dual_rail'\n"},
        {true, {"-no_aep=1"}, "Invalid value `1' for option `aep'\n"},
        {false, {"-tsolver=la", "-tsolver=foo"}, "Invalid value `foo' for option `tsolver'\n"},
        {false, {"-tsolver=LA"}, "Invalid value `LA' for option `tsolver'\n"},
        {false, {"-tcomb=maybe"}, "Invalid value `maybe' for option `tcomb'\n"},
        {false, {"-la_itp_mode=x"}, "Invalid value `x' for option `la_itp_mode'\n"},
        {false, {"-bv=timeout"}, "Invalid value `timeout' for option `bv'\n"},
        {false, {"-bv=limit=3"}, "Invalid value `limit=3' for option `bv'\n"},
        {false, {"-logic=qf_uf"}, "Invalid value `qf_uf' for option `logic'\n"},
        {false, {"-input=c"}, "Invalid value `c' for option `input'\n"},
        {false, {"-output=smt2"}, "Invalid value `smt2' for option `output'\n"},
    };
    for (const auto& c : cases) {
        auto r = test::run_in_child([&c] {
            OptionParser p = c.library ? library_parser() : full_parser();
            SmtOptions o;
            GlobalOptions g;
            run(p, c.args, &o, &g);
        });
        EXPECT_TRUE(r.exited) << c.err;
        EXPECT_EQ(r.status, 1) << c.err;
        // The two spaces after "Try" surround an empty program name, which this child does not
        // set.
        EXPECT_EQ(r.err, std::string(c.err) + "Try  -help for a list of valid options\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(OptionSetup, ErrorHintNamesTheProgram) {
    auto r = test::run_in_child([] {
        // The name is process-wide. Setting it in the child keeps it out of the hints and help of
        // the other tests.
        program_name = "qsolve";
        OptionParser p = library_parser();
        SmtOptions o;
        run(p, {"-restarts=fast"}, &o);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Invalid value `fast' for option `restarts'\n"
              "Try qsolve -help for a list of valid options\n");
}

TEST(OptionSetup, HelpPrintsTheTableByNameAndExits) {
    auto r = test::run_in_child([] {
        program_name = "qsolve";
        OptionParser p = full_parser();
        SmtOptions o;
        run(p, {"-version", "-help", "-restarts=fast"}, &o);  // help wins; exits first
    });
    // The bad -restarts value would have ended the run with status 1 and a message, so status 0
    // and an empty stderr show that it was not acted on.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The parent builds the same table and prints it itself, which gives the text expected from
    // the child.
    OptionParser p = full_parser();
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    p.print_help(f, "Usage: qsolve [options] input_file", ORDER_NAME);
    std::fclose(f);
    EXPECT_EQ(r.out, std::string(buf, len));
    free(buf);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // full_parser registers ack after the whole table, so finding it first shows that the order is
    // by name.
    EXPECT_EQ(r.out.rfind("Usage: qsolve [options] input_file\n -[no_]ack ", 0), 0u);
}

TEST(OptionSetup, VersionPrintsOneLineAndExits) {
    auto r = test::run_in_child([] {
        OptionParser p = full_parser();
        SmtOptions o;
        run(p, {"-version"}, &o);
    });
    EXPECT_EQ(r.status, 0);
    // version_string has no line end of its own; the option adds it.
    EXPECT_EQ(r.out, version_string() + "\n");

    // The day may begin with a space because the date has the form of __DATE__, which pads
    // one-digit days that way. The single capture group is the gmp version.
    const std::regex shape(
        R"(Quorvex v[0-9]+\.[0-9]+\.[0-9]+-itp \([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} )"
        R"([0-9]{2}:[0-9]{2}:[0-9]{2}, gmp ([^,]+), gcc [0-9]+\.[0-9]+\.[0-9]+\))");
    // A named string is needed because the match results point into it; a temporary would be gone
    // before m is read.
    const std::string line = version_string();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    // Compares with the string the gmp library itself exports, so the printed version has to agree
    // with the library in use.
    EXPECT_EQ(m[1].str(), gmp_version);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
