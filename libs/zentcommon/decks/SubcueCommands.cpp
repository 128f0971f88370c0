/*
 * Collects the cue and sub-cue numbers named in command texts by splitting in two stages: first
 * into commands at the semicolons, then each command into verb, kind and number. Letter case is
 * removed before the split, because the word comparison is exact. Both functions only add to the
 * caller's table, and a command that does not match counts as success.
 */
#include "zentcommon/decks/SubcueCommands.h"

#include "ostrum/base/Assert.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"

#include <array>
#include <string_view>

namespace zentcommon
{

namespace
{

/// Stands for an escaped semicolon while the text is split; no command text holds it.
constexpr char kEscapedSemicolon = '\x01';

constexpr std::array<std::string_view, 2> kVerbs = {"recall", "update"};
constexpr std::array<std::string_view, 2> kKinds = {"cue", "subcue"};

template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words)
{
    for (const std::string_view candidate : words)
    {
        if (word == candidate)
            return true;
    }
    return false;
}

} // namespace

status_t ParseSubcueCommands(const String& text, SubcueReferences& references)
{
    String escaped = text;
    (void)escaped.Replace(String("\\;"), String(&kEscapedSemicolon, 1));
    const String lower = escaped.ToLowerCase();

    StringTokenizer commands(lower.GetCharacters(), ";");
    while (const char* token = commands.GetNextToken())
    {
        String command(token);
        // Restored only after the split, so "a\;b;c" gives the two commands "a;b" and "c".
        command.Replace(kEscapedSemicolon, ';');
        OSTRUM_RETURN_ON_ERROR(ParseSubcueCommand(command, references));
    }
    return kSuccess;
}

status_t ParseSubcueCommand(const String& command, SubcueReferences& references)
{
    // Only the space separates words: a tab is part of a word.
    StringTokenizer words(command.GetCharacters(), "", " ");
    const char* verb = words.GetNextToken();
    const char* kind = verb ? words.GetNextToken() : nullptr;
    const char* number = kind ? words.GetNextToken() : nullptr;
    if (!number || !IsOneOf(verb, kVerbs) || !IsOneOf(kind, kKinds))
        return kSuccess;
    // A leading sign is refused, so "+7" and "-7" are skipped.
    if (number[0] < '0' || number[0] > '9')
        return kSuccess;
    const int32_t value = ParseInt32(number);
    if (value < 0)
        return kSuccess;

    // Looked up after all checks, so that a skipped command leaves no empty key behind.
    Queue<int32_t>* numbers = references.FindOrInsert(String(kind));
    if (!numbers)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    return numbers->AppendIfAbsent(value);
}

} // namespace zentcommon
