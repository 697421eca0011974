/*
 * Turns comparison atoms into linear constraints with exact rational coefficients and keeps them
 * by constraint id. map_term and linear_term both build a missing form through make_linear, which
 * flattens the two sides with an explicit stack and numbers unknown leaves through variable, and
 * both save it through store. The ids come from the engine's atom variables, so a form can be
 * rebuilt from its id alone after clear_cache. Variable numbers survive that call, which keeps
 * coefficients comparable across rebuilds.
 */
#include "engine/linear_term_mapper.h"

#include <sstream>

#include "core/error_manager.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/term.h"
#include "engine/smt_solver.h"

namespace qorv {

namespace {

// One static object lets get_coeff return a reference even for an absent id.
const mpq_class& shared_zero() {
    static const mpq_class zero(0);
    return zero;
}

[[noreturn]] void mapper_error(const char* what, const Term* t) {
    std::ostringstream text;
    text << "internal error: linear-term mapper: " << what << ": " << t;
    post_error(AGENT_INTERNAL, text.str());
}

const char* op_text(LinearTerm::op o) {
    switch (o) {
        case LinearTerm::OP_LT: return "<";
        case LinearTerm::OP_LE: return "<=";
        case LinearTerm::OP_EQ: return "=";
        // The inequality prints as "=" because operator<< wraps the whole constraint in "!( )".
        case LinearTerm::OP_NE: return "=";
        case LinearTerm::OP_GE: return ">=";
        case LinearTerm::OP_GT: return ">";
    }
    return "?";
}

}  // namespace

// ---- LinearTerm -----------------------------------------------------------

const mpq_class& LinearTerm::get_coeff(int id) const {
    auto it = coeffs.find(id);
    return it == coeffs.end() ? shared_zero() : it->second;
}

bool arithmetic_comparison(const Term* atom) {
    const uint32_t k = atom->get_kind();
    // The range test relies on the relation kinds being contiguous in the enum from TERM_EQUAL to
    // TERM_GEQ. The arity test keeps out a TERM_NOT_EQUAL over three or more terms.
    if (k < Term::TERM_EQUAL || k > Term::TERM_GEQ || atom->get_arity() != 2) return false;
    for (unsigned i = 0; i < 2; i++) {
        const SimpleDataType type = atom->get_child(i)->get_output_type();
        if (!type.is_integer() && !type.is_real()) return false;
    }
    return true;
}

LinearTerm::op LinearTerm::flip_op(op o) {
    switch (o) {
        case OP_LT: return OP_GT;
        case OP_GT: return OP_LT;
        case OP_LE: return OP_GE;
        case OP_GE: return OP_LE;
        case OP_EQ:
        case OP_NE: return o;
    }
    post_error(AGENT_INTERNAL, "internal error: relation code outside 0 to 5");
}

LinearTerm::op LinearTerm::invert_op(op o) {
    switch (o) {
        case OP_LT: return OP_GE;
        case OP_GE: return OP_LT;
        case OP_LE: return OP_GT;
        case OP_GT: return OP_LE;
        case OP_EQ: return OP_NE;
        case OP_NE: return OP_EQ;
    }
    post_error(AGENT_INTERNAL, "internal error: relation code outside 0 to 5");
}

// The rewriting keeps the same solutions only if the left side takes integer values alone; the
// caller must ensure that, as the coefficients are not looked at.
bool LinearTerm::round_to_integers() {
    mpq_class& k = constant;
    mpz_class r;
    switch (relation) {
        case OP_LT:
            // Ceiling minus one also excludes an integral bound: < 7/2 gives 4 - 1 = 3, and < 3
            // gives 3 - 1 = 2.
            mpz_cdiv_q(r.get_mpz_t(), k.get_num_mpz_t(), k.get_den_mpz_t());
            k = r - 1;
            relation = OP_LE;
            return true;
        case OP_GT:
            // Floor plus one is the mirror case: > 5/2 gives 2 + 1 = 3, and > 3 gives 4.
            mpz_fdiv_q(r.get_mpz_t(), k.get_num_mpz_t(), k.get_den_mpz_t());
            k = r + 1;
            relation = OP_GE;
            return true;
        case OP_LE:
            mpz_fdiv_q(r.get_mpz_t(), k.get_num_mpz_t(), k.get_den_mpz_t());
            k = r;
            return true;
        case OP_GE:
            mpz_cdiv_q(r.get_mpz_t(), k.get_num_mpz_t(), k.get_den_mpz_t());
            k = r;
            return true;
        case OP_EQ:
        case OP_NE:
            break;
    }
    return k.get_den() == 1;
}

std::string LinearTerm::to_str() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const LinearTerm& t) {
    const bool ne = t.relation == LinearTerm::OP_NE;
    if (ne) out << "!(";
    // A form without variables still prints a left side, for example "0 <= 4".
    if (t.coeffs.empty()) out << "0 ";
    bool first = true;
    for (const auto& entry : t.coeffs) {
        if (!first) out << " + ";
        first = false;
        out << string_from_number(entry.second) << "*x" << entry.first;
    }
    if (!t.coeffs.empty()) out << ' ';
    out << op_text(t.relation) << ' ' << string_from_number(t.constant);
    if (ne) out << ')';
    return out;
}

