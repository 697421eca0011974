// The shared random generators make the same cases under every compiler: a
// seed printed by a failing run replays that case in every build, and the
// fixed seeds of regression cases keep their cases. A draw whose order the
// compiler picks (two draws among the arguments of one call or the operands
// of one operator) changes a fingerprint under gcc or under clang.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bvsolver/bv_test_support.h"
#include "bvsolver/bvb_random_terms.h"
#include "core/formula.h"
#include "eulersolver/constraint_simplex/cl_random_systems.h"
#include "printer/random_formula.h"
#include "support/cnf_support.h"
#include "support/draw_fingerprint.h"
#include "support/random_uf.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

std::string term_text(const Term* t) {
    std::ostringstream s;
    s << t << "\n";
    return s.str();
}

std::string cnf_text(const Cnf& cnf) {
    std::string out = std::to_string(cnf.num_vars) + "\n";
    for (const auto& c : cnf.clauses) {
        for (Lit l : c) out += std::to_string(sign(l) ? -(var(l) + 1) : var(l) + 1) + " ";
        out += "0\n";
    }
    return out;
}

std::string printer_formulas(uint32_t seed) {
    Formula f;
    RandomFormula gen(f, seed, seed % 2 == 0);
    std::string out;
    for (int i = 0; i < 4; i++) {
        out += term_text(gen.boolean(3));
        out += term_text(gen.integer(3));
        out += term_text(gen.real(3));
        out += term_text(gen.word(8, 3));
    }
    return out;
}

std::string uf_problem(uint32_t seed) {
    Formula f;
    UfShape shape;
    shape.min_constants = 4;
    shape.max_constants = 8;
    shape.term_depth = 3;
    return RandomUf(f, seed, shape).smt2();
}

std::string bv_formulas(uint32_t seed) {
    Formula f;
    bvtest::RandomFormulas gen(f, seed, 1, 8, 2);
    gen.smod = true;
    std::string out;
    for (int i = 0; i < 4; i++) out += bvtest::to_smt2(gen.formula(3));
    return out;
}

std::string bvb_atoms(uint32_t seed) {
    Formula f;
    bvb::RandomTerms gen(f, seed, 8);
    gen.smod_max_width = 8;
    std::string out;
    for (int i = 0; i < 6; i++) out += term_text(gen.atom(3));
    return out;
}

// Each constraint as "constant coefficient*name ... >= 0", the terms by name
// (the expressions keep them by address).
std::string simplex_system(uint32_t seed) {
    cl_test::RandomSystem sys(seed, 4, 12, 3);
    std::ostringstream out;
    for (const auto& c : sys.constraints) {
        const ClLinearExpression e = c->Expression();
        std::map<std::string, mpq_class> terms;
        for (const auto& [v, k] : e.Terms()) terms[v->Name()] = k;
        out << e.Constant();
        for (const auto& [name, k] : terms) out << " " << k << "*" << name;
        out << " >= 0\n";
    }
    return out.str();
}

std::string cnf_families(uint32_t seed) {
    return cnf_text(random_3sat(12, 4.2, seed)) + cnf_text(colouring(10, 3.0, 3, seed)) +
           cnf_text(parity_chains(6, seed));
}

struct Generator {
    const char* name;
    std::function<std::string(uint32_t)> text;
    uint64_t fingerprint;  // of the texts for seeds 1, 2 and 3
};

TEST(GeneratorDraws, CaseTextsArePinned) {
    const Generator generators[] = {
        {"printer RandomFormula", printer_formulas, 0x13ac7453993651cdull},
        {"RandomUf", uf_problem, 0x9781a7607856319dull},
        {"bvtest RandomFormulas", bv_formulas, 0x66aa11f672c60fa3ull},
        {"bvb RandomTerms", bvb_atoms, 0x08f03e32b5c9556cull},
        {"cl_test RandomSystem", simplex_system, 0x9739306c7a72401eull},
        {"random_3sat, colouring, parity_chains", cnf_families, 0x1a9f93c80a0e8b85ull},
    };
    for (const Generator& g : generators) {
        std::string text;
        for (uint32_t seed = 1; seed <= 3; seed++) text += g.text(seed);
        const uint64_t h = draw_fingerprint(text);
        EXPECT_EQ(h, g.fingerprint) << g.name << ": the cases of a fixed seed changed (fingerprint 0x" << std::hex
                                    << h << "); the first case:\n"
                                    << g.text(1).substr(0, 2000);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
