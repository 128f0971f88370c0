/*
 * Computes where an input channel stands on its trajectory at a caller-supplied time, and turns
 * that state into text, bytes and shared pooled objects. `flags` decides how `idx` is read: as a
 * start time while moving, as the position itself otherwise. Rebase switches between these two
 * readings and the position queries follow them. The segment fields describe a separate glide,
 * which the segment and point queries evaluate on unsigned times. ObtainSharedTimeBase exchanges a
 * plain value for a counted reference, looking in a small cache before it takes an object from the
 * pool.
 */
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zentcommon
{

namespace
{

// The unsigned difference a - b of two times, as the segment arithmetic compares them.
constexpr uint64_t UnsignedDifference(int64_t a, int64_t b)
{
    return static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
}

// Negative times sort after all others: -1 becomes 2^64 - 1, so it is not less than 5.
constexpr bool UnsignedLess(int64_t a, int64_t b)
{
    return static_cast<uint64_t>(a) < static_cast<uint64_t>(b);
}

// `N` is the buffer size and must cover the longest text of the format. A finite float under %f
// takes up to 47 characters, so two of them with punctuation fit in 128.
template <size_t N, typename... Args>
void AppendFormatted(String& out, const char* format, Args... args)
{
    std::array<char, N> text{};
    FormatText(text, format, args...);
    out += text.data();
}

} // namespace

const TrajectoryPlaybackTimeBase& TrajectoryPlaybackTimeBase::GetDefaultTimeBase()
{
    // The pools reset returned objects from the same default.
    return GetDefaultValue<TrajectoryPlaybackTimeBase>();
}

// Rate and magnitude must change together, because positions are scaled by the magnitude while
// only the sign of the rate tells the looped position its direction.
void TrajectoryPlaybackTimeBase::SetRate(float rate)
{
    mRate = rate;
    mRateMagnitude = std::fabs(rate);
}

void TrajectoryPlaybackTimeBase::SetRestingPoint(const Point& point)
{
    // An end time of kNoTime switches the glide off for HasSegment and makes ToString print the
    // point alone.
    segmentStartTime = kNoTime;
    segmentEndTime = kNoTime;
    startPoint = point;
    posWaitEndTime = 0;
    pt = point;
    flags |= kHasPoint;
}

int64_t TrajectoryPlaybackTimeBase::ScaleElapsed(int64_t elapsed) const
{
    // Skipping the multiplication keeps the count exact: a double holds integers exactly only up
    // to 2^53, about 104 days of nanoseconds.
    if (mRateMagnitude == 1.0f)
        return elapsed;
    return SaturatingCast<int64_t>(static_cast<double>(elapsed) * static_cast<double>(mRateMagnitude));
}

int64_t TrajectoryPlaybackTimeBase::GetPositionAtTime(int64_t now) const
{
    if (!IsMoving())
        return idx;
    // Until `posWaitEndTime` the position stands still. With `idx` 1000, a wait end of 1500 and
    // rate 2, a `now` of 1200 gives (1500 - 1000) * 2 = 1000.
    const int64_t elapsed = ScaleElapsed(SaturatingSubtract(std::max(now, posWaitEndTime), idx));
    if (elapsed < 0)
        return 0;
    // The last position is `dur` - 1 in two's complement, so a `dur` of 0 gives -1.
    return std::min(elapsed, static_cast<int64_t>(dur - 1));
}

int64_t TrajectoryPlaybackTimeBase::GetLoopedPositionAtTime(int64_t now, uint64_t length) const
{
    const int64_t position = GetPositionAtTime(now);
    // Modulo 2^64 throughout: the true result lies in 1 to `length`, so it is exact whenever `length` fits.
    const uint64_t looped = mRate < 0 ? length - static_cast<uint64_t>(position) : static_cast<uint64_t>(position);
    // A zero length has to leave here, since the wrap below divides by it.
    if (static_cast<int64_t>(looped) >= 0 || length == 0)
        return static_cast<int64_t>(looped);
    // With rate -1, length 100 and position 250, `looped` is -150, so `behind` is 150 and two
    // lengths are added, giving 50. Exactly -100 gives 100, not 0.
    const uint64_t behind = uint64_t{0} - looped;
    return static_cast<int64_t>(looped + length * (behind / length + 1));
}

bool TrajectoryPlaybackTimeBase::HasSegment() const
{
    // A NaN level fails the first comparison, so it means no segment. Equal start and end times
    // still count as one.
    return odB <= kNoLevelDecibels && segmentEndTime != kNoTime && !UnsignedLess(segmentEndTime, segmentStartTime);
}

int64_t TrajectoryPlaybackTimeBase::GetSegmentTimeRemaining(int64_t now) const
{
    if (!HasSegment())
        return 0;
    // Before the start the whole length remains. For a segment from 100 to 300, `now` 50 answers
    // 200, 250 answers 50 and 300 answers 0.
    if (!UnsignedLess(segmentStartTime, now))
        return static_cast<int64_t>(UnsignedDifference(segmentEndTime, segmentStartTime));
    if (UnsignedLess(now, segmentEndTime))
        return static_cast<int64_t>(UnsignedDifference(segmentEndTime, now));
    return 0;
}

int64_t TrajectoryPlaybackTimeBase::GetTimeUntilSegmentStart(int64_t now) const
{
    if (!HasSegment())
        return 0;
    // HasSegment has already limited `odB` to -1000 or less, so only a level above -1100 without a
    // point goes on to measure against `idx`.
    if (odB <= kNoGlideDecibels || HasPoint())
        return UnsignedLess(segmentStartTime, now) ? 0
                                                   : static_cast<int64_t>(UnsignedDifference(segmentStartTime, now));
    return now > idx ? 0 : SaturatingSubtract(idx, now);
}

status_t TrajectoryPlaybackTimeBase::GetPoint(Point& out) const
{
    if (!HasPoint())
        return kDataNotFound;
    out = pt;
    return kSuccess;
}

Point& TrajectoryPlaybackTimeBase::GetPointAtTime(Point& out, const Point& current, int64_t now) const
{
    // A NaN coordinate counts as set.
    const bool hasStartPoint = !(startPoint.x == kUnsetCoordinate) || !(startPoint.y == kUnsetCoordinate);
    // A glide needs `odB` above -1100 and at most -1000, which includes the default of -1000.
    if (!(odB <= kNoLevelDecibels && odB > kNoGlideDecibels && HasSegment() && hasStartPoint))
    {
        out = current;
        return out;
    }
    if (!UnsignedLess(segmentStartTime, now))
    {
        out = startPoint;
        return out;
    }
    if (!UnsignedLess(now, segmentEndTime) || !UnsignedLess(segmentStartTime, segmentEndTime))
    {
        out = current;
        return out;
    }
    // Here the start lies before `now` and `now` before the end, so the divisor is positive. From
    // 100 to 300, `now` 150 gives t = 0.25, and a glide from (0,0) to a `current` of (8,4) stands
    // at (2,1).
    const double t = static_cast<double>(UnsignedDifference(now, segmentStartTime)) /
                     static_cast<double>(UnsignedDifference(segmentEndTime, segmentStartTime));
    const auto a = static_cast<float>(1.0 - t);
    const auto b = static_cast<float>(t);
    const Point glide{a * startPoint.x + b * current.x, a * startPoint.y + b * current.y};
    out = glide;
    return out;
}

void TrajectoryPlaybackTimeBase::Rebase(int64_t now, float durationScale, uint64_t baseDuration, uint32_t options)
{
    // The position below is scaled with the rate already set, so a SetRate call made before this
    // one affects it.
    const float magnitude = mRateMagnitude;
    const int64_t position = GetPositionAtTime(now);
    int64_t start = IsMoving() ? 0 : position;
    // In the reset state `idx` and `dur` are both kNoTime, so with this option it starts from 0 as
    // well.
    if ((options & kRebaseRestartAtEnd) != 0 && start >= static_cast<int64_t>(dur))
        start = 0;

    if (magnitude == 0.0f)
    {
        if (IsMoving())
        {
            // Clearing the flag changes the meaning of `idx` from a start time to a position, so
            // both change together.
            idx = position;
            flags &= ~uint32_t{kIsMoving};
        }
        return;
    }

    flags |= kIsMoving;
    // Undoes the scaling of ScaleElapsed: resting at 600 with rate 2 puts `idx` 300 before `now`,
    // and 300 * 2 gives 600 again.
    if (magnitude != 1.0f)
        start = SaturatingCast<int64_t>(static_cast<double>(start) / static_cast<double>(magnitude));
    idx = SaturatingSubtract(now, start);

    // A clock resuming partway keeps its duration unless the caller asks for a new one.
    if ((options & kRebaseSetDuration) == 0 && start != 0)
        return;
    if (durationScale < 0 || std::isnan(durationScale))
        dur = kNoTime;
    else if (durationScale == 1.0f)
        dur = baseDuration;
    else
        dur = SaturatingCast<uint64_t>(static_cast<double>(baseDuration) * static_cast<double>(durationScale));

    // The sign-aware comparison keeps a position of -1 from passing as a huge unsigned number, and
    // the test of `baseDuration` protects the division below.
    if ((options & kRebaseExtendDuration) != 0 && dur != static_cast<uint64_t>(kNoTime) && position != kNoTime &&
        baseDuration != 0 && std::cmp_greater(position, dur))
    {
        const auto reached = static_cast<uint64_t>(position);
        // Position 250 with base 100 and scale 1 gives 100 + 100 * 2 = 300. With scale 0.1 the sum
        // is only 210, so the position reached, 250, wins.
        dur = std::max(reached, dur + baseDuration * (reached / baseDuration));
    }
}

bool TrajectoryPlaybackTimeBase::operator==(const TrajectoryPlaybackTimeBase& other) const
{
    // Equality decides which time bases share one cached object, so a new data field must be
    // compared here or differing values would be merged.
    return idx == other.idx && dur == other.dur && cTime == other.cTime && mRate == other.mRate && pt == other.pt &&
           tid == other.tid && flags == other.flags && odB == other.odB && segmentStartTime == other.segmentStartTime &&
           segmentEndTime == other.segmentEndTime && startPoint == other.startPoint &&
           posWaitEndTime == other.posWaitEndTime;
}

uint32_t TrajectoryPlaybackTimeBase::HashCode() const
{
    // Addition ignores order, so swapping `idx` and `segmentStartTime` gives the same hash;
    // equality tells such values apart.
    return HashInteger(idx) + HashInteger(dur) + HashInteger(cTime) + HashInteger(segmentStartTime) +
           HashInteger(segmentEndTime) + HashInteger(posWaitEndTime) + HashFloat(mRate) + HashFloat(odB) +
           startPoint.HashCode() + pt.HashCode() + static_cast<uint32_t>(tid) + flags;
}

String& TrajectoryPlaybackTimeBase::ToString(String& out) const
{
    String point;
    if (!HasPoint())
        point = "(none)";
    else if (segmentEndTime == kNoTime)
        AppendFormatted<128>(point, "(%f,%f)", double{pt.x}, double{pt.y});
    else
        AppendFormatted<384>(point, "((%f,%f)@%lli -> (%f,%f)@%lli) (posWaitEndTime=%lli)", double{startPoint.x},
                             double{startPoint.y}, static_cast<long long>(segmentStartTime), double{pt.x}, double{pt.y},
                             static_cast<long long>(segmentEndTime), static_cast<long long>(posWaitEndTime));
    out.Clear();
    AppendFormatted<768>(out,
                         "TPTB:  tid=%i isMoving=%i isHeld=%i isOnTrajectory=%i idx=%lli dur=%llu cTime=%llu rate=%f "
                         "pt=%s odB=%f",
                         int{tid}, (flags & kIsMoving) ? 1 : 0, (flags & kIsHeld) ? 1 : 0,
                         (flags & kIsOnTrajectory) ? 1 : 0, static_cast<long long>(idx),
                         static_cast<unsigned long long>(dur), static_cast<unsigned long long>(cTime), double{mRate},
                         point.GetCharacters(), double{odB});
    return out;
}

void TrajectoryPlaybackTimeBase::PrintToStream() const
{
    String text;
    std::printf("%s\n", ToString(text).GetCharacters());
    // Redirected output is usually buffered in blocks, so without the flush the line could appear
    // late.
    std::fflush(stdout);
}

void TrajectoryPlaybackTimeBase::Flatten(ByteWriter& out) const
{
    // This order is the byte format and must match Unflatten. This call writes 44 bytes and the
    // next 36, together kFlattenedSize.
    out.Write(idx, dur, cTime, mRate, pt.x, pt.y, tid, flags);
    out.Write(odB, segmentStartTime, segmentEndTime, startPoint.x, startPoint.y, posWaitEndTime);
}

status_t TrajectoryPlaybackTimeBase::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    if (numBytes < kFlattenedSize)
        return kBadData;
    // Reading into a temporary leaves this object unchanged when a read fails partway.
    TrajectoryPlaybackTimeBase read;
    float rate = 0;
    ByteReader in(bytes, kFlattenedSize);
    OSTRUM_RETURN_ON_ERROR(in.Read(read.idx, read.dur, read.cTime, rate, read.pt.x, read.pt.y, read.tid, read.flags));
    OSTRUM_RETURN_ON_ERROR(in.Read(read.odB, read.segmentStartTime, read.segmentEndTime, read.startPoint.x,
                                   read.startPoint.y, read.posWaitEndTime));
    // The bytes carry only the signed rate, so the magnitude has to be derived again.
    read.SetRate(rate);
    read.flags &= kAllFlags;
    *this = read;
    return kSuccess;
}

