/*
 * Gathers size and shape statistics in one walk over the formula's DAG, started by the
 * constructor. Each atom met on the walk is passed on for a variable count, which runs its own
 * post-order walk over the atom's arguments. Those counts are remembered by term id and shared
 * between atoms, so common subterms are summed once. The CNF test and the symbol total come last,
 * the latter because the walk itself fills the map it is read from.
 */
#include "preprocess/formula_info.h"

#include <algorithm>
#include <unordered_set>

#include "core/formula.h"
#include "core/term.h"
#include "preprocess/cnfizer.h"

namespace qorv {

namespace {

// Bounds the work and the growth of sums, but is no cap on the result: arguments counting 60 and
// 60 give 120. Doubling x + x again and again gives 2, 4, up to 64 and 128, then stays at 128,
// since the first argument alone passes the limit.
constexpr uint32_t kCutOff = 100;
// kind_counts is indexed by the node kind without a bounds check, so this must stay above the
// highest kind code.
constexpr size_t kNumKinds = 55;

}  // namespace

FormulaInfo::FormulaInfo(Formula* f, const std::string& logic_name)
    : logic(logic_name), kind_counts(kNumKinds, 0), formula(f), uif_counts(193) {
    build_info();
}

void FormulaInfo::note_atom(Term* t) {
    if (t->get_kind() == Term::TERM_UIF) ++uif_counts[t->get_symbol()->get_id()];
    if (euf_only) {
        if (t->is_arithmetic()) {
            euf_only = false;
        } else {
            for (unsigned i = 0, n = t->get_arity(); i < n; ++i) {
                Term* a = t->get_child(i);
                // A variable or number is tolerated as an arithmetic child; another arithmetic
                // child clears the flag for the whole formula.
                if (a->is_arithmetic() && a->get_kind() != Term::TERM_VARIABLE && !a->is_number()) {
                    euf_only = false;
                    break;
                }
            }
        }
    }
    ++num_atoms;
    const uint64_t k = count_vars(t);
    // Atoms without variable occurrences get no entry. For k = 3 the histogram grows to at least
    // three entries and entry 2 goes up.
    if (k > 0) {
        if (vars_per_atom.size() < k) vars_per_atom.resize(k, 0);
        ++vars_per_atom[k - 1];
    }
}

void FormulaInfo::build_info() {
    dag_size = num_atoms = num_bool_vars = num_theory_vars = num_uninterp_symbols = num_ites = 0;
    is_cnf = false;
    euf_only = true;

    Term* root = formula->get_root_term();
    if (!root) {
        is_cnf = true;  // the empty formula: no clause at all
        return;
    }
    std::vector<uint8_t> visited;  // by term id
    std::vector<Term*> stack{root};
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        const uint32_t id = t->get_id();
        if (id >= visited.size()) visited.resize(std::max<size_t>(id + 1, visited.size() * 2), 0);
        // Terms are marked when popped, not when pushed, so a shared term may wait on the stack
        // several times but is counted once.
        if (visited[id]) continue;
        visited[id] = 1;

        ++dag_size;
        ++kind_counts[t->get_kind()];
        if (t->is_atom()) note_atom(t);
        if (t->get_kind() == Term::TERM_VARIABLE) {
            if (t->get_output_type().is_boolean())
                ++num_bool_vars;
            else
                ++num_theory_vars;
        } else if (t->is_bool_ite() || t->is_term_ite()) {
            ++num_ites;
        }
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) stack.push_back(t->get_child(i));
    }
    is_cnf = CNFizer(formula).is_cnf();
    num_uninterp_symbols = static_cast<uint32_t>(uif_counts.size());
}

uint64_t FormulaInfo::known_count(const Term* t) const {
    const uint32_t id = t->get_id();
    return id < counts.size() ? counts[id] : UNKNOWN;
}

void FormulaInfo::remember_count(const Term* t, uint64_t count) {
    const uint32_t id = t->get_id();
    if (id >= counts.size()) counts.resize(std::max<size_t>(id + 1, counts.size() * 2), UNKNOWN);
    counts[id] = count;
}

bool FormulaInfo::opens_sum(Term* t, uint64_t& value) {
    value = 0;
    const Term::nodetype_t kind = t->get_kind();
    if (kind == Term::TERM_VARIABLE) {
        value = t->get_output_type().is_boolean() ? 0 : 1;
        return false;
    }
    if (kind == Term::TERM_UIF) {
        // Runs once per application, because count_vars opens a term only while its count is
        // unknown.
        ++uif_counts[t->get_symbol()->get_id()];
        return t->get_arity() > 0;
    }
    return !t->is_boolean_constant() && !t->is_term_ite() && t->get_arity() > 0;
}

uint64_t FormulaInfo::count_vars(Term* term) {
    if (const uint64_t known = known_count(term); known != UNKNOWN) return known;
    // Post-order over the arguments with an explicit stack of (term, next
    // argument, sum so far) frames; an argument counted before (here or for
    // another atom) is added without being walked again.
    std::vector<CountFrame>& frames = count_stack;
    frames.clear();
    Term* t = term;
    for (;;) {
        uint64_t value;
        if (opens_sum(t, value)) {
            frames.push_back({t, 0, 0});
            // UNKNOWN here means that no count has finished yet, so the loop below adds nothing
            // and goes straight to the new frame's first argument.
            value = UNKNOWN;
        } else {
            remember_count(t, value);
        }
        // Add finished counts to their frames; close full frames; go down
        // at the first argument whose count is not known yet.
        for (;;) {
            if (frames.empty()) return value;
            // This reference must not outlive a change of the vector: after the pop the loop
            // fetches it afresh, and pushes happen outside this loop.
            CountFrame& f = frames.back();
            if (value != UNKNOWN) {
                f.sum += value;
                ++f.next;
            }
            if (f.sum > kCutOff || f.next == f.term->get_arity()) {
                value = f.sum;
                remember_count(f.term, value);
                frames.pop_back();
                continue;
            }
            Term* arg = f.term->get_child(f.next);
            // A known count goes round the loop and is added at its top. For x + (y + x), the
            // inner sum closes with 2 and the outer one with 3.
            value = known_count(arg);
            if (value == UNKNOWN) {
                t = arg;
                break;
            }
        }
    }
}

std::ostream& operator<<(std::ostream& os, const FormulaInfo& info) {
    os << "logic = " << (info.logic.empty() ? "unknown" : info.logic) << std::endl;
    os << "dag_size = " << info.dag_size << std::endl;
    os << "num_atoms = " << info.num_atoms << std::endl;
    os << "num_bool_vars = " << info.num_bool_vars << std::endl;
    os << "num_theory_vars = " << info.num_theory_vars << std::endl;
    os << "num_uninterp_symbols = " << info.num_uninterp_symbols << std::endl;
    os << "num_ites = " << info.num_ites << std::endl;
    os << "is_cnf = " << (info.is_cnf ? 1 : 0) << std::endl;
    os << "euf_only = " << (info.euf_only ? 1 : 0) << std::endl;
    os << "vars_per_atom = ";
    // Atoms without variable occurrences are not in the histogram, so its entries may add up to
    // less than num_atoms.
    for (uint32_t n : info.vars_per_atom) os << n << ' ';
    os << std::endl;
    return os;
}

}  // namespace qorv
