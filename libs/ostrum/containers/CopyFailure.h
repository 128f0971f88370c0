#pragma once

#include <concepts>

/// How a container learns that copying a key, value or item ran out of memory, without exceptions.
///
/// A type whose copy may need memory (a String's heap buffer, a table's slot array) keeps its copy constructor and
/// copy assignment, and lets a failed copy come out in a state it can recognise. Next to the type, in its namespace,
/// it declares
///
///     bool CopyFailed(const T& copy, const T& original);
///
/// which answers, right after `copy` was made from `original`, whether that copy fell short for lack of memory. The
/// containers find it by argument-dependent lookup; a type without it is taken to copy without fail. A type that
/// declares it must also move without allocating, since moves are never checked.
namespace ostrum
{

template <typename T>
concept ReportsCopyFailure = requires(const T& copy, const T& original)
{
    static_cast<bool>(CopyFailed(copy, original));
};

/// Whether `copy`, just made from `original`, is incomplete for lack of memory.
template <typename T>
bool IsFailedCopy(const T& copy, const T& original)
{
    if constexpr (ReportsCopyFailure<T>)
        return CopyFailed(copy, original);
    else
        return false;
}

} // namespace ostrum
