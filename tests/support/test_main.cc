// The main of every test program: the tests run in a child of a small
// supervisor that caps the CPU time of each random case (support/case_cap.h).
#include <gtest/gtest.h>

#include "support/case_cap.h"
#include "support/failure_summary.h"

int main(int argc, char** argv) {
    qorv::test::supervise_tests(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qorv::test::install_case_listener();
    qorv::test::install_failure_summary();
    const int status = RUN_ALL_TESTS();
    qorv::test::finish_cases();
    return status;
}
