// LinearTermMapper and LinearTerm: the view of arithmetic atoms that the
// arithmetic theory solvers (linear arithmetic, difference logic, UTVPI, the
// integer solver) work on. Each solver owns a mapper bound to its engine. The
// mapper gives every arithmetic term treated as a variable an integer id
// (1, 2, ... in order of first appearance), gives an atom the constraint id
// 2v + 1 and its negation 2v + 2 (v the atom's SAT variable: the literal
// code plus 1), and caches the linear form of every constraint id.
#pragma once

#include <gmpxx.h>

#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/term_map.h"
#include "engine/sat_types.h"

namespace qorv {

class SmtSolver;
class Term;

// sum of coeffs[id] * x_id  `relation`  constant, made from `atom` (or from
// its negation when `negated`).
class LinearTerm {
public:
    enum op { OP_LT = 0, OP_LE = 1, OP_EQ = 2, OP_NE = 3, OP_GE = 4, OP_GT = 5 };

    Term* atom = nullptr;
    bool negated = false;
    op relation = OP_EQ;
    std::map<int, mpq_class> coeffs;  // by ascending variable id; zeros stay
    mpq_class constant;

    // The coefficient of `id`, or a shared zero.
    const mpq_class& get_coeff(int id) const;
    // The relation after exchanging the two sides (< and >, <= and >=).
    static op flip_op(op o);
    // The relation of the negated constraint (< and >=, <= and >, = and !=).
    static op invert_op(op o);
    // Over the integers a bound means its rounding: x - y < 7/2 becomes
    // x - y <= 3 and x - y > 5/2 becomes x - y >= 3 (strict bounds turn
    // non-strict). False for an (in)equation with a non-integral constant,
    // which has no integral form; true otherwise.
    bool round_to_integers();
    std::string to_str() const;
};

// "1*x1 + -2*x3 <= 5"; a != form prints as "!(1*x1 = 3)".
std::ostream& operator<<(std::ostream& out, const LinearTerm& t);

// An equality or comparison of two integer or real terms: an atom an
// arithmetic solver may read. The engine hands every solver the literals of
// every atom, also of atoms it never told that solver (a lemma's new atoms
// go to its maker alone): any other atom is another theory's.
bool arithmetic_comparison(const Term* atom);

class LinearTermMapper {
public:
    explicit LinearTermMapper(SmtSolver& engine);
    LinearTermMapper(const LinearTermMapper&) = delete;
    LinearTermMapper& operator=(const LinearTermMapper&) = delete;

    // The variable id of `t`; a new term gets the next free id, except with
    // `lookup_only`, which answers 0 and enters nothing.
    int variable(Term* t, bool lookup_only);
    // The term of a variable id; null for an id that names no term.
    Term* term(int id) const;
    // map_term has mapped `atom` in either polarity (since the last
    // clear_cache).
    bool is_mapped(Term* atom) const;
    // The constraint id of `atom` or of its negation, mapping it and caching
    // its form on first use. The atom must be registered with the engine.
    int map_term(Term* atom, bool negated);
    // The cached form of a constraint id, built on first use from the atom
    // of the id's variable. Valid until clear_cache.
    LinearTerm& linear_term(int id);
    // Drops the cached forms and the atom ids; variable ids stay.
    void clear_cache();

    static Lit constraint_to_lit(int id) { return toLit(id - 1); }
    static int lit_to_constraint(Lit l) { return toInt(l) + 1; }

    // The form of `atom` (a comparison) or of its negation, outside the
    // cache: left side minus right side, constant moved right; strict
    // relations over two integer sides become non-strict.
    LinearTerm make_linear(Term* atom, bool negated);

    SmtSolver* solver;
    // The next free variable id; the owner may take ids by advancing it.
    int next_var_id;

private:
    TermMap<int> term_to_var;
    std::vector<Term*> var_to_term;            // by id; null where no term
    TermMap<std::pair<int, int>> atom_to_ids;  // (atom id, negation id), 0 unset
    // The cached forms: by constraint id, 1 + the form's place in `forms`
    // (0: none); a deque keeps the references linear_term hands out.
    std::vector<int> cache_slot;
    std::deque<LinearTerm> forms;
    LinearTerm& store(int id, LinearTerm&& form);
    std::vector<std::pair<Term*, mpq_class>> stack;  // scratch of make_linear: summand, factor
};

}  // namespace qorv
