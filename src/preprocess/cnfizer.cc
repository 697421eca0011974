// Definitional core of the CNF converter: fresh variables, the post-order
// conversion walk with chain collapsing, and the per-connective definitions.
#include "preprocess/cnfizer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "core/data_type.h"
#include "core/symbol_table.h"
#include "core/term_properties.h"

namespace qorv {

namespace {

// One object marks every CNF variable of the process: a flag has no data.
class CnfVarProperties : public TermProperties {
public:
    bool has_flag(const std::string& name) const override { return name == "cnfvar"; }
    bool owned_by_formula() const override { return false; }
    static CnfVarProperties* the() {
        static CnfVarProperties* mark = new CnfVarProperties();
        return mark;
    }
};

const DataType& boolean_type() {
    static const DataType* t = new DataType(SimpleDataType::TYPE_BOOLEAN, 0);
    return *t;
}

}  // namespace

CNFizer::CNFizer(Formula* f, const PolarityMap* p, bool define_all)
    : formula(f),
      polarities(p),
      always_define(define_all),
      // Flat arrays once a walk covers much of the formula's ids.
      parent_counts(f ? f->get_term_bank().get_id_counter() : 0),
      visit_marks(f ? f->get_term_bank().get_id_counter() : 0) {}

CNFizer::~CNFizer() = default;

Polarity CNFizer::get_polarity(Term* t) const {
    if (!polarities) return BOTH;
    const Polarity* p = polarities->find(t);
    return (p && *p != UNKNOWN) ? *p : BOTH;
}

Term* CNFizer::make_new_cnf_var(Term* t) {
    Symbol* s = formula->get_symbol_table().add_new_symbol("$cnf_" + std::to_string(t->get_id()),
                                                           boolean_type(), nullptr);
    Term* v = formula->make_variable(s);
    formula->set_term_properties(v, CnfVarProperties::the());
    return v;
}

void CNFizer::new_walk() {
    if (++visit_stamp == 0) {
        // The stamp wrapped: forget every old mark so none can match.
        visit_marks.clear();
        visit_stamp = 1;
    }
}

Term* CNFizer::make_cnf_term(Term* t, ClauseList& clauses) {
    scratch_flags.clear();
    make_cnf(t, clauses, scratch_flags);
    return literal_of(t);
}

// Post-order over an explicit stack. A node stays on the stack below the
// operands it pushed and is looked at again once they are done; it is
// defined when all its operands (for AND/OR: all leaves of its collapsed
// chain) have literals.
void CNFizer::make_cnf(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    assert(work.empty());
    // Nodes without a definition (non-Boolean if-then-else) met in this
    // call: they count as done, so a parent does not push them forever.
    std::vector<Term*> failed;
    auto has_failed = [&failed](Term* x) {
        return !failed.empty() && std::find(failed.begin(), failed.end(), x) != failed.end();
    };

    work.push_back(t);
    while (!work.empty()) {
        Term* u = work.back();
        if (literal_of(u) || has_failed(u)) {
            work.pop_back();
            continue;
        }
        if (!u->is_boolean_operator()) {
            store_in_cache(u, u);
            work.pop_back();
            continue;
        }

        const Term::nodetype_t kind = u->get_kind();
        const bool chain = kind == Term::TERM_AND || kind == Term::TERM_OR;
        if (chain) new_walk();
        bool ready = true;
        for (unsigned i = 0; i < u->get_arity(); ++i) {
            Term* c = u->get_child(i);
            if (chain && c->get_kind() == kind) {
                do_collapse(kind, c, ready);
            } else if (!literal_of(c) && !has_failed(c)) {
                work.push_back(c);
                ready = false;
            }
        }
        if (!ready) continue;

        work.pop_back();
        switch (kind) {
            case Term::TERM_IFF: make_cnf_iff(u, clauses, flags); break;
            case Term::TERM_IMPLIES: make_cnf_implies(u, clauses, flags); break;
            case Term::TERM_OR: make_cnf_or(u, clauses, flags); break;
            case Term::TERM_XOR: make_cnf_xor(u, clauses, flags); break;
            case Term::TERM_AND: make_cnf_and(u, clauses, flags); break;
            case Term::TERM_NAND: make_cnf_nand(u, clauses, flags); break;
            case Term::TERM_NOT: make_cnf_not(u, clauses, flags); break;
            default:
                if (u->is_bool_ite()) {
                    make_cnf_ite(u, clauses, flags);
                } else {
                    std::fprintf(stderr, "Term Type: %d\n", static_cast<int>(kind));
                    failed.push_back(u);
                }
                break;
        }
    }
}

void CNFizer::do_collapse(Term::nodetype_t kind, Term* child, bool& ready) {
    walk.clear();
    walk.push_back(child);
    while (!walk.empty()) {
        Term* w = walk.back();
        walk.pop_back();
        if (literal_of(w)) continue;
        if (w->get_kind() != kind || is_shared(w)) {
            work.push_back(w);
            ready = false;
        } else if (first_visit(w)) {
            walk.push_back(w->get_child(0));
            walk.push_back(w->get_child(1));
        }
    }
}

// Second children are pushed last, so leaves come out right to left:
// AND(a, AND(b, c)) with an unshared inner node gives c, b, a.
void CNFizer::collect_leaves(Term* u) {
    const Term::nodetype_t kind = u->get_kind();
    leaves.clear();
    walk.clear();
    new_walk();
    // u's own operands first: u cannot be met again below itself, so it
    // needs no mark (a chain of one node, the common case, marks nothing).
    walk.push_back(u->get_child(0));
    walk.push_back(u->get_child(1));
    while (!walk.empty()) {
        Term* w = walk.back();
        walk.pop_back();
        Term* lit = literal_of(w);
        if (w->get_kind() != kind || lit) {
            leaves.push_back(lit);
        } else if (first_visit(w)) {
            // An unshared chain node (shared ones are defined on their own
            // by now and have a literal).
            walk.push_back(w->get_child(0));
            walk.push_back(w->get_child(1));
        }
    }
}

// Flag rule of every definition: a clause holding not v (v implies the
// definition) is needed unless the node is only negative; a clause holding
// v unless it is only positive.

void CNFizer::make_cnf_and(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    collect_leaves(t);
    Term* nv = formula->make_not(v);
    for (Term* l : leaves) {
        clauses.push_back({nv, l});
        flags.push_back(p != NEG);
    }
    Clause big;
    big.reserve(leaves.size() + 1);
    big.push_back(v);
    for (Term* l : leaves) big.push_back(formula->make_not(l));
    clauses.push_back(std::move(big));
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_or(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    collect_leaves(t);
    for (Term* l : leaves) {
        clauses.push_back({v, formula->make_not(l)});
        flags.push_back(p != POS);
    }
    Clause big;
    big.reserve(leaves.size() + 1);
    big.push_back(formula->make_not(v));
    big.insert(big.end(), leaves.begin(), leaves.end());
    clauses.push_back(std::move(big));
    flags.push_back(p != NEG);
    store_in_cache(t, v);
}

// The table definitions below build each clause in the order written. A
// negation is made at its first use (a new term gets the next id, so the
// order matters) and reused after that; a braced list evaluates left to
// right, so negations come in clause and literal order.
namespace {
class LazyNot {
public:
    LazyNot(Formula& f, Term* lit) : formula(f), literal(lit) {}
    Term* operator()() {
        if (!negation) negation = formula.make_not(literal);
        return negation;
    }

private:
    Formula& formula;
    Term* literal;
    Term* negation = nullptr;
};
}  // namespace

void CNFizer::make_cnf_not(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* la = literal_of(t->get_child(0));
    LazyNot nv(*formula, v), nla(*formula, la);
    clauses.push_back({nv(), nla()});
    flags.push_back(p != NEG);
    clauses.push_back({v, la});
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_nand(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* la = literal_of(t->get_child(0));
    Term* lb = literal_of(t->get_child(1));
    LazyNot nv(*formula, v), nla(*formula, la), nlb(*formula, lb);
    clauses.push_back({v, la});
    flags.push_back(p != POS);
    clauses.push_back({v, lb});
    flags.push_back(p != POS);
    clauses.push_back({nv(), nla(), nlb()});
    flags.push_back(p != NEG);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_xor(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* la = literal_of(t->get_child(0));
    Term* lb = literal_of(t->get_child(1));
    LazyNot nv(*formula, v), nla(*formula, la), nlb(*formula, lb);
    clauses.push_back({nv(), nla(), nlb()});
    flags.push_back(p != NEG);
    clauses.push_back({nv(), la, lb});
    flags.push_back(p != NEG);
    clauses.push_back({v, nla(), lb});
    flags.push_back(p != POS);
    clauses.push_back({v, la, nlb()});
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_implies(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* la = literal_of(t->get_child(0));
    Term* lb = literal_of(t->get_child(1));
    LazyNot nv(*formula, v), nla(*formula, la), nlb(*formula, lb);
    clauses.push_back({nv(), nla(), lb});
    flags.push_back(p != NEG);
    clauses.push_back({v, la});
    flags.push_back(p != POS);
    clauses.push_back({v, nlb()});
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_iff(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* la = literal_of(t->get_child(0));
    Term* lb = literal_of(t->get_child(1));
    LazyNot nv(*formula, v), nla(*formula, la), nlb(*formula, lb);
    clauses.push_back({nv(), nla(), lb});
    flags.push_back(p != NEG);
    clauses.push_back({nv(), la, nlb()});
    flags.push_back(p != NEG);
    clauses.push_back({v, nla(), nlb()});
    flags.push_back(p != POS);
    clauses.push_back({v, la, lb});
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

void CNFizer::make_cnf_ite(Term* t, ClauseList& clauses, std::vector<bool>& flags) {
    const Polarity p = get_polarity(t);
    Term* v = make_new_cnf_var(t);
    Term* lc = literal_of(t->get_child(0));
    Term* la = literal_of(t->get_child(1));
    Term* lb = literal_of(t->get_child(2));
    LazyNot nv(*formula, v), nlc(*formula, lc), nla(*formula, la), nlb(*formula, lb);
    clauses.push_back({nv(), nlc(), la});
    flags.push_back(p != NEG);
    clauses.push_back({nv(), lc, lb});
    flags.push_back(p != NEG);
    clauses.push_back({v, nlc(), nla()});
    flags.push_back(p != POS);
    clauses.push_back({v, lc, nlb()});
    flags.push_back(p != POS);
    store_in_cache(t, v);
}

}  // namespace qorv
