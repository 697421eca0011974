// The logger and the error manager serve static initialisers of other
// units: this unit is linked before the library, so its initialiser runs
// before any of the library's own.
#include <gtest/gtest.h>

#include "core/error_manager.h"
#include "core/logger.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

struct EarlyUser {
    int32_t warnings = -1;
    int32_t level = -2;
    EarlyUser() {
        the_logger() << loglevel(5) << "not shown" << EndLog;
        level = the_logger().current_level;
        ErrorManager& em = the_error_manager();
        em.post_warning(em.level + 1, AGENT_INTERNAL, "not shown");
        warnings = em.num_warnings;
    }
};

const EarlyUser early_user;

TEST(ProcessServices, ServeStaticInitialisersOfOtherUnits) {
    EXPECT_EQ(early_user.level, -1);
    EXPECT_EQ(early_user.warnings, 0);
    EXPECT_EQ(&the_logger(), Singleton<Logger>::the_singleton);
    EXPECT_EQ(&the_error_manager(), Singleton<ErrorManager>::the_singleton);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
