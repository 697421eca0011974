/*
 * Writes the clause list as DIMACS and the term graph as dot. write_dimacs goes over the clauses
 * twice, first to number the atoms and then to print, because the header line needs the atom
 * count. write_dot walks down from the root with an explicit stack and prints a term once
 * everything below it has been printed.
 */
#include "printer/dimacs_dot_printer.h"

#include <string>
#include <vector>

#include "core/symbol.h"
#include "printer/formula_printer.h"
#include "printer/smtlib_printer.h"
#include "core/term_index.h"

namespace qorv::printer {

namespace {

// The atom under a literal's negations, and whether their count is odd.
const Term* strip_negations(const Term* lit, bool& negative) {
    // Each negation flips the sign, so a doubly negated atom comes out positive.
    negative = false;
    while (lit->get_kind() == Term::TERM_NOT) {
        lit = lit->get_child(0);
        negative = !negative;
    }
    return lit;
}

}  // namespace

bool write_dimacs(Formula& f, std::ostream& os) {
    const std::vector<Formula::Clause>& clauses = f.get_clauses();
    if (clauses.empty()) return false;
    TermIndex number(f.get_term_bank().get_id_counter());
    uint32_t atoms = 0;
    bool negative;
    for (const Formula::Clause& c : clauses)
        for (const Term* lit : c) {
            const Term* atom = strip_negations(lit, negative);
            // Zero stands for an atom without a number, so numbering starts at 1. DIMACS needs
            // this too, as 0 ends a clause.
            if (!number.get(atom)) number.set(atom, ++atoms);
        }
    os << "p cnf " << atoms << ' ' << clauses.size() << '\n';
    for (const Formula::Clause& c : clauses) {
        for (const Term* lit : c) {
            const uint32_t n = number.get(strip_negations(lit, negative));
            if (negative) os << '-';
            os << n << ' ';
        }
        os << "0\n";
    }
    return true;
}

bool write_dot(Formula& f, std::ostream& os) {
    // Has to come before the root is read, since it may replace it.
    root_from_clauses(f);
    const Term* root = f.get_root_term();
    if (!root) return false;
    os << "digraph G {\n";
    TermIndex written(root->get_id());
    std::vector<const Term*> stack{root};
    std::string name;
    while (!stack.empty()) {
        const Term* t = stack.back();
        // A shared term can be pushed by several parents; copies left after it was written are
        // dropped.
        if (written.get(t)) {
            stack.pop_back();
            continue;
        }
        const unsigned n = t->get_arity();
        bool pushed = false;
        for (unsigned i = 0; i < n; ++i) {
            const Term* a = t->get_child(i);
            if (!written.get(a)) {
                stack.push_back(a);
                pushed = true;
            }
        }
        // The term stays on the stack until its children are written. For a conjunction of a and
        // b, b comes out first, being pushed last.
        if (pushed) continue;
        stack.pop_back();
        written.set(t, 1);
        for (unsigned i = 0; i < n; ++i)
            os << 'v' << t->get_id() << " -> v" << t->get_child(i)->get_id() << ";\n" << std::flush;
        const auto k = t->get_kind();
        if (k == Term::TERM_VARIABLE || k == Term::TERM_UIF)
            name = smtlib_label_name(t->get_symbol()->get_name());
        else if (!smtlib_operator_name(t, name))
            return false;
        os << 'v' << t->get_id() << " [label=\"" << name << "\"];\n";
    }
    os << "}\n";
    return true;
}

}  // namespace qorv::printer
