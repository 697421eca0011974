// EqSolver: explanations over the proof forest, conflicts, implied-atom
// reasons, class queries and equality proofs.
//
// An explanation of a = b is the set of asserted atoms on the forest path
// between a and b, where each link made by congruence is explained in turn
// by the explanations of its argument pairs. The recursion between the two
// (explain_by_trans / explain_by_congr) runs on an explicit stack of frames:
// a frame lists the links or argument positions it needs (its items), works
// through them in order, opening a child frame for each that needs one, and
// assembles its proof when all are done. Each node pair is explained once
// per request (proof_cache), so shared sub-explanations cost nothing twice.
#include <climits>
#include <cstdint>
#include <iostream>

#include "core/formula.h"
#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

uint64_t node_pair_key(const EqNode* a, const EqNode* b) {
    return a->id < b->id ? pair_key(a->id, b->id) : pair_key(b->id, a->id);
}

EqProof* as_eq(proof::InferenceRule* r) { return static_cast<EqProof*>(r); }

}  // namespace

Term* EqSolver::get_hyp(EqNode* a, EqNode* b) const {
    return asserted.get(term_pair_key(a->term, b->term), nullptr);
}

EqProof* EqSolver::get_hyp_proof(EqNode* a, EqNode* b) {
    EqProof* p = hyp_proofs.get(term_pair_key(a->term, b->term), nullptr);
    return p != nullptr ? as_eq(p->ref()) : nullptr;
}

// The hypothesis step of an asserted pair; a pair asserted while proofs were
// off gets a fresh step.
EqProof* EqSolver::hyp_proof_of(Term* atom, EqNode* u, EqNode* v) {
    if (EqProof* p = get_hyp_proof(u, v)) return p;
    return new EqHypProof(atom, formula);
}

bool EqSolver::polarity_negated(const Term* atom) {
    switch (atom->get_kind()) {
        case Term::TERM_LT:
        case Term::TERM_GT:
        case Term::TERM_WORD_ULT:
        case Term::TERM_WORD_SLT:
            return false;
        default:
            return true;
    }
}

void EqSolver::start_request(bool clear_congruences) {
    seen_atoms.clear();
    proof_cache.clear();
    if (clear_congruences) congruence_pairs.clear();
}

// ---- the explanation machine ----------------------------------------------------------

EqProof* EqSolver::explain_by_trans(EqNode* a, EqNode* b, TermSet& seen) {
    return explain(false, a, b, seen);
}

EqProof* EqSolver::explain_by_congr(EqNode* a, EqNode* b, TermSet& seen) {
    return explain(true, a, b, seen);
}

EqProof* EqSolver::explain(bool congr, EqNode* a, EqNode* b, TermSet& seen) {
    const size_t base = frames.size();
    EqProof* result = nullptr;
    if (!open_frame(congr, a, b, &result)) return result;
    while (frames.size() > base) {
        const size_t fi = frames.size() - 1;
        if (frames[fi].next < frames[fi].end) {
            const uint32_t ii = frames[fi].next;
            ExplItem it = items[ii];
            if (it.kind == ExplItem::SAME) {
                ++frames[fi].next;
            } else if (it.kind == ExplItem::HYP) {
                seen.insert(it.atom);
                items[ii].result = produce_proofs ? hyp_proof_of(it.atom, it.u, it.v) : nullptr;
                ++frames[fi].next;
            } else {
                EqProof* sub = nullptr;
                if (!open_frame(it.kind == ExplItem::CONGR, it.u, it.v, &sub)) {
                    items[ii].result = sub;
                    ++frames[fi].next;
                }
            }
            continue;
        }
        const ExplFrame done = frames.back();
        EqProof* proof = close_frame(done);
        frames.pop_back();
        items.resize(done.begin);
        if (frames.size() > base) {
            ExplFrame& parent = frames.back();
            items[parent.next++].result = proof;
        } else {
            result = proof;
        }
    }
    return result;
}

// Answers a cached or trivial result in *result (false), or opens a frame
// for the pair (true).
bool EqSolver::open_frame(bool congr, EqNode* a, EqNode* b, EqProof** result) {
    *result = nullptr;
    if (a == b) return false;
    if (EqProof** cached = proof_cache.find(node_pair_key(a, b))) {
        if (produce_proofs && *cached != nullptr) *result = as_eq((*cached)->ref());
        return false;
    }
    if (congr)
        open_congr(a, b);
    else
        open_trans(a, b);
    return true;
}

