// var_elim: variable elimination over the asserted bit-vector literals of
// one check. An asserted equality between a variable and a term with at
// most one argument that does not contain the variable becomes a
// substitution; the substitutions are applied to every other literal, whose
// atom is rebuilt and normalised (bv_normaliser, rewriting mode), until a
// pass changes nothing. Every literal carries the set of asserted literals
// its current atom rests on, so a literal that folds to false is a conflict
// set by itself.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"
#include "engine/sat_types.h"
#include "theorysolver/bvsolver/bv_normaliser.h"

namespace qorv {

class Formula;

// One asserted literal as the elimination sees it. The caller owns it;
// var_elim rewrites `atom` and extends `reasons`.
struct literal {
    bool negated = false;
    Term* atom = nullptr;
    std::set<Lit> reasons;

    void print(std::ostream& os) const;

    // A pool of records that the solver does not use (it allocates its
    // records one by one): blocks of 1024 in store_, free ones in free_.
    static literal* allocate();
    static void print_step(FILE* out);
    static void print_stats(FILE* out);
    static std::vector<std::unique_ptr<literal[]>> store_;
    static std::vector<literal*> free_;
};

std::ostream& operator<<(std::ostream& os, literal& l);

class var_elim {
public:
    struct substitution_t {
        substitution_t(Term* v, Term* val, std::set<Lit>& r) : var(v), value(val), reasons(r) {}
        Term* var;
        Term* value;  // as found; later substitutions apply when it is used
        std::set<Lit> reasons;
    };

    explicit var_elim(Formula* formula);
    ~var_elim();
    var_elim(const var_elim&) = delete;
    var_elim& operator=(const var_elim&) = delete;

    // Substitutes l's atom; l becomes a substitution or a constraint.
    void add(literal* l);
    void process() { inline_variables(); }
    // The first literal found false, if any.
    bool is_inconsistent(literal*& out) const {
        out = conflict;
        return conflict != nullptr;
    }

    // t with every substituted variable replaced, rebuilt and normalised;
    // the reasons of the substitutions used are added to `reasons`.
    Term* substitute(Term* t, std::set<Lit>& reasons);
    // The replacement of a leaf (t itself when it has no substitution).
    Term* simple_substitution(Term* t, std::set<Lit>& reasons);
    bool is_substitution(literal* l, Term*& var, Term*& value);
    // Whether x (a selection counts as the word it selects from) occurs in t.
    bool occurs(Term* x, Term* t);
    static bool is_conflict(const literal* l);
    void inline_variables();

    // ---- members nothing in the solver calls ----
    bool has(int) const { return false; }
    void clear();
    void print_state(FILE* out) const;
    static void print_step(FILE* out);
    static void print_stats(FILE* out);

    Formula* formula;
    bv_normaliser normaliser;
    std::set<literal*> constraints;
    std::vector<substitution_t> substitutions;
    literal* conflict = nullptr;

    // Process-wide count of substitutions found (the other counts of the
    // printers stay 0).
    static int substitutions_added;
    // The same since the last print_step.
    static int step_substitutions;

private:
    void add_substitution(Term* var, Term* value, std::set<Lit>& reasons);
    bool is_direct_substitution(literal* l, Term*& var, Term*& value);
    void mark_in_values(Term* value);
    unsigned leaf_class(Term* leaf);
    void unite(unsigned from, unsigned into);
    bool reroot(Term* leaf);

    TermMap<unsigned> substitution_of;  // variable -> index + 1
    TermMap<char> in_values;            // the nodes of every substitution value
    // Union-find over leaves (node index + 1 by leaf); a class root's end.
    TermMap<unsigned> leaf_node;
    std::vector<unsigned> class_parent;
    std::vector<unsigned> class_size;
    std::vector<Term*> class_end;
    std::vector<Term*> path;  // scratch of reroot
    TermMap<Term*> done;                // scratch of substitute
    TermMap<char> seen;                 // scratch of occurs
    std::vector<std::pair<Term*, bool>> stack;
    std::vector<Term*> args;
};

}  // namespace qorv
