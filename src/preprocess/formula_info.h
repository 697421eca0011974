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

    // Measures the root of `formula`. A formula without a root measures as
    // empty: every count 0, in CNF (no clause at all).
    FormulaInfo(Formula* formula, const std::string& logic);

    // The variable-occurrence count of `term`: variables count 1 (Boolean
    // ones 0), term-level if-then-else terms and non-variable leaves 0, other
    // terms the sum over their arguments in order, stopping once the sum
    // exceeds 100 (a shared argument counts at each occurrence). Each
    // distinct term is counted once per FormulaInfo and remembered, so the
    // work is linear in the DAG; a function application counts in
    // uif_counts when it is counted, once per distinct application.
    uint64_t count_vars(Term* term);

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
    // Applications per function-symbol id (atoms, and the distinct
    // applications count_vars walks into).
    std::unordered_map<unsigned, int64_t, hasher> uif_counts;

private:
    // A term of count_vars' walk: the next argument and the sum so far.
    struct CountFrame {
        Term* term;
        unsigned next;
        uint64_t sum;
    };
    static constexpr uint64_t UNKNOWN = ~uint64_t(0);

    void build_info();
    void note_atom(Term* atom);
    // The remembered count of t, or UNKNOWN.
    uint64_t known_count(const Term* t) const;
    void remember_count(const Term* t, uint64_t count);
    // Starts the count of t: true when its arguments must be summed,
    // otherwise its count is in `value`.
    bool opens_sum(Term* t, uint64_t& value);

    std::vector<CountFrame> count_stack;
    std::vector<uint64_t> counts;  // by term id; UNKNOWN when not counted
};

// One "name = value" line per statistic, ending with the histogram line.
std::ostream& operator<<(std::ostream& os, const FormulaInfo& info);

}  // namespace qorv
