// EqSolver: telling atoms, the atom index and deductions.
#include <algorithm>

#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

bool EqSolver::implies_neq(const Term* atom, bool positive) {
    switch (atom->get_kind()) {
        case Term::TERM_LT:
        case Term::TERM_GT:
        case Term::TERM_WORD_ULT:
        case Term::TERM_WORD_SLT:
            return positive;
        case Term::TERM_LEQ:
        case Term::TERM_GEQ:
        case Term::TERM_WORD_ULE:
        case Term::TERM_WORD_SLE:
            return !positive;
        default:
            return false;
    }
}

void EqSolver::tell_atom(Term* atom, int mode) {
    // Made even for a told atom: a backtrack may have undone its nodes.
    const auto [x, y] = atom_sides(atom, true);
    const uint32_t id = atom->get_id();
    if (id >= told_atoms.size()) told_atoms.resize(size_t(id) + 1 + id / 2, NOT_TOLD);
    uint8_t& state = told_atoms[id];
    if (state == NOT_TOLD) {
        if (mode == -2 || !index_atoms) {
            state = TOLD_UNINDEXED;
            return;
        }
        state = TOLD_INDEXED;
        index_atom(atom, x, y);
    } else if (state == TOLD_INDEX_LOST) {
        state = TOLD_INDEXED;
        index_atom(atom, x, y);
    }
}

void EqSolver::index_atom(Term* atom, EqNode* x, EqNode* y) {
    const size_t need = size_t(std::max(x->term->get_id(), y->term->get_id())) + 1;
    if (atom_index.size() < need) atom_index.resize(need + need / 2);
    atom_index[x->term->get_id()].push_back(IndexEntry{y, atom});
    atom_index[y->term->get_id()].push_back(IndexEntry{x, atom});
}

// n's creation is being undone: every atom with n as a side leaves the index
// (from both sides' lists) until it is told or pushed again.
void EqSolver::unindex_node(EqNode* n) {
    std::vector<IndexEntry>* own = index_of(n);
    if (own == nullptr) return;
    for (const IndexEntry& e : *own) {
        if (told_atoms[e.atom->get_id()] == TOLD_INDEXED) told_atoms[e.atom->get_id()] = TOLD_INDEX_LOST;
        if (e.other == n) continue;
        std::vector<IndexEntry>& theirs = *index_of(e.other);
        // Entries of recent nodes sit at the end.
        for (size_t i = theirs.size(); i-- > 0;) {
            if (theirs[i].other == n && theirs[i].atom == e.atom) {
                theirs.erase(theirs.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    own->clear();
}

void EqSolver::try_deductions(EqNode* x, EqNode* y, bool merged) {
    if (deduction_level <= 0) return;
    if (!merged && deduction_level == 1) return;
    EqNode* S = x->root;
    EqNode* L = y->root;
    if (L->class_size < S->class_size) std::swap(S, L);
    const unsigned now = trail_size() + (merged ? 1 : 0);
    std::vector<Implied>& found = merged ? implied_true : implied_false;

    EqNode* m = S;
    do {
        if (const std::vector<IndexEntry>* list = index_of(m)) {
            for (const IndexEntry& e : *list)
                if (e.other->root == L) found.emplace_back(e.atom, now);
            if (merged && deduction_level >= 3 && !list->empty() && L->diseqs != nullptr) {
                // Sides in the smaller class and in a class kept apart from
                // the larger one.
                DiseqCell* c = L->diseqs;
                do {
                    EqNode* apart = c->other->root;
                    for (const IndexEntry& e : *list)
                        if (e.other->root == apart) implied_false.emplace_back(e.atom, now);
                    c = c->next;
                } while (c != L->diseqs);
            }
        }
        m = m->next;
    } while (m != S);
}

}  // namespace qorv::eqsolver
