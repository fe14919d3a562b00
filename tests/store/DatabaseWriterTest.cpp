#include <gtest/gtest.h>

#include <memory>

#include "store/DatabaseWriter.hpp"

namespace vellowstrand {
namespace {

// Without the check the job would wait for itself and the writer would hang for good.
TEST(DatabaseWriterDeathTest, AJobThatWaitsOnItsOwnWriterStopsTheProgram) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts run in the Debug build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DatabaseWriter writer(std::make_unique<SQLiteConnection>(":memory:", SQLiteConnection::OpenMode::readWrite));
            writer.performAndWait([&](SQLiteConnection&) { writer.performAndWait([](SQLiteConnection&) {}); });
        },
        "waits on its own writer");
#endif
}

}  // namespace
}  // namespace vellowstrand
