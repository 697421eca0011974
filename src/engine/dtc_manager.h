// DtcManager: the bookkeeping of delayed theory combination. It classifies
// the subterms of the theory atoms by the theories they occur in (EUF,
// arithmetic), takes as interface terms the variables that occur in both and
// the numbers of EUF atoms, and builds one equality per pair of interface
// terms of one sort, recording those that canonization fixes to a constant.
// The engine turns the equalities into atoms, clauses and decisions.
//
// Words EUF reasons about share their finite domain with the bit-vector
// theory: once a width has more such terms than values (WordDomains), every
// one of them (variables, applications and constants of that width) is an
// interface term, so the bit-vector solver hears which of them are equal.
//
// Classification is incremental: a non-variable term keeps the flags of its
// first visit and is not walked again; every variable-to-variable equality
// seen so far is re-examined at each call, so atoms told in several calls
// give the interface terms they give in one.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"
#include "engine/word_domains.h"

namespace qorv {

class Formula;
class SmtSolver;

class DtcManager {
public:
    struct TheoryFlags {
        bool euf = false;   // occurs in an EUF context
        bool math = false;  // occurs in an arithmetic or bit-vector context
    };

    explicit DtcManager(Formula* f) : formula(f) {}
    DtcManager(const DtcManager&) = delete;
    DtcManager& operator=(const DtcManager&) = delete;

    // An equality between two variables.
    static bool is_common(const Term* t);
    static bool is_euf(const Term* t, bool numbers);
    static bool is_math(const Term* t);

    // Classifies the atoms; engine may be null (then split inequalities and
    // earlier interface equalities are walked too).
    void tell_atoms(const std::vector<Term*>& atoms, SmtSolver* engine);
    void collect_euf_numbers(const std::vector<Term*>& atoms);
    // Every interface equality, in the order the interface terms were found;
    // records the ones canonization fixes.
    void get_interface_equalities(std::vector<Term*>* out);
    // Where the equalities the last get_interface_equalities made begin in
    // its list.
    size_t first_new_equality() const { return new_from; }
    // The fixed interface equalities with their values, in the order found.
    void get_fixed_interface_equalities(std::vector<std::pair<Term*, bool>>* out) const;
    bool is_fixed(const Term* equality) const { return fixed_known.find(equality) != nullptr; }
    // Makes the variables decision variables of the engine.
    static void activate_interface_equalities(SmtSolver& engine, const std::vector<int>& vars);

    const std::vector<Term*>& get_interface_terms() const { return interface_terms; }
    bool is_interface_term(const Term* t) const { return interface_set.count(t) != 0; }
    // An equality between two interface terms (one the combination must
    // settle in every theory), whether or not the engine made it.
    bool is_interface_equality(const Term* atom) const {
        return atom->get_kind() == Term::TERM_EQUAL && is_interface_term(atom->get_child(0)) &&
               is_interface_term(atom->get_child(1));
    }
    const TheoryFlags* flags_of(const Term* t) const { return flags.find(t); }

private:
    void walk(Term* atom);
    void add_interface_term(Term* t);
    // t occurs where EUF reasons about it: a word of a crowded width is
    // shared (and so is every word of its width once it crowds it).
    void note_euf_word(Term* t);
    void share_word(Term* t);

    Formula* formula;
    std::vector<Term*> interface_terms;  // in the order found
    std::unordered_set<const Term*> interface_set;
    TermMap<TheoryFlags> flags;
    // Every variable-to-variable equality seen so far.
    std::vector<Term*> common_equalities;
    std::vector<std::pair<Term*, bool>> fixed;
    TermMap<bool> fixed_known;
    // Pairs (i, j) of interface_terms already turned into equalities: every
    // pair with i < paired_upto.
    size_t paired_upto = 0;
    std::vector<Term*> equalities;  // every interface equality made so far
    size_t new_from = 0;
    WordDomains words;
    // A term to classify: the flags its parent passes down, and whether its
    // parent is an application or an equality EUF holds.
    struct Pending {
        Term* term;
        TheoryFlags inherited;
        bool euf_side;
    };
    std::vector<Pending> stack;
};

}  // namespace qorv
