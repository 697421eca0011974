/*
 * Prints equality proofs, reports the two sides a step proves, and manages the references steps
 * hold on their sub-proofs. Printing walks the proof through num_children, child and write_head on
 * an explicit stack, so depth costs heap rather than call stack. A reference to a sub-proof leaves
 * its step either through take_children, which empties the field, or through the destructor, which
 * drops what is still there. The conflict step holds only literals, ordered by its constructors,
 * and asks its solver for the real proof on demand.
 */
#include "theorysolver/eqsolver/eq_proof.h"

#include <utility>

#include "core/formula.h"
#include "core/term.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i) out << ' ';
}

// Moves the non-null sub-proofs into out (the release cascade runs on the
// caller's explicit stack).
template <class Container>
void hand_over(Container& subs, std::vector<proof::InferenceRule*>& out) {
    for (EqProof* p : subs)
        if (p != nullptr) out.push_back(p);
    // Emptying the container passes the references on: the destructor of the step then finds
    // nothing to release, where leftover entries would be released twice.
    subs.clear();
}

// Takes the pointer by reference so that the field of the step itself becomes null, which the
// destructor's null test relies on.
void hand_over(EqProof*& p, std::vector<proof::InferenceRule*>& out) {
    if (p != nullptr) out.push_back(p);
    p = nullptr;
}

void unref_all(std::initializer_list<EqProof*> subs) {
    for (EqProof* p : subs)
        if (p != nullptr) p->unref();
}

}  // namespace

// --- printing ------------------------------------------------------------------

std::ostream& EqProof::print(std::ostream& out, Solver&, int indent) { return print(out, indent); }

// A step's head is written when it is opened and its closing parenthesis once its children are
// done. A symmetry step over a hypothesis p at indent 0 gives "(EQSYMM:", a newline, then "
// (EQHYP: p))". A sub-proof reached by several paths is printed in full each time.
std::ostream& EqProof::print(std::ostream& out, int indent) {
    struct Frame {
        const EqProof* step;
        int indent;
        size_t next;
    };
    std::vector<Frame> stack;
    auto open = [&](const EqProof* p, int ind) {
        indent_by(out, ind);
        p->write_head(out);
        stack.push_back(Frame{p, ind, 0});
    };
    open(this, indent);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.step->num_children()) {
            // The index advances before the child is opened, because open pushes onto the stack
            // and may reallocate it, leaving f dangling; f must not be used after that call.
            const EqProof* c = f.step->child(f.next++);
            const int ind = f.indent + 1;
            out << "\n";
            if (c == nullptr) {
                indent_by(out, ind);
                out << "(REFL)";
            } else {
                open(c, ind);
            }
            continue;
        }
        out << ")";
        stack.pop_back();
    }
    return out;
}

void EqHypProof::write_head(std::ostream& out) const { out << "(EQHYP: " << atom; }
void EqReflProof::write_head(std::ostream& out) const { out << "(EQREFL: " << term; }
void EqSymmProof::write_head(std::ostream& out) const { out << "(EQSYMM:"; }
void EqTransProof::write_head(std::ostream& out) const {
    out << "(EQTRANS: " << left << " = " << right;
}
void EqCongrProof::write_head(std::ostream& out) const {
    out << "(EQCONGR: " << left << " = " << right;
}
void EqNeqProof::write_head(std::ostream& out) const { out << "(EQNEQ: " << atom; }
void EqNumericRelProof::write_head(std::ostream& out) const {
    out << "(EQNUMREL: (" << left << ", " << right << ") " << atom;
}
void EqNumericNeqProof::write_head(std::ostream& out) const {
    out << "(EQNUMNEQ: " << left << " = " << right;
}
void EqConflictProof::write_head(std::ostream& out) const { out << "(EQ CONFILCT"; }

// --- sides ---------------------------------------------------------------------

Term* EqHypProof::get_left() const {
    return atom->get_kind() == Term::TERM_EQUAL ? atom->get_child(0) : atom;
}
Term* EqHypProof::get_right() const {
    // The formula is needed only here, to supply the true constant for an atom that is not an
    // equality.
    return atom->get_kind() == Term::TERM_EQUAL ? atom->get_child(1) : formula->make_true();
}

// Both getters must test the same field, so that the sides are either the atom and `other` or the
// atom's two arguments, never a mixture.
Term* EqNeqProof::get_left() const { return other != nullptr ? atom : atom->get_child(0); }
Term* EqNeqProof::get_right() const { return other != nullptr ? other : atom->get_child(1); }

// --- ownership -----------------------------------------------------------------

EqSymmProof::~EqSymmProof() { unref_all({sub}); }
void EqSymmProof::take_children(std::vector<proof::InferenceRule*>& out) { hand_over(sub, out); }

EqTransProof::~EqTransProof() {
    for (EqProof* p : chain)
        if (p != nullptr) p->unref();
}
void EqTransProof::take_children(std::vector<proof::InferenceRule*>& out) { hand_over(chain, out); }

EqCongrProof::~EqCongrProof() {
    // Null entries are legal here, for argument positions that need no proof, hence the test.
    for (EqProof* p : arguments)
        if (p != nullptr) p->unref();
}
void EqCongrProof::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(arguments, out);
}

EqNeqProof::~EqNeqProof() { unref_all({sub}); }
void EqNeqProof::take_children(std::vector<proof::InferenceRule*>& out) { hand_over(sub, out); }

EqNumericRelProof::~EqNumericRelProof() { unref_all({first, second}); }
void EqNumericRelProof::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(first, out);
    hand_over(second, out);
}

EqNumericNeqProof::~EqNumericNeqProof() { unref_all({sub}); }
void EqNumericNeqProof::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(sub, out);
}

// --- the lazy conflict -----------------------------------------------------------

EqConflictProof::EqConflictProof(EqSolver* s, const std::vector<Term*>& conflict)
    : solver(s), literals(conflict) {
    // For example, [a, b, c] becomes [c, b, a]. The size test also keeps front and back away from
    // an empty vector.
    if (literals.size() > 1) std::swap(literals.front(), literals.back());
}

EqConflictProof::EqConflictProof(EqSolver* s, Term* implied, const std::vector<Term*>& reason)
    : solver(s), literals(reason) {
    // No swap is needed, since appending already puts the negated literal last.
    literals.push_back(s->formula->make_not(implied));
}

// Nothing is cached here, so each call replays the literals again.
proof::TheoryProofRule* EqConflictProof::compute() { return solver->get_real_proof(this); }

}  // namespace qorv::eqsolver
