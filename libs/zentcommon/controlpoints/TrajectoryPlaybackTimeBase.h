#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/FlatCountable.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <limits>

/// The playback clock of one input channel moving along a trajectory, the payload of a time-base value: whether the
/// channel moves, where it stands or when its movement started, how long the trajectory is and at which rate it
/// plays, and optionally the point it rests on and how it glides there from a start point.
///
/// Times and positions are 64-bit counts of nanoseconds of the processor's system clock; "now" is such a time that the
/// caller passes in. Every field may come from the network, so the arithmetic is defined for every bit pattern:
/// signed differences saturate, unsigned ones wrap, and a rate that is NaN, infinite or too large turns into the
/// nearest integer that fits (NaN into 0).
///
/// A time base built by a caller is a plain value. Once it has gone through the shared cache
/// (GetTrajectoryPlaybackTimeBaseFromPool) it is shared read-only by counted references, which any thread may read.
namespace zentcommon
{

class TrajectoryPlaybackTimeBase : public FlatCountable
{
public:
    static constexpr uint32_t kTypeCode = 0x54705462; // 'TpTb'
    static constexpr uint32_t kFlattenedSize = 80;

    static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();
    /// Both coordinates of the start point when there is none: the largest finite float.
    static constexpr float kUnsetCoordinate = std::numeric_limits<float>::max();
    /// At or below this level there is no level, and the segment queries apply.
    static constexpr float kNoLevelDecibels = -1000.0f;
    /// At or below this level the glide is off too.
    static constexpr float kNoGlideDecibels = -1100.0f;

    enum Flag : uint32_t
    {
        kIsMoving = 1u << 0,
        kIsHeld = 1u << 1,
        kIsOnTrajectory = 1u << 2,
        kHasPoint = 1u << 3, ///< `pt` is valid
        kAllFlags = 0x0F,
    };

    /// The options of Rebase.
    enum RebaseOption : uint32_t
    {
        kRebaseSetDuration = 1u << 0,    ///< set `dur` from the base duration even when the start position is not 0
        kRebaseRestartAtEnd = 1u << 1,   ///< a start position at or past the end starts from 0
        kRebaseExtendDuration = 1u << 2, ///< a new duration shorter than the position grows by whole base durations
    };

    /// While moving: the system time from which elapsed time counts as position; while not moving: the position.
    int64_t idx = kNoTime;
    /// The trajectory's length in position units; moving positions stop at `dur` - 1.
    uint64_t dur = kNoTime;
    /// Carried, compared, hashed, printed and written; nothing here interprets it.
    uint64_t cTime = kNoTime;
    /// The resting or target point; valid only with kHasPoint.
    Point pt;
    /// The trajectory; -1 means none.
    int32_t tid = -1;
    /// Flag bits; only bits 0 to 3 are read from the byte form.
    uint32_t flags = 0;
    /// A level in dB; see kNoLevelDecibels and kNoGlideDecibels.
    float odB = kNoLevelDecibels;
    /// When the glide from `startPoint` towards `pt` begins.
    int64_t segmentStartTime = kNoTime;
    /// When the glide ends; kNoTime means there is no glide.
    int64_t segmentEndTime = kNoTime;
    /// Where the glide begins.
    Point startPoint{kUnsetCoordinate, kUnsetCoordinate};
    /// Moving positions are computed from no earlier than this time.
    int64_t posWaitEndTime = 0;

    /// The reset state.
    TrajectoryPlaybackTimeBase() = default;

    /// Copies every data field; the copy starts unreferenced and outside any pool.
    TrajectoryPlaybackTimeBase(const TrajectoryPlaybackTimeBase&) = default;
    TrajectoryPlaybackTimeBase& operator=(const TrajectoryPlaybackTimeBase&) = default;

    /// Returns every data field to its reset value.
    void Reset() { *this = TrajectoryPlaybackTimeBase(); }

    /// The one shared time base in the reset state: never changed, never counted, never destroyed.
    static const TrajectoryPlaybackTimeBase& GetDefaultTimeBase();

    /// The playback rate; a negative rate counts the looped position from the end.
    float GetRate() const { return mRate; }
    /// Its absolute value, the factor that turns elapsed time into position.
    float GetRateMagnitude() const { return mRateMagnitude; }
    void SetRate(float rate);

