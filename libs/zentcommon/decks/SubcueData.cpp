/*
 * Ties an archive to its class: saving stamps the type code, and loading accepts only that code.
 */
#include "zentcommon/decks/SubcueData.h"

namespace zentcommon
{

status_t SubcueData::SetFromArchive(const Message& archive, uint32_t /*flags*/)
{
    return archive.what == TypeCode() ? kSuccess : kTypeMismatch;
}

status_t SubcueData::SaveToArchive(Message& archive, uint32_t /*flags*/) const
{
    archive.what = TypeCode();
    return kSuccess;
}

} // namespace zentcommon
