// The seeds of the random oracle tests. Each run's seed comes from the tree
// under test (the commit the tests were built from; a fixed value for a tree
// that is no git checkout), so each new commit checks cases no earlier run
// checked, while runs of one commit check the same ones. QORV_TEST_SEED=N
// puts N in its place: each oracle prints the run's seed at its start, and
// the seed replays a failing run exactly (the cases' own seeds, which a
// failure names, replay one case).
//
//     const uint32_t base = oracle_seed("TccOracle LRA flag 0");
//     for (int k = 0; k < cases; k++) run_case(base + uint32_t(k));
#pragma once

#include <cstdint>
#include <string>

namespace qorv::test {

// The commit the tests were built from ("" when unknown).
const char* tree_commit();
// The run's seed: QORV_TEST_SEED (decimal, or hexadecimal after 0x) when
// set, else one derived from the tree's commit, else kUnknownTreeSeed.
uint32_t run_seed();
constexpr uint32_t kUnknownTreeSeed = 92;
// The base seed of one oracle (or one part of it, named by `name`), mixed
// from the run's seed and the name; prints a line that gives both and how
// to replay the run. A QORV_TEST_SEED that is no number fails the test.
uint32_t oracle_seed(const std::string& name);

}  // namespace qorv::test
