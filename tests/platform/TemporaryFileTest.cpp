/*
 * Checks that TemporaryFile creates a uniquely named file that only its owner can read and write,
 * and deletes it when the last owner goes. The name is a prefix, a UUID from makeUUID and a
 * suffix, so the UUID format is checked first and its checker reused on the file name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/Paths.hpp"
#include "platform/TemporaryFile.hpp"
#include "platform/Uuid.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

bool isUpperCaseUUIDVersion4(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        // Positions 8, 13, 18 and 23 must be hyphens, all others upper-case hexadecimal digits.
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    // Position 14 holds the version and position 19 the variant, whose two top bits are 10, hence
    // 8, 9, A or B.
    return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'A' || text[19] == 'B');
}

TEST(TemporaryFileTest, UUIDsAreUpperCaseVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int round = 0; round < 100; ++round) {
        const auto uuid = makeUUID();
        EXPECT_TRUE(isUpperCaseUUIDVersion4(uuid)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(TemporaryFileTest, CreatesAPrivateNamedFileAndRemovesItWhenDone) {
    std::filesystem::path path;
    {
        TemporaryFile file("Vellowstrand-Test-", ".out");
        path = file.path();
        EXPECT_EQ(path.parent_path(), temporaryDirectory());
        const auto name = path.filename().string();
        ASSERT_EQ(name.size(), std::string("Vellowstrand-Test-").size() + 36 + 4);
        EXPECT_EQ(name.substr(0, 18), "Vellowstrand-Test-");
        EXPECT_TRUE(isUpperCaseUUIDVersion4(name.substr(18, 36)));
        // The suffix starts after 18 characters of prefix and 36 of UUID.
        EXPECT_EQ(name.substr(54), ".out");

        struct stat attributes {};
        ASSERT_EQ(::stat(path.c_str(), &attributes), 0);
        EXPECT_EQ(attributes.st_mode & 0777, 0600u);
        EXPECT_EQ(file.size(), 0u);

        ASSERT_EQ(::write(file.descriptor(), "hello world", 11), 11);
        EXPECT_EQ(file.size(), 11u);
        // Reads from offset 6 for at most 100 bytes; only 5 of the 11 are left, so the result is
        // shorter than asked.
        EXPECT_EQ(file.read(6, 100), "world");

        // The file must survive the move and be removed once, when the scope ends.
        TemporaryFile moved = std::move(file);
        EXPECT_EQ(moved.path(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TemporaryFileTest, CreationFailsWhereTheDirectoryIsMissing) {
    testing::TemporaryDirectory folder;
    // The temporary directory follows TMPDIR, so a missing one makes the creation fail.
    testing::ScopedEnvironment temporary("TMPDIR", (folder / "missing").c_str());
    EXPECT_THROW(TemporaryFile("Vellowstrand-Test-", ".out"), std::system_error);
}

}  // namespace
}  // namespace vellowstrand
