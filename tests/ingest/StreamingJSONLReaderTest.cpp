/*
 * Exercises a reader that hands out the complete lines of a growing file in batches, together with
 * a cursor from which a later reader goes on. The cursor carries the unfinished end of the file as
 * well as the offset, so a line cut between two runs can be joined. It also describes the file it
 * came from, and the tests change the file or the cursor to see when a new reader starts again
 * from the beginning. The rest pins the bound on long lines and the errors for paths that cannot
 * be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ingest/FileError.hpp"
#include "ingest/StreamingJSONLReader.hpp"
#include "platform/Sha256.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::TemporaryDirectory;
using testing::appendFile;
using testing::writeFile;
using Lines = std::vector<std::string>;

class StreamingJSONLReaderTest : public ::testing::Test {
protected:
    // A chunk of 7 bytes makes reads end in the middle of lines, so even tiny files test the
    // joining of pieces across reads.
    StreamingJSONLReader open(const std::optional<SourceCursor>& cursor = std::nullopt, size_t chunkSize = 7,
                              int version = 3) {
        return StreamingJSONLReader(path, cursor, chunkSize, version);
    }

    // Reads everything from the cursor on and returns the lines and the last cursor.
    std::pair<Lines, SourceCursor> readAll(const std::optional<SourceCursor>& cursor, bool* reset = nullptr) {
        auto reader = open(cursor);
        // Taken before the first batch: the reader decides on a reset when it is opened.
        if (reset != nullptr) *reset = reader.resetRequired();
        Lines lines;
        while (true) {
            // Two lines at a time force several batches, so the reader's state between calls is
            // tested too.
            auto batch = reader.nextBatch(2);
            lines.insert(lines.end(), batch.lines.begin(), batch.lines.end());
            // An unterminated last line is not among `lines`; it is in the cursor's partialBuffer.
            if (batch.isComplete) return {lines, batch.cursor};
        }
    }

    TemporaryDirectory folder;
    // Uses `folder` in its initialiser and so has to be declared after it.
    std::filesystem::path path = folder / "session.jsonl";
};

TEST_F(StreamingJSONLReaderTest, HandsOutCompleteLinesInBatchesAndKeepsTheRestInTheCursor) {
    // Blank lines are dropped, a carriage return stays part of its line, and the end without a
    // line feed is held back.
    writeFile(path, "one\n\n\ntwo\r\nthree\nfour\nfive\nunfinished");
    auto reader = open();
    EXPECT_FALSE(reader.resetRequired());

    auto first = reader.nextBatch(3);
    EXPECT_EQ(first.lines, (Lines{"one", "two\r", "three"}));
    EXPECT_FALSE(first.isComplete);
    // The unconsumed bytes are the last ones read: what was handed out ends at byte 17.
    const std::string content = testing::readFile(path);
    const auto& partial = first.cursor.partialBuffer;
    // The offset counts bytes read, not bytes handed out, so the held-back part is subtracted.
    // "one" and the blank lines take 6 bytes, "two" with its ending 5 and "three" 6, which makes
    // 17.
    EXPECT_EQ(first.cursor.byteOffset - static_cast<std::int64_t>(partial.size()), 17);
    EXPECT_EQ(content.substr(17, partial.size()), partial);

    auto second = reader.nextBatch(3);
    EXPECT_EQ(second.lines, (Lines{"four", "five"}));
    EXPECT_TRUE(second.isComplete);
    EXPECT_EQ(second.cursor.partialBuffer, "unfinished");

    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    // At the end of the file the offset includes "unfinished", although that text was not handed
    // out as a line.
    EXPECT_EQ(second.cursor.byteOffset, size);
    EXPECT_EQ(second.cursor.fileSize, size);
    EXPECT_EQ(second.cursor.parserVersion, 3);
    // The file is shorter than 4,096 bytes, so the digest covers all of it.
    EXPECT_EQ(second.cursor.fingerprint, sha256Hex(testing::readFile(path)));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(second.cursor.inode, std::to_string(status.st_ino));
    EXPECT_EQ(second.cursor.mtime, status.st_mtim.tv_sec);

    // Of a longer file, the fingerprint covers the first 4,096 bytes.
    const std::string longer = std::string(4096, 'h') + "\ntail\n";
    writeFile(path, longer);
    EXPECT_EQ(readAll(std::nullopt).second.fingerprint, sha256Hex(longer.substr(0, 4096)));
}

TEST_F(StreamingJSONLReaderTest, BatchSizesAtTheEdges) {
    writeFile(path, "a\nb\nc\nd\n");
    auto reader = open();
    // A batch of zero lines neither reads nor finishes: the offset stays 0 and the lines remain
    // for the next call.
    EXPECT_TRUE(reader.nextBatch(0).lines.empty());
    EXPECT_FALSE(reader.nextBatch(0).isComplete);
    EXPECT_EQ(reader.nextBatch(0).cursor.byteOffset, 0);

    EXPECT_EQ(reader.nextBatch(2).lines, (Lines{"a", "b"}));
    auto full = reader.nextBatch(2);
    EXPECT_EQ(full.lines, (Lines{"c", "d"}));
    // A batch that is filled exactly does not report the end, even with no line left. The caller
    // has to ask once more and accept an empty last batch.
    EXPECT_FALSE(full.isComplete);
    auto last = reader.nextBatch(2);
    EXPECT_TRUE(last.lines.empty());
    EXPECT_TRUE(last.isComplete);
}

TEST_F(StreamingJSONLReaderTest, ResumesAfterAppendsAndCompletesACutLine) {
    writeFile(path, "a\nb\n{\"cut\":");
    // The cut line is kept in the cursor as {"cut": and is completed by the 1} appended below.
    auto [firstLines, cursor] = readAll(std::nullopt);
    EXPECT_EQ(firstLines, (Lines{"a", "b"}));

    appendFile(path, "1}\nc\n");
    // Starts as true so that the check below proves the reader reported no reset.
    bool reset = true;
    auto [nextLines, nextCursor] = readAll(cursor, &reset);
    EXPECT_FALSE(reset);
    EXPECT_EQ(nextLines, (Lines{"{\"cut\":1}", "c"}));

    auto [noLines, sameCursor] = readAll(nextCursor, &reset);
    EXPECT_FALSE(reset);
    EXPECT_TRUE(noLines.empty());
    // Resuming on an unchanged file gives back an equal cursor, so repeated runs do not drift.
    EXPECT_EQ(sameCursor, nextCursor);
}

TEST_F(StreamingJSONLReaderTest, StartsAgainWhenTheFileIsNotTheOneTheCursorDescribes) {
    // Longer than the digested head, so that the fresh head and the stored one cover the same bytes.
    const std::string original = "first line\n" + std::string(5000, 's') + "\n";
    struct Case {
        const char* name;
        // Receives the cursor by reference, so a case can alter the file, the cursor or both
        // between the two reads.
        std::function<void(SourceCursor&)> change;
        bool reset;
    };
    // One case sets the cursor's offset to 1000 and its file size to 5. The file itself still has
    // 5,012 bytes, so the reset comes from a cursor that contradicts itself. A missing inode
    // forces a reset, while a missing fingerprint does not.
    const Case cases[] = {
        {"appended only", [&](SourceCursor&) { appendFile(path, "third\n"); }, false},
        {"no inode reported before", [&](SourceCursor& c) { c.inode.reset(); }, true},
        {"replaced by another file",
         [&](SourceCursor&) {
             // The new file begins with the same bytes and is longer, so neither head nor size
             // gives it away. Writing it beside the old one and renaming it gives the path another
             // inode.
             writeFile(folder / "other", original + "more\n");
             std::filesystem::rename(folder / "other", path);
         },
         true},
        {"rewritten in place with another head", [&](SourceCursor&) { writeFile(path, "FIRST line\nsecond line\nx\n"); },
         true},
        {"rewritten with another head and grown",
         [&](SourceCursor&) { writeFile(path, "FIRST" + original.substr(5) + "more\n"); }, true},
        {"shorter than it was", [&](SourceCursor&) { writeFile(path, "first line\n"); }, true},
        {"shorter than what was read", [&](SourceCursor& c) { c.fileSize = 5; c.byteOffset = 1000; }, true},
        {"read under another parser version", [&](SourceCursor& c) { c.parserVersion = 2; }, true},
        {"no stored fingerprint", [&](SourceCursor& c) { c.fingerprint.reset(); }, false},
    };
    for (const auto& testCase : cases) {
        writeFile(path, original);
        auto [lines, cursor] = readAll(std::nullopt);
        // Stops the test if the first read went wrong, as the cursor would then be no basis for
        // the second.
        ASSERT_EQ(lines.size(), 2u);
        testCase.change(cursor);
        bool reset = false;
        auto [again, after] = readAll(cursor, &reset);
        EXPECT_EQ(reset, testCase.reset) << testCase.name;
        if (testCase.reset) {
            // One line is the least to expect, as the file cut down to "first line" holds no more.
            EXPECT_GE(again.size(), 1u) << testCase.name;
            EXPECT_EQ(after.byteOffset, static_cast<std::int64_t>(std::filesystem::file_size(path))) << testCase.name;
        }
        std::filesystem::remove(path);
    }
}

TEST_F(StreamingJSONLReaderTest, SkipsALineLongerThanEightMebibytes) {
    // The bound applies to text still without a line feed after a read. The line of x passes it
    // and is skipped, while the line of y, exactly 8 MiB long, is kept.
    const size_t limit = 8 * 1024 * 1024;
    // The first line's end arrives in a read after the one that took it past the limit.
    writeFile(path, "before\n" + std::string(limit + 600000, 'x') + "\nafter\n" + std::string(limit, 'y') + "\nend\n");
    auto reader = StreamingJSONLReader(path, std::nullopt, 262144, 3);
    Lines lines;
    while (true) {
        auto batch = reader.nextBatch(100);
        // Long lines are replaced by their length, so that a failure does not print megabytes.
        for (auto& line : batch.lines) lines.push_back(line.size() > 20 ? std::to_string(line.size()) : line);
        if (batch.isComplete) break;
    }
    EXPECT_EQ(lines, (Lines{"before", "after", std::to_string(limit), "end"}));

    // The bound itself: a read that leaves exactly 8 MiB without a line feed keeps the line, one
    // byte more skips it.
    writeFile(path, std::string(limit + 2, 'x') + "\nend\n");
    // With a chunk of 8 MiB, the first read leaves exactly the limit and the second brings the
    // last two bytes and the line feed, so a line of limit + 2 bytes is kept. With one byte more
    // per chunk, the first read already leaves limit + 1 and the same line is skipped.
    for (const auto& [chunkSize, expected] : {std::pair{limit, Lines{std::to_string(limit + 2), "end"}},
                                              std::pair{limit + 1, Lines{"end"}}}) {
        auto bounded = StreamingJSONLReader(path, std::nullopt, chunkSize, 3);
        Lines found;
        for (auto& line : bounded.nextBatch(100).lines) found.push_back(line.size() > 20 ? std::to_string(line.size()) : line);
        EXPECT_EQ(found, expected) << chunkSize;
    }
}

TEST_F(StreamingJSONLReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const auto fifo = folder / "pipe.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so
        // such an open would hang the test.
        StreamingJSONLReader reader(fifo, std::nullopt, 262144, 3);
        FAIL() << "a FIFO was opened for reading";
    } catch (const FileError& error) {
        EXPECT_EQ(error.description(), "Unable to open file " + fifo.string() + ": Not a regular file");
    }
    try {
        StreamingJSONLReader reader(folder / "missing.jsonl", std::nullopt, 262144, 3);
        FAIL() << "a missing file was opened";
    } catch (const FileError& error) {
        EXPECT_EQ(error.description(),
                  "Unable to open file " + (folder / "missing.jsonl").string() + ": No such file or directory");
    }
    // A directory can be opened read-only on POSIX systems, so it needs refusing by its type as
    // well.
    EXPECT_THROW(StreamingJSONLReader(folder.path(), std::nullopt, 262144, 3), FileError);
}

TEST_F(StreamingJSONLReaderTest, RefusesAnUnreadableFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root from reading";
    }
    writeFile(path, "a\n");
    // The mode need not be restored: deleting a file depends on the permissions of its folder.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    try {
        auto reader = open();
        FAIL() << "an unreadable file was opened";
    } catch (const FileError& error) {
        EXPECT_EQ(error.description(), "Unable to open file " + path.string() + ": Permission denied");
    }
}

}  // namespace
}  // namespace vellowstrand
