// AtomClassifier: recording, side tests, symbol sets and term purity.
#include "interp/atom_classifier.h"

#include <algorithm>
#include <unordered_set>

#include "core/logger.h"
#include "core/symbol.h"
#include "core/term.h"
#include "engine/smt_solver.h"
#include "interp/mixed_term_splitter.h"

namespace qorv::interp {

AtomClassifier::AtomClassifier() : current_group(-1), solver(nullptr), splitter(nullptr) {}

AtomClassifier::~AtomClassifier() {
    delete splitter;
    // held_clauses has one entry per add_clause call, repeats included, so references taken and
    // released balance.
    for (const Clause* c : held_clauses) clause_unref(const_cast<Clause*>(c));
}

// Both tables grow together, so an index valid in one is valid in the other. The group must not be
// negative: the cast would turn it into a huge size.
void AtomClassifier::ensure_group(int g) {
    if (static_cast<size_t>(g) >= group_atoms.size()) {
        group_atoms.resize(static_cast<size_t>(g) + 1);
        group_clauses.resize(static_cast<size_t>(g) + 1);
    }
}

void AtomClassifier::add_atom(int atom, int group) {
    group = resolve(group);
    ensure_group(group);
    group_atoms[static_cast<size_t>(group)].insert(atom);
}

void AtomClassifier::add_clause(const Clause* c, int group) {
    clause_ref(const_cast<Clause*>(c));
    held_clauses.push_back(c);
    group = resolve(group);
    ensure_group(group);
    group_clauses[static_cast<size_t>(group)].insert(c);
}

void AtomClassifier::add_to_same(int atom, const Clause* c) {
    // The group sets order clauses by id and so read the clause on lookup; one entered here must
    // be kept alive by another holder.
    for (size_t g = 0; g < group_atoms.size(); g++)
        if (group_atoms[g].count(atom) != 0) group_clauses[g].insert(c);
}

void AtomClassifier::add_to_same(int atom, int other) {
    for (std::set<int>& atoms : group_atoms)
        if (atoms.count(atom) != 0) atoms.insert(other);
}

void AtomClassifier::set_frontier(unsigned int f) {
    a_groups.clear();
    for (unsigned int g = 0; g <= f; g++) a_groups.insert(g);
    // The side queries index the tables by the members of a_groups without a bounds check, so the
    // tables must reach f even if nothing was recorded there.
    ensure_group(static_cast<int>(f));
    build_symbols_sets();
}

bool AtomClassifier::atom_is_of_A(int atom) const {
    for (unsigned g : a_groups)
        if (!is_excluded(static_cast<int>(g)) && group_atoms[g].count(atom) != 0) return true;
    return false;
}

// One live B group is enough, even if A groups hold the atom too. With A = {0}, an atom of groups
// 0 and 1 is of B, while an atom of group 0 alone is not, even when all its symbols occur in B.
bool AtomClassifier::atom_is_of_B(int atom) const {
    bool in_a_group = false;
    for (size_t g = 0; g < group_atoms.size(); g++) {
        if (is_excluded(static_cast<int>(g)) || group_atoms[g].count(atom) == 0) continue;
        if (is_b_group(g)) return true;
        in_a_group = true;
    }
    // An atom of no live group (made by the engine, or of popped groups
    // only) takes the side of its vocabulary, as the theory interpolators
    // place its literals: B when it is B-pure.
    if (in_a_group || solver == nullptr || static_cast<size_t>(atom) >= solver->var_to_atom.size()) return false;
    Term* t = solver->var_to_atom[static_cast<size_t>(atom)];
    return t != nullptr && is_pure(t, b_symbols);
}

// Walks the term with an explicit stack and stops at the first variable or function symbol outside
// the set. A term without such symbols is pure for both sides.
bool AtomClassifier::is_pure(Term* t, const SymbolSet& symbols) const {
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        const Term::nodetype_t k = u->get_kind();
        if (k == Term::TERM_VARIABLE && splitter != nullptr && splitter->is_fake_var(u)) continue;
        if ((k == Term::TERM_VARIABLE || k == Term::TERM_UIF) && symbols.count(u->get_symbol()) == 0) return false;
        for (unsigned i = 0, n = u->get_arity(); i < n; i++) stack.push_back(u->get_child(i));
    }
    return true;
}

