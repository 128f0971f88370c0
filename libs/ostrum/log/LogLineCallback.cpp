/*
 * Turns log text that arrives in arbitrary pieces into whole lines. Log formats each piece behind
 * the unfinished text in mLine, hands completed lines to LogLine through PassOn, and moves the
 * remainder to the front for the next call. Flush passes on a remainder that has no line end yet.
 */
#include "ostrum/log/LogCallback.h"
#include "ostrum/text/FormatText.h"

#include <cstring>

namespace ostrum
{

void LogLineCallback::Log(const LogRecord& record)
{
    // Pending text holds no line end, so the search can start at the new text. With "ab" pending,
    // "c\nd" is scanned from index 2: "abc" is passed on and "d" moves to the front.
    const uint32_t scanFrom = mNumPending;
    const std::span<char> room(mLine.data() + mNumPending, kMaxLineLength + 1 - mNumPending);
    size_t length = 0;
    if (record.arguments)
    {
        va_list copy;
        va_copy(copy, *record.arguments);
        length = FormatTextV(room, record.text, copy);
        va_end(copy);
    }
    else
    {
        length = std::strlen(record.text);
        std::memcpy(room.data(), record.text, std::min(length, room.size() - 1));
    }
    const bool fitted = length < room.size();
    mNumPending += static_cast<uint32_t>(fitted ? length : room.size() - 1);
    mLine[mNumPending] = '\0';

    const uint32_t restAt = PassOnCompleteLines(scanFrom, record);
    const uint32_t restLength = mNumPending - restAt;
    // Text that overfills the buffer is cut and its tail passed on as a line, so the next call
    // starts empty.
    if (!fitted)
    {
        if (restLength > 0)
            PassOn(record, mLine.data() + restAt);
        mNumPending = 0;
    }
    else if (restAt > 0)
    {
        std::memmove(mLine.data(), mLine.data() + restAt, restLength);
        mNumPending = restLength;
    }
    mLine[mNumPending] = '\0';

    // Flush gets no record, so this one supplies the severity, time and source.
    mLastRecord = record;
    mLastRecord.text = "";
    mLastRecord.arguments = nullptr; // the caller's list ends with its call
}

void LogLineCallback::Flush()
{
    if (mNumPending == 0)
        return;
    PassOn(mLastRecord, mLine.data());
    mNumPending = 0;
    mLine[0] = '\0';
}

uint32_t LogLineCallback::PassOnCompleteLines(uint32_t scanFrom, const LogRecord& record)
{
    uint32_t lineStart = 0;
    for (uint32_t i = scanFrom; i < mNumPending; ++i)
    {
        if (mLine[i] != '\n')
            continue;
        mLine[i] = '\0';
        PassOn(record, mLine.data() + lineStart);
        lineStart = i + 1;
    }
    return lineStart;
}

void LogLineCallback::PassOn(const LogRecord& record, const char* line)
{
    LogRecord lineRecord = record;
    lineRecord.text = line;
    lineRecord.arguments = nullptr;
    LogLine(lineRecord);
}

} // namespace ostrum
