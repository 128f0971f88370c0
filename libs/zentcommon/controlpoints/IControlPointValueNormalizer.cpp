/*
 * Keeps the state that normalisers share, the data-type key, and carries it through archives and
 * checksums; the two optional operations answer "Unimplemented" until a subclass overrides them.
 */
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

namespace zentcommon
{

namespace
{
const String kDataTypeKeyField("_dtk");
} // namespace

status_t IControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
    archive.what = TypeCode();
    if (mDataTypeKey >= 0)
        return archive.AddInt32(kDataTypeKeyField, mDataTypeKey);
    return kSuccess;
}

status_t IControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    if (archive.what != TypeCode())
        return kTypeMismatch;
    int32_t key = kNoDataTypeKey;
    // Saving leaves the field out when there is no key, so a missing field has to read back as -1.
    if (archive.FindInt32(kDataTypeKeyField, 0, key).IsError())
        key = kNoDataTypeKey;
    mDataTypeKey = key;
    return kSuccess;
}

status_t IControlPointValueNormalizer::CompleteTextEntry(String&, const String&) const
{
    return kUnimplemented;
}

uint32_t IControlPointValueNormalizer::CalculateChecksum() const
{
    // The key -1 wraps: without a key the sum is TypeCode() minus 1.
    return TypeCode() + static_cast<uint32_t>(mDataTypeKey);
}

status_t IControlPointValueNormalizer::GetPossibleValues(uint32_t, Queue<ControlPointValue>&) const
{
    return kUnimplemented;
}

} // namespace zentcommon
