#pragma once

#include "ostrum/containers/Ref.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace containers_test
{

/// A counted object that tells its holder when it is destroyed.
class Tracked : public ostrum::RefCountable
{
public:
    explicit Tracked(int32_t key = 0, std::atomic<int32_t>* numDestroyed = nullptr)
        : mKey(key), mNumDestroyed(numDestroyed)
    {
    }
    ~Tracked() override
    {
        if (mNumDestroyed)
            ++*mNumDestroyed;
    }

    int32_t GetKey() const { return mKey; }

private:
    int32_t mKey;
    std::atomic<int32_t>* mNumDestroyed;
};

using TrackedRef = ostrum::Ref<Tracked>;

/// A manager that keeps what comes back, in order.
class RecordingManager : public ostrum::AbstractObjectManager
{
public:
    ostrum::RefCountable* GenerateObject() override { return nullptr; }
    void ReturnObject(ostrum::RefCountable* object) override { returned.push_back(object); }
    uint32_t DropCachedObjects() override { return 0; }
    void PrintStatistics() const override {}

    std::vector<ostrum::RefCountable*> returned;
};

} // namespace containers_test
