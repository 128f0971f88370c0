/*
 * Keeps a tree in which a node's aggregate time is the earlier of its own time and that of the
 * first child in its scheduled list. Staleness travels up: filing a child into a recompute list
 * files its parent likewise, up to the root. A refresh then walks down the recompute lists only,
 * and each child moves itself to the scheduled or unscheduled list. Delivery takes due children
 * from the front of the scheduled list and leaves them to be recomputed by the next refresh.
 */
#include "ostrum/io/PulseNode.h"

namespace ostrum
{

PulseNode::~PulseNode()
{
    // The parent goes first: once mParent is null, detaching the children files nothing upward.
    if (mParent)
        (void)mParent->DetachPulseChild(this);
    for (PulseNode* head : mListHeads)
    {
        while (head)
        {
            // Detaching clears mNextSibling, so the next child is read beforehand.
            PulseNode* next = head->mNextSibling;
            (void)DetachPulseChild(head);
            head = next;
        }
    }
}

uint64_t PulseNode::GetPulseTime(const PulseCallInfo&)
{
    return kTimeNever;
}

void PulseNode::Pulse(const PulseCallInfo&) {}

void PulseNode::InvalidatePulseTime(bool clearPrevious)
{
    if (!mMyPulseTimeValid)
        return;
    mMyPulseTimeValid = false;
    if (clearPrevious)
        mMyPulseTime = kTimeNever;
    FileIntoParentRecomputeList();
}

void PulseNode::RefreshPulseTime(uint64_t now, uint64_t& minimum)
{
    if (!mMyPulseTimeValid)
    {
        mMyPulseTimeValid = true;
        mMyPulseTime = GetPulseTime({now, mMyPulseTime});
    }
    // Each refreshed child files itself out of the recompute list.
    while (PulseNode* child = mListHeads[kRecompute])
        child->RefreshPulseTime(now, minimum);

    const PulseNode* earliest = mListHeads[kScheduled];
    const uint64_t previous = mAggregatePulseTime;
    mAggregatePulseTime =
        earliest && earliest->mAggregatePulseTime < mMyPulseTime ? earliest->mAggregatePulseTime : mMyPulseTime;
    // Leaving the recompute list is what ends the parent's loop, so a node found there is filed
    // even when its time is unchanged. A changed time needs a new place in the sorted list.
    if (mParent && (mListIndex == kRecompute || mAggregatePulseTime != previous))
        mParent->FilePulseChild(this, mAggregatePulseTime == kTimeNever ? kUnscheduled : kScheduled);
    if (mAggregatePulseTime < minimum)
        minimum = mAggregatePulseTime;
}

void PulseNode::DeliverDuePulses(uint64_t now)
{
    if (mMyPulseTimeValid && now >= mMyPulseTime)
    {
        Pulse({now, mMyPulseTime});
        mMyPulseTimeValid = false; // the time stays, to be told to the next GetPulseTime
    }
    // Each pulsed child files itself into the recompute list.
    while (PulseNode* child = mListHeads[kScheduled])
    {
        // The list is sorted, so the first child that is not due ends the pass: at 100, children
        // at 80 and 100 get their turn and one at 150 waits.
        if (child->mAggregatePulseTime > now)
            break;
        child->DeliverDuePulses(now);
    }
    // Needed even when nothing was pulsed here, since the parent's loop goes on until this node
    // has left its scheduled list.
    FileIntoParentRecomputeList();
}

status_t PulseNode::AttachPulseChild(PulseNode* child)
{
    if (!child)
        return kBadArgument;
    // A node above itself would make the walk to the root endless.
    for (const PulseNode* node = this; node; node = node->mParent)
    {
        if (node == child)
            return kBadArgument;
    }
    if (child->mParent == this)
        return kSuccess;
    if (child->mParent)
        (void)child->mParent->DetachPulseChild(child);
    child->mParent = this;
    child->mMyPulseTimeValid = false;
    FilePulseChild(child, kRecompute);
    return kSuccess;
}

status_t PulseNode::DetachPulseChild(PulseNode* child)
{
    if (!child || child->mParent != this)
        return kBadArgument;
    // Read before the unlinking. Only the head of the scheduled list counts in this node's
    // aggregate time.
    const bool wasEarliest = mListHeads[kScheduled] == child;
    UnlinkPulseChild(child);
    child->mParent = nullptr;
    child->mMyPulseTimeValid = false;
    if (wasEarliest)
        FileIntoParentRecomputeList(); // this node's own time may have changed
    return kSuccess;
}

uint64_t PulseNode::GetCycleStartTime() const
{
    const PulseNode* root = this;
    while (root->mParent)
        root = root->mParent;
    return root->mCycleStartTime;
}

void PulseNode::FileIntoParentRecomputeList()
{
    if (mParent && mListIndex != kRecompute)
        mParent->FilePulseChild(this, kRecompute);
}

void PulseNode::FilePulseChild(PulseNode* child, ListIndex list)
{
    if (child->mListIndex == list && list != kScheduled)
        return;
    UnlinkPulseChild(child);
    child->mListIndex = list;

    PulseNode*& head = mListHeads[list];
    PulseNode*& tail = mListTails[list];
    PulseNode* before = nullptr; // the entry that the child goes in front of; null to append
    // A time not earlier than the tail's is appended without a walk; otherwise the tail itself
    // stops the walk, which needs no null check. With 10, 20, 30 filed, a new 20 goes before the
    // old 20, and a new 30 after the old 30.
    if (list == kScheduled && tail && child->mAggregatePulseTime < tail->mAggregatePulseTime)
    {
        before = head;
        while (before->mAggregatePulseTime < child->mAggregatePulseTime)
            before = before->mNextSibling;
    }
    if (list == kRecompute)
        FileIntoParentRecomputeList();

    child->mNextSibling = before;
    child->mPrevSibling = before ? before->mPrevSibling : tail;
    (child->mPrevSibling ? child->mPrevSibling->mNextSibling : head) = child;
    (before ? before->mPrevSibling : tail) = child;
}

void PulseNode::UnlinkPulseChild(PulseNode* child)
{
    // kNoList is -1 and must not index the arrays.
    if (child->mListIndex == kNoList)
        return;
    PulseNode*& head = mListHeads[child->mListIndex];
    PulseNode*& tail = mListTails[child->mListIndex];
    (child->mPrevSibling ? child->mPrevSibling->mNextSibling : head) = child->mNextSibling;
    (child->mNextSibling ? child->mNextSibling->mPrevSibling : tail) = child->mPrevSibling;
    child->mPrevSibling = child->mNextSibling = nullptr;
    child->mListIndex = kNoList;
}

} // namespace ostrum
