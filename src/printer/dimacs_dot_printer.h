// DIMACS and dot writers: the clause list as DIMACS CNF (atoms numbered
// from 1 in order of first occurrence), and the term DAG as a dot graph
// (one node per distinct term, labelled with its SMT-LIB 1 operator name;
// variables and functions with smtlib_label_name of their name).
#pragma once

#include <ostream>

#include "core/formula.h"

namespace qorv::printer {

// "p cnf <atoms> <clauses>", then one line per clause: each literal's atom
// number (negative under an odd number of negations) and a blank, then "0".
// False, with nothing written, when the clause list is empty; the root is
// not looked at.
bool write_dimacs(Formula& f, std::ostream& os);

// "digraph G {", per term after all terms below it: its edges "vP -> vC;"
// (flushed line by line) and its label line, then "}". The clause list, when
// not empty, becomes the root first. False with nothing written when there
// is no root; false after the term's edges when a term has no SMT-LIB 1
// name (the graph is left open).
bool write_dot(Formula& f, std::ostream& os);

}  // namespace qorv::printer
