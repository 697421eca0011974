/*
 * Builds repeatable random systems of inequalities e >= 0 and prints chosen ones as SMT-LIB 2
 * text. The constructor draws a point, then makes constraints in turn: fresh forms, some placed
 * relative to that point, or forms derived from earlier ones. All draws come from the one seeded
 * generator, so adding or reordering a draw changes everything made after it.
 */
#include "cl_random_systems.h"

#include <sstream>

namespace cl_test {

namespace {

int Uniform(std::mt19937_64& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Small integers, now and then a fraction.
mpq_class SmallRational(std::mt19937_64& rng, int bound) {
    const int den = Uniform(rng, 0, 3) == 0 ? Uniform(rng, 2, 4) : 1;
    mpq_class q(Uniform(rng, -bound, bound), den);
    // GMP expects rationals in lowest terms for arithmetic and comparison; 2/4 becomes 1/2 here.
    q.canonicalize();
    return q;
}

std::string Smt2Number(const mpq_class& q) {
    std::ostringstream out;
    // SMT-LIB has no negative literals, so the sign is taken off and wrapped around the result:
    // -3/2 gives (- (/ 3.0 2.0)).
    mpz_class num = abs(q.get_num());
    if (q.get_den() == 1)
        out << num << ".0";
    else
        out << "(/ " << num << ".0 " << q.get_den() << ".0)";
    return sgn(q) < 0 ? "(- " + out.str() + ")" : out.str();
}

}  // namespace

RandomSystem::RandomSystem(uint64_t seed, int num_vars, int num_constraints, int max_terms)
    : rng(seed) {
    if (max_terms <= 0) max_terms = num_vars;
    for (int i = 0; i < num_vars; i++) vars.push_back(ClVariable("x" + std::to_string(i), 0));
    std::vector<mpq_class> point;
    for (int i = 0; i < num_vars; i++) point.push_back(SmallRational(rng, 3));

    std::vector<ClLinearExpression> made;
    for (int k = 0; k < num_constraints; k++) {
        int kind = Uniform(rng, 0, 19);
        ClLinearExpression e(0);
        // The first constraint has nothing to derive from, so a kind of 14 or more then falls
        // through to a fresh form with an arbitrary constant.
        if (kind >= 14 && !made.empty()) {
            const ClLinearExpression& a = made[Uniform(rng, 0, int(made.size()) - 1)];
            const ClLinearExpression& b = made[Uniform(rng, 0, int(made.size()) - 1)];
            if (kind <= 16) {  // a positive multiple, loosened
                const int den = Uniform(rng, 1, 3);
                e = a.Times(mpq_class(Uniform(rng, 1, 4), den));
                e.IncrementConstant(Uniform(rng, 0, 2));
            } else if (kind <= 18) {  // a positive combination of two
                e = a.Times(Uniform(rng, 1, 3)).Plus(b.Times(Uniform(rng, 1, 3)));
            } else {  // opposed: an equality pair, a gap or an overlap
                e = a.Times(-1);
                // With a >= 0 already made and d drawn here, this says a <= d: 0 forces a = 0, 2
                // leaves a band, and -1 contradicts a.
                e.IncrementConstant(Uniform(rng, -2, 2));
            }
        } else {
            int terms = Uniform(rng, 1, max_terms);
            for (int t = 0; t < terms; t++) {
                mpq_class c = SmallRational(rng, 4);
                if (sgn(c) == 0) c = 1;
                e.AddVariable(vars[Uniform(rng, 0, num_vars - 1)], c);
            }
            // The same variable can be drawn twice and its coefficients cancel, which would leave
            // no terms.
            if (e.IsConstant()) e.AddVariable(vars[0], 1);
            // The value of the terms alone, so its negation as constant makes e zero at the point:
            // 2*x0 with x0 = 3 gives 6, hence 2*x0 - 6.
            mpq_class at_point = 0;
            for (const auto& [v, c] : e.Terms())
                for (int i = 0; i < num_vars; i++)
                    if (vars[i] == v) at_point += c * point[i];
            if (kind < 6)  // tight at the point
                e.Set_constant(-at_point);
            else if (kind < 9)  // loose at the point
                e.Set_constant(-at_point + Uniform(rng, 1, 5));
            else  // anything
                e.Set_constant(SmallRational(rng, 6));
        }
        made.push_back(e);
        // Both constructors, both directions: e >= 0 as e1 >= e2 or e2 <= e1.
        ClLinearExpression zero(0);
        ClLinearInequality* cn = Uniform(rng, 0, 1)
                                     ? new ClLinearInequality(e, CN_GREATER_EQUAL, zero)
                                     : new ClLinearInequality(zero, CN_LESS_EQUAL, e);
        cn->id = k;
        constraints.emplace_back(cn);
    }
}

RandomSystem::~RandomSystem() {
    // The constraints go first, while the variables their expressions refer to still exist.
    constraints.clear();
    for (ClVariable v : vars) delete v.get_pclv();
}

std::string RandomSystem::Smt2(const std::vector<const ClConstraint*>& held) const {
    std::ostringstream out;
    for (ClVariable v : vars) out << "(declare-fun " << v->Name() << " () Real)\n";
    for (const ClConstraint* cn : held) {
        ClLinearExpression e = cn->Expression();
        out << "(assert (>= ";
        // A combination can cancel to a bare constant, and + needs at least two operands in
        // SMT-LIB, so the number is written alone.
        if (e.IsConstant()) {
            out << Smt2Number(e.Constant());
        } else {
            out << "(+ " << Smt2Number(e.Constant());
            for (const auto& [v, c] : e.Terms())
                out << " (* " << Smt2Number(c) << " " << v->Name() << ")";
            out << ")";
        }
        out << " 0.0))\n";
    }
    return out.str();
}

}  // namespace cl_test
