#pragma once

#include <functional>
#include <list>
#include <memory>
#include <utility>

/// A list of callbacks for values of T, each removable through the remover that adding it returned.
///
/// Message thread only. A remover, or any copy of it, erases its callback once; called again, or
/// after its list is gone, it does nothing. The list is not copied or moved, so that removers keep pointing at it.
template <typename T>
class CallbackList
{
public:
    using Callback = std::function<void(T)>;
    using Remover = std::function<void()>;

    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;
    virtual ~CallbackList() = default;

    /// Appends `callback` to the end of the list.
    virtual Remover addCallback(Callback callback);

protected:
    /// Calls every callback with `value`, in the order they were added. A callback may remove
    /// itself while it runs, and may add callbacks, which then hear this value too; it must not
    /// remove another one.
    void notify(const T& value);

private:
    std::list<Callback> mCallbacks;
    /// Lives as long as the list; removers hold it weakly, so that a late call finds the list gone.
    std::shared_ptr<CallbackList*> mSelf = std::make_shared<CallbackList*>(this);
};

/// A value with the callbacks that hear each change of it. `setValue` notifies every time, also
/// when the value is the one already held. Message thread only.
template <typename T>
class Observable : public CallbackList<T>
{
public:
    using typename CallbackList<T>::Callback;
    using typename CallbackList<T>::Remover;

    /// Calls `callback` at once with the current value, then appends it. An empty callback adds
    /// nothing and gives an empty remover.
    Remover addCallback(Callback callback) override;

    void setValue(T value);
    const T& getValue() const { return mValue; }

private:
    T mValue{};
};

template <typename T>
typename CallbackList<T>::Remover CallbackList<T>::addCallback(Callback callback)
{
    const auto position = mCallbacks.insert(mCallbacks.end(), std::move(callback));
    // Copies of a remover share one flag, so that the callback is erased once whichever copy runs.
    return [weakList = std::weak_ptr<CallbackList*>(mSelf), position, removed = std::make_shared<bool>(false)]
    {
        const auto list = weakList.lock();
        if (list == nullptr || *removed)
            return;
        *removed = true;
        (*list)->mCallbacks.erase(position);
    };
}

template <typename T>
void CallbackList<T>::notify(const T& value)
{
    for (auto position = mCallbacks.begin(); position != mCallbacks.end();)
    {
        // A copy, since a callback that removes itself destroys the list's own.
        const auto callback = *position++;
        callback(value);
    }
}

template <typename T>
typename Observable<T>::Remover Observable<T>::addCallback(Callback callback)
{
    if (!callback)
        return {};
    callback(mValue);
    return CallbackList<T>::addCallback(std::move(callback));
}

template <typename T>
void Observable<T>::setValue(T value)
{
    mValue = std::move(value);
    this->notify(mValue);
}
