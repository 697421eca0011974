// smt_solve_engine: a stand-in for bench/smt_solve until the C API exists.
// Reads one SMT-LIB 1 (or native) file through the parser manager and solves
// it through SmtSolver, along the road an environment takes: options reset,
// the preset of the benchmark's logic, fully incremental theory solvers,
// then the library options given on the command line (as qorv_set_option
// would queue them); if-then-else removal, canonization, polarity analysis,
// CNF conversion, equality splitting and static learning as the options ask;
// the CNF clauses as input clauses and the rest as lemmas.
//
// usage: smt_solve_engine FILE [-option[=value] ...] [--stats]
// Prints sat, unsat or unknown on the first line and exits 10, 20 or 0 (the
// interface of bench/smt_solve, so bench/qf_uf_bench.py can run either).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/logger.h"
#include "core/options.h"
#include "core/smt_options.h"
#include "core/smtlib_presets.h"
#include "engine/smt_solver.h"
#include "parser/parser_manager.h"
#include "preprocess/canonizer.h"
#include "preprocess/cnfizer.h"
#include "preprocess/equality_splitter.h"
#include "preprocess/ite_remover.h"
#include "preprocess/polarity.h"
#include "preprocess/static_learner.h"

using namespace qorv;

namespace {

// Hands the formula's root to the engine as an assertion on the base level.
void assert_root(Formula& f, SmtSolver& engine, PolarityMap& polarities, const SmtOptions& o) {
    IteRemover(&f).remove_term_ite();
    if (o.canonize) Canonizer(&f, false).canonize();
    PolarityChecker(&f).check_polarity(&polarities);
    CNFizer(&f).cnfize();
    f.end_orig_clauses();
    std::vector<Formula::Clause>& clauses = f.get_clauses();
    if (o.split_eq) {
        std::vector<Term*> equalities;
        std::set<Term*> seen;
        for (const auto& c : clauses)
            for (Term* t : c) {
                while (t->get_kind() == Term::TERM_NOT) t = t->get_child(0);
                if (t->get_kind() == Term::TERM_EQUAL && seen.insert(t).second) equalities.push_back(t);
            }
        EqualitySplitter splitter(&f);
        std::vector<Formula::Clause> extra;
        for (Term* e : equalities) {
            Term *le1, *le2;
            splitter.split_equality(e, le1, le2, &extra, true);
        }
        for (auto& c : extra) {
            clauses.push_back(c);
            f.get_clause_flags().push_back(true);
        }
    }
    if (o.sl != 0) StaticLearner(&f, o.sl > 1, o.sl > 2, o.sl > 3).add_lemmas();
    const std::vector<bool>& flags = f.get_clause_flags();
    for (size_t i = 0; i < clauses.size(); i++) {
        const bool lemma = int(i) >= f.num_orig_clauses();
        engine.add_clause(clauses[i], lemma, i < flags.size() ? flags[i] : true);
    }
    clauses.clear();
    f.get_clause_flags().clear();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [-option[=value] ...] [--stats]\n", argv[0]);
        return 1;
    }
    std::vector<const char*> option_args{""};
    bool stats = false;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--stats") == 0)
            stats = true;
        else
            option_args.push_back(argv[i]);
    }
    std::unique_ptr<Formula> f(the_parser_manager().parse_file(argv[1], true, ParserManager::FORMAT_AUTO));
    if (!f) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    Term* root = f->get_root_term();
    const std::string logic = the_parser_manager().logic_name;

    SmtOptions options;
    options.reset();
    if (smtlib::logic_supported(logic)) smtlib::set_options(logic, &options);
    options.incr_tsolvers = true;
    if (option_args.size() > 1) {
        OptionParser parser;
        set_options(parser, true);
        parse_cmdline(parser, int(option_args.size()), option_args.data(), &options, nullptr);
    }
    if (options.tsolver.empty()) options.tsolver = {"euf"};

    SmtSolver engine(options, f.get());
    PolarityMap polarities;
    engine.polarity_map = &polarities;
    bool sat;
    if (root == nullptr || root->get_kind() == Term::TERM_TRUE) {
        sat = true;
    } else if (root->get_kind() == Term::TERM_FALSE) {
        sat = false;
    } else {
        assert_root(*f, engine, polarities, options);
        try {
            sat = engine.solve();
        } catch (const TheorySolver::ExceptionIncomplete&) {
            std::printf("unknown\n");
            return 0;
        }
    }
    std::printf("%s\n", sat ? "sat" : "unsat");
    if (stats) engine.print_stats(std::cout);
    std::fflush(stdout);
    return sat ? 10 : 20;
}
