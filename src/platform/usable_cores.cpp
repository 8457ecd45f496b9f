/*
 * Works out a core count as the smaller of two limits: the CPUs in the affinity mask and the
 * tightest cgroup quota. CgroupCores takes the process's groups from /proc/self/cgroup and looks
 * up each group's limit under /sys/fs/cgroup, in the v2 or the v1 file format. A limit that is
 * absent or unreadable travels as nullopt and leaves the count alone, so the affinity figure
 * stands by itself on a system without cgroups. Nothing is cached: each call of UsableCores reads
 * the files again.
 */
#include "platform/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace {

// from_chars stops at the first character that is not a digit and skips no leading space, so "max"
// or an empty text gives nullopt while text after a number is ignored.
std::optional<long long> NumberAt(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// A file that cannot be opened gives an empty string, which the callers' parsing turns into "no
// limit".
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

int AffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // Reached when the mask cannot be read, for instance on a kernel with more CPUs than cpu_set_t
  // holds; hardware_concurrency may return 0, hence the floor of 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The cores a cgroup v1 cpu controller's quota allows, from its folder.
std::optional<int> CoresOfCfsQuota(const std::string& folder) {
  const auto quota = NumberAt(FirstLine(folder + "/cpu.cfs_quota_us"));
  const auto period = NumberAt(FirstLine(folder + "/cpu.cfs_period_us"));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;  // -1: no limit
  return static_cast<int>(std::max<long long>(1, (*quota + *period - 1) / *period));
}

// The tightest quota on the way from this process's cgroup up to the root, since a parent's
// limit holds for every group below it; cgroup v2 (alone or beside v1) and v1's cpu controller.
std::optional<int> CgroupCores() {
  std::optional<int> tightest;
  const auto upward = [&](std::string path, const auto& coresAt) {
    for (;;) {
      const std::optional<int> cores = coresAt(path);
      if (cores && (!tightest || *cores < *tightest)) tightest = cores;
      if (path.empty() || path == "/") return;
      // "/a/b" becomes "/a" and then "", whose turn reads the controller's root folder before the
      // walk ends.
      path.erase(path.rfind('/'));
    }
  };
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    // Lines read "id:controllers:path". Without a first colon, colon + 1 wraps to 0, so the second
    // search is still valid and the test below rejects the line.
    const size_t colon = line.find(':'), second = line.find(':', colon + 1);
    if (colon == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(colon + 1, second - colon - 1);
    const std::string path = line.substr(second + 1);
    // The v2 line names no controllers ("0::/path"). For v1 the list is wrapped in commas so that
    // "cpuset" or "cpuacct" does not pass for "cpu".
    if (controllers.empty()) {
      for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        upward(path, [&](const std::string& p) { return CoresOfCpuMax(FirstLine(root + p + "/cpu.max")); });
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
        upward(path, [&](const std::string& p) { return CoresOfCfsQuota(root + p); });
    }
  }
  return tightest;
}

}  // namespace

std::optional<int> CoresOfCpuMax(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = NumberAt(line.substr(0, space));
  const auto period = NumberAt(line.substr(space + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;  // "max": no limit
  // Rounded up: "150000 100000" gives 249999 / 100000 = 2 cores, and "50000 100000" gives 1.
  return static_cast<int>(std::max<long long>(1, (*quota + *period - 1) / *period));
}

int UsableCores() {
  int cores = AffinityCores();
  if (const auto quota = CgroupCores()) cores = std::min(cores, *quota);
  return std::max(1, cores);
}
