// DlSolverInterface: the choice of the graph solver's number type, the
// scaling of real constants to machine integers, and the rational that
// stands for δ.
//
// Derived from the constants of diff_terms (both polarities of every atom):
//   S      the sum of their absolute values;
//   digits 0 when S is whole, else the decimal digits of num(S) * den(S);
//   m      the mapper's next free variable id plus 1;
//   N      2^p * 10^digits with p = ceil(log2(m * m + 1)).
// A real problem whose constants times 10^digits are whole is solved over
// machine integers with every constant scaled by N: the scaled constants
// are multiples of 2^p > m^2, more than the strict edges of any simple
// cycle, so "strict" may read "one unit less" and a cycle is negative
// exactly when it is over the reals. Otherwise δ stays symbolic (DNumber)
// and 1/N bounds the rational chosen for it in models.
#include <cstdint>

#include "core/logger.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"

namespace qorv {

namespace {

template <class T>
DlSolver<T>* make_graph(const dl_value_t<T>& epsilon) {
    auto* s = new DlSolver<T>(0, false);
    s->epsilon = epsilon;
    return s;
}

bool fits_int32(const mpz_class& v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Exponent and factor of the scale for the current atoms.
struct Scale {
    mpq_class sum;  // S
    int digits = 0;
    int pow2 = 0;
    mpz_class n;  // N
};

Scale compute_scale(const std::vector<DiffTerm>& terms, int next_var_id) {
    Scale s;
    for (const DiffTerm& d : terms) s.sum += abs(*d.constant);
    if (s.sum.get_den() != 1) {
        const mpz_class product = s.sum.get_num() * s.sum.get_den();
        s.digits = int(product.get_str().size());
    }
    // Exactly ceil(log2(m * m + 1)).
    const mpz_class m = mpz_class(next_var_id) + 1;
    const mpz_class target = m * m + 1;
    mpz_class power = 1;
    while (power < target) {
        power *= 2;
        s.pow2++;
    }
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, (unsigned long)s.digits);
    s.n = power * ten;
    return s;
}

// Every constant times 10^digits is whole.
bool decimal_constants(const std::vector<DiffTerm>& terms, int digits) {
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, (unsigned long)digits);
    for (const DiffTerm& d : terms) {
        mpq_class c = *d.constant * ten;
        c.canonicalize();
        if (c.get_den() != 1) return false;
    }
    return true;
}

}  // namespace

void DlSolverInterface::init_and_tell(std::vector<DiffTerm>& terms, bool integer) {
    if (fully_incremental) return;
    Logger& log = the_logger();
    const bool second = deduction_level > 1 && lazy_expl_threshold > 0;
    Scale s = compute_scale(terms, mapper.next_var_id);
    solver_int = integer;
    scale_pow2 = scale_digits = 0;
    scale_factor = 1;
    auto build = [&](auto make) {
        dl_solver = make();
        if (second) expl_solver = make();
    };
    if (integer) {
        if (fits_int32(s.sum.get_num())) {
            log << loglevel(2) << "CREATING DL SOLVER <long>" << EndLog;
            build([] { return make_graph<long>(1); });
        } else {
            log << loglevel(2) << "CREATING DL SOLVER <mpz_class>" << EndLog;
            build([] { return make_graph<mpz_class>(1); });
        }
    } else {
        log << loglevel(4) << "digits_after_point: " << s.digits << ", n10: " << 2 << EndLog;
        log << loglevel(4) << "epsilon is: 1/" << s.n.get_str() << ", n10: " << s.n.get_str() << EndLog;
        mpq_class q = s.sum * s.n;
        q.canonicalize();
        const mpq_class eps(1, s.n);
        if (q.get_den() == 1 && fits_int32(q.get_num()) && decimal_constants(terms, s.digits)) {
            log << loglevel(2) << "CREATING DL SOLVER <long>, " << "epsilon = " << eps.get_d() << "(1/"
                << s.n.get_str() << "), scale_factor = " << s.n.get_str() << EndLog;
            build([] { return make_graph<long>(1); });
            scale_factor = s.n;
            scale_pow2 = s.pow2;
            scale_digits = s.digits;
        } else {
            log << loglevel(2) << "CREATING DL SOLVER <DNumber>" << EndLog;
            build([] { return make_graph<DNumber>(DNumber(0, 1)); });
            dl_solver->set_true_epsilon(eps);
            if (expl_solver != nullptr) expl_solver->set_true_epsilon(eps);
        }
    }
    dl_solver->set_proof_logging(proof_logging);
    restore_deduction();
    dl_solver->set_zero_var_index(zero_var);
    if (expl_solver != nullptr) {
        expl_solver->set_proof_logging(proof_logging);
        expl_solver->initialize_deduction(0, false);
    }
    for (const DiffTerm& d : terms) declare(d);
}

void DlSolverInterface::create_incremental_solver() {
    if (dl_solver != nullptr) return;
    the_logger() << loglevel(2) << "CREATING INCREMENTAL DL SOLVER " << EndLog;
    const bool second = deduction_level != 2 && deduction_level > 0 && lazy_expl_threshold > 0;
    solver_int = int_problem;
    if (int_problem) {
        dl_solver = make_graph<QNumber>(QNumber(1));
        if (second) expl_solver = make_graph<QNumber>(QNumber(1));
    } else {
        dl_solver = make_graph<DNumber>(DNumber(0, 1));
        if (second) expl_solver = make_graph<DNumber>(DNumber(0, 1));
    }
    dl_solver->set_proof_logging(proof_logging);
    restore_deduction();
    dl_solver->set_zero_var_index(zero_var);
    if (expl_solver != nullptr) {
        expl_solver->set_proof_logging(proof_logging);
        expl_solver->initialize_deduction(0, false);
    }
}

mpq_class DlSolverInterface::get_safe_epsilon() {
    Scale s = compute_scale(diff_terms, mapper.next_var_id);
    Logger& log = the_logger();
    log << loglevel(4) << "digits_after_point: " << s.digits << ", n10: " << 2 << EndLog;
    log << loglevel(4) << "safe epsilon is: 1/" << s.n.get_str() << EndLog;
    return mpq_class(1, s.n);
}

}  // namespace qorv
