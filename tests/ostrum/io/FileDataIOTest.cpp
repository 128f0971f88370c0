/*
 * Tests FileDataIO on temporary files: reading, seeking, length, and its behaviour once the file
 * is closed or replaced. The last test reads the rest of a file into a buffer through the same
 * object. Most tests start from FileHolding, which supplies a file with known text and the
 * position at 0.
 */
#include "ostrum/io/FileDataIO.h"
#include "ostrum/io/ByteBufferFromDataIO.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ostrum
{
namespace
{

/// A file holding `text`, positioned at its start.
Ref<FileDataIO> FileHolding(const char* text)
{
    // A file from tmpfile is deleted when it is closed, so the tests leave nothing behind.
    Ref<FileDataIO> file(new FileDataIO(std::tmpfile()));
    EXPECT_NE(file->GetFile(), nullptr);
    const auto size = static_cast<uint32_t>(std::strlen(text));
    EXPECT_EQ(file->Write(text, size), static_cast<int32_t>(size));
    // Writing leaves the position at the end. C also requires a seek or flush between writing to a
    // stream and reading from it.
    EXPECT_OK(file->Seek(0, SeekOrigin::kStart));
    return file;
}

TEST(FileDataIO, ReadsWhatWasWrittenAndGivesMinusOneAtTheEnd)
{
    const Ref<FileDataIO> file = FileHolding("hello world");
    char buffer[32] = {};
    EXPECT_EQ(file->Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file->ReadFully(buffer, sizeof buffer), 6u); // stops at the end
    EXPECT_EQ(std::string(buffer, 6), " world");
    EXPECT_EQ(file->Read(buffer, sizeof buffer), -1);
}

TEST(FileDataIO, SeeksFromEachOriginAndRefusesOthersWithoutMoving)
{
    const Ref<FileDataIO> file = FileHolding("0123456789");
    EXPECT_OK(file->Seek(4, SeekOrigin::kStart));
    EXPECT_OK(file->Seek(2, SeekOrigin::kCurrent));
    EXPECT_EQ(file->GetPosition(), 6);
    EXPECT_OK(file->Seek(-1, SeekOrigin::kEnd));
    EXPECT_EQ(file->GetPosition(), 9);
    // Values outside the three origins are refused before anything moves, so the position stays at
    // 9.
    EXPECT_EQ(file->Seek(0, 3), kBadArgument);
    EXPECT_EQ(file->Seek(0, -1), kBadArgument);
    EXPECT_EQ(file->GetPosition(), 9);
    EXPECT_TRUE(file->Seek(-20, SeekOrigin::kStart).IsError());
}

TEST(FileDataIO, PositionsBeyondFourGibibytesAreKept)
{
    const Ref<FileDataIO> file = FileHolding("x");
    // 5368709123, which would come back as 1073741827 if it passed through 32 bits. Seeking past
    // the end writes nothing, so the file stays tiny.
    const int64_t far = (int64_t{5} << 30) + 3;
    ASSERT_OK(file->Seek(far, SeekOrigin::kStart));
    EXPECT_EQ(file->GetPosition(), far);
}

TEST(FileDataIO, LengthLeavesThePositionWhereItWas)
{
    const Ref<FileDataIO> file = FileHolding("0123456789");
    ASSERT_OK(file->Seek(3, SeekOrigin::kStart));
    EXPECT_EQ(file->GetLength(), 10);
    EXPECT_EQ(file->GetPosition(), 3);
}

TEST(FileDataIO, AfterShutdownEveryCallFailsAndASecondShutdownDoesNothing)
{
    const Ref<FileDataIO> file = FileHolding("abc");
    file->Shutdown();
    char byte = 0;
    EXPECT_EQ(file->GetFile(), nullptr);
    EXPECT_EQ(file->Read(&byte, 1), -1);
    EXPECT_EQ(file->Write("x", 1), -1);
    EXPECT_EQ(file->Seek(0, SeekOrigin::kStart), kBadObject);
    EXPECT_EQ(file->GetPosition(), -1);
    EXPECT_EQ(file->GetLength(), -1);
    // Closing the same FILE twice is undefined in C, so the second call must find nothing to
    // close.
    file->Shutdown();
    file->FlushOutput();
    EXPECT_TRUE(file->GetReadSelectSocket().IsNull());
}

TEST(FileDataIO, SetFileClosesTheOldOneAndUsesTheNew)
{
    FileDataIO file(std::tmpfile());
    file.SetFile(std::tmpfile());
    EXPECT_EQ(file.Write("ab", 2), 2);
    EXPECT_EQ(file.GetLength(), 2);
    file.SetFile(nullptr);
    EXPECT_EQ(file.Write("ab", 2), -1);
}

TEST(ByteBufferFromSeekableDataIO, HoldsTheRestOfTheFileFromThePosition)
{
    const Ref<FileDataIO> file = FileHolding("settings=1\n");
    // The text has 11 bytes, so from position 9 two are left: the "1" and the newline.
    ASSERT_OK(file->Seek(9, SeekOrigin::kStart));
    const ByteBufferRef rest = GetByteBufferFromSeekableDataIO(*file);
    ASSERT_TRUE(rest);
    EXPECT_EQ(std::string(rest->GetBytes().begin(), rest->GetBytes().end()), "1\n");

    // The first call moved the position to the end, so this one has nothing left to read.
    const ByteBufferRef atEnd = GetByteBufferFromSeekableDataIO(*file);
    ASSERT_TRUE(atEnd); // empty, not null
    EXPECT_EQ(atEnd->GetNumBytes(), 0u);

    file->Shutdown();
    EXPECT_FALSE(GetByteBufferFromSeekableDataIO(*file));
}

} // namespace
} // namespace ostrum
