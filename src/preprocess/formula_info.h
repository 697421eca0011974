// FormulaInfo: statistics of the formula held by a Formula (DAG size, atoms,
// Boolean and theory variables, uninterpreted symbols, if-then-else terms,
// CNF shape, variable occurrences per atom, node kinds). Computed once, in
// the constructor; read by the option presets and printable as a report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorv {

class Formula;
class Term;

class FormulaInfo {
public:
    // Hashes a function-symbol id by itself.
    struct hasher {
        size_t operator()(unsigned id) const { return id; }
    };

    // Measures the root of `formula` (which must be set).
    FormulaInfo(Formula* formula, const std::string& logic);

    // The variable-occurrence count of `term`: variables count 1 (Boolean
    // ones 0), term-level if-then-else terms and non-variable leaves 0, other
    // terms the sum over their arguments, the walk stopping once the sum
    // exceeds 100. Counts every function application it walks into in
    // uif_counts (per occurrence, not per distinct term).
    uint32_t count_vars(Term* term);

    std::string logic;
    uint32_t dag_size = 0;
    uint32_t num_atoms = 0;
    uint32_t num_bool_vars = 0;
    uint32_t num_theory_vars = 0;
    uint32_t num_uninterp_symbols = 0;
    uint32_t num_ites = 0;  // Boolean and term-level together
    bool is_cnf = false;
    bool euf_only = true;  // no atom has arithmetic beyond variables and numbers
    // Entry k-1: atoms with k variable occurrences.
    std::vector<uint32_t> vars_per_atom;
    // Distinct terms per node kind code 0..54.
    std::vector<uint32_t> kind_counts;
    Formula* formula;
    // Applications per function-symbol id.
    std::unordered_map<unsigned, int32_t, hasher> uif_counts;

private:
    // A term of count_vars' walk: the next argument and the sum so far.
    struct CountFrame {
        Term* term;
        unsigned next;
        uint32_t sum;
    };

    void build_info();
    void note_atom(Term* atom);

    std::vector<CountFrame> count_stack;
};

// One "name = value" line per statistic, ending with the histogram line.
std::ostream& operator<<(std::ostream& os, const FormulaInfo& info);

}  // namespace qorv
