// What the solver gives back after its checks: conflict sets, model values,
// statistics; and the members nothing in the library calls.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "printer/writer.h"
#include "theorysolver/bvsolver/direct/bv_solver.h"

namespace qorv::bv::zsolver {

void BVSolver::populate_conflict_set() {
    if (verbosity >= 2) {
        const vec<Lit>& failed = sink.conflict();
        Logger& log = the_logger();
        log << loglevel(1) << "bvsolver conflict: [ ";
        for (int k = 0; k < failed.size(); ++k) log << atoms.satlit_to_theorylit(failed[k]) << " ";
        log << "]\n ";
    }
    conflict_from_sink();
}

// The sink reports SAT literals. Each is mapped back and negated, so that conflict holds literals
// in the polarity they have on the trail, the same form simplification_step stores from its
// reasons.
void BVSolver::conflict_from_sink() {
    conflict.clear();
    const vec<Lit>& failed = sink.conflict();
    for (int k = 0; k < failed.size(); ++k) conflict.push_back(~atoms.satlit_to_smtlit(failed[k]));
}

void BVSolver::get_conflict_set(std::vector<Lit>* out) {
    out->insert(out->end(), conflict.begin(), conflict.end());
}

// Null for a term the clausifier has no bits for. Otherwise the model is solved for only now, if a
// check left it stale, and the word is spelled from the highest bit down: bits T, F, F at indexes
// 0, 1, 2 give "0b3_001".
Term* BVSolver::get_model_value(Term* t) {
    const bit_vector* bits = clausifier.lookup(t);
    if (bits == nullptr) return nullptr;
    if (model_stale) refresh_model();
    std::string digits;
    digits.reserve(bits->size());
    for (size_t i = bits->size(); i-- > 0;) {
        const l_bool b = (*bits)[i];
        bool one = b == lb_True;
        // A literal's bit is 0 only when its value is l_False, so a positive literal the model
        // leaves undefined reads as 1.
        if (b.is_literal()) {
            lbool v = sink.model(b.var());
            if (b.is_negative()) v = -v;
            one = v != l_False;
        }
        digits += one ? '1' : '0';
    }
    return solver.formula->make_word_constant("0b" + std::to_string(digits.size()) + "_" + digits);
}

void BVSolver::print_extra_stats(std::ostream& out) {
    if (!check_times.empty()) {
        // Sorting in place loses the order of the checks, which is why the latest time is printed
        // from last_check_time and not from the end of the list.
        std::sort(check_times.begin(), check_times.end());
        const size_t n = check_times.size();
        // p / 100 rounded to double. A table, not a division: x87 code keeps
        // a quotient in extended precision, where 0.7 no longer falls below
        // seven tenths.
        static const double fraction[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
        for (int p = 0; p <= 100; p += 10) {
            // The product in extended precision: in double, 0.7 x 10 rounds
            // up to 7 and moves the index.
            const size_t k = (size_t)((long double)n * (long double)fraction[p / 10]);
            // k counts the checks at or below the percentile, so the index is one less, held at 0
            // for p = 0. With n = 10, p = 70 gives 6.99..., k = 6 and the sixth smallest time; p =
            // 100 gives the largest.
            out << "   " << p << " : " << check_times[k >= 1 ? k - 1 : 0] << std::endl;
        }
        out << "Last: " << last_check_time << std::endl;
    }
    out << "Approximate conflicts: " << approx_conflicts << std::endl;
    out << "Approximate calls: " << approx_calls << std::endl;
}

// ---- members nothing in the library calls ---------------------------------------

void BVSolver::dump(std::vector<Lit>& lits) {
    Formula& f = *solver.formula;
    // Starting from true makes an empty list dump as a plain true formula.
    Term* conjunction = f.make_true();
    for (Lit l : lits) {
        Term* a = solver.var_to_atom[(size_t)var(l)];
        conjunction = f.make_and(conjunction, sign(l) ? f.make_not(a) : a);
    }
    // The printer works on the formula's root term, so the root is swapped for the conjunction and
    // put back afterwards, even when the file could not be opened.
    Term* saved = f.get_root_term();
    f.set_root_term(conjunction);
    if (FILE* file = std::fopen("test.smt", "w")) {
        Writer::print_smt(f, file, "test", "QF_BV", "");
        std::fclose(file);
    }
    f.set_root_term(saved);
}

// Tries to drop one literal at a time. The argument is left as it is; the outcome is in conflict,
// which changes only when some drop succeeds.
void BVSolver::minimize(const vec<Lit>& lits) {
    const int saved_verbosity = sink.solver.verbosity;
    sink.solver.verbosity = 0;
    vec<Lit> kept;
    for (int i = 0; i < lits.size(); ++i) kept.push(lits[i]);
    for (int i = 0; i < kept.size();) {
        vec<Lit> rest;
        for (int j = 0; j < kept.size(); ++j)
            if (j != i) rest.push(kept[j]);
        // Only a definite l_False drops the literal; an undecided answer keeps it. After a drop i
        // stays put, because the next literal has moved into that place.
        if (sink.solve(rest, 0, false, 10, false) == l_False) {
            rest.copyTo(kept);
            conflict_from_sink();
        } else {
            ++i;
        }
    }
    sink.solver.verbosity = saved_verbosity;
}

// A deletion stands only if check_yices answers false for what is left. With a, b, c where a and c
// alone already fail, a is removed and put back, b goes for good, and c is removed and put back.
void BVSolver::minimize_unsat_core(std::vector<Lit>& lits) {
    std::vector<Lit> kept = lits;
    for (size_t i = 0; i < lits.size(); ++i) {
        std::cout << "\rMinimizing: " << i << " of " << lits.size() << " : " << kept.size() << std::flush;
        auto at = std::find(kept.begin(), kept.end(), lits[i]);
        if (at == kept.end()) continue;
        kept.erase(at);
        if (check_yices(kept)) kept.push_back(lits[i]);
    }
    // Literals put back went to the end, so the order is restored by sorting, which also brings
    // duplicates together for unique.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    lits = kept;
    std::cout << "\rMinimized trail: " << lits.size() << " literals left\n" << std::flush;
}

void BVSolver::minimize_unsat_core_yices(std::vector<Lit>& lits) { minimize_unsat_core(lits); }
void BVSolver::minimize_unsat_core_qorv(std::vector<Lit>& lits) { minimize_unsat_core(lits); }

}  // namespace qorv::bv::zsolver
