// UtvpiSolverInterface: models. δ gets a rational value small enough for the
// constants told (1/N) and for every active edge under the solver's model
// values; the values are kept by variable id until the next build_model.
#include <cmath>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv {

mpq_class UtvpiSolverInterface::get_safe_epsilon() {
    mpq_class sum;
    for (const UtvpiTerm& u : utvpi_terms) sum += abs(*u.constant);
    sum.canonicalize();
    const long n = long(mapper.next_var_id) + 1;
    int digits = 0;
    if (sum.get_den() != 1) {
        const mpz_class product = sum.get_num() * sum.get_den();
        digits = int(product.get_str().size());
    }
    const int e = int(std::ceil(std::log2(double(n) * double(n) + 1.0)));
    mpz_class big_n;
    mpz_ui_pow_ui(big_n.get_mpz_t(), 2, (unsigned long)e);
    if (digits != 0) {
        mpz_class ten;
        mpz_ui_pow_ui(ten.get_mpz_t(), 10, (unsigned long)digits);
        big_n *= ten;
    }
    Logger& log = the_logger();
    log << loglevel(4) << "digits_after_point: " << digits << ", n10: " << 2 << EndLog;
    log << loglevel(4) << "safe epsilon is: 1/" << big_n.get_str() << EndLog;
    return mpq_class(mpz_class(1), big_n);
}

void UtvpiSolverInterface::build_model() {
    model_values.clear();
    delete model_epsilon;
    model_epsilon = new mpq_class(integer_problem ? mpq_class(1) : get_safe_epsilon());
    if (solver == nullptr) return;
    solver->set_true_epsilon(*model_epsilon);
    solver->build_model();
    if (auto* s = dynamic_cast<utvpi::UtvpiSolver<DNumber>*>(solver)) {
        // Strict bounds must hold at the chosen value, not only for small δ.
        *model_epsilon = s->model_safe_delta(*model_epsilon);
        s->set_true_epsilon(*model_epsilon);
    }
    std::string text;
    for (int v = 1; v < mapper.next_var_id; v++) {
        if (mapper.term(v) == nullptr) continue;
        text.clear();
        solver->get_value(v, text);
        if (text.empty()) continue;
        mpq_class value(text, 10);
        value.canonicalize();
        model_values[v] = value;
    }
}

Term* UtvpiSolverInterface::get_model_value(Term* t) {
    const int v = mapper.variable(t, true);
    if (v <= 0) return nullptr;
    auto it = model_values.find(v);
    if (it == model_values.end()) return nullptr;
    return smt_solver.formula->make_number(it->second);
}

}  // namespace qorv
