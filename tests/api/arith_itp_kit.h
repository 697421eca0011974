// Helpers of the arithmetic interpolation tests: random linear atoms and
// clauses built through the C API, the solver's own answer on a term in a
// shared environment, and whether a refutation holds a lemma without proof.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "api_kit.h"
#include "core/logger.h"
#include "core/term.h"
#include "interp/atom_classifier.h"
#include "proof/inference_rule.h"
#include "support/captured_stdout.h"
#include "support/proof_leaves.h"
#include "support/smt2_writer.h"

namespace qorv::test {

// The shapes of random arithmetic atoms: sums of up to three terms with
// coefficients -3..3, differences x - y (or a bound on x), and UTVPI forms
// +-x +- y (or +-x).
enum class AtomShape { linear, difference, utvpi };

// Random linear atoms sum c_i x_i op k over a few variables of one sort,
// all six relations, and clauses of one to three of their literals.
class LinearGen {
public:
    LinearGen(ApiEnv& a, std::mt19937& rng, qorv_type sort, int nvars, const std::string& prefix = "x")
        : a(a), rng(rng) {
        for (int i = 0; i < nvars; i++) add_var(prefix + std::to_string(i), sort);
    }
    void add_var(const std::string& name, qorv_type sort) {
        xs.push_back(a.var(name.c_str(), sort));
        names.push_back(name);
        sorts.push_back(sort);
    }
    qorv_term atom() { return atom_over(xs, AtomShape::linear); }
    // An atom of `shape` over variables drawn from `vars`.
    qorv_term atom_over(const std::vector<qorv_term>& vars, AtomShape shape) {
        qorv_term sum = shape == AtomShape::linear ? linear_sum(vars) : two_variable_sum(vars, shape);
        qorv_term k = a.num(std::to_string(static_cast<int>(rng() % 9) - 4).c_str());
        switch (rng() % 6) {
            case 0: return qorv_make_lt(a.e, sum, k);
            case 1: return qorv_make_leq(a.e, sum, k);
            case 2: return qorv_make_gt(a.e, sum, k);
            case 3: return qorv_make_geq(a.e, sum, k);
            case 4: return a.eq(sum, k);
            default: return a.lnot(a.eq(sum, k));
        }
    }
    qorv_term linear_sum(const std::vector<qorv_term>& vars) {
        const int n = 1 + static_cast<int>(rng() % 3);
        qorv_term sum{nullptr};
        for (int i = 0; i < n; i++) {
            const int c = static_cast<int>(rng() % 7) - 3;
            qorv_term x = vars[rng() % vars.size()];
            qorv_term m = c == 1 ? x : qorv_make_times(a.e, a.num(std::to_string(c == 0 ? 2 : c).c_str()), x);
            sum = sum.repr == nullptr ? m : qorv_make_plus(a.e, sum, m);
        }
        return sum;
    }
    qorv_term two_variable_sum(const std::vector<qorv_term>& vars, AtomShape shape) {
        qorv_term x = vars[rng() % vars.size()], y = vars[rng() % vars.size()];
        const unsigned form = rng() % 6;
        if (form == 0 || x.repr == y.repr) return shape == AtomShape::utvpi && rng() % 2 ? qorv_make_negate(a.e, x) : x;
        if (shape == AtomShape::difference || form < 3) return qorv_make_minus(a.e, x, y);
        if (form < 5) return qorv_make_plus(a.e, x, y);
        return qorv_make_minus(a.e, qorv_make_negate(a.e, x), y);
    }
    qorv_term clause() {
        qorv_term c = literal();
        for (unsigned k = rng() % 4 == 0 ? 1 + rng() % 2 : 0; k > 0; k--) c = a.lor(c, literal());
        return c;
    }
    qorv_term literal() { return rng() % 5 == 0 ? a.lnot(atom()) : atom(); }
    // The declarations of the variables for SMT-LIB 2.
    std::string decls() const {
        std::string d;
        for (size_t i = 0; i < names.size(); i++)
            d += "(declare-fun " + names[i] + " () " + (sorts[i] == QORV_INT ? "Int" : "Real") + ")";
        return d + "\n";
    }

    ApiEnv& a;
    std::mt19937& rng;
    std::vector<qorv_term> xs;
    std::vector<std::string> names;
    std::vector<qorv_type> sorts;
};

// The answer of the solver itself on `formula` (a term of a's Formula) in
// a shared environment with the given theory.
inline int self_solve(ApiEnv& a, qorv_theory theory, Term* formula) {
    ApiEnv s(qorv_create_shared_env(a.e));
    qorv_add_theory(s.e, theory);
    s.assert_(handle_of(s.e, formula));
    return s.solve();
}

// The refutation of the last search holds a theory lemma with no proof of
// its own (a lemma of the integer search, or of a solver that logs no
// proofs) that no group holds: a leaf the interpolator can place only when
// its vocabulary is one side's.
inline bool refutation_has_unproved_lemma(ApiEnv& a) {
    const interp::AtomClassifier& k = *a.env().classifier;
    bool found = false;
    for_each_proof_leaf(a.env().solver->unsat_proof, [&](proof::InferenceRule* r) {
        auto* hyp = dynamic_cast<proof::ClauseHypRule*>(r);
        if (hyp == nullptr || !hyp->clause->theory()) return;
        bool held = false;
        for (const auto& clauses : k.group_clauses) held = held || clauses.count(hyp->clause) != 0;
        found = found || !held;
    });
    return found;
}

// The reason the library logs for an interpolant of `named` it does not
// give (asked again with the log on), or "".
inline std::string logged_interpolation_failure(ApiEnv& env, const std::vector<int>& named) {
    Logger& log = the_logger();
    const int32_t verbosity = log.verbosity;
    log.verbosity = 1;
    std::vector<int> ids = named;
    const std::string out = stdout_of([&] { qorv_get_interpolant(env.e, ids.data(), int(ids.size())); });
    log.verbosity = verbosity;
    const std::string head = "interpolation failed: ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return "";
    const size_t from = at + head.size();
    return out.substr(from, out.find('\n', from) - from);
}

// The gaps of interpolation the README names: a lemma without proof (the
// integer and word solvers'), an interpolant that would name a symbol of
// one side, a difference-logic conflict through a disequality, and under
// delayed combination a split half of a mixed interface equality derived
// otherwise than from the equality, or such an equality with no lemma
// deriving it.
inline bool documented_interpolation_gap(const std::string& why) {
    return why == "lemma without proof" || why == "a theory lemma derives a mixed inequality" ||
           why == "disequality in a difference-logic cycle" || why.rfind("the interpolant names ", 0) == 0 ||
           why == "a mixed interface equality derived by no theory lemma of its own";
}

}  // namespace qorv::test
