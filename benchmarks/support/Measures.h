#pragma once

// What the benchmarks measure besides wall time: CPU time of the process, of one thread or of the calling
// thread, the resident set and the heap in use, and the order statistics of a set of samples. Linux only, like
// the benchmarks. Any thread.

#include <chrono>
#include <cstdint>
#include <vector>

namespace bench
{

/// A steady clock in microseconds with sub-microsecond resolution, for latencies; unlike the libraries' run-time
/// clock, which moves in whole milliseconds.
inline double NowMicros()
{
    using Micros = std::chrono::duration<double, std::micro>;
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The kernel's id of the calling thread.
int CurrentThreadId();

/// The ids of the process's threads now.
std::vector<int> ThreadIds();

/// CPU seconds that the whole process has used, its ended threads included.
double ProcessCpuSeconds();

/// CPU seconds that the calling thread has used.
double CurrentThreadCpuSeconds();

/// CPU seconds that the process's thread `threadId` has used; 0 once it has ended.
double ThreadCpuSeconds(int threadId);

/// The process's resident set, in bytes.
double ResidentBytes();

/// Bytes that the heap has handed out and not taken back.
double HeapInUseBytes();

/// The `fraction` quantile (0.5 the median) of the samples, by the nearest rank; not a number when there are none.
double Quantile(std::vector<double> samples, double fraction);

} // namespace bench
