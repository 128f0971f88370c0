/*
 * Converts between a queue of zero-based indices and text made of numbers and ranges. Parsing
 * brings the text to one set of separators, cuts it at commas and feeds each item to a
 * SequenceBuilder, which ends the loop by refusing an index once it is full. Printing walks the
 * queue once and holds back the numbers inside a run until the run ends. Each direction has one
 * place where single numbers are converted, and there a normaliser replaces the decimal form.
 */
#include "zentcommon/util/IndexSequence.h"

#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <array>
#include <string_view>

namespace zentcommon
{

namespace
{

constexpr int16_t kBelowOffset = -1;

/// Indices are absolute numbers written without a prefix.
constexpr uint32_t kNoFlags = 0;

int16_t Offset(int16_t value, int16_t offset)
{
    // Adds in int and cuts to 16 bits, so 32767 with offset 1 becomes -32768.
    return static_cast<int16_t>(value + offset);
}

int16_t ReadNumber(std::string_view text, const IControlPointValueNormalizer* normalizer)
{
    // Numbers beyond 16 bits lose their upper bits: "65537" reads as 1.
    if (!normalizer)
        return static_cast<int16_t>(ParseInt32(text));
    ControlPointValue value;
    // Text that cannot be stored counts as the number 0, which an offset of 1 turns into
    // kBelowOffset.
    if (value.SetString(String(text.data(), static_cast<uint32_t>(text.size()))).IsError())
        return 0;
    return static_cast<int16_t>(normalizer->DenormalizeValue(value, kNoFlags).GetInt32(0));
}

int16_t ReadIndex(std::string_view text, int16_t offset, const IControlPointValueNormalizer* normalizer)
{
    // Subtracting in 32 bits keeps -32768 with offset 1 negative; in 16 bits it would wrap to
    // 32767.
    const int32_t index = int32_t{ReadNumber(text, normalizer)} - offset;
    return index < 0 ? kBelowOffset : static_cast<int16_t>(index);
}

// Appends up to the length limit; false once the sequence is full.
class SequenceBuilder
{
public:
    bool Append(int16_t index)
    {
        if (mIndices.GetNumItems() >= kMaxIndexSequenceLength)
            return false;
        (void)mIndices.Append(index); // an index that finds no memory is dropped
        return true;
    }

    // Every index from `from` to `to`, counting up or down.
    bool AppendRun(int16_t from, int16_t to)
    {
        const int32_t step = to < from ? -1 : 1;
        for (int32_t index = from;; index += step)
        {
            if (!Append(static_cast<int16_t>(index)))
                return false;
            // Tested after appending, so equal ends give one index and the loop stops before
            // stepping past the end.
            if (index == to)
                return true;
        }
    }

    Queue<int16_t> Take() { return std::move(mIndices); }

private:
    Queue<int16_t> mIndices;
};

// A chain "a-b-c" counts from a to b and on to c; an end shared by two steps is written once, unless a step stays
// where it is.
bool AppendChain(const char* item, int16_t offset, const IControlPointValueNormalizer* normalizer,
                 SequenceBuilder& sequence)
{
    StringTokenizer parts(item, "-");
    const char* part = parts.GetNextToken();
    int16_t from = ReadIndex(part ? part : "", offset, normalizer);
    const char* next = parts.GetNextToken();
    if (!next)
        return sequence.Append(from);
    for (bool firstPair = true; next; next = parts.GetNextToken(), firstPair = false)
    {
        const int16_t to = ReadIndex(next, offset, normalizer);
        // From the second pair on, the start was already written as the previous end and is
        // skipped: "1-3-2" with offset 1 appends 0, 1, 2 and then only 1. With "1-3-3" nothing is
        // skipped, so 2 appears twice.
        if (!firstPair && to != from)
            from = static_cast<int16_t>(to > from ? from + 1 : from - 1);
        if (!sequence.AppendRun(from, to))
            return false;
        from = to;
    }
    return true;
}

} // namespace

String IndexToText(int16_t value, const IControlPointValueNormalizer* normalizer)
{
    if (normalizer)
    {
        ControlPointValue number;
        number.SetInt32(value);
        return normalizer->NormalizeValue(number, kNoFlags).GetString();
    }
    // Eight characters hold "-32768" and its terminator.
    std::array<char, 8> text{};
    FormatText(text, "%i", int{value});
    return String(text.data());
}

String IndexSequenceToString(const Queue<int16_t>& indices, int16_t offset,
                             const IControlPointValueNormalizer* normalizer)
{
    enum class Direction
    {
        kNone,
        kRising,
        kFalling,
    };
    const auto text = [&](int16_t index) { return IndexToText(Offset(index, offset), normalizer); };

    String out;
    const uint32_t count = indices.GetNumItems();
    if (count == 0)
        return out;
    out += text(indices[0]);
    Direction direction = Direction::kNone;
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t current = indices[i];
        const int32_t previous = indices[i - 1];
        bool continues = false;
        // Without this test -1 followed by 0 would print as a rising run.
        if (current >= 0 && previous >= 0)
        {
            // The first step fixes the direction and a turn ends the run: 0, 1, 0 with offset 1
            // prints as "1-2,1".
            if (direction != Direction::kFalling && current == previous + 1)
            {
                direction = Direction::kRising;
                continues = true;
            }
            else if (direction != Direction::kRising && current == previous - 1)
            {
                direction = Direction::kFalling;
                continues = true;
            }
        }
        if (continues)
        {
            // A run that reaches the last index has no later number to close it, so its end is
            // written here.
            if (i == count - 1)
                out += String("-%1").Arg(text(indices[i]));
            continue;
        }
        // Both ends at once, so that a normaliser's text is never read as a template.
        out += direction != Direction::kNone ? String("-%1,%2").Args(text(indices[i - 1]), text(indices[i]))
                                             : String(",%1").Arg(text(indices[i]));
        direction = Direction::kNone;
    }
    return out;
}

String NormalizeIndexSequenceText(const String& text)
{
    String normal(text);
    normal.Replace(':', '-');
    normal.Replace(' ', ',');
    (void)normal.Replace(String("["), String());
    (void)normal.Replace(String("]"), String());
    return normal;
}

Queue<int16_t> ParseIndexSequence(const String& text, int16_t offset, const IControlPointValueNormalizer* normalizer)
{
    const String normal = NormalizeIndexSequenceText(text);
    SequenceBuilder sequence;
    StringTokenizer items(normal.GetCharacters(), ",", " \t\r\n");
    while (const char* item = items.GetNextToken())
    {
        const std::string_view view(item);
        // A '-' in first place is a sign, so the search starts at the second character and "-5"
        // stays a single number.
        const bool isChain = view.size() > 1 && view.find('-', 1) != std::string_view::npos;
        const bool more = isChain ? AppendChain(item, offset, normalizer, sequence)
                                  : sequence.Append(ReadIndex(view, offset, normalizer));
        if (!more)
            break;
    }
    return sequence.Take();
}

} // namespace zentcommon
