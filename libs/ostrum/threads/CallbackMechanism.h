#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Void.h"

#include <cstdint>

/// Carries work from any thread to one dispatch thread. Any thread may ask for a subscriber to be called back in the
/// dispatch thread, tagging the request with event bits. Requests for one subscriber merge until the dispatch thread
/// gets to them, and the dispatch thread is woken once per batch, not once per request.
///
/// Threads: RequestCallbackInDispatchThread from any thread; everything else, attaching, detaching and destroying
/// subscribers beside a mechanism included, in the mechanism's dispatch thread. A subscriber that is built with no
/// mechanism touches none and may be built in any thread.
namespace ostrum
{

class ICallbackMechanism;

/// What an object implements to receive its merged event bits in the dispatch thread. The meaning of the bits is the
/// subscriber's own. Detaching, also by destruction, drops the bits that were still to come, so a new subscriber
/// that happens to be built at a destroyed one's address receives nothing of the old one's.
class ICallbackSubscriber : NotCopyable
{
public:
    explicit ICallbackSubscriber(ICallbackMechanism* mechanism = nullptr);
    virtual ~ICallbackSubscriber();

    /// Detaches from the present mechanism, then attaches to this one (none when null). Dispatch thread only.
    void SetCallbackMechanism(ICallbackMechanism* mechanism);
    ICallbackMechanism* GetCallbackMechanism() const { return mMechanism; }

    /// The bits of all requests since the last call, in the dispatch thread.
    virtual void DispatchCallbacks(uint32_t eventFlags) = 0;

protected:
    /// Asks the attached mechanism, if any, for a call of DispatchCallbacks. Any thread.
    void RequestCallbackInDispatchThread(uint32_t setBits = ~uint32_t(0), uint32_t clearBits = 0);

private:
    friend class ICallbackMechanism;

    ICallbackMechanism* mMechanism = nullptr;
};

/// The dispatching side. A derived class decides how the dispatch thread is woken; it then calls DispatchCallbacks
/// there. Requests take the lock only for one table update; delivery holds no lock while subscribers run. A steady
/// flow of requests allocates nothing once the tables have grown.
class ICallbackMechanism : NotCopyable
{
public:
    ICallbackMechanism() = default;

    /// Leaves every attached subscriber detached. Dispatch thread only.
    virtual ~ICallbackMechanism();

    /// Asks for a call of the subscriber's DispatchCallbacks with its bits, after clearing `clearBits` from what was
    /// asked for it before and adding `setBits`. With no bits to set nothing happens. Only the first request of a
    /// batch wakes the dispatch thread. A request that cannot be recorded for lack of memory is lost. Any thread.
    void RequestCallbackInDispatchThread(ICallbackSubscriber* subscriber, uint32_t setBits = ~uint32_t(0),
                                         uint32_t clearBits = 0);

    /// Calls every attached subscriber that has bits pending, in the order of their first requests. Requests made
    /// meanwhile, also by the subscribers being called, are delivered by the next call. Dispatch thread only.
    virtual void DispatchCallbacks();

protected:
    /// Must make the dispatch thread call DispatchCallbacks soon; several wake-ups may end in one call. Any thread.
    virtual void WakeDispatchThread() = 0;

private:
    friend class ICallbackSubscriber;

    void Attach(ICallbackSubscriber* subscriber);
    void Detach(ICallbackSubscriber* subscriber);

    Hashtable<ICallbackSubscriber*, Void> mRegistered;   ///< dispatch thread only
    Hashtable<ICallbackSubscriber*, uint32_t> mDispatch; ///< the batch being delivered; dispatch thread only
    Mutex mLock;
    Hashtable<ICallbackSubscriber*, uint32_t> mPending; ///< under mLock
};

} // namespace ostrum