// Unlike atoms, clauses have no fallback on vocabulary: a clause of no live group is of neither
// side.
bool AtomClassifier::is_of_A(const Clause* c) const {
    for (unsigned g : a_groups)
        if (!is_excluded(static_cast<int>(g)) && group_clauses[g].count(c) != 0) return true;
    return false;
}

bool AtomClassifier::is_of_B(const Clause* c) const {
    for (size_t g = 0; g < group_clauses.size(); g++)
        if (is_b_group(g) && group_clauses[g].count(c) != 0) return true;
    return false;
}

// Groups outside a_groups make up the B side, and excluded groups give symbols to neither. The
// solver must be set once an atom is recorded, since its table maps atoms to terms.
void AtomClassifier::collect_symbols(bool side_a, SymbolSet& out) {
    out.clear();
    std::unordered_set<uint32_t> seen;
    for (size_t g = 0; g < group_atoms.size(); g++) {
        if (is_excluded(static_cast<int>(g))) continue;
        if ((a_groups.count(static_cast<unsigned>(g)) != 0) != side_a) continue;
        for (int atom : group_atoms[g]) work.push_back(solver->var_to_atom[static_cast<size_t>(atom)]);
        while (!work.empty()) {
            Term* t = work.back();
            work.pop_back();
            // An atom without a term is skipped. The seen set spans all groups of the side, so a
            // subterm they share is walked once.
            if (t == nullptr || !seen.insert(t->get_id()).second) continue;
            const Term::nodetype_t k = t->get_kind();
            if (k == Term::TERM_VARIABLE || k == Term::TERM_UIF) out.insert(t->get_symbol());
            for (unsigned i = 0, n = t->get_arity(); i < n; i++) work.push_back(t->get_child(i));
        }
    }
}

// A symbol met on both sides lands in both sets, which is what makes it common. Recording an atom
// or excluding a group does not refresh the sets; they stay as they were until the next call.
void AtomClassifier::build_symbols_sets() {
    collect_symbols(true, a_symbols);
    collect_symbols(false, b_symbols);
    Logger& log = the_logger();
    if (log.verbosity > 1) {
        log << loglevel(2) << "SYMBOLS OF A: ";
        for (const Symbol* s : a_symbols) log << s->get_name() << " ";
        log << "\nSYMBOLS OF B: ";
        for (const Symbol* s : b_symbols) log << s->get_name() << " ";
        log << EndLog;
    }
}

bool AtomClassifier::term_is_pure(Term* t, const SymbolSet& symbols) { return is_pure(t, symbols); }

int AtomClassifier::get_term_status(Term* t) {
    const bool a_pure = term_is_A_pure(t);
    const bool b_pure = term_is_B_pure(t);
    // B is tested first, so a term pure on both sides yields 1, not 0.
    if (b_pure) return 1;
    return a_pure ? 0 : 2;
}

// Intersects the group lists of the atoms one by one: lists {0,1,2}, {1,2} and {2,3} leave {1,2},
// then {2}. Excluded groups count here as well. Fewer than two atoms give true with `groups`
// empty, so true does not promise a shared group.
bool AtomClassifier::check_same_groups(const std::vector<int>& atoms, std::set<int>& groups) const {
    groups.clear();
    if (atoms.size() < 2) return true;
    std::vector<int> common;
    for (size_t i = 0; i < atoms.size(); i++) {
        std::vector<int> mine;
        // Scanning groups in ascending order keeps the list sorted, as set_intersection requires.
        for (size_t g = 0; g < group_atoms.size(); g++)
            if (group_atoms[g].count(atoms[i]) != 0) mine.push_back(static_cast<int>(g));
        if (i == 0) {
            common.swap(mine);
        } else {
            std::vector<int> both;
            std::set_intersection(common.begin(), common.end(), mine.begin(), mine.end(),
                                  std::back_inserter(both));
            common.swap(both);
        }
        if (common.empty()) return false;
    }
    groups.insert(common.begin(), common.end());
    return true;
}

}  // namespace qorv::interp
