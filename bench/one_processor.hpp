// Keeps a benchmark, and every process it starts, on the processor it
// started on. Moved between processors, a side starts again with cold
// caches and translations, and the processors of a shared machine are
// rarely loaded alike: single runs then differed by a quarter, more than
// the difference the benchmarks are there to show.
#pragma once

#include <sched.h>

#include <cstdio>

namespace bench {

inline void stay_on_one_processor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (::sched_setaffinity(0, sizeof set, &set) == 0) std::printf("both sides run on processor %d\n", cpu);
}

}  // namespace bench
