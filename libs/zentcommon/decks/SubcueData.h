#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/decks/SubcueCommands.h"

#include <cstdint>

/// The archivable interface of data that names cues and sub-cues, one of the two bases of the deck data. Plain values
/// on the dispatch thread; no locks.
namespace zentcommon
{

/// Data that refers to cues and sub-cues, archived as a Message whose what code is the class's type code.
class SubcueData : public RefCountable
{
public:
    ~SubcueData() override = default;

    /// The what code of the archive.
    virtual uint32_t TypeCode() const = 0;

    /// A checksum over all fields, the same wherever the data was read or built.
    virtual uint32_t CalculateChecksum() const = 0;

    /// "Type Mismatch" unless the archive's what code is TypeCode. Subclasses call this first and stop on failure.
    /// The flags are passed on unread.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive, uint32_t flags);

    /// Sets the archive's what code. Subclasses call this first.
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive, uint32_t flags) const;

    virtual String ToString() const = 0;
    virtual String Describe() const { return ToString(); }

    /// Drops whatever the data keeps that it can derive again from its fields, so that the next reading derives it
    /// afresh. The fields, the archive and the checksum stay as they are.
    virtual void ClearCaches() = 0;

    /// The cue and sub-cue numbers that the data's command texts name.
    virtual SubcueReferences GetSubcueReferences() const = 0;

protected:
    SubcueData() = default;
    SubcueData(const SubcueData&) = default;
    SubcueData& operator=(const SubcueData&) = default;
};

} // namespace zentcommon
