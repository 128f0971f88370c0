/*
 * Packs a queue of control-point values into one typed item of a message and unpacks it again,
 * going through a flat byte buffer each way.
 */
#include "zentcommon/normalizers/ValueListField.h"

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/controlpoints/ValueList.h"

namespace zentcommon
{

namespace
{
constexpr uint32_t kValueListTypeCode = FourCC("cvi1");
} // namespace

status_t AddValueListItem(Message& archive, const String& name, const Queue<ControlPointValue>& values)
{
    const uint32_t numBytes = ValueListFlattenedSize(values);
    ByteBuffer bytes;
    OSTRUM_RETURN_ON_ERROR(bytes.SetNumBytes(numBytes, false));
    ByteWriter out(bytes.GetBytes());
    (void)FlattenValueList(values, out);
    // The result of flattening is dropped because the writer's own status is asked here, before
    // the archive is touched.
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return archive.AddData(name, kValueListTypeCode, bytes.GetBuffer(), numBytes);
}

bool FindValueListItem(const Message& archive, const String& name, uint32_t index, Queue<ControlPointValue>& values)
{
    values.Clear();
    const void* data = nullptr;
    uint32_t numBytes = 0;
    if (archive.FindFieldData(name, kValueListTypeCode, index, data, numBytes).IsError() ||
        UnflattenValueList(values, static_cast<const uint8_t*>(data), numBytes).IsError())
    {
        // Unflattening may fail after some values were already added, so the queue is emptied
        // again.
        values.Clear();
        return false;
    }
    return true;
}

} // namespace zentcommon
