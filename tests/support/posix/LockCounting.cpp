// The program's own pthread_mutex_lock and pthread_mutex_trylock, which count for the LockCounter of the calling
// thread and then call the next definition (the system's, or a sanitizer's that stands in front of it).

#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{

using LockFunction = int (*)(pthread_mutex_t*);

// The loader's own locks do not come through here, so looking the next definition up cannot recurse.
LockFunction next(const char* name)
{
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static const LockFunction system = next("pthread_mutex_lock");
    support::LockCounter::Count();
    return system(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    static const LockFunction system = next("pthread_mutex_trylock");
    support::LockCounter::Count();
    return system(mutex);
}

namespace support
{
std::optional<size_t> LockCounter::GetCount() const
{
    return mCount;
}
} // namespace support
