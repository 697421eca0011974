/*
 * Prints, counts and releases the proof DAG of linear-arithmetic rules. One loop over an explicit
 * stack does the printing: it writes the indentation, asks a rule for its opening text and for the
 * text after each premise, and hands premises of another rule family to their own printer.
 * Counting follows the same premises and leaves its marks in the shared manager. A rule with
 * premises holds one reference on each and gives it up either in its destructor or through
 * take_children, which empties the fields.
 */
#include "theorysolver/lasolver/la_proof.h"

#include <string>

#include "core/term.h"
#include "engine/linear_term_mapper.h"

namespace qorv::lasolver {

LaProofManager LaInferenceRule::la_manager;

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; i++) out << ' ';
}

const char* half_suffix(int half) { return half == -1 ? " [<=]" : half == 1 ? " [>=]" : ""; }

// ": ", "!" for a negated form, then the atom, when a mapper is given and the
// id names an atom.
void print_term_text(LinearTermMapper* mapper, std::ostream& out, int id) {
    if (!mapper || id <= 0) return;
    const LinearTerm& form = mapper->linear_term(id);
    out << ": " << (form.negated ? "!" : "") << static_cast<const Term*>(form.atom);
}

void print_coeff(std::ostream& out, const QNumber* c) {
    if (c)
        out << qnumber_to_str(*c);
    else
        out << "1";
}

// Nulls the field after dropping the reference, so a second call does nothing.
void unref_if_set(proof::InferenceRule*& r) {
    if (r) r->unref();
    r = nullptr;
}

// Moves the reference itself, without ref or unref, so the destructor later finds null and cannot
// drop it twice. A null premise is pushed too, so the receiver has to accept null.
void hand_over(proof::InferenceRule*& r, std::vector<proof::InferenceRule*>& out) {
    out.push_back(r);
    r = nullptr;
}

}  // namespace

// --- manager ----------------------------------------------------------------

int LaProofManager::get_proof_size(proof::InferenceRule* rule) {
    std::vector<proof::InferenceRule*> stack{rule};
    int count = 0;
    while (!stack.empty()) {
        proof::InferenceRule* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        // The first lookup creates the mark as 0, which means not yet counted. Since marking
        // happens on pop, a shared premise may be stacked twice and still adds only 1.
        unsigned& mark = cache[n];
        if (mark != 0) continue;
        mark = 1;
        ++count;
        // A rule of another family counts as one node; its own premises are not followed.
        if (auto* la = dynamic_cast<LaInferenceRule*>(n))
            for (int i = 0; i < la->num_premises(); i++) stack.push_back(la->premise(i));
    }
    return count;
}

// --- printing ---------------------------------------------------------------

std::ostream& LaInferenceRule::print(std::ostream& out, qorv::Solver&, int indent) {
    return print(la_manager.mapper, out, indent);
}

std::ostream& LaInferenceRule::print(std::ostream& out, int indent) {
    return print(nullptr, out, indent);
}

proof::ProofManager* LaInferenceRule::get_manager() const { return &la_manager; }

std::ostream& LaInferenceRule::print(LinearTermMapper* mapper, std::ostream& out, int indent) {
    // Step 0 opens a rule; step 2i + 1 prints premise i, step 2i + 2 the text
    // after it.
    struct Frame {
        LaInferenceRule* rule;
        int indent;
        int step;
    };
    // With two premises the steps run 0 open, 1 premise 0, 2 text, 3 premise 1, 4 text; then 5
    // exceeds 2 * 2 and the frame is popped. No visited set is kept, so a shared premise is
    // printed in full at each use.
    std::vector<Frame> stack{{this, indent, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        LaInferenceRule* rule = f.rule;
        const int n = rule->num_premises();
        if (f.step == 0) {
            indent_by(out, f.indent);
            rule->print_open(mapper, out);
            f.step = 1;
        } else if (f.step > 2 * n) {
            stack.pop_back();
        } else if (f.step % 2 == 1) {
            // The indent is read and the step advanced before the push, because push_back may
            // reallocate the stack and leave f dangling.
            const int child_indent = f.indent + 1;
            proof::InferenceRule* child = rule->premise(f.step / 2);
            ++f.step;
            if (auto* la = dynamic_cast<LaInferenceRule*>(child))
                stack.push_back(Frame{la, child_indent, 0});  // f is dead from here
            else if (child)
                child->print(out, child_indent);
        } else {
            rule->print_after(out, f.step / 2 - 1);
            ++f.step;
        }
    }
    return out;
}

std::ostream& LaHypRule::print(std::ostream& out, qorv::Solver&, int indent) {
    // Dropping the mapper matters only when the hypothesis is the root: inside a larger proof the
    // walk calls print_open directly, with the mapper that walk was given.
    return LaInferenceRule::print(nullptr, out, indent);
}

void LaHypRule::print_open(LinearTermMapper* mapper, std::ostream& out) const {
    out << "(LAHYP: c" << constraint_id << half_suffix(half);
    print_term_text(mapper, out, constraint_id);
    out << ")";
}

void LaCombRule::print_open(LinearTermMapper*, std::ostream& out) const {
    out << "(LACOMB: " << (tag == 0 ? "" : tag == 1 ? "FIRST" : "SECOND") << "\n";
}

void LaCombRule::print_after(std::ostream& out, int i) const {
    if (i == 0) {
        out << " [";
        print_coeff(out, coeff1);
        out << "],\n";
        return;
    }
    out << " [";
    print_coeff(out, coeff2);
    out << "]";
    // With coeff2 null, sign1 -1 and sign2 1 the tail reads " [1]- +)"; a sign of 0 prints
    // nothing.
    if (sign1 < 0) out << "-";
    if (sign1 > 0) out << "+";
    if (sign2 < 0) out << " -";
    if (sign2 > 0) out << " +";
    out << ")";
}

void LaCombImpRule::print_open(LinearTermMapper* mapper, std::ostream& out) const {
    out << "(LACOMBIMP: c" << constraint_id;
    print_term_text(mapper, out, constraint_id);
    out << ",\n";
}

// The single premise enters with the fixed coefficient 1.
void LaCombImpRule::print_after(std::ostream& out, int) const { out << " [1])"; }

void LaNeqRule::print_open(LinearTermMapper* mapper, std::ostream& out) const {
    out << "(LANEQ: c" << constraint_id;
    print_term_text(mapper, out, constraint_id);
    out << ",\n";
}

void LaNeqRule::print_after(std::ostream& out, int i) const { out << (i == 0 ? " [<],\n" : " [>])"); }

void LaFakeHypRule::print_open(LinearTermMapper*, std::ostream& out) const {
    out << "(LAFAKEHYP: c" << constraint_id << half_suffix(half) << ": " << row->to_str(true) << ")";
}

// --- ownership --------------------------------------------------------------

LaCombRule::~LaCombRule() {
    delete coeff1;
    delete coeff2;
    unref_if_set(premise1);
    unref_if_set(premise2);
}

void LaCombRule::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(premise1, out);
    hand_over(premise2, out);
}

LaCombImpRule::~LaCombImpRule() { unref_if_set(premise_rule); }

void LaCombImpRule::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(premise_rule, out);
}

LaNeqRule::~LaNeqRule() {
    unref_if_set(premise_lt);
    unref_if_set(premise_gt);
}

void LaNeqRule::take_children(std::vector<proof::InferenceRule*>& out) {
    hand_over(premise_lt, out);
    hand_over(premise_gt, out);
}

}  // namespace qorv::lasolver
