#pragma once

#include <gtest/gtest.h>

#include <functional>

#if defined(__unix__)
#include <pthread.h>
#endif

namespace support
{

/// Runs `work` on a thread with a 256 KiB stack where the platform lets us choose one, so that a reader which
/// recursed on received bytes would overflow it.
inline void RunOnSmallStack(const std::function<void()>& work)
{
#if defined(__unix__)
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto entry = [](void* argument) -> void*
    {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
#else
    work();
#endif
}

} // namespace support
