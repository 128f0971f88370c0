#pragma once

#include "ostrum/base/FourCC.h"

#include <cstdint>

/// The type codes of Message fields. A field's code says what its items are and how they are written; any code not
/// listed names a flattenable object of that type, held by reference.
namespace ostrum
{

inline constexpr uint32_t kAnyTypeCode = FourCC("ANYT"); ///< stands for every type in lookups
inline constexpr uint32_t kBoolTypeCode = FourCC("BOOL");
inline constexpr uint32_t kInt8TypeCode = FourCC("BYTE");
inline constexpr uint32_t kInt16TypeCode = FourCC("SHRT");
inline constexpr uint32_t kInt32TypeCode = FourCC("LONG");
inline constexpr uint32_t kInt64TypeCode = FourCC("LLNG");
inline constexpr uint32_t kFloatTypeCode = FourCC("FLOT");
inline constexpr uint32_t kDoubleTypeCode = FourCC("DBLE");
inline constexpr uint32_t kPointerTypeCode = FourCC("PNTR"); ///< process-local, never written
inline constexpr uint32_t kPointTypeCode = FourCC("BPNT");
inline constexpr uint32_t kRectTypeCode = FourCC("RECT");
inline constexpr uint32_t kStringTypeCode = FourCC("CSTR");
inline constexpr uint32_t kMessageTypeCode = FourCC("MSGG");
inline constexpr uint32_t kTagTypeCode = FourCC("MTAG"); ///< process-local, never written
inline constexpr uint32_t kRawDataTypeCode = FourCC("RAWT");

/// The width of one item of a fixed-size type, which is also its width in the flattened form; 0 for the types whose
/// items are held by reference (nested Messages, tags and flattenable objects). A String item is one String object.
uint32_t ItemSizeOfType(uint32_t typeCode);

} // namespace ostrum
