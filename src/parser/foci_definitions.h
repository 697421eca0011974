// State of the FOCI reader that outlives one rule: the table of labelled
// formulas and terms (#n binds, @n refers; emptied after every accepted
// input) and the counter that names top-level formulas (never reset).
#pragma once

#include <string>

namespace qorv {

class Term;

// Binds the label of `label` ("#" and digits) to `t` and answers `t`. A
// label already bound to another term prints "ERROR, Definition <n> already
// present!" on standard error and ends the process with status 1.
Term* foci_define(const std::string& label, Term* t);
// The term bound to the label of `reference` ("@" and digits). An unbound
// label prints "ERROR, Definition <n> not found!" on standard error and ends
// the process with status 1.
Term* foci_lookup(const std::string& reference);
// Empties the label table.
void foci_definitions_clear();
// "#FOCI_TOP_TERM_" and the next value of the process-wide counter (from 1).
std::string make_foci_top_name();

}  // namespace qorv
