// smt_solve: solves one SMT-LIB 1 (.smt) or native file through the C API.
// The theories come from the file's logic (":logic" of an SMT-LIB 1
// benchmark); a file that names no logic this driver knows gets the theories
// its terms need (EUF for uninterpreted functions, integer or real
// arithmetic, bit-vectors; EUF alone for a Boolean file). Options given as
// name=value are queued with qorv_set_option before the assertion.
//
// usage: smt_solve FILE [--model] [--stats] [--theory=utvpi] [--tsolver=NAME]
//                  [--comb=ack|dtc|none] [--itp] [name=value ...]
// --theory=utvpi decides the arithmetic of the file with the UTVPI solver
// instead of the logic's own. --tsolver=NAME puts the registered theory
// solver NAME in place of the solver of the same kind in the logic's list
// (EUF; arithmetic: la, laz, lazold, dl, utvpi; bit-vectors: bv, bvb), as
// the tsolver option of the command line does (an internal hook: the C API
// offers only the theories); a name the list has no place for is refused.
// --comb chooses the combination of EUF with arithmetic: Ackermann
// expansion, delayed theory combination or none; without it a logic that
// mixes EUF with another theory takes its preset's combination (Ackermann
// expansion for EUF with bit-vectors, which has no preset). --itp switches
// interpolation on (under delayed combination, the emulation that replaces
// splitting).
// --stats prints to stderr, after the answer, the conflict counters of the
// constraint-simplex integer handler when "lazold" was used, then the
// engine's statistics.
// Prints sat, unsat or unknown on the first line and exits 10, 20 or 0; with
// --model, then every variable of the model with its value; then, for "laz"
// and "lazold", the integer solver's calls and conflicts on a "c" line. A file that
// cannot be opened, or an argument refused: a message and status 1; reader
// errors end the process with the reader's message and status.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/api_guard.h"
#include "api/env.h"
#include "core/smt_options.h"
#include "core/smtlib_presets.h"
#include "engine/smt_solver.h"
#include "engine/theory_footprint.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/eulersolver/euler_solver_interface.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"
#include "theorysolver/lasolver/laz_solver_interface.h"
#include "quorvex"

