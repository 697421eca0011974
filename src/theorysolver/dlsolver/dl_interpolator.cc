// dl::Interpolator: lemma to cycle, cycle arrangement and repair, the sums
// of the A runs, and the atoms built from them.
#include "theorysolver/dlsolver/dl_interpolator.h"

#include <algorithm>
#include <sstream>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"

namespace qorv::dl {

Interpolator::Interpolator(DlGenericSolver* solver, SmtSolver* smt_solver, LinearTermMapper* mapper,
                           interp::AtomClassifier* classifier, bool int_problem)
    : solver(solver),
      smt_solver(smt_solver),
      mapper(mapper),
      classifier(classifier),
      int_problem(int_problem),
      canonizer(smt_solver->formula, true) {}

Interpolator::~Interpolator() = default;

Term* Interpolator::fail(const char* why) {
    the_logger() << loglevel(1) << "interpolation failed: " << why << EndLog;
    return nullptr;
}

// A literal the classifier does not place in B counts as A, so a literal of both sides lands here.
// The set is cleared first, because is_local would otherwise answer from the previous lemma.
void Interpolator::collect_a_lits(const std::vector<Lit>& lits) {
    a_lits.clear();
    for (Lit l : lits)
        if (!classifier->lit_is_of_B(l)) a_lits.insert(l);
}

// Dividing by ids_per_constraint maps an edge id back to its constraint: with 2 ids per
// constraint, edges 6 and 7 both look up constraint 3. Negative ids are skipped, as they have no
// linear term to look up.
bool Interpolator::holds_disequality(const std::vector<DlProofConstraint>& list) {
    for (const DlProofConstraint& c : list)
        if (c.id >= 0 && mapper->linear_term(c.id / ids_per_constraint).relation == LinearTerm::OP_NE) return true;
    return false;
}

Term* Interpolator::get_interpolant(proof::InferenceRule* rule, std::vector<Lit>& lits) {
    collect_a_lits(lits);
    std::vector<DlProofConstraint> list;
    if (auto* comb = dynamic_cast<DlCombRule*>(rule)) {
        // Copied, since arrange_as_cycle sorts and empties the list it is given while the rule
        // must stay intact.
        list = comb->constraints;
    } else if (auto* imp = dynamic_cast<DlCombImpRule*>(rule)) {
        proof::InferenceRule* p = get_proof_of_implication(imp);
        if (p == nullptr) return fail("difference-logic implication without conflict");
        // The cast needs no check here: get_proof_of_implication returns null for a rule of
        // another class. The copy has to come before unref, which may free the rule.
        list = static_cast<DlCombRule*>(p)->constraints;
        p->unref();
    } else {
        return fail("no difference-logic proof");
    }
    if (list.empty()) return fail("empty difference-logic cycle");
    // A disequality's proof covers one of its two cycles only.
    if (holds_disequality(list)) return fail("disequality in a difference-logic cycle");
    std::vector<DlProofConstraint> cycle = arrange_as_cycle(list);
    if (cycle.empty()) return fail("difference-logic cycle not closed");
    return get_interpolant_from_cycle(cycle);
}

proof::InferenceRule* Interpolator::get_proof_of_implication(DlCombImpRule* rule) {
    proof::InferenceRule* p = rederive(rule);
    // A null proof also fails this cast, so "no conflict" and "conflict of another class" both end
    // in null. The solver owns what rederive returns; ref() gives the caller a reference of its
    // own, to be released with unref.
    if (dynamic_cast<DlCombRule*>(p) == nullptr) return nullptr;
    return p->ref();
}

proof::InferenceRule* Interpolator::rederive(const DlCombImpRule* rule) {
    int n = 0;
    bool declared = true;
    // Pushes an id unless it is already on the stack, so two edges of one equality push their
    // constraint once. n counts only the pushes made here, which is what the pops below rely on.
    // Once an id is undeclared, `declared` stays false and later calls do nothing.
    auto push = [&](int id) {
        declared = declared && solver->has_constraint(id);
        if (!declared || solver->constraint_is_pushed(id)) return;
        solver->push_constraint(id);
        n++;
    };
    for (const DlProofConstraint& c : rule->implicants) {
        push(c.id / ids_per_constraint);
        if (!declared) break;
    }
    proof::InferenceRule* p = nullptr;
    if (declared) {
        // Implicants together with the negated conclusion must be contradictory if the implication
        // holds; the conflict found is then the negative cycle wanted.
        push(to_constraint(~to_lit(rule->implied.id / ids_per_constraint)));
        if (declared && !solver->is_satisfiable()) p = solver->get_conflict_proof();
    }
    // Exactly n pops bring the stack back to its depth on entry, also when an undeclared id cut
    // the pushing short. The proof has been fetched before, while its constraints were still
    // pushed.
    for (int i = 0; i < n; i++) solver->pop_constraint();
    return p;
}

// ---- arranging the cycle -----------------------------------------------------------------

std::vector<DlProofConstraint> Interpolator::arrange_as_cycle(std::vector<DlProofConstraint>& list) {
    // lower_bound below needs the order by `from`, and erasing single elements preserves it. The
    // id as second key fixes the order among edges that share a start.
    std::sort(list.begin(), list.end(), [](const DlProofConstraint& a, const DlProofConstraint& b) {
        return a.from != b.from ? a.from < b.from : a.id < b.id;
    });
    std::vector<DlProofConstraint> chain;
    chain.push_back(list.front());
    list.erase(list.begin());
    bool broken = false;
    auto move_rest = [&] {
        while (!list.empty()) {
            chain.push_back(list.back());
            list.pop_back();
        }
    };
    // Follows the edges greedily: 1→2, 2→3, 3→1 chains up and closes with the list empty. A
    // missing successor, or a walk that closes while edges remain, sets `broken`; the leftover
    // edges are still appended, so that the repair can choose among all of them.
    while (!list.empty()) {
        const int v = chain.back().to;
        auto at = std::lower_bound(list.begin(), list.end(), v,
                                   [](const DlProofConstraint& c, int x) { return c.from < x; });
        if (at == list.end()) {
            move_rest();
            broken = true;
            break;
        }
        if (at->from != v) broken = true;
        chain.push_back(*at);
        list.erase(at);
        if (chain.front().from == chain.back().to) {
            if (!list.empty()) {
                move_rest();
                broken = true;
            }
            break;
        }
    }
    if (!broken && chain.front().from == chain.back().to) return chain;

    // Repair: a walk from one of the first two elements that share a start.
    size_t i = 0, j = 0;
    bool found = false;
    for (i = 0; i < chain.size() && !found; i++)
        for (j = i + 1; j < chain.size() && !found; j++) found = chain[i].from == chain[j].from;
    // The repair's diagnostics go to the log at level 2.
    Logger& log = the_logger();
    if (!found) {
        log << loglevel(2) << "NOT FOUND! " << EndLog;
        log << loglevel(2) << "ret: ";
        for (const DlProofConstraint& c : chain) log << "(" << c.id << ": " << c.from << ", " << c.to << ") ";
        log << EndLog;
        return {};
    }
    // Both loop counters are stepped once more after the match before `found` stops the loops.
    // With starts 1, 2, 2 the match is at 1 and 2, but the loops leave 2 and 3.
    i--, j--;
    // The two edges with a common start are the two ways to leave that node, so each gets one try.
    // Closing is not enough: a closed walk whose sum is not negative contradicts nothing.
    std::vector<DlProofConstraint> first = repair_walk(chain, i);
    if (!first.empty() && is_negative(first)) return first;
    std::vector<DlProofConstraint> second = repair_walk(chain, j);
    if (!second.empty() && is_negative(second)) return second;
    if (log.verbosity >= 2) {
        std::ostringstream text;
        text << "ERROR 2! " << "ret: ";
        print_walk(text, chain);
        text << "\nnew_ret_old: ";
        print_walk(text, first);
        text << "\nnew_ret: ";
        print_walk(text, second);
        log << loglevel(2) << text.str() << EndLog;
    }
    return {};
}

std::vector<DlProofConstraint> Interpolator::repair_walk(const std::vector<DlProofConstraint>& chain,
                                                         size_t start) {
    std::vector<DlProofConstraint> walk{chain[start]};
    while (walk.front().from != walk.back().to) {
        bool appended = false;
        // The scan goes on after an append with the new end node, so one pass may add several
        // edges. An edge can be taken again, hence the size limit: from 1→2 with 2→3 and 3→2 the
        // walk circles between 2 and 3, and its fourth element exceeds the chain's three and gives
        // up.
        for (const DlProofConstraint& c : chain) {
            if (c.from != walk.back().to) continue;
            walk.push_back(c);
            appended = true;
            if (walk.size() > chain.size()) return {};
            if (walk.front().from == walk.back().to) break;
        }
        if (!appended) return {};
    }
    return walk;
}

bool Interpolator::is_negative(const std::vector<DlProofConstraint>& walk) {
    mpq_class bound;
    int strict = 0;
    for (const DlProofConstraint& c : walk) {
        const Equation e = get_as_rhs(c.id, c.from, c.to);
        bound += e.bound;
        strict += e.strict;
    }
    return bound < 0 || strict < 0;
}

void Interpolator::print_walk(std::ostream& out, const std::vector<DlProofConstraint>& walk) {
    for (const DlProofConstraint& c : walk) {
        const Equation e = get_as_rhs(c.id, c.from, c.to);
        out << "(" << c.id << ": " << c.from << ", " << c.to << "| " << e.neg << ", " << e.pos << ", "
            << e.bound.get_str() << ", " << e.strict << ") ";
    }
}

// ---- sums of the A runs --------------------------------------------------------------------

bool Interpolator::read_edges(const std::vector<DlProofConstraint>& cycle, std::vector<Edge>& edges) {
    interp::MixedTermSplitter* splitter = classifier->splitter;
    for (const DlProofConstraint& c : cycle) {
        const Edge whole{get_as_rhs(c.id, c.from, c.to), is_local(c.id)};
        Term *a = nullptr, *b = nullptr, *fake = nullptr;
        // A negative id gets an index just past the table, so it finds no atom and its edge stays
        // whole.
        const size_t v = c.id >= 0 ? size_t(var(to_lit(c.id))) : smt_solver->var_to_atom.size();
        Term* atom = v < smt_solver->var_to_atom.size() ? smt_solver->var_to_atom[v] : nullptr;
        if (atom == nullptr || splitter == nullptr || !splitter->is_splitted(atom, &a, &b, &fake, nullptr)) {
            edges.push_back(whole);
            continue;
        }
        // a = b read as a = v (A) and v = b (B): the edge pos - neg <= 0
        // runs through v, on the side of a the A half.
        if (whole.e.bound != 0 || whole.e.strict != 0) return false;
        Formula* f = smt_solver->formula;
        // Tells which half a node belongs to (0 for a, 1 for b, -1 for neither) and gives the fake
        // variable with the node's sign: a node standing for -a meets -v. Terms are compared by
        // pointer.
        auto side = [&](int node, Term** t) {
            Term* n = to_var(node);
            if (n == a || n == b) *t = fake;
            else if (n == f->make_negate(a) || n == f->make_negate(b)) *t = f->make_negate(fake);
            else return -1;
            return n == a || n == f->make_negate(a) ? 0 : 1;
        };
        Term *tn = nullptr, *tp = nullptr;
        const int sn = side(whole.e.neg, &tn), sp = side(whole.e.pos, &tp);
        // The ends must lie on different sides and agree on the sign of the fake variable;
        // otherwise no single middle node joins the halves.
        if (sn < 0 || sp < 0 || sn == sp || tn != tp) return false;
        // Fresh ids run -2, -3 and so on, clear of -1 for the zero node, and are not reused during
        // the interpolator's life. The map lets node_term find the term again.
        const int node = next_fake_node--;
        fake_nodes[node] = tn;
        Edge first = whole, second = whole;  // first then second: pos - node, node - neg
        first.e.neg = node;
        second.e.pos = node;
        // The first half holds the pos term, the second the neg term, so exactly one is of A. For
        // a - b <= 0 the halves are a - v <= 0 (A) and v - b <= 0 (B).
        first.local = sp == 0;
        second.local = sn == 0;
        edges.push_back(first);
        edges.push_back(second);
    }
    return true;
}

Term* Interpolator::get_interpolant_from_cycle(const std::vector<DlProofConstraint>& cycle, bool merge) {
    std::vector<Edge> edges;
    if (!read_edges(cycle, edges)) return fail("a split equality in a difference-logic cycle");
    const size_t n = edges.size();
    Formula* f = smt_solver->formula;
    std::vector<char> local(n);
    bool all_local = true;
    for (size_t k = 0; k < n; k++) {
        local[k] = edges[k].local;
        all_local = all_local && local[k];
    }
    // Starting at an A edge that follows a B edge keeps a run from being cut at the end of the
    // array. If there is no such place, start stays 0 and the edges are all of one side, which the
    // next two tests tell apart. The cycle must not be empty.
    size_t start = 0;
    for (size_t k = 0; k < n; k++)
        if (local[k] && !local[(k + n - 1) % n]) {
            start = k;
            break;
        }
    if (!local[start]) return f->make_true();
    if (all_local) return f->make_false();

    std::vector<Equation> sums;
    Equation running = edges[start].e;
    bool in_run = true;
    for (size_t step = 1; step < n; step++) {
        const size_t k = (start + step) % n;
        if (!local[k]) {
            if (in_run) sums.push_back(running);
            running = Equation();
            in_run = false;
            continue;
        }
        const Equation& e = edges[k].e;
        if (!in_run) {
            running = e;
            in_run = true;
        } else if (!get_comb(running, e, running)) {
            return fail("difference-logic run does not chain");
        }
    }
    // The edge before `start` is of B, so the loop ends outside a run and this adds an empty
    // equation. It is the neutral first `acc` of the merge below, and get_from_gamma skips it.
    sums.push_back(running);
    if (!merge) return get_from_gamma(sums);

    // Neighbouring sums that chain are merged (they meet at the zero node).
    std::vector<Equation> out;
    Equation acc = sums.back();
    sums.pop_back();
    while (!sums.empty()) {
        const Equation e = sums.back();
        sums.pop_back();
        Equation t;
        // A sum from the zero node back to itself has no variable and would be dropped later
        // together with its bound, so such a pair is kept apart.
        if (get_comb(acc, e, t) && t.has_var()) {
            acc = t;
        } else {
            out.push_back(acc);
            out.push_back(e);
            acc = Equation();
        }
    }
    out.push_back(acc);
    return get_from_gamma(out);
}

// Adds pos1 - neg1 <= b1 and pos2 - neg2 <= b2, where neg1 = pos2 cancels: x3 - x5 <= 2 and x5 -
// x7 <= -4 give x3 - x7 <= -2. An operand without a variable is neutral and its bound is ignored.
// `result` may be the same object as `first`, as in the run loop.
bool Interpolator::get_comb(const Equation& first, const Equation& second, Equation& result) {
    if (!first.has_var()) {
        result = second;
        return true;
    }
    if (!second.has_var()) {
        result = first;
        return true;
    }
    if (first.neg != second.pos) return false;
    Equation r;
    r.neg = second.neg;
    r.pos = first.pos;
    r.bound = first.bound + second.bound;
    r.strict = first.strict + second.strict;
    result = r;
    return true;
}

Term* Interpolator::get_from_gamma(const std::vector<Equation>& list) {
    Formula* f = smt_solver->formula;
    Term* result = nullptr;
    auto conjoin = [&](Term* t) { result = result == nullptr ? t : f->make_and(result, t); };
    for (const Equation& e : list) {
        if (!e.has_var()) continue;
        Term* tn = node_term(e.neg);
        Term* tp = node_term(e.pos);
        if (tn == tp) {
            // 0 <= bound (or 0 < bound).
            const bool holds = e.bound > 0 || (e.bound == 0 && e.strict == 0);
            if (!holds) return f->make_false();
            conjoin(f->make_true());
            continue;
        }
        // pos - neg <= bound is written as 0 <= neg - pos + bound: x3 - x5 <= 4 becomes 0 <= x5 -
        // x3 + 4. A null term is the zero node and drops out; both null was handled above.
        Term* d = tp == nullptr ? tn : tn == nullptr ? f->make_negate(tp) : f->make_minus(tn, tp);
        if (e.bound != 0) d = f->make_plus(d, f->make_number(e.bound));
        Term* zero = f->make_number("0");
        Term* atom = e.strict < 0 ? f->make_lt(zero, d) : f->make_leq(zero, d);
        conjoin(canonizer.canonize_atom(atom));
    }
    return result == nullptr ? f->make_true() : result;
}

// ---- the hooks -----------------------------------------------------------------------------

Lit Interpolator::to_lit(int id) { return LinearTermMapper::constraint_to_lit(id); }

int Interpolator::to_constraint(Lit l) { return LinearTermMapper::lit_to_constraint(l); }

Term* Interpolator::to_var(int var) { return var < 0 ? nullptr : mapper->term(var); }

// The fake nodes come first: to_var answers null for a negative index, which would turn a split
// variable into the zero node.
Term* Interpolator::node_term(int node) {
    auto it = fake_nodes.find(node);
    return it != fake_nodes.end() ? it->second : to_var(node);
}

// Relies on a_lits, so collect_a_lits must have run for the current lemma; a literal not in the
// set counts as B.
bool Interpolator::is_local(int id) { return a_lits.count(to_lit(id)) != 0; }

// A lower bound is turned round by negation: x - y >= 3 is y - x <= -3. Over the integers x - y <
// 5 becomes <= 4, and x - y > 3 becomes y - x <= -4.
mpq_class Interpolator::bound_of(const mpq_class& k, bool le, bool strict) const {
    mpq_class b = le ? k : mpq_class(-k);
    if (strict && int_problem) b -= 1;
    return b;
}

Equation Interpolator::get_as_rhs(int id, int from, int) {
    const LinearTerm& t = mapper->linear_term(id);
    const bool strict = t.relation == LinearTerm::OP_LT || t.relation == LinearTerm::OP_GT;
    bool le = t.relation == LinearTerm::OP_LT || t.relation == LinearTerm::OP_LE;
    // Both edges of an equality carry the same id, and `from` picks the direction: x3 - x5 = 2
    // reads as x3 - x5 <= 2 from node 3 and as x5 - x3 <= -2 from node 5.
    if (t.relation == LinearTerm::OP_EQ) le = from > 0 && sgn(t.get_coeff(from)) > 0;
    Equation e;
    e.bound = bound_of(t.constant, le, strict);
    // Only the signs of the coefficients are used, so the form must be a plain difference with at
    // most one variable of each sign; a second one would overwrite the first.
    for (const auto& m : t.coeffs) {
        const int c = sgn(m.second);
        if (c == 0) continue;
        const int sign = le ? -c : c;
        (sign > 0 ? e.neg : e.pos) = m.first;
    }
    // Over the integers bound_of has already lowered the bound, so setting the flag too would
    // count strictness twice.
    if (strict && !int_problem) e.strict = -1;
    return e;
}

}  // namespace qorv::dl
