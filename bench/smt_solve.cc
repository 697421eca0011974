// smt_solve: solves one SMT-LIB 1 (.smt) or native file through the C API.
// The theories come from the file's logic (":logic" of an SMT-LIB 1
// benchmark; UF when the file names none); options given as name=value are
// queued with qorv_set_option before the assertion.
//
// usage: smt_solve FILE [--model] [--stats] [--theory=utvpi] [--tsolver=NAME]
//                  [--comb=ack|dtc] [--itp] [name=value ...]
// --theory=utvpi decides the arithmetic of the file with the UTVPI solver
// instead of the logic's own. --tsolver=NAME puts the registered theory
// solver NAME in place of the integer solver "laz" of the logic's list, as
// the tsolver option of the command line does (an internal hook: the C API
// offers only the theories).
// --comb chooses the combination of EUF with arithmetic: Ackermann
// expansion or delayed theory combination. --itp switches interpolation on
// (under delayed combination, the emulation that replaces splitting).
// --stats prints to stderr, after the answer, the conflict counters of the
// constraint-simplex integer handler when "lazold" was used, then the
// engine's statistics.
// Prints sat, unsat or unknown on the first line and exits 10, 20 or 0; with
// --model, then every variable of the model with its value; then, for "laz"
// and "lazold", the integer solver's calls and conflicts on a "c" line. A file that
// cannot be opened: a message and status 1; reader errors end the process
// with the reader's message and status.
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
#include "engine/smt_solver.h"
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

// The theories of a logic; UF for a logic this driver does not know.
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
    return it == table.end() ? std::vector<qorv_theory>{QORV_UF} : it->second;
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
    for (qorv_theory t : theories_of(logic_of(text))) {
        const bool arithmetic = t == QORV_IDL || t == QORV_RDL || t == QORV_LIA || t == QORV_LRA;
        qorv_add_theory(e, utvpi && arithmetic ? QORV_UTVPI : t);
    }
    bool print_model = false, print_stats = false;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--model") {
            print_model = true;
            continue;
        }
        if (arg == "--theory=utvpi" || arg == "--itp") continue;
        if (arg.rfind("--comb=", 0) == 0) {
            const std::string mode = arg.substr(7);
            if (mode != "ack" && mode != "dtc") {
                std::cerr << "unknown combination " << mode << "\n";
                return 1;
            }
            qorv_set_theory_combination(e, mode == "ack" ? QORV_COMB_ACK : QORV_COMB_DTC);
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
            qorv::api::Env* env = qorv::api::env_of(e);
            for (std::vector<std::string>* list : {&env->options.tsolver, &env->solver->tsolver_names})
                std::replace(list->begin(), list->end(), std::string("laz"), name);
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

    const qorv_term f = ends_with(path, ".smt") ? qorv_from_smt(e, text.c_str()) : qorv_from_qorv(e, text.c_str());
    if (QORV_ERROR_TERM(f)) {
        std::cerr << "no formula read from " << path << "\n";
        return 1;
    }
    qorv_assert_formula(e, f);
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
