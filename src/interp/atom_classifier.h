// AtomClassifier: the partition of an environment's clauses and atoms into
// interpolation groups, and every side question interpolation asks: is an
// atom, literal or clause of A or of B, is an atom A-local, which
// uninterpreted symbols occur on each side, and is a term A-pure, B-pure or
// mixed. The engine records clauses and atoms in `current_group`; the API
// names the A groups before each interpolant and excludes the groups of
// popped backtrack levels. Used by the proof interpolator, the proof
// manipulator, the mixed-term splitter and the theory interpolators.
#pragma once

#include <set>
#include <vector>

#include "engine/clause.h"
#include "engine/sat_types.h"

namespace qorv {

class SmtSolver;
class Symbol;
class Term;

namespace interp {

class MixedTermSplitter;

class AtomClassifier {
public:
    // Clauses are one member per clause id.
    struct cset_lt {
        bool operator()(const Clause* a, const Clause* b) const { return a->id < b->id; }
    };
    using ClauseSet = std::set<const Clause*, cset_lt>;
    using SymbolSet = std::set<const Symbol*>;

    AtomClassifier();
    // Destroys the splitter and releases every clause reference taken.
    ~AtomClassifier();
    AtomClassifier(const AtomClassifier&) = delete;
    AtomClassifier& operator=(const AtomClassifier&) = delete;

    // ---- recording; a negative group means current_group ----
    void add_atom(int atom, int group);
    // Takes one reference on the clause on every call.
    void add_clause(const Clause* c, int group);
    // Records the clause (no reference taken) in every known group holding atom.
    void add_to_same(int atom, const Clause* c);
    void add_to_same(int atom, int other);

    // ---- naming A; each recomputes the symbol sets ----
    template <typename It>
    void set_A_groups(It first, It last) {
        a_groups.clear();
        for (; first != last; ++first) a_groups.insert(static_cast<unsigned>(*first));
        if (!a_groups.empty()) ensure_group(static_cast<int>(*a_groups.rbegin()));
        build_symbols_sets();
    }
    void set_A_groups(const std::vector<unsigned int>& ids) { set_A_groups(ids.begin(), ids.end()); }
    // A = {0, ..., f}.
    void set_frontier(unsigned int f);
    void build_symbols_sets();

    // ---- side queries ----
    bool atom_is_of_A(int atom) const;
    // Also true for an atom of no live group whose term is B-pure.
    bool atom_is_of_B(int atom) const;
    bool atom_is_A_local(int atom) const { return !atom_is_of_B(atom); }
    bool lit_is_of_A(Lit l) const { return atom_is_of_A(var(l)); }
    bool lit_is_of_B(Lit l) const { return atom_is_of_B(var(l)); }
    bool lit_is_A_local(Lit l) const { return atom_is_A_local(var(l)); }
    bool is_of_A(const Clause* c) const;
    bool is_of_B(const Clause* c) const;

    // ---- symbol and term queries ----
    bool symbol_is_common(const Symbol* s) const {
        return a_symbols.count(s) != 0 && b_symbols.count(s) != 0;
    }
    // Every variable and function symbol of t is in `symbols` (fake
    // variables of the splitter count as pure).
    bool term_is_pure(Term* t, const SymbolSet& symbols);
    bool term_is_A_pure(Term* t) { return term_is_pure(t, a_symbols); }
    bool term_is_B_pure(Term* t) { return term_is_pure(t, b_symbols); }
    bool term_is_AB_mixed(Term* t) { return !term_is_A_pure(t) && !term_is_B_pure(t); }
    // 1: B-pure (common terms included); 0: A-pure only; 2: mixed.
    int get_term_status(Term* t);
    // Whether the atoms share groups; fills `groups` with the shared ones.
    bool check_same_groups(const std::vector<int>& atoms, std::set<int>& groups) const;

    bool is_known_group(int g) const { return g >= 0 && static_cast<size_t>(g) < group_atoms.size(); }
    bool is_excluded(int g) const { return excluded_groups.count(g) != 0; }

    std::vector<std::set<int>> group_atoms;
    std::vector<ClauseSet> group_clauses;
    std::set<unsigned int> a_groups;
    int current_group;
    SymbolSet a_symbols;
    SymbolSet b_symbols;
    std::vector<Term*> work;  // scratch of the symbol walks
    SmtSolver* solver;             // not owned
    MixedTermSplitter* splitter;   // owned
    std::set<int> excluded_groups;

private:
    // Lengthens both tables to hold group g.
    void ensure_group(int g);
    int resolve(int group) const { return group < 0 ? current_group : group; }
    bool is_b_group(size_t g) const {
        return a_groups.count(static_cast<unsigned>(g)) == 0 && !is_excluded(static_cast<int>(g));
    }
    bool is_pure(Term* t, const SymbolSet& symbols) const;
    // Adds the symbols of the atoms of the chosen groups.
    void collect_symbols(bool side_a, SymbolSet& out);

    std::vector<const Clause*> held_clauses;  // one entry per reference taken
};

}  // namespace interp
}  // namespace qorv
