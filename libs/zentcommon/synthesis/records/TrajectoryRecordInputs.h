#pragma once

#include "ostrum/base/Status.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include <cstdint>
#include <initializer_list>

/// What the records of a matrix row's motion share: the addresses of the row's trajectory points, the reading of
/// the row's time base and the one way in which a record writes a converted value.
///
/// Every time base comes from the network, so these tests are defined for every bit pattern. Any thread for the
/// functions; the records that use them live on the dispatch thread.
namespace zentcommon
{

class IControlPointValueSubscriber;
class IControlPointValueUpdateGateway;

/// MatrixRow, the given keyword tokens, then the row number.
inline ControlPointAddress MatrixRowAddress(std::initializer_list<int16_t> keywords, int16_t row)
{
    ControlPointAddress address{KeywordToken("MatrixRow")};
    size_t next = 1;
    for (const int16_t keyword : keywords)
    {
        if (next + 1 < ControlPointAddress::kNumComponents)
            address[next++] = keyword;
    }
    address[next] = row;
    return address;
}

/// MatrixRow Trajectory followed by the given keyword tokens and the row number.
inline ControlPointAddress TrajectoryAddress(std::initializer_list<int16_t> keywords, int16_t row)
{
    ControlPointAddress address = MatrixRowAddress(keywords, row);
    return address.WithComponentInserted(1, KeywordToken("Trajectory"));
}

/// Whether the clock plays along a trajectory at `now` and has not yet reached its last position: moving at a rate
/// other than 0, on a trajectory, not resting on a point, started, and either endless or short of the end.
bool IsStillMoving(const TrajectoryPlaybackTimeBase& timeBase, int64_t now);

/// Whether the clock rests on a point or plays along a trajectory from a known origin: what a position can be
/// computed from.
bool HasPositionSource(const TrajectoryPlaybackTimeBase& timeBase);

/// Whether the clock plays along a trajectory, so that the position follows the trajectory rather than a point.
bool IsPlayingTrajectory(const TrajectoryPlaybackTimeBase& timeBase);

/// Copies the time base that `value` holds into `timeBase`; a value that holds none resets it.
void StoreTimeBase(TrajectoryPlaybackTimeBase& timeBase, const ControlPointValue& value);

/// Trajectory time of a time-code frame count at 30 frames a second, in unsigned 64-bit arithmetic.
constexpr uint64_t TimeCodeFramesToNanos(uint32_t frames)
{
    return uint64_t{frames} * 1000000000u / 30u;
}

/// Writes one value to one address through `gateway`, with flags 0. `source` is the record itself when it keeps
/// what it wrote on success and must not hear the write again; null when it learns the outcome from the echo.
[[nodiscard]] status_t WriteConvertedValue(IControlPointValueUpdateGateway& gateway, const ControlPointAddress& address,
                                           const ControlPointValue& value, IControlPointValueSubscriber* source);

} // namespace zentcommon
