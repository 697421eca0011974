/*
 * Derives clauses from the arithmetic atoms found in the clause list and appends them to that
 * list. add_lemmas first scans the clauses, filing atoms that compare a term with a number in
 * number_atoms and difference atoms as edges in diff_graph. Only when both maps are filled do the
 * two passes run: one compares pairs of bounds on the same term, the other walks the graph for
 * implied differences. The maps are not changed during the passes, which lets edges be held by
 * reference and told apart by address.
 */
#include "preprocess/static_learner.h"

#include "core/logger.h"

namespace qorv {

namespace {

using Kind = Term::nodetype_t;
using ClauseList = std::vector<std::vector<Term*>>;

constexpr int MAX_DISEQ = 100000;
constexpr size_t MAX_BINARY = 20000;    // more than this ends phase 1
constexpr size_t MAX_TERNARY = 100000;  // more than this ends the procedure

bool is_learnt_relation(Kind k) {
    return k == Term::TERM_EQUAL || k == Term::TERM_LT || k == Term::TERM_LEQ ||
           k == Term::TERM_GT || k == Term::TERM_GEQ;
}

bool is_number_sorted(const Term* t) {
    const SimpleDataType s = t->get_output_type();
    return s.is_integer() || s.is_real();
}

// One of the five relations over two integer or real terms.
bool is_arith_relation(const Term* a) {
    return is_learnt_relation(a->get_kind()) && is_number_sorted(a->get_child(0)) && is_number_sorted(a->get_child(1));
}

bool is_strict(const Term* atom) {
    return atom->get_kind() == Term::TERM_LT || atom->get_kind() == Term::TERM_GT;
}

bool is_eq(const Term* atom) { return atom->get_kind() == Term::TERM_EQUAL; }

bool is_var_or_app(const Term* t) {
    return t->get_kind() == Term::TERM_VARIABLE || t->get_kind() == Term::TERM_UIF;
}

// A bound t REL n read off an atom that compares t with a number.
enum class Bound { EQ, LE, GE, LT, GT };

// Puts the term on the left whichever side the number is on, so a leading number turns the
// relation round: 3 <= t is read as t >= 3.
Bound read_bound(const Term* atom, bool number_first) {
    switch (atom->get_kind()) {
        case Term::TERM_LEQ: return number_first ? Bound::GE : Bound::LE;
        case Term::TERM_GEQ: return number_first ? Bound::LE : Bound::GE;
        case Term::TERM_LT: return number_first ? Bound::GT : Bound::LT;
        case Term::TERM_GT: return number_first ? Bound::LT : Bound::GT;
        default: return Bound::EQ;
    }
}

// Whether t v c and t w d cannot both hold.
bool incompatible(Bound v, const mpq_class& c, Bound w, const mpq_class& d) {
    // Two equalities clash exactly when their numbers differ. Otherwise a lower bound is set
    // against an upper one, with an equality serving as either. For t >= 5 and t <= 3, 5 > 3 gives
    // true; for t > 3 and t <= 3 the numbers are equal but one bound is strict, so true again; t
    // >= 3 and t <= 3 can both hold at 3. Two bounds in the same direction never clash. Integers
    // get no special treatment: t > 3 and t < 4 count as compatible.
    if (v == Bound::EQ && w == Bound::EQ) return c != d;
    const bool v_low = v == Bound::GE || v == Bound::GT || v == Bound::EQ;
    const bool w_up = w == Bound::LE || w == Bound::LT || w == Bound::EQ;
    if (v_low && w_up) return c > d || (c >= d && (v == Bound::GT || w == Bound::LT));
    const bool v_up = v == Bound::LE || v == Bound::LT || v == Bound::EQ;
    const bool w_low = w == Bound::GE || w == Bound::GT || (w == Bound::EQ && v != Bound::EQ);
    if (v_up && w_low) return c < d || (c <= d && (v == Bound::LT || w == Bound::GT));
    return false;
}

// The keys of a term map in its table order.
template <class V>
std::vector<Term*> keys_of(const TermMap<V>& m) {
    // The table order of these keys fixes the order of the lemmas, and so also which ones are
    // produced before a cap is reached.
    std::vector<Term*> keys;
    keys.reserve(m.size());
    m.for_each([&](const Term* k, const V&) { keys.push_back(const_cast<Term*>(k)); });
    return keys;
}

}  // namespace

bool StaticLearner::has_flag(const Term* t, const char* flag) {
    TermProperties* p = formula->get_term_properties(const_cast<Term*>(t));
    return p && p->has_flag(flag);
}

bool StaticLearner::as_variable(const Term* t) {
    return t->get_kind() == Term::TERM_VARIABLE && (use_ack_vars || !has_flag(t, "ackvar"));
}

// Overwrites the buffer, so callers can reuse one vector and store a copy after each call.
void StaticLearner::make_impl(Term* a, Term* b, std::vector<Term*>& clause) {
    clause.clear();
    clause.push_back(formula->make_not(a));
    clause.push_back(b);
}

void StaticLearner::make_impl(Term* a, Term* b, Term* c, std::vector<Term*>& clause) {
    clause.clear();
    clause.push_back(formula->make_not(a));
    clause.push_back(formula->make_not(b));
    clause.push_back(c);
}

// Tries the sum on either side. For y = 3 + x the sum gives x, the other side y, and k becomes -3,
// that is x - y = -3. Applications are accepted here as well as variables.
bool StaticLearner::as_offset(Term* atom, Term*& x, Term*& y, mpq_class& k) {
    for (unsigned i = 0; i < 2; ++i) {
        Term* s = atom->get_child(i);
        Term* w = atom->get_child(1 - i);
        if (s->get_kind() != Term::TERM_PLUS || !is_var_or_app(w)) continue;
        Term* p = s->get_child(0);
        Term* q = s->get_child(1);
        Term* n = nullptr;
        Term* v = nullptr;
        if (p->is_number() && is_var_or_app(q)) {
            n = p;
            v = q;
        } else if (q->is_number() && is_var_or_app(p)) {
            n = q;
            v = p;
        } else {
            continue;
        }
        x = v;
        y = w;
        k = -*n->to_number();
        return true;
    }
    return false;
}

bool StaticLearner::as_diff_term(Term* atom, Term*& x, Term*& y, mpq_class& k) {
    // Only the five relations over arithmetic terms are differences.
    if (!is_arith_relation(atom)) return false;
    const Kind kind = atom->get_kind();
    Term* c0 = atom->get_child(0);
    Term* c1 = atom->get_child(1);
    if (kind != Term::TERM_EQUAL && has_flag(atom, "splittedeqvar")) return false;
    const bool greater = kind == Term::TERM_GT || kind == Term::TERM_GEQ;
    const bool less = kind == Term::TERM_LT || kind == Term::TERM_LEQ;

    if (as_variable(c0) && as_variable(c1)) {
        // A greater-than relation is turned round by swapping the sides: a >= b becomes b - a <=
        // 0. Equalities keep their order.
        x = greater ? c1 : c0;
        y = greater ? c0 : c1;
        k = 0;
        return true;
    }
    if (c0->is_number() && c1->get_kind() == Term::TERM_MINUS) {
        Term* p = c1->get_child(0);
        Term* q = c1->get_child(1);
        if (as_variable(p) && as_variable(q)) {
            const mpq_class& n = *c0->to_number();
            // With the number on the left it is the less-than forms that need turning: 3 <= p - q
            // becomes q - p <= -3, while 3 >= p - q is p - q <= 3 as it stands. The explicit
            // mpq_class gives both arms of the conditional one type, since GMP's negation yields
            // an expression object.
            x = less ? q : p;
            y = less ? p : q;
            k = less ? mpq_class(-n) : n;
            return true;
        }
    } else if (c0->get_kind() == Term::TERM_MINUS && c1->is_number()) {
        Term* p = c0->get_child(0);
        Term* q = c0->get_child(1);
        if (as_variable(p) && as_variable(q)) {
            // The mirror case, number on the right: p - q >= 3 becomes q - p <= -3.
            const mpq_class& n = *c1->to_number();
            x = greater ? q : p;
            y = greater ? p : q;
            k = greater ? mpq_class(-n) : n;
            return true;
        }
    }
    // An equality that matched no pattern above can still link its two sides as opaque terms with
    // difference 0, as long as neither is a number.
    if (kind == Term::TERM_EQUAL) {
        if (as_offset(atom, x, y, k)) return true;
        if (!c0->is_number() && !c1->is_number() &&
            (use_ack_vars || (!has_flag(c0, "ackvar") && !has_flag(c1, "ackvar")))) {
            x = c0;
            y = c1;
            k = 0;
            return true;
        }
    }
    return false;
}

Formula* StaticLearner::add_lemmas() {
    Logger& log = the_logger();
    log << loglevel(1) << "Static learning..." << FlushLogInstance;
    // Must be read before the passes create terms, because phase 3 uses it to tell new equalities
    // from ones that already existed.
    known_terms_limit = formula->get_term_bank().get_id_counter();

    std::vector<std::vector<Term*>>& clauses = formula->get_clauses();
    Term* x;
    Term* y;
    mpq_class k;
    for (size_t ci = 0; ci < clauses.size(); ++ci) {
        for (Term* lit : clauses[ci]) {
            // Only arithmetic relations can add anything below, so only they
            // are collected: a Boolean problem's atoms never fill the cache.
            Term* a = lit->get_kind() == Term::TERM_NOT ? lit->get_child(0) : lit;
            // The cache serves as a visited set: an atom occurring in several clauses is filed
            // once, which keeps its lemmas from being repeated.
            if (!is_arith_relation(a) || find_in_cache(a)) continue;
            store_in_cache(a, a);
            if (a->get_child(0)->is_number())
                number_atoms[a->get_child(1)].push_back(a);
            else if (a->get_child(1)->is_number())
                number_atoms[a->get_child(0)].push_back(a);
            if (as_diff_term(a, x, y, k)) {
                diff_graph[x].push_back({a, y, k});
                // An equality can be followed both ways, so x - y = 3 is also stored as y - x =
                // -3. An inequality has an edge in one direction only, since its reverse would be
                // a lower bound.
                if (is_eq(a)) diff_graph[y].push_back({a, x, -k});
            }
        }
    }

    add_number_disequalities();
    if (trans_lemmas) add_diff_trans_lemmas();
    log << loglevel(1) << "done (added " << num_diseq << " num diseq, " << num_bin_impl << " bin impl, "
        << num_tern_impl << " tern impl)" << EndLog;
    return formula;
}

void StaticLearner::add_number_disequalities() {
    Logger& log = the_logger();
    std::vector<std::vector<Term*>>& clauses = formula->get_clauses();
    for (Term* t : keys_of(number_atoms)) {
        const std::vector<Term*>& atoms = *number_atoms.find(t);
        for (size_t i = 0; i < atoms.size(); ++i) {
            Term* v = atoms[i];
            const bool vf = v->get_child(0)->is_number();
            const Bound bv = read_bound(v, vf);
            const mpq_class& c = *v->get_child(vf ? 0 : 1)->to_number();
            // Starting after i takes each pair once. With t >= 5, t <= 3 and t = 7, the first two
            // clash and so do the last two, giving two clauses; t >= 5 and t = 7 give none.
            for (size_t j = i + 1; j < atoms.size(); ++j) {
                Term* w = atoms[j];
                const bool wf = w->get_child(0)->is_number();
                const Bound bw = read_bound(w, wf);
                const mpq_class& d = *w->get_child(wf ? 0 : 1)->to_number();
                if (!incompatible(bv, c, bw, d)) continue;
                std::vector<Term*> clause{formula->make_not(v), formula->make_not(w)};
                log << loglevel(2) << "SL clause: ";
                if (log.verbosity > 1) log << clause[0] << " | " << clause[1];
                log << EndLog;
                clauses.push_back(std::move(clause));
                // The clause is already stored when the cap is tested. Returning ends only this
                // pass; the transitivity pass can still run.
                if (++num_diseq >= MAX_DISEQ) return;
            }
        }
    }
}

bool StaticLearner::add_ternary(Term* x, const DiffEqNode& a, const DiffEqNode& b, ClauseList& tern) {
    const std::vector<DiffEqNode>& xs = *diff_graph.find(x);
    // The path gives x - z REL s, and each other edge from x to the same z is tested as a
    // conclusion. With x - y = 1 and y - z = 2, s is 3: the atom x - z = 3 follows, and x - z = 5
    // is refuted, so its negation is concluded. With <= premises and the same sum, x - z < 4
    // follows but x - z < 3 does not.
    const mpq_class s = a.constant + b.constant;
    const bool a_eq = is_eq(a.atom), b_eq = is_eq(b.atom);
    const bool strict = is_strict(a.atom) || is_strict(b.atom);
    std::vector<Term*> clause;
    for (const DiffEqNode& c : xs) {
        if (&c == &a || &c == &b || c.other != b.other) continue;
        const int order = cmp(c.constant, s);
        bool add = false;
        Term* concl = c.atom;
        if (is_eq(c.atom)) {
            if (a_eq && b_eq) {
                add = true;
                if (order != 0) concl = formula->make_not(c.atom);
            }
        } else if (is_strict(c.atom)) {
            add = order > 0;
        } else {
            // A constant equal to s is enough when both premises are non-strict or equalities;
            // with a strict premise only a larger constant is taken.
            add = (order >= 0 && !strict) || (order > 0 && strict);
        }
        if (add) {
            make_impl(a.atom, b.atom, concl, clause);
            tern.push_back(clause);
        }
        if (tern.size() > MAX_TERNARY) return false;
    }
    return true;
}

void StaticLearner::add_diff_trans_lemmas() {
    Logger& log = the_logger();
    ClauseList bin, tern;
    const std::vector<Term*> keys = keys_of(diff_graph);
    std::vector<Term*> clause;

    // Phase 1: x - y REL1 k1 implies x - y REL2 k2 for k1 < k2.
    for (size_t xi = 0; xi < keys.size() && bin.size() <= MAX_BINARY; ++xi) {
        const std::vector<DiffEqNode>& edges = *diff_graph.find(keys[xi]);
        // The break further down leaves only the innermost loop, so both outer loops test the size
        // as well.
        for (size_t i = 0; i < edges.size() && bin.size() <= MAX_BINARY; ++i) {
            for (size_t j = i + 1; j < edges.size(); ++j) {
                const DiffEqNode& e1 = edges[i];
                const DiffEqNode& e2 = edges[j];
                if (e1.atom == e2.atom || e1.other != e2.other) continue;
                const bool first_lo = e1.constant <= e2.constant;
                const DiffEqNode& lo = first_lo ? e1 : e2;
                const DiffEqNode& hi = first_lo ? e2 : e1;
                // An upper bound cannot prove an equality, so the larger constant must belong to
                // an inequality. Because the constants differ, strictness plays no part: both x -
                // y <= 2 and x - y = 2 imply x - y < 5.
                if (is_eq(hi.atom) || lo.constant == hi.constant) continue;
                make_impl(lo.atom, hi.atom, clause);
                bin.push_back(clause);
                if (bin.size() > MAX_BINARY) break;
            }
        }
    }

    // Visits every two-step path x -a-> y -b-> z of the difference graph
    // (b not a itself) until `visit` answers false; false when it stopped.
    auto for_each_path = [&](auto visit) {
        for (Term* x : keys) {
            for (const DiffEqNode& a : *diff_graph.find(x)) {
                const std::vector<DiffEqNode>* ys = diff_graph.find(a.other);
                // A term that is only the far end of inequalities has no edges of its own, so
                // paths stop there.
                if (!ys) continue;
                for (const DiffEqNode& b : *ys)
                    if (&b != &a && !visit(x, a, b)) return false;
            }
        }
        return true;
    };

    // Phase 2: x - y REL ka and y - z REL kb imply x - z REL (ka + kb).
    bool capped = !for_each_path(
        [&](Term* x, const DiffEqNode& a, const DiffEqNode& b) { return add_ternary(x, a, b, tern); });

    // Phase 3: x = y + ka and y = z + kb with ka + kb = 0 give x = z.
    if (new_equalities && !capped) {
        for_each_path([&](Term* x, const DiffEqNode& a, const DiffEqNode& b) {
            Term* z = b.other;
            // The reverse edge of the same equality passes the path walk's address test and leads
            // back to x with sum 0; the test on z keeps the trivial x = x out. A proper case is x
            // - y = 2 with y - z = -2, which gives x = z.
            if (is_eq(a.atom) && is_eq(b.atom) && sgn(mpq_class(a.constant + b.constant)) == 0 &&
                z != x) {
                Term* e = formula->make_equal(x, z);
                // An equality that was already a term before the pass has an id within the limit
                // and is left out. One made by an earlier path in this phase still counts as new
                // and gets a lemma for this path too.
                if (e->get_id() > known_terms_limit) {
                    make_impl(a.atom, b.atom, e, clause);
                    tern.push_back(clause);
                    if (tern.size() > MAX_TERNARY) return false;
                }
            } else {
                log << loglevel(4) << "NO: " << a.atom << ", " << b.atom << " (" << x << ", " << z
                    << ")" << EndLog;
            }
            return true;
        });
    }

    num_bin_impl = static_cast<int>(bin.size());
    num_tern_impl = static_cast<int>(tern.size());
    std::vector<std::vector<Term*>>& clauses = formula->get_clauses();
    for (auto& c : bin) clauses.push_back(std::move(c));
    for (auto& c : tern) clauses.push_back(std::move(c));
}

}  // namespace qorv