status_t TrajectoryPlaybackTimeBase::CopyFromImplementation(const Flattenable& source)
{
    // A source of the same type is copied field by field, without a detour through bytes.
    if (const auto* timeBase = dynamic_cast<const TrajectoryPlaybackTimeBase*>(&source))
    {
        *this = *timeBase;
        return kSuccess;
    }
    return Flattenable::CopyFromImplementation(source);
}

// ---------------------------------------------------------------------------------------------------------------------
// The pool and its cache

TrajectoryPlaybackTimeBaseObjectPool::~TrajectoryPlaybackTimeBaseObjectPool()
{
    // The cached references must be back before the pool checks that nothing is in use.
    ClearCache();
}

TimeBaseRef TrajectoryPlaybackTimeBaseObjectPool::ObtainSharedTimeBase(const TrajectoryPlaybackTimeBase& source)
{
    // Held from lookup to insertion, so two threads asking for equal values cannot each add an
    // object.
    MutexGuard guard(mCacheMutex);
    if (auto* entry = mCache.FindEntry(source))
    {
        if (entry != mCache.GetFirstEntry())
            mCache.MoveToFront(entry);
        return mCache.GetFirstEntry()->GetValue();
    }

    TrajectoryPlaybackTimeBase* object = ObtainObject();
    if (!object)
        return TimeBaseRef(); // the pool has warned
    *object = source;
    // The contents are filled in before this reference exists, because from here on the object is
    // read-only.
    TimeBaseRef shared(object);
    // Making room first keeps the limit: at 50 entries one goes, and the new one brings the count
    // back to 50.
    while (mCache.GetCount() >= kMaxCachedTimeBases)
        mCache.RemoveEntry(mCache.GetLastEntry());
    // Without room in the cache the object is still shared, only not found again.
    (void)mCache.Put(source, shared);
    return shared;
}

uint32_t TrajectoryPlaybackTimeBaseObjectPool::DropCachedObjects()
{
    ClearCache();
    return ObjectPool::DropCachedObjects();
}

uint32_t TrajectoryPlaybackTimeBaseObjectPool::GetNumCachedTimeBases() const
{
    MutexGuard guard(mCacheMutex);
    return mCache.GetCount();
}

void TrajectoryPlaybackTimeBaseObjectPool::ClearCache()
{
    // Released objects come back to this pool, which takes its own lock; let them go outside the cache's.
    Hashtable<TrajectoryPlaybackTimeBase, TimeBaseRef> released;
    {
        MutexGuard guard(mCacheMutex);
        released.SwapContents(mCache);
    }
    released.Clear();
}

TrajectoryPlaybackTimeBaseObjectPool& GetTrajectoryPlaybackTimeBasePool()
{
    // As the pool outlives all static objects, references they still hold at exit can be released
    // into it.
    static Immortal<TrajectoryPlaybackTimeBaseObjectPool> pool;
    return *pool;
}

TimeBaseRef GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& source)
{
    return GetTrajectoryPlaybackTimeBasePool().ObtainSharedTimeBase(source);
}

} // namespace zentcommon
