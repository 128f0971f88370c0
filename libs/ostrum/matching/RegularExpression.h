#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"

#include <cstddef>

namespace ostrum
{

/// One compiled regular expression in the library's dialect, the POSIX extended syntax read byte by byte: no locale,
/// no multi-byte characters, "." and bracket expressions take any byte (the line feed too), "^" and "$" anchor only at
/// the ends of the text, matching is case-sensitive, and a backslash makes the character after it literal, whatever it
/// is: there are no escape classes, word boundaries or back-references. Perl's group extensions "(?" and "(*" are not
/// part of the dialect and are refused.
///
/// This is the one place that knows the engine under the dialect, so every platform answers alike.
///
/// Compiling and releasing need exclusive access; Matches may run on several threads at once. The expression is held
/// until Release, the next Compile or destruction. Not copyable: a copy compiles its own.
class RegularExpression : NotCopyable
{
public:
    RegularExpression() = default;
    ~RegularExpression() { Release(); }

    /// Replaces what was held. "Bad Argument" for an expression that does not compile (the empty one among them),
    /// "Out of Memory" when the engine runs out of memory; nothing is held after a failure.
    [[nodiscard]] status_t Compile(const char* expression);

    /// Whether the expression matches somewhere in `text`. An engine failure while matching counts as a match; false
    /// when nothing is held.
    bool Matches(const char* text) const;

    void Release();

    bool IsHeld() const { return mHeld; }

    /// Exchanges the held expressions.
    void SwapContents(RegularExpression& other) noexcept;

private:
    static constexpr size_t kEngineStorageBytes = 64;

    // The engine's match scratch lives in its compiled form, so one expression matches on one thread at a time.
    Mutex mMatchLock;
    bool mHeld = false;
    alignas(std::max_align_t) std::byte mEngineStorage[kEngineStorageBytes];
};

} // namespace ostrum
