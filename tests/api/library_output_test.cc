// A library writes nothing onto its caller's standard output and no file
// into its working directory unasked: solves whose solvers give up or meet
// a term they cannot encode (the integer solver "lazold" on an unbounded
// problem without integer points, bit-vector functions under no
// combination and under delayed combination) run in a child whose working
// directory and temporary directory are fresh; afterwards its standard
// output is empty and both directories are too.
#include <string>

#include "../theorysolver/eulersolver/scratch_dir.h"
#include "api_kit.h"
#include "engine/theory_solver_manager.h"
#include "support/child_process.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// 8x + 3z = -1 and 2x - 4y - 9z = 4, each as two inequalities: z is odd,
// so the second has no integer point, while the rational solutions run on
// without end.
const char* const kTube =
    "(benchmark tube :logic QF_LIA :extrafuns ((x Int)) :extrafuns ((y Int)) :extrafuns ((z Int))\n"
    ":formula (and (<= (+ (* 8 x) (* 3 z)) (~ 1)) (>= (+ (* 8 x) (* 3 z)) (~ 1))\n"
    "  (<= (+ (* 2 x) (* (~ 4) y) (* (~ 9) z)) 4) (>= (+ (* 2 x) (* (~ 4) y) (* (~ 9) z)) 4)))";

// Applications of a bit-vector function, which the bit-vector solver
// cannot encode unless Ackermann expansion removed them.
const char* const kWordFunctions =
    "(benchmark words :logic QF_UFBV :extrafuns ((f BitVec[8] BitVec[8])) :extrafuns ((x BitVec[8]))\n"
    "  :extrafuns ((y BitVec[8]))\n"
    ":formula (and (= x (f y)) (bvult x y) (= (f x) (bvadd y bv1[8]))))";

struct Case {
    const char* name;
    const char* text;
    std::vector<qorv_theory> theories;
    int combination;
    bool lazold;  // "lazold" in place of "laz"
    int answer;
};

TEST(LibraryOutput, SolvesWriteNothingOnStandardOutputNorIntoTheWorkingDirectory) {
    const Case cases[] = {
        {"lazold gives up", kTube, {QORV_LIA}, QORV_COMB_NONE, true, -1},
        {"bit-vector functions, no combination", kWordFunctions, {QORV_UF, QORV_WORD}, QORV_COMB_NONE, false, 1},
        {"bit-vector functions, delayed combination", kWordFunctions, {QORV_UF, QORV_WORD}, QORV_COMB_DTC, false,
         1},
    };
    for (const Case& c : cases) {
        ih_test::ScratchDir temp;
        ih_test::ScratchDir cwd;  // the working directory while it lives
        const ih_test::ScopedTempDir temp_dir(temp.path);
        const ChildResult r = run_in_child([&c] {
            if (c.lazold) delete the_theory_solver_manager().replace_factory("laz", new LaZSolverFactory);
            ApiEnv a;
            for (qorv_theory t : c.theories) qorv_add_theory(a.e, t);
            qorv_set_theory_combination(a.e, c.combination);
            a.assert_(qorv_from_smt(a.e, c.text));
            std::fprintf(stderr, "%d", a.solve());
        });
        EXPECT_TRUE(r.exited && r.status == 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err, std::to_string(c.answer)) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_TRUE(cwd.files().empty()) << c.name << ": " << cwd.files().front();
        EXPECT_TRUE(temp.files().empty()) << c.name << ": " << temp.files().front();
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
