// The processors a Linux CPU quota lets a process use: the quota of its cgroup and of every
// cgroup above it (cgroup v2: cpu.max; v1: cpu.cfs_quota_us over cpu.cfs_period_us), as batch
// schedulers and containers set it. Written over a routine that reads a file, so that sample
// contents test it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt::system {

// A file's contents, or nothing when it cannot be read.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

// Processors per period that cgroup v2's cpu.max allows ("QUOTA PERIOD", or "max PERIOD" for no
// quota); 0 for none or for contents that are not a quota.
double cpu_max_share(std::string_view cpu_max);

// The same from cgroup v1's cpu.cfs_quota_us (-1: none) and cpu.cfs_period_us.
double cfs_share(std::string_view quota_us, std::string_view period_us);

// The smallest quota over the process's cgroups of the cpu controller and their ancestors, found
// through /proc/self/cgroup and /proc/self/mountinfo, rounded up to whole processors (at least
// 1); 0 when no quota holds or nothing can be read.
int cgroup_cpu_limit(const ReadFile& read);

}  // namespace varnholt::system
