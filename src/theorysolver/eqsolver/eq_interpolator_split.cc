// eqsolver::Interpolator: splitting a conflict at a mixed interface equality
// through a term common to A and B.
#include <unordered_map>
#include <unordered_set>

#include "core/formula.h"
#include "core/logger.h"
#include "core/symbol_table.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "theorysolver/eqsolver/eq_interpolator.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv::eqsolver {

namespace {

// The symbol is looked up by this name before it is created, so interpolators that share a formula
// also share the variable.
const char* const kFakeEqVarName = "#FAKE EQ VAR#";

}  // namespace

bool Interpolator::is_common(Term* t) { return classifier->term_is_A_pure(t) && classifier->term_is_B_pure(t); }

// Expects the caller to have set a checkpoint, because everything asserted here stays in the
// closure until backtrack. All atoms are announced before the first is asserted, so their terms
// are in place when merging begins.
void Interpolator::replay_without(Term* eq, const std::vector<Term*>& literals) {
    const std::vector<std::pair<Term*, bool>> pushes = with_split_halves(literals, eq);
    for (const auto& p : pushes) replay->tell_atom(p.first, 0);
    for (const auto& [atom, positive] : pushes) replay->push_constraint(atom, positive);
}

void Interpolator::insert_common(Term* c, Term* rep) {
    Formula* f = smt_solver->formula;
    const bool boolean = c->get_output_type().is_boolean();
    if (fake_eq_var == nullptr && !boolean) {
        SymbolTable& table = f->get_symbol_table();
        Symbol* s = table.find_symbol(kFakeEqVarName);
        if (s == nullptr) s = table.add_symbol(kFakeEqVarName, DataType(c->get_output_type()), nullptr);
        fake_eq_var = f->make_variable(s);
        root_selector->fake_var = fake_eq_var;
    }
    // The closure takes in terms by way of asserted atoms. A Boolean c can be asserted itself; any
    // other c is wrapped in an equality with the fake variable, which brings c in so that
    // congruence can join it to the class of rep.
    Term* atom = boolean ? c : f->make_equal(c, fake_eq_var);
    replay->tell_atom(atom, 0);
    replay->push_constraint(atom, true);
    int var;
    smt_solver->add_atom(f->make_equal(c, rep), &var);
}

// Builds one half while the replay is still in force. The conflict reads: the reason atoms hold,
// yet side = c does not. On false, *term is already set but *proof is not.
bool Interpolator::split_half(Term* side, Term* c, Term** term, proof::InferenceRule** proof,
                              std::vector<Lit>* conflict) {
    Formula* f = smt_solver->formula;
    *term = f->make_equal(side, c);
    int var;
    smt_solver->add_atom(*term, &var);
    std::vector<Term*> reason;
    EqProof* p = replay->get_congruence_reason(side, c, reason);
    // Only the reason atoms are wanted; the proof object is given back at once, and a lazy proof
    // over those atoms is made below.
    if (p != nullptr) p->unref();
    for (Term* atom : reason) conflict->push_back(lit_of(atom, false));
    conflict->push_back(lit_of(*term, true));
    // A literal without an engine variable would make the conflict unusable, so the half is
    // refused before its proof is created.
    for (Lit l : *conflict)
        if (l == lit_Undef) return false;
    *proof = new EqConflictProof(replay.get(), *term, reason);
    return true;
}

Term* Interpolator::split_mixed_terms(Term* eq, EqConflictProof* proof, Term** terms, proof::InferenceRule** proofs,
                                      std::vector<Lit>* conflicts) {
    terms[0] = terms[1] = nullptr;
    proofs[0] = proofs[1] = nullptr;
    if (proof == nullptr || eq->get_kind() != Term::TERM_EQUAL) return nullptr;
    if (root_selector == nullptr) root_selector = new ItpRootSelector(classifier, smt_solver->formula);
    root_selector->fake_var = fake_eq_var;
    replay->root_selector = root_selector;
    // The checkpoint and the backtrack at the end enclose all assertions, so the closure is again
    // as it was for the next replay. Representatives and reasons must be fetched between the two.
    replay->push_checkpoint();
    replay_without(eq, proof->literals);
    Term* lhs = eq->get_child(0);
    Term* rhs = eq->get_child(1);
    Term* rep = replay->get_representative(lhs);
    Term* c = nullptr;
    // The other literals must join the two sides, at a common term.
    if (rep != nullptr && rep == replay->get_representative(rhs)) {
        c = do_make_common(rep);
        // do_make_common returns its best candidate even when that is still local to one side, so
        // the result has to be tested.
        if (!is_common(c)) c = nullptr;
    }
    if (c != nullptr) {
        // The representative is already in the closure; a rebuilt term may not be, and split_half
        // could not explain an equality with it.
        if (c != rep) insert_common(c, rep);
        if (!split_half(lhs, c, &terms[0], &proofs[0], &conflicts[0]) ||
            !split_half(rhs, c, &terms[1], &proofs[1], &conflicts[1])) {
            the_logger() << loglevel(1) << "interpolation failed: a reason of " << eq << " is no atom" << EndLog;
            c = nullptr;
        }
    } else {
        the_logger() << loglevel(1) << "interpolation failed: no common term splits " << eq << EndLog;
    }
    replay->backtrack();
    // The selector serves splitting alone; ordinary replays in choose_proof run without it.
    replay->root_selector = nullptr;
    return c;
}