void EqSolver::open_trans(EqNode* a, EqNode* b) {
    // Nearest common ancestor: climb from a and from b in turn, each marking
    // its path, until one meets a node the other has marked. Both climbs stay
    // within the two paths (the other side of a lopsided pair never walks to
    // its tree root), so the search costs what the explanation will.
    if (walk_epoch >= UINT32_MAX - 2) {
        cons_table.for_each([](uint64_t, EqNode*& n) { n->mark = 0; });
        walk_epoch = 0;
    }
    const uint32_t from_a = ++walk_epoch;
    const uint32_t from_b = ++walk_epoch;
    EqNode* n = nullptr;
    EqNode* x = a;
    EqNode* y = b;
    a->mark = from_a;
    if (b->mark == from_a) n = b;
    b->mark = from_b;
    while (n == nullptr) {
        const bool x_up = x->expl != nullptr;
        const bool y_up = y->expl != nullptr;
        if (!x_up && !y_up)
            internal_error("explanation asked for two terms of different classes: " +
                           a->term->to_str() + " and " + b->term->to_str());
        if (x_up) {
            x = x->expl;
            if (x->mark == from_b) {
                n = x;
                break;
            }
            x->mark = from_a;
        }
        if (y_up) {
            y = y->expl;
            if (y->mark == from_a) {
                n = y;
                break;
            }
            y->mark = from_b;
        }
    }

    auto link_item = [&](EqNode* u, EqNode* p) {
        if (Term* atom = get_hyp(u, p))
            items.push_back(ExplItem{ExplItem::HYP, u, p, atom, nullptr});
        else
            items.push_back(ExplItem{ExplItem::CONGR, u, p, nullptr, nullptr});
    };
    const uint32_t begin = static_cast<uint32_t>(items.size());
    for (EqNode* u = a; u != n; u = u->expl) link_item(u, u->expl);
    const uint32_t a_end = static_cast<uint32_t>(items.size());
    for (EqNode* u = b; u != n; u = u->expl) link_item(u, u->expl);
    const uint32_t end = static_cast<uint32_t>(items.size());
    // A lone link on b's side is explained from the ancestor down.
    if (end - a_end == 1 && items[a_end].kind == ExplItem::CONGR) std::swap(items[a_end].u, items[a_end].v);
    frames.push_back(ExplFrame{false, a, b, n, begin, a_end, end, begin});
}

void EqSolver::open_congr(EqNode* a, EqNode* b) {
    congruence_pairs.insert(a->term, b->term);
    const uint32_t begin = static_cast<uint32_t>(items.size());
    for (EqNode *x = a->right, *y = b->right; !x->is_nil() && !y->is_nil(); x = x->right, y = y->right) {
        EqNode* xa = x->left;
        EqNode* ya = y->left;
        if (xa->term == ya->term)
            items.push_back(ExplItem{ExplItem::SAME, xa, ya, nullptr, nullptr});
        else if (Term* atom = get_hyp(xa, ya))
            items.push_back(ExplItem{ExplItem::HYP, xa, ya, atom, nullptr});
        else
            items.push_back(ExplItem{ExplItem::TRANS, xa, ya, nullptr, nullptr});
    }
    const uint32_t end = static_cast<uint32_t>(items.size());
    frames.push_back(ExplFrame{true, a, b, nullptr, begin, end, end, begin});
}

// Assembles the proof of a finished frame from its items and caches it.
EqProof* EqSolver::close_frame(const ExplFrame& f) {
    EqProof* proof = nullptr;
    if (produce_proofs && f.congr) {
        auto* congr = new EqCongrProof(f.a->term, f.b->term);
        for (uint32_t i = f.begin; i < f.end; ++i) congr->arguments.push_back(items[i].result);
        proof = congr;
    } else if (produce_proofs) {
        EqProof* up = nullptr;    // a up to the ancestor
        EqProof* down = nullptr;  // the ancestor down to b
        if (f.a_end - f.begin == 1) {
            up = items[f.begin].result;
        } else if (f.a_end > f.begin) {
            auto* chain = new EqTransProof(f.a->term, f.n->term);
            for (uint32_t i = f.begin; i < f.a_end; ++i) chain->push_proof_back(items[i].result);
            up = chain;
        }
        if (f.end - f.a_end == 1) {
            down = items[f.a_end].result;
        } else if (f.end > f.a_end) {
            auto* chain = new EqTransProof(f.n->term, f.b->term);
            for (uint32_t i = f.a_end; i < f.end; ++i) chain->push_proof_front(items[i].result);
            down = chain;
        }
        if (up != nullptr && down != nullptr) {
            auto* both = new EqTransProof(f.a->term, f.b->term);
            both->push_proof_back(up);
            both->push_proof_back(down);
            proof = both;
        } else {
            proof = up != nullptr ? up : down;
        }
    }
    proof_cache.assign(node_pair_key(f.a, f.b), proof);
    return proof;
}

