// How many cores this process may really use: the CPUs of its affinity mask, further bounded by
// the CPU quota of its control group (a container limited to two CPUs of a 64-core host sees 64
// in std::thread::hardware_concurrency and would start 64 jobs that share two cores).
#pragma once

#include <optional>
#include <string_view>

// The cores of the calling thread's affinity mask and its cgroup quota, at least 1.
int UsableCores();

// The whole cores a cgroup v2 `cpu.max` line ("QUOTA PERIOD", or "max PERIOD" for no limit)
// allows, rounded up; nothing when it sets no limit or cannot be read.
std::optional<int> CoresOfCpuMax(std::string_view line);
