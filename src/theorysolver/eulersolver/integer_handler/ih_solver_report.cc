// IhSolver: debug printers and the model file written when the inequality
// handler gives up (only while the log asks for debug dumps).
#include <cstdio>
#include <fstream>
#include <iostream>

#include "core/debug_dump.h"
#include "core/logger.h"

#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

// Walks the ids in eq_stack from bottom to top and dereferences the table entry without a test, so
// an id on the stack must have its constraint in equalities.
void IhSolver::print_equalities() {
    std::cout << "EU: Equality list" << std::endl;
    for (uint32_t id : eq_stack) std::cout << "EU: eq" << id << " : " << *equalities[id] << std::endl;
}

void IhSolver::print_inequalities() {
    std::cout << "EU: Inequality list" << std::endl;
    for (uint32_t id : ineq_stack) std::cout << "EU: in" << id << " : " << *inequalities[id] << std::endl;
}

// Slot 0 of both variable vectors is unused, so a std_vars of size 0 or 1 holds nothing to print;
// the early return then leaves out the auxiliary variables too.
void IhSolver::print_variables() {
    if (std_vars.size() < 2) {
        std::cout << "EU: No variables to print" << std::endl;
        return;
    }
    std::cout << "EU: Variable list" << std::endl << "EU: ";
    for (size_t k = 1; k < std_vars.size(); k++)
        if (std_vars[k] != nullptr) std::cout << *std_vars[k] << ' ';
    for (size_t k = 1; k < aux_vars.size(); k++)
        if (aux_vars[k] != nullptr) std::cout << *aux_vars[k] << ' ';
    std::cout << std::endl;
}

void IhSolver::print_substitutions() {
    if (std_vars.size() >= 2) {
        std::cout << "EU: Substitution list" << std::endl;
        // The two vectors may differ in length, so k is checked against both. A set substitution
        // needs its variable to exist, as *std_vars[k] is read without a test.
        for (size_t k = 1; k < std_vars.size() && k < std_substitutions.size(); k++)
            if (std_substitutions[k] != nullptr)
                std::cout << "EU:    " << *std_vars[k] << " --> " << *std_substitutions[k] << " ( eq"
                          << std_subst_source[k] << " ) " << std::endl;
    }
    for (size_t k = 1; k < aux_vars.size() && k < aux_substitutions.size(); k++)
        if (aux_substitutions[k] != nullptr)
            std::cout << "EU:    " << *aux_vars[k] << " --> " << *aux_substitutions[k] << std::endl;
}

void IhSolver::print_current_state() {
    print_equalities();
    print_inequalities();
    print_variables();
    print_substitutions();
}

namespace {

// "VAR " and the variables with ids from 1 (an absent one still gets its
// separator), then " : INTEGER".
void write_var_line(std::ostream& out, const std::vector<IhVariable*>& vars) {
    out << "VAR ";
    // For the slots null, x1, null, x3 the line reads "VAR x1, , x3 : INTEGER".
    for (size_t k = 1; k < vars.size(); k++) {
        if (k > 1) out << ", ";
        if (vars[k] != nullptr) out << *vars[k];
    }
    out << " : INTEGER" << std::endl;
}

}  // namespace

void IhSolver::print_formula_and_model() {
    if (!qorv::debug_dumps_on()) return;
    char stem[64];
    // With dump_counter 3 and instance_number 2 the stem is "model-3-cluster-2-". Two ints of any
    // value fit in the 64 bytes.
    std::snprintf(stem, sizeof stem, "model-%d-cluster-%d-", (int)dump_counter, (int)instance_number);
    const std::string name = qorv::create_debug_dump(stem, ".qorv");
    qorv::Logger& log = qorv::the_logger();
    std::ofstream out;
    if (!name.empty()) out.open(name, std::ios::out | std::ios::trunc);
    // The name has to be tested as well: a stream that was never opened reports no error, so !out
    // alone would miss an empty name.
    if (name.empty() || !out) {
        log << qorv::loglevel(qorv::DEBUG_DUMP_LEVEL) << "EU: (DEBUG) could not open " << stem << "*.qorv"
            << qorv::EndLog;
        return;
    }
    out << "# Standard variables" << std::endl;
    write_var_line(out, std_vars);
    out << std::endl << "# Auxiliary variables" << std::endl;
    write_var_line(out, aux_vars);
    out << std::endl << "# Equality constraints" << std::endl;
    // Counts down from the top of the stack. The decrement sits in the test because i is unsigned:
    // the loop ends after index 0, and an empty stack writes nothing.
    for (size_t i = eq_stack.size(); i-- > 0;) {
        const uint32_t id = eq_stack[i];
        // The reduced form is preferred; the equality as stored is the fallback when none exists.
        const IhConstraint* c = reduced_equalities[id] != nullptr ? reduced_equalities[id] : equalities[id];
        out << "FORMULA " << *c << " # c" << id << std::endl;
    }
    out << std::endl << "# Inequality constraints" << std::endl;
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t id = ineq_stack[i];
        // Inequalities skipped here still show up in the last section, which applies no filter.
        if (is_filtered(id) || substituted_inequalities[id] == nullptr) continue;
        out << "FORMULA " << *substituted_inequalities[id] << " # c" << id << std::endl;
    }
    out << std::endl << "# Original Inequality constraints" << std::endl;
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t id = ineq_stack[i];
        out << "FORMULA " << *inequalities[id] << " # c" << id << std::endl;
    }
    out << std::endl;
    // Closing flushes the buffer, and a failure there sets the stream's error state. Earlier write
    // errors stay set as well, so testing out after the close covers the whole file.
    out.close();
    log << qorv::loglevel(qorv::DEBUG_DUMP_LEVEL) << (out ? "EU: (DEBUG) wrote " : "EU: (DEBUG) could not write ")
        << name << qorv::EndLog;
}
