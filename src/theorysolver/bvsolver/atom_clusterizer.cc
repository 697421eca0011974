/*
 * Groups atoms with a union-find over their indexes, joined whenever two atoms reach the same
 * non-constant sub-term. Adding an atom walks its DAG and merges at once; process() then turns the
 * union-find into sorted lists, which clusters() and print_state() read. Atoms added after
 * process() show up in the lists only once it runs again, which rebuilds them from scratch.
 */
#include "theorysolver/bvsolver/atom_clusterizer.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "core/logger.h"

namespace qorv {

namespace {
bool is_constant(const Term* t) {
    const Term::nodetype_t k = t->get_kind();
    return k == Term::TERM_NUMBER || k == Term::TERM_UNSIGNED || k == Term::TERM_TRUE || k == Term::TERM_FALSE;
}
bool by_id(const Term* a, const Term* b) { return a->get_id() < b->get_id(); }
}  // namespace

atom_clusterizer::atom_clusterizer(int v) : verbosity(v) {}

unsigned atom_clusterizer::find(unsigned i) {
    unsigned root = i;
    while (parent[root] != root) root = parent[root];
    // Second pass: every index on the path now points straight at the root, which shortens later
    // lookups.
    while (parent[i] != root) {
        const unsigned next = parent[i];
        parent[i] = root;
        i = next;
    }
    return root;
}

void atom_clusterizer::unite(unsigned a, unsigned b) {
    a = find(a);
    b = find(b);
    // The smaller index becomes the root, so a parent never exceeds its child and no cycle can
    // form.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

void atom_clusterizer::add(Term* atom) {
    if (atom_index.find(atom) != nullptr) return;
    const unsigned me = (unsigned)atoms.size();
    atom_index.assign(atom, me);
    atoms.push_back(atom);
    parent.push_back(me);
    // A sub-term reached before belongs, with all its own sub-terms, to the
    // cluster of the atom that reached it first: link and stop there.
    stack.assign(1, atom);
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (is_constant(t)) continue;
        ++visits;
        // Owners are stored as index + 1, since 0 means not reached yet. Example: x < y as atom 0
        // gives x and y owner 1; y < z as atom 1 then finds 1 at y, unites 1 with 0, and gives z
        // owner 2.
        unsigned& first = owner[t];
        if (first != 0) {
            unite(me, first - 1);
            continue;
        }
        first = me + 1;
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) stack.push_back(t->get_child(i));
    }
}

void atom_clusterizer::process() {
    result.clear();
    // Indexed by union-find root; ~0u marks a root whose cluster has not been opened yet.
    std::vector<unsigned> slot(atoms.size(), ~0u);
    std::vector<unsigned> order(atoms.size());
    for (unsigned i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](unsigned a, unsigned b) { return by_id(atoms[a], atoms[b]); });
    // Atoms in increasing id: each cluster opens at its least atom.
    for (unsigned i : order) {
        unsigned& s = slot[find(i)];
        if (s == ~0u) {
            s = (unsigned)result.size();
            result.emplace_back();
        }
        result[s].push_back(atoms[i]);
    }
    if (verbosity > 0)
        the_logger() << loglevel(1) << "atom_clusterizer::process: # Clusters = " << result.size() << EndLog;
}

void atom_clusterizer::print_state() const {
    const std::string dashes(60, '-');
    std::cout << dashes << "\n";
    for (const std::vector<Term*>& c : result) {
        std::cout << "{  ";
        for (Term* a : c) std::cout << bounded_term_text(a) << "; ";
        std::cout << " }" << c.size() << "\n";
    }
    std::cout << dashes << std::endl;
    the_logger() << loglevel(1) << "# of clusters " << result.size() << EndLog;
}

}  // namespace qorv