// ---- LinearTermMapper -------------------------------------------------------

LinearTermMapper::LinearTermMapper(SmtSolver& engine)
    : solver(&engine), next_var_id(1), var_to_term(1, nullptr) {}

int LinearTermMapper::variable(Term* t, bool lookup_only) {
    if (const int* id = term_to_var.find(t)) return *id;
    if (lookup_only) return 0;
    const int id = next_var_id++;
    term_to_var.assign(t, id);
    // The owner may have advanced next_var_id, so the new id can lie several places past the end;
    // the skipped ids get null and term answers null for them.
    if ((size_t)id >= var_to_term.size()) var_to_term.resize((size_t)id + 1, nullptr);
    var_to_term[id] = t;
    return id;
}

Term* LinearTermMapper::term(int id) const {
    return id > 0 && (size_t)id < var_to_term.size() ? var_to_term[id] : nullptr;
}

bool LinearTermMapper::is_mapped(Term* atom) const {
    const std::pair<int, int>* ids = atom_to_ids.find(atom);
    return ids != nullptr && (ids->first != 0 || ids->second != 0);
}

int LinearTermMapper::map_term(Term* atom, bool negated) {
    std::pair<int, int>& ids = atom_to_ids[atom];
    int& slot = negated ? ids.second : ids.first;
    if (slot != 0) return slot;
    // SAT variable 3 gives 7 for the atom and 8 for its negation; 0 is never produced, so it can
    // mean "unset" in the pair.
    const int id = 2 * solver->atom_to_var(atom) + 1 + (negated ? 1 : 0);
    LinearTerm form = make_linear(atom, negated);
    the_logger() << loglevel(2) << "TERM: " << (negated ? "!" : "") << atom
                 << " MAPPED TO: " << form << " (constr: " << id << ")" << EndLog;
    // The slot is filled only after make_linear has returned, so an atom it rejects does not count
    // as mapped.
    slot = id;
    store(id, std::move(form));
    return id;
}

LinearTerm& LinearTermMapper::store(int id, LinearTerm&& form) {
    if ((size_t)id >= cache_slot.size()) cache_slot.resize((size_t)id + 1, 0);
    int& at = cache_slot[(size_t)id];
    // This happens when linear_term built the form before map_term saw the atom. Assigning in
    // place keeps the address, so references already handed out still point to this id's form.
    if (at != 0) return forms[(size_t)at - 1] = std::move(form);
    forms.push_back(std::move(form));
    at = (int)forms.size();
    return forms.back();
}

LinearTerm& LinearTermMapper::linear_term(int id) {
    if (id > 0 && (size_t)id < cache_slot.size() && cache_slot[(size_t)id] != 0)
        return forms[(size_t)cache_slot[(size_t)id] - 1];
    const Lit l = constraint_to_lit(id);
    if (id < 1 || var(l) >= (int)solver->var_to_atom.size() || !solver->var_to_atom[var(l)]) {
        std::ostringstream text;
        text << "internal error: linear-term mapper: constraint id " << id << " names no atom";
        post_error(AGENT_INTERNAL, text.str());
    }
    // The sign of the literal selects the polarity: id 8 is code 7, the negation of variable 3.
    LinearTerm form = make_linear(solver->var_to_atom[var(l)], sign(l));
    return store(id, std::move(form));
}