// The path of n towards r (a number node of its class; nothing when n is r),
// or towards n's root when r is not set.
EqProof* EqSolver::explain_path(EqNode* n, EqNode* r) {
    if (r == nullptr) r = n->root;
    return r != n ? explain(false, n, r, seen_atoms) : nullptr;
}

// ---- requests -------------------------------------------------------------------------

EqProof* EqSolver::get_implied_reason(Term* atom, bool negated, std::vector<Term*>& reason,
                                      bool& first_negated) {
    reason.clear();
    const auto [x, y] = atom_sides(atom, false);
    start_request(true);
    Term* truth = is_predicate_atom(atom) ? formula->make_true() : nullptr;
    if (!negated) {
        first_negated = false;
        EqProof* p = explain(false, x, y, seen_atoms);
        reason.assign(seen_atoms.begin(), seen_atoms.end());
        return produce_proofs ? new EqNeqProof(atom, p, truth) : nullptr;
    }
    first_negated = true;
    EqNode* X = x->root;
    EqNode* Y = y->root;
    DiseqCell* cell = X->diseqs;
    if (cell != nullptr) {
        while (cell->other->root != Y) {
            cell = cell->next;
            if (cell == X->diseqs) return nullptr;
        }
    } else {
        return nullptr;
    }
    Term* d = cell->atom;
    EqNode* u;
    EqNode* v;
    if (truth != nullptr) {
        u = node_of_term(d, false, false);
        v = get_true_node();
    } else {
        u = node_of_term(d->get_child(0), false, false);
        v = node_of_term(d->get_child(1), false, false);
        first_negated = polarity_negated(d);
    }
    if (u->root != X) std::swap(u, v);
    EqTransProof* chain = produce_proofs ? new EqTransProof(u->term, v->term) : nullptr;
    if (u != x) {
        EqProof* p = explain(false, u, x, seen_atoms);
        if (chain != nullptr) chain->push_proof_back(p);
    }
    if (chain != nullptr) chain->push_proof_back(new EqHypProof(atom, formula));
    if (v != y) {
        EqProof* p = explain(false, v, y, seen_atoms);
        if (chain != nullptr) chain->push_proof_back(p);
    }
    reason.push_back(d);
    reason.insert(reason.end(), seen_atoms.begin(), seen_atoms.end());
    return produce_proofs ? new EqNeqProof(d, chain, truth) : nullptr;
}

EqProof* EqSolver::get_implied_reason(Term* atom, unsigned trail_length, bool negated,
                                      std::vector<Term*>& reason, bool& first_negated) {
    backtrack_at(trail_length);
    return get_implied_reason(atom, negated, reason, first_negated);
}

EqProof* EqSolver::get_congruence_reason(Term* t1, Term* t2, std::vector<Term*>& reason) {
    start_request(false);
    EqProof* p = explain(false, node_of_term(t1, false, false), node_of_term(t2, false, false),
                         seen_atoms);
    reason.insert(reason.end(), seen_atoms.begin(), seen_atoms.end());
    return p;
}

