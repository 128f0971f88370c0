/*
 * Moves event bits from requesting threads to the dispatch thread through two tables. Requests
 * merge into mPending under mLock; DispatchCallbacks swaps that table with mDispatch and delivers
 * from it without the lock. mRegistered, used without the lock, belongs to the dispatch thread and
 * decides who is still called.
 */
#include "ostrum/threads/CallbackMechanism.h"

#include "ostrum/base/Assert.h"

namespace ostrum
{

ICallbackSubscriber::ICallbackSubscriber(ICallbackMechanism* mechanism)
{
    SetCallbackMechanism(mechanism);
}

ICallbackSubscriber::~ICallbackSubscriber()
{
    SetCallbackMechanism(nullptr);
}

void ICallbackSubscriber::SetCallbackMechanism(ICallbackMechanism* mechanism)
{
    if (mechanism == mMechanism)
        return;
    if (mMechanism)
        mMechanism->Detach(this);
    mMechanism = mechanism;
    if (mMechanism)
        mMechanism->Attach(this);
}

void ICallbackSubscriber::RequestCallbackInDispatchThread(uint32_t setBits, uint32_t clearBits)
{
    if (mMechanism)
        mMechanism->RequestCallbackInDispatchThread(this, setBits, clearBits);
}

ICallbackMechanism::~ICallbackMechanism()
{
    // Clearing mMechanism keeps a subscriber that outlives the mechanism from calling Detach on it
    // later.
    while (const auto* entry = mRegistered.GetFirstEntry())
    {
        entry->GetKey()->mMechanism = nullptr;
        (void)mRegistered.RemoveFirst();
    }
}

void ICallbackMechanism::RequestCallbackInDispatchThread(ICallbackSubscriber* subscriber, uint32_t setBits,
                                                         uint32_t clearBits)
{
    if (setBits == 0)
        return;
    bool wake = false;
    {
        MutexGuard guard(mLock);
        // Read before the insertion, which would make the table non-empty.
        const bool wasIdle = mPending.IsEmpty();
        uint32_t* bits = mPending.FindOrInsert(subscriber);
        if (bits == nullptr)
            return;
        *bits = (*bits & ~clearBits) | setBits;
        wake = wasIdle;
    }
    // Called after the lock is released, so a woken thread does not have to wait for it.
    if (wake)
        WakeDispatchThread();
}

void ICallbackMechanism::DispatchCallbacks()
{
    {
        MutexGuard guard(mLock);
        // mDispatch was drained by the previous call, so mPending is left empty and the next
        // request wakes the thread again.
        mPending.SwapContents(mDispatch);
    }
    // Taken one at a time, so that a callback may detach any subscriber of the batch.
    while (const auto* entry = mDispatch.GetFirstEntry())
    {
        // Key and bits are copied out first, since RemoveFirst takes the entry away.
        ICallbackSubscriber* const subscriber = entry->GetKey();
        const uint32_t bits = entry->GetValue();
        (void)mDispatch.RemoveFirst();
        if (mRegistered.ContainsKey(subscriber))
            subscriber->DispatchCallbacks(bits);
    }
}

void ICallbackMechanism::Attach(ICallbackSubscriber* subscriber)
{
    if (mRegistered.AddKey(subscriber).IsError())
        OSTRUM_WARN_OUT_OF_MEMORY();
}

void ICallbackMechanism::Detach(ICallbackSubscriber* subscriber)
{
    (void)mRegistered.Remove(subscriber);
    (void)mDispatch.Remove(subscriber);
    MutexGuard guard(mLock);
    (void)mPending.Remove(subscriber);
}

} // namespace ostrum