// cache_slot and forms must be emptied together, since a surviving slot would index a form that is
// gone.
void LinearTermMapper::clear_cache() {
    cache_slot.clear();
    forms.clear();
    atom_to_ids.clear();
}

LinearTerm LinearTermMapper::make_linear(Term* atom, bool negated) {
    LinearTerm form;
    switch (atom->get_kind()) {
        case Term::TERM_EQUAL: form.relation = LinearTerm::OP_EQ; break;
        case Term::TERM_NOT_EQUAL: form.relation = LinearTerm::OP_NE; break;
        case Term::TERM_LT: form.relation = LinearTerm::OP_LT; break;
        case Term::TERM_LEQ: form.relation = LinearTerm::OP_LE; break;
        case Term::TERM_GT: form.relation = LinearTerm::OP_GT; break;
        case Term::TERM_GEQ: form.relation = LinearTerm::OP_GE; break;
        default: mapper_error("not an arithmetic relation", atom);
    }
    // Negation comes before the integer step at the end, so not (x <= 5) becomes x > 5 and then x
    // >= 6.
    if (negated) form.relation = LinearTerm::invert_op(form.relation);
    form.atom = atom;
    form.negated = negated;

    // Each summand with its factor: a product with a number scales its other
    // factor, whatever that is (c * (x - y) is c * x - c * y).
    for (int side = 0; side < 2; side++) {
        stack.clear();
        // The right side enters with factor -1, and numbers are subtracted from the constant. Thus
        // 2*x + 3 <= y + 7 gives coefficients 2 and -1 and the constant -3 + 7 = 4, that is 2*x -
        // y <= 4.
        stack.emplace_back(atom->get_child(side), mpq_class(side == 0 ? 1 : -1));
        while (!stack.empty()) {
            Term* t = stack.back().first;
            // The factor is taken out before the pop, because the pushes below may reuse or
            // reallocate the stack's storage.
            const mpq_class factor = std::move(stack.back().second);
            stack.pop_back();
            switch (t->get_kind()) {
                case Term::TERM_VARIABLE:
                case Term::TERM_UIF:
                    // Repeated terms add up, so x - x leaves an entry with coefficient 0 rather
                    // than no entry.
                    form.coeffs[variable(t, false)] += factor;
                    break;
                case Term::TERM_NUMBER:
                    form.constant -= factor * *t->to_number();
                    break;
                case Term::TERM_PLUS:
                    for (unsigned i = 0; i < t->get_arity(); i++) stack.emplace_back(t->get_child(i), factor);
                    break;
                case Term::TERM_MINUS:
                    stack.emplace_back(t->get_child(0), factor);
                    stack.emplace_back(t->get_child(1), -factor);
                    break;
                case Term::TERM_NEGATE:
                    stack.emplace_back(t->get_child(0), -factor);
                    break;
                case Term::TERM_TIMES: {
                    Term* a = t->get_child(0);
                    Term* b = t->get_child(1);
                    if (!a->is_number() && !b->is_number())
                        mapper_error("product without a numeric factor", t);
                    // With two numbers the first is the factor and the second is pushed: 2 * 3
                    // reaches the number case as 3 with factor 2 and moves the constant by 6.
                    const mpq_class& c = a->is_number() ? *a->to_number() : *b->to_number();
                    stack.emplace_back(a->is_number() ? b : a, factor * c);
                    break;
                }
                default:
                    break;
            }
        }
    }

    // Both sides must be integer for the step by one, as in x < 5 becoming x <= 4; a comparison
    // with a real side stays strict.
    const bool integral = atom->get_child(0)->get_output_type().is_integer() &&
                          atom->get_child(1)->get_output_type().is_integer();
    if (integral && form.relation == LinearTerm::OP_GT) {
        form.relation = LinearTerm::OP_GE;
        form.constant += 1;
    } else if (integral && form.relation == LinearTerm::OP_LT) {
        form.relation = LinearTerm::OP_LE;
        form.constant -= 1;
    }
    return form;
}

}  // namespace qorv
