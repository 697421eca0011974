// Every random generator of the API tests draws the cases it drew when the
// seeds in use were found (drawn_cases.h): the generators of the shared
// headers are registered here, those of one test file in that file.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "combination_kit.h"
#include "drawn_cases.h"
#include "model_gen.h"
#include "option_draws.h"
#include "word_function_gen.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

std::string roots_text(const std::vector<qorv_term>& roots) {
    std::string t;
    for (qorv_term r : roots) t += repr(r) + "\n";
    return t;
}

std::string model_gen_cases() {
    std::string t;
    for (const OracleLogic& L : kOracleLogics)
        for (uint32_t seed = 1; seed <= 12; seed++) {
            ApiEnv a;
            std::mt19937 draw(seed);
            t += std::string(L.name) + " " + std::to_string(seed) + added_theories(L, draw).text() + "\n";
            t += roots_text(oracle_roots(a, L, seed));
        }
    return t;
}

std::string word_function_cases() {
    std::string t;
    for (qorv_type numbers : {QORV_BOOL, QORV_INT, QORV_REAL})
        for (int shape = 0; shape < 3; shape++)
            for (uint32_t seed = 1; seed <= 10; seed++) {
                ApiEnv a;
                WordShape s;
                // The shapes the configuration oracle draws.
                s.arith_ite = shape != 0;
                s.functions = shape != 2;
                t += std::to_string(int(numbers)) + " " + std::to_string(shape) + " " + std::to_string(seed) + "\n";
                t += roots_text(WordFunctionGen(a, seed, numbers, 0, s).roots);
            }
    return t;
}

std::string combination_cases() {
    std::string t;
    for (int kind = 0; kind < 4; kind++)
        for (uint32_t seed = 1; seed <= 10; seed++) {
            std::mt19937 rng(seed);
            CombGen gen(rng, 4 + int(seed % 4), (kind & 1) != 0, (kind & 2) != 0);
            t += CombGen::smt2(gen.formula()) + "\n";
            gen.restrict(Vocabulary::EUF, 0, 2);
            t += CombGen::smt2(gen.formula()) + "\n";
            gen.restrict(Vocabulary::ARITH, 2, 2);
            t += CombGen::smt2(gen.formula()) + "\n";
        }
    return t;
}

std::string linear_cases() {
    std::string t;
    for (qorv_type sort : {QORV_INT, QORV_REAL})
        for (uint32_t seed = 1; seed <= 10; seed++) {
            ApiEnv a;
            std::mt19937 rng(seed);
            LinearGen gen(a, rng, sort, 3);
            for (int i = 0; i < 4; i++) t += repr(gen.clause()) + "\n";
            for (AtomShape shape : {AtomShape::difference, AtomShape::utvpi})
                for (int i = 0; i < 4; i++) t += repr(gen.atom_over(gen.xs, shape)) + "\n";
        }
    return t;
}

std::string option_cases() {
    std::string t;
    for (uint32_t seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        t += options_text(draw_options(rng, seed % 2 == 0 ? 25 : 50)) + "\n";
    }
    return t;
}

const RegisterDrawnCases kModelGen("model_gen.h (ModelGen, SmallWordGen, WordNumberGen, added_theories)",
                                   0xcfdaa6c54db20a11ull, model_gen_cases);
const RegisterDrawnCases kWordFunctionGen("word_function_gen.h", 0x9b734fd6f97ae798ull, word_function_cases);
const RegisterDrawnCases kCombGen("combination_kit.h", 0x987c2aa352ef168dull, combination_cases);
const RegisterDrawnCases kLinearGen("arith_itp_kit.h", 0x9a6b78dc06227458ull, linear_cases);
const RegisterDrawnCases kOptionDraws("option_draws.h", 0xf59de116be1d9be6ull, option_cases);

// The generators' fingerprints. On a difference: a generator whose draws
// depend on the compiler (two draws in one expression) when only another
// build differs, else a change of what the generator draws (the fixed
// cases' seeds then name other cases: find them anew, then pin the new
// fingerprint).
TEST(DrawnCases, SameInEveryBuild) {
    ASSERT_FALSE(drawn_cases().empty());
    for (const DrawnCases& d : drawn_cases()) {
        const std::string text = d.text();
        const uint64_t h = draw_fingerprint(text);
        // QORV_DRAWN_CASES=directory: each generator's text in a file, to
        // compare two builds' draws.
        if (const char* dir = std::getenv("QORV_DRAWN_CASES")) {
            const std::string path = std::string(dir) + "/" + std::to_string(draw_fingerprint(d.generator)) + ".txt";
            if (FILE* f = std::fopen(path.c_str(), "w")) {
                std::fputs((std::string(d.generator) + "\n" + text).c_str(), f);
                std::fclose(f);
            }
        }
        EXPECT_EQ(h, d.fingerprint) << d.generator << ": fingerprint 0x" << std::hex << h << " (" << std::dec
                                    << text.size() << " bytes), its cases begin:\n"
                                    << text.substr(0, 600);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