namespace {

// The logic named by ":logic NAME" in the text; empty when none.
std::string logic_of(const std::string& text) {
    const size_t at = text.find(":logic");
    if (at == std::string::npos) return "";
    std::istringstream rest(text.substr(at + 6));
    std::string name;
    rest >> name;
    while (!name.empty() && (name.back() == ')' || name.back() == ';')) name.pop_back();
    return name;
}

// The theories of a logic; empty for a logic this driver does not know.
std::vector<qorv_theory> theories_of(const std::string& logic) {
    static const std::map<std::string, std::vector<qorv_theory>> table = {
        {"QF_UF", {QORV_UF}},
        {"QF_IDL", {QORV_IDL}},
        {"QF_RDL", {QORV_RDL}},
        {"QF_LIA", {QORV_LIA}},
        {"QF_LRA", {QORV_LRA}},
        {"QF_UFIDL", {QORV_UF, QORV_IDL}},
        {"QF_UFRDL", {QORV_UF, QORV_RDL}},
        {"QF_UFLIA", {QORV_UF, QORV_LIA}},
        {"QF_UFLRA", {QORV_UF, QORV_LRA}},
        {"QF_BV", {QORV_WORD}},
        {"QF_UFBV", {QORV_UF, QORV_WORD}},
    };
    auto it = table.find(logic);
    return it == table.end() ? std::vector<qorv_theory>{} : it->second;
}

// The theories the terms of a formula need: EUF first (so that EUF with
// arithmetic selects its logic's preset), then arithmetic (integer when any
// integer term is there), then bit-vectors; EUF alone when none is needed.
std::vector<qorv_theory> theories_for(qorv_term f) {
    const qorv::TheoryFootprint need({qorv::api::live_term(f)});
    std::vector<qorv_theory> theories;
    if (need.functions) theories.push_back(QORV_UF);
    if (need.arithmetic) theories.push_back(need.integer || !need.real ? QORV_LIA : QORV_LRA);
    if (need.words) theories.push_back(QORV_WORD);
    if (theories.empty()) theories.push_back(QORV_UF);
    return theories;
}

// The combination a logic that mixes EUF with another theory gets when no
// --comb is given: its preset's, or Ackermann expansion for EUF with
// bit-vectors (no preset; delayed combination covers arithmetic only).
int default_combination(const std::vector<qorv_theory>& theories) {
    if (theories.size() < 2 || theories.front() != QORV_UF) return QORV_COMB_NONE;
    if (theories.size() == 2 && theories[1] >= QORV_IDL && theories[1] <= QORV_LRA) {
        static const char* const logics[] = {"", "QF_UFIDL", "QF_UFRDL", "QF_UFLIA", "QF_UFLRA"};
        qorv::SmtOptions preset;
        qorv::smtlib::set_options(logics[theories[1]], &preset);
        return preset.ack ? QORV_COMB_ACK : preset.dtc ? QORV_COMB_DTC : QORV_COMB_NONE;
    }
    return QORV_COMB_ACK;
}

// The kinds of theory solvers: a name takes the place of the first solver of
// its kind in a list.
int solver_kind(const std::string& name) {
    if (name == "euf") return 0;
    if (name == "la" || name == "laz" || name == "lazold" || name == "dl" || name == "utvpi") return 1;
    if (name == "bv" || name == "bvb") return 2;
    return -1;
}

// Puts `name` in place of the solver of its kind in the environment's lists;
// false when they hold none of that kind.
bool place_solver(qorv::api::Env& env, const std::string& name) {
    const int kind = solver_kind(name);
    bool placed = false;
    for (std::vector<std::string>* list : {&env.options.tsolver, &env.solver->tsolver_names}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [kind](const std::string& n) { return kind >= 0 && solver_kind(n) == kind; });
        if (it == list->end()) continue;
        *it = name;
        placed = true;
    }
    return placed;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string text_of(qorv_term t) {
    char* s = qorv_term_repr(t);
    std::string r = s != nullptr ? s : "?";
    std::free(s);
    return r;
}

// The conflict counters of every constraint-simplex integer handler of the
// engine, on one line of stderr.
void print_handler_stats(qorv_env e) {
    ::IhSolverCW::Statistics total;
    int handlers = 0;
    for (qorv::TheorySolver* t : qorv::api::env_of(e)->solver->theory_solvers) {
        auto* z = dynamic_cast<qorv::LaZSolverBase*>(t);
        auto* eu = z != nullptr ? dynamic_cast<qorv::EulerSolverInterface*>(z->euler.get()) : nullptr;
        auto* cw = eu != nullptr ? dynamic_cast<::IhSolverCW*>(&eu->front_end().core()) : nullptr;
        if (cw == nullptr) continue;
        handlers++;
        total.runs += cw->stats.runs;
        total.relaxation_conflicts += cw->stats.relaxation_conflicts;
        total.elimination_conflicts += cw->stats.elimination_conflicts;
        total.branch_conflicts += cw->stats.branch_conflicts;
        total.undecided += cw->stats.undecided;
    }
    if (handlers == 0) return;
    std::cerr << "handler runs " << total.runs << " relaxation " << total.relaxation_conflicts << " elimination "
              << total.elimination_conflicts << " branch " << total.branch_conflicts << " undecided "
              << total.undecided << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: smt_solve FILE [--model] [name=value ...]\n";
        return 1;
    }
    const std::string path = argv[1];
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        return 1;
    }
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();

    qorv_env e = qorv_create_env();
    bool utvpi = false;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        utvpi = utvpi || arg == "--theory=utvpi";
        if (arg == "--itp") qorv_init_interpolation(e);
    }
    const qorv_term f = ends_with(path, ".smt") ? qorv_from_smt(e, text.c_str()) : qorv_from_qorv(e, text.c_str());
    if (QORV_ERROR_TERM(f)) {
        std::cerr << "no formula read from " << path << "\n";
        return 1;
    }
    std::vector<qorv_theory> theories = theories_of(logic_of(text));
    if (theories.empty()) theories = theories_for(f);
    // The logic's own combination, also when UTVPI takes its arithmetic.
    const int combination = default_combination(theories);
    for (qorv_theory& t : theories) {
        const bool arithmetic = t == QORV_IDL || t == QORV_RDL || t == QORV_LIA || t == QORV_LRA;
        if (utvpi && arithmetic) t = QORV_UTVPI;
        qorv_add_theory(e, t);
    }
    bool print_model = false, print_stats = false, comb_given = false;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--model") {
            print_model = true;
            continue;
        }
        if (arg == "--theory=utvpi" || arg == "--itp") continue;
        if (arg.rfind("--comb=", 0) == 0) {
            const std::string mode = arg.substr(7);
            if (mode != "ack" && mode != "dtc" && mode != "none") {
                std::cerr << "unknown combination " << mode << "\n";
                return 1;
            }
            qorv_set_theory_combination(e, mode == "ack" ? QORV_COMB_ACK : mode == "dtc" ? QORV_COMB_DTC : QORV_COMB_NONE);
            comb_given = true;
            continue;
        }
        if (arg == "--stats") {
            print_stats = true;
            continue;
        }
        if (arg.rfind("--tsolver=", 0) == 0) {
            const std::string name = arg.substr(10);
            if (!qorv::the_theory_solver_manager().has_solver(name)) {
                std::cerr << "unknown theory solver " << name << "\n";
                return 1;
            }
            if (!place_solver(*qorv::api::env_of(e), name)) {
                std::cerr << "no place for theory solver " << name << ": the logic has no solver of its kind\n";
                return 1;
            }
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "true" : arg.substr(eq + 1);
        if (qorv_set_option(e, name.c_str(), value.c_str()) != 0) {
            std::cerr << "unknown option " << name << "\n";
            return 1;
        }
    }
    if (!comb_given) qorv_set_theory_combination(e, combination);

    if (qorv_assert_formula(e, f) != 0) {
        std::cerr << "the assertion was refused (Ackermann expansion does not go with --itp)\n";
        return 1;
    }
    const int r = qorv_solve(e);
    std::cout << (r == QORV_SAT ? "sat" : r == QORV_UNSAT ? "unsat" : "unknown") << std::endl;
    if (print_stats) {
        print_handler_stats(e);
        qorv::api::env_of(e)->solver->print_stats(std::cerr);
    }
    if (r == QORV_SAT && print_model) {
        std::vector<std::string> lines;
        qorv_model_iterator it = qorv_create_model_iterator(e);
        qorv_term t, v;
        while (qorv_model_iterator_next(it, &t, &v) == 0)
            if (qorv_term_is_variable(t)) lines.push_back(text_of(t) + " = " + text_of(v));
        qorv_destroy_model_iterator(it);
        std::sort(lines.begin(), lines.end());
        for (const std::string& l : lines) std::cout << l << "\n";
    }
    for (qorv::TheorySolver* t : qorv::api::env_of(e)->solver->theory_solvers)
        if (auto* laz = dynamic_cast<qorv::LaZSolverBase*>(t))
            if (auto* euler = dynamic_cast<qorv::EulerSolverInterface*>(laz->euler.get()))
                std::cout << "c integer solver: " << laz->euler_calls << " calls, " << euler->front_end().unsat_count
                          << " conflicts\n";
    qorv_destroy_env(e);
    return r == QORV_SAT ? 10 : r == QORV_UNSAT ? 20 : 0;
}
