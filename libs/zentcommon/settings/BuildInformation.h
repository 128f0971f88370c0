#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// zentcommon's own version and the moment of its build, both given by the build, and the 64-bit version code made
/// of them, which bug-fix toggles compare with their thresholds. The code orders versions: a later release, and a
/// later build of one release, gives a larger code. Nothing prints these.
///
/// Any thread. The library's code is computed once, on first use.
namespace zentcommon
{

/// A day in microseconds: the unit of the build day.
inline constexpr uint64_t kMicrosPerDay = 86400000000ULL;

/// The fields of a version code. Each is cut to its width when encoded, so a major number of 128 or more loses its
/// eighth bit.
struct VersionCodeFields
{
    uint32_t major = 0;           ///< bits 57 to 63
    uint32_t minor = 0;           ///< bits 49 to 56
    uint32_t patch = 0;           ///< bits 41 to 48
    uint32_t build = 0;           ///< the fourth version number, bits 33 to 40
    bool isRelease = false;       ///< not a beta, bit 32
    uint32_t protocolVersion = 0; ///< bits 16 to 31
    uint32_t buildDay = 0;        ///< days since 1970-01-01 (UTC), bits 0 to 15

    bool operator==(const VersionCodeFields&) const = default;
};

[[nodiscard]] uint64_t EncodeVersionCode(const VersionCodeFields& fields);
[[nodiscard]] VersionCodeFields DecodeVersionCode(uint64_t code);

/// The version code that a version text describes, as "1.2.3.4 pv7 built 10/14/2021 beta", case ignored: the numbers
/// from the first digit on (missing ones are 0), the protocol version after " pv" behind them, the build day after
/// "built " as month/day/year (0 when that date does not exist), and the release bit unless the text says "beta".
[[nodiscard]] uint64_t ParseVersionString(const String& text);

/// A compiler-style build stamp, as "Oct 14 2021" and "10:20:51", taken as UTC, in microseconds since 1970-01-01; 0
/// when either does not parse or names a moment that does not exist.
[[nodiscard]] uint64_t ParseBuildTime(const char* dateText, const char* timeText);

/// The version code of a library whose version text is `versionText` and which was built at `buildTimeMicros`: the
/// text's version numbers and build day (the build time's day when the text names none), protocol version 3, and the
/// release bit clear.
[[nodiscard]] uint64_t MakeLibraryVersionCode(const String& versionText, uint64_t buildTimeMicros);

/// zentcommon's version text, as "2.4.2".
[[nodiscard]] const char* GetVersionText();

/// The moment zentcommon was built, as `ParseBuildTime` reads it.
[[nodiscard]] uint64_t GetBuildTime();

/// zentcommon's version code: `MakeLibraryVersionCode` of its version text and build time.
[[nodiscard]] uint64_t GetVersionCode();

} // namespace zentcommon