EqProof* EqSolver::get_conflict(std::vector<Term*>& conflict, bool& first_negated) {
    start_request(true);
    EqProof* proof = nullptr;
    if (conflict_numeric) {
        EqProof* first = explain_path(conflict_first, conflict_root_first);
        EqProof* second = explain_path(conflict_second, conflict_root_second);
        EqProof* between = nullptr;
        if (conflict_atom == nullptr && conflict_root_first != nullptr &&
            conflict_root_second != nullptr && conflict_root_first != conflict_root_second)
            between = explain(false, conflict_root_first, conflict_root_second, seen_atoms);
        if (conflict_atom != nullptr) {
            first_negated = polarity_negated(conflict_atom);
            conflict.push_back(conflict_atom);
            if (produce_proofs)
                proof = new EqNumericRelProof(conflict_number_first, conflict_number_second,
                                              conflict_atom, first, second);
        } else {
            first_negated = false;
            // The two numbers are equal through `between`; the paths to them
            // only collected their atoms.
            if (produce_proofs) {
                proof = new EqNumericNeqProof(conflict_number_first, conflict_number_second, between);
                if (first != nullptr) first->unref();
                if (second != nullptr) second->unref();
            }
        }
    } else {
        EqNode* truth = true_node;
        const bool predicate = truth != nullptr && (conflict_first->root == truth->root ||
                                                    conflict_second->root == truth->root);
        EqProof* p;
        if (predicate) {
            p = explain(false, node_of_term(conflict_atom, false, false), truth, seen_atoms);
            first_negated = true;
        } else {
            p = explain(false, node_of_term(conflict_atom->get_child(0), false, false),
                        node_of_term(conflict_atom->get_child(1), false, false), seen_atoms);
            first_negated = polarity_negated(conflict_atom);
        }
        conflict.push_back(conflict_atom);
        if (produce_proofs) proof = new EqNeqProof(conflict_atom, p, predicate ? truth->term : nullptr);
    }
    conflict.insert(conflict.end(), seen_atoms.begin(), seen_atoms.end());
    return proof;
}

// ---- classes --------------------------------------------------------------------------

Term* EqSolver::get_representative(Term* t) const {
    const EqNode* n = find_node(t);
    return n != nullptr ? n->root->term : nullptr;
}

void EqSolver::get_congruence_class(Term* t, std::vector<Term*>& members) const {
    members.clear();
    const EqNode* n = find_node(t);
    if (n == nullptr) return;
    const EqNode* r = n->root;
    members.push_back(r->term);
    for (const EqNode* m = r->next; m != r; m = m->next) members.push_back(m->term);
}

void EqSolver::get_all_representatives(std::vector<Term*>* out) const {
    out->clear();
    std::vector<bool> taken(nodes.size(), false);
    for (const EqNode* n : nodes) {
        if (n == nullptr) continue;
        Term* rep = n->root->term;
        const uint32_t id = rep->get_id();
        if (id >= taken.size()) taken.resize(size_t(id) + 1, false);
        if (!taken[id]) {
            taken[id] = true;
            out->push_back(rep);
        }
    }
}

// ---- proofs ---------------------------------------------------------------------------

EqProof* EqSolver::get_proof(std::vector<Term*>& literals) {
    // The replay needs a consistent solver: on top of a conflict nothing
    // would be asserted and the backtrack would hide the conflict.
    if (!consistent) internal_error("a conflict proof was asked of an inconsistent solver");
    const bool proofs_were_on = produce_proofs;
    produce_proofs = true;  // pairs asserted while they were off get fresh steps
    push_checkpoint();
    std::vector<std::pair<Term*, bool>> atoms;
    atoms.reserve(literals.size());
    for (Term* lit : literals) {
        bool positive = true;
        while (lit->get_kind() == Term::TERM_NOT) {
            lit = lit->get_child(0);
            positive = !positive;
        }
        atoms.emplace_back(lit, positive);
        tell_atom(lit, 0);
    }
    // Comparisons last: one is checked against the numbers of its sides when
    // it is pushed, so the equalities that give them numbers go first (the
    // search may have deduced the comparison after those merges).
    for (const auto& [atom, positive] : atoms)
        if (!is_comparison(atom)) push_constraint(atom, positive);
    for (const auto& [atom, positive] : atoms)
        if (is_comparison(atom)) push_constraint(atom, positive);
    if (consistent) {
        std::cout << "ERROR in EqSolver::get_proof, unable to prove " << "inconsistency!\n"
                  << "CONFLICT SET:\n";
        for (Term* lit : literals) std::cout << lit << " ";
        std::cout << "\n" << std::flush;
        internal_error("the literals of a conflict proof do not conflict");
    }
    std::vector<Term*> conflict;
    bool first_negated = false;
    EqProof* proof = get_conflict(conflict, first_negated);
    backtrack();
    produce_proofs = proofs_were_on;
    return proof;
}

}  // namespace qorv::eqsolver