// Depth-first search with frames of two kinds. A variable's frame tries the members of its class
// until one is common; the frame of any other term rebuilds its arguments. Suppose x has the class
// {x, f(z)}, f is common and z is represented by the common term c: x opens f(z), z answers c, and
// the result is f(c).
Term* Interpolator::do_make_common(Term* t) {
    struct Frame {
        Term* t;
        bool var;
        std::vector<Term*> items;  // class members (variables)
        size_t next;
        Term* cur;
        std::vector<Term*> args;  // rebuilt arguments (other terms)
    };
    Formula* f = smt_solver->formula;
    std::vector<Frame> stack;
    std::unordered_set<Term*> under_way;
    std::unordered_map<Term*, Term*> made;
    Term* value = nullptr;
    // Answers at once (true, the answer in value) or opens a frame.
    auto open = [&](Term* u) {
        value = u;
        // Terms under way answer themselves so that cyclic classes end. Finished terms are taken
        // from made, which keeps shared subterms from being rebuilt.
        if (is_common(u) || under_way.count(u) != 0) return true;
        auto it = made.find(u);
        if (it != made.end()) {
            value = it->second;
            return true;
        }
        Frame fr{u, false, {}, 0, nullptr, {}};
        if (u->get_kind() == Term::TERM_VARIABLE) {
            Term* r = replay->get_representative(u);
            if (r == nullptr) return true;
            value = r;
            if (is_common(r)) return true;
            fr.var = true;
            fr.cur = r;
            replay->get_congruence_class(r, fr.items);
        } else if (u->get_arity() == 0) {
            return true;
        }
        under_way.insert(u);
        stack.push_back(std::move(fr));
        return false;
    };
    // Tells which class members can be rebuilt from their arguments: applications of common
    // symbols and the interpreted kinds listed. The range test depends on the order of the kinds
    // in the enumeration. Other members are taken as they are.
    auto walks_into = [this](Term* m) {
        const Term::nodetype_t k = m->get_kind();
        if (k == Term::TERM_UIF) return classifier->symbol_is_common(m->get_symbol());
        return (k >= Term::TERM_IFF && k <= Term::TERM_WORD_POPCOUNT) || k == Term::TERM_ARRAY_READ ||
               k == Term::TERM_ARRAY_WRITE || k == Term::TERM_ITE;
    };
    if (open(t)) return value;
    bool returned = false;  // value holds the answer of the frame just closed
    while (!stack.empty()) {
        // A frame resumes either fresh or with a child's answer in value; the flag is read once
        // and reset, so an old value is not consumed twice.
        const bool child = returned;
        returned = false;
        Frame& fr = stack.back();
        Term* done = nullptr;
        bool pushed = false;
        if (fr.var) {
            if (child) {
                fr.cur = value;
                if (is_common(value)) done = value;
            }
            while (done == nullptr && fr.next < fr.items.size()) {
                Term* m = fr.items[fr.next++];
                if (m == nullptr || m == fr.cur) continue;
                if (!walks_into(m)) {
                    value = m;
                } else if (!open(m)) {
                    pushed = true;  // fr is no longer valid
                    break;
                }
                fr.cur = value;
                if (is_common(value)) done = value;
            }
            if (pushed) continue;
            // No member was common, so the last candidate is the answer.
            if (done == nullptr) done = fr.cur;
        } else {
            // The number of arguments gathered so far is also the index of the next child, so a
            // resumed frame goes on where it stopped.
            if (child) fr.args.push_back(value);
            while (fr.args.size() < fr.t->get_arity()) {
                if (!open(fr.t->get_child(static_cast<unsigned>(fr.args.size())))) {
                    pushed = true;
                    break;
                }
                fr.args.push_back(value);
            }
            if (pushed) continue;
            done = f->copy_term_with_arguments(fr.t, fr.args);
        }
        // fr refers into the stack, so its term must be read before pop_back destroys the frame.
        under_way.erase(fr.t);
        made[fr.t] = done;
        stack.pop_back();
        value = done;
        returned = true;
    }
    return value;
}

}  // namespace qorv::eqsolver