    bool IsMoving() const { return (flags & kIsMoving) != 0; }
    bool HasPoint() const { return (flags & kHasPoint) != 0; }

    /// Puts the clock at rest on `point`, without a glide; the other fields stay.
    void SetRestingPoint(const Point& point);

    /// Starts the clock moving at `now` from where it stands (a moving clock from 0), or stops it where it is for a
    /// zero rate. The duration becomes `baseDuration` scaled by `durationScale` when the clock starts from 0 or with
    /// kRebaseSetDuration; a negative or NaN scale gives the longest duration.
    void Rebase(int64_t now, float durationScale, uint64_t baseDuration, uint32_t options);

    /// While not moving `idx`; while moving the elapsed time since `idx`, scaled by the rate, from 0 to `dur` - 1
    /// (so -1 for a `dur` of 0).
    int64_t GetPositionAtTime(int64_t now) const;

    /// The position counted from the end for a negative rate, and brought into 1 to `length` when negative; a
    /// negative rate at position 0 therefore answers `length`.
    int64_t GetLoopedPositionAtTime(int64_t now, uint64_t length) const;

    /// Whether a glide segment is given: no level (`odB` at or below kNoLevelDecibels), an end time, and a start that
    /// is not after the end (compared as unsigned numbers).
    bool HasSegment() const;

    /// The time left in the glide segment at `now`; 0 when there is no segment or it is over.
    int64_t GetSegmentTimeRemaining(int64_t now) const;

    /// The time until the glide segment starts (or, for a level, until `idx`); 0 when there is no segment.
    int64_t GetTimeUntilSegmentStart(int64_t now) const;

    /// `pt` when there is a point, else "Data not Found" and `out` is left alone.
    [[nodiscard]] status_t GetPoint(Point& out) const;

    /// The point of the glide at `now` between the start point and `current`; `current` itself when no glide applies
    /// or it is over. `out` may be `current`.
    Point& GetPointAtTime(Point& out, const Point& current, int64_t now) const;

    /// Every data field but the rate magnitude; floats compare as floats (0.0 equals -0.0, NaN equals nothing).
    bool operator==(const TrajectoryPlaybackTimeBase& other) const;

    /// A wrapping sum of the fields' byte hashes, the rate magnitude left out.
    uint32_t HashCode() const;

    String& ToString(String& out) const;
    void PrintToStream() const;

    bool IsFixedSize() const override { return true; }
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t FlattenedSize() const override { return kFlattenedSize; }
    void Flatten(ByteWriter& out) const override;

    /// "Bad Data" for fewer than 80 bytes, leaving the object alone; bytes after the 80th are ignored.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t CopyFromImplementation(const Flattenable& source) override;

private:
    int64_t ScaleElapsed(int64_t elapsed) const;

    float mRate = 1.0f;
    float mRateMagnitude = 1.0f;
};

using TimeBaseRef = ConstRef<TrajectoryPlaybackTimeBase>;

/// The pool of time bases and the cache through which they are shared: equal time bases share one pooled object.
/// The cache holds at most 50 entries; one found again moves to the front, and a new one goes to the end, where it is
/// the first to be dropped. Any thread; the cache has a recursive lock of its own.
class TrajectoryPlaybackTimeBaseObjectPool : public ObjectPool<TrajectoryPlaybackTimeBase>
{
public:
    static constexpr uint32_t kMaxCachedTimeBases = 50;

    TrajectoryPlaybackTimeBaseObjectPool() = default;
    ~TrajectoryPlaybackTimeBaseObjectPool() override;

    /// The shared object equal to `source`; null after the pool's out-of-memory warning.
    [[nodiscard]] TimeBaseRef ObtainSharedTimeBase(const TrajectoryPlaybackTimeBase& source);

    /// Empties the cache first, so that the objects only it held can go.
    uint32_t DropCachedObjects() override;

    uint32_t GetNumCachedTimeBases() const;

private:
    void ClearCache();

    Mutex mCacheMutex;
    Hashtable<TrajectoryPlaybackTimeBase, TimeBaseRef> mCache;
};

/// The process-wide pool: built on first use and never destroyed.
TrajectoryPlaybackTimeBaseObjectPool& GetTrajectoryPlaybackTimeBasePool();

/// The shared, read-only time base equal to `source`, from the process-wide pool; null when none can be had.
[[nodiscard]] TimeBaseRef GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& source);

} // namespace zentcommon
