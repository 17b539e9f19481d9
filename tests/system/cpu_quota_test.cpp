// The CPU quota of a process's cgroups, from sample contents of /proc/self/cgroup,
// /proc/self/mountinfo and the quota files of cgroup v2 and v1.
#include "system/cpu_quota.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace varnholt::system {
namespace {

// A share is quota divided by period, so 150000 over 100000 is 1.5 processors. 0 means no quota,
// and text that cannot be used gives the same answer: an empty file, a missing or zero period, a
// negative quota or one that is not plain digits, such as 1e5. The final newline is optional.
TEST(CpuQuota, QuotaFilesParse) {
  struct Case {
    const char* cpu_max;
    double share;
  } v2[] = {
      {"150000 100000\n", 1.5}, {"max 100000\n", 0}, {"200000 100000", 2}, {"", 0},
      {"100000\n", 0},          {"-1 100000\n", 0},  {"50000 0\n", 0},     {"abc 100000\n", 0},
      {"1e5 100000\n", 0}};
  for (const Case& c : v2)
    EXPECT_DOUBLE_EQ(cpu_max_share(c.cpu_max), c.share) << "cpu.max '" << c.cpu_max << "'";
  // Version 1 keeps quota and period in separate files, so the two texts are passed separately:
  // 250000 / 100000 = 2.5.
  EXPECT_DOUBLE_EQ(cfs_share("250000\n", "100000\n"), 2.5);
  EXPECT_DOUBLE_EQ(cfs_share("-1\n", "100000\n"), 0);
  // A period file without a number must give no quota, not a division by zero.
  EXPECT_DOUBLE_EQ(cfs_share("50000\n", "\n"), 0);
}

// A fake file system: the files a case holds, nothing else readable.
ReadFile files(const std::map<std::string, std::string>& held) {
  // The map is captured by copy, so the reader does not depend on the lifetime of the argument.
  return [held](const std::string& path) -> std::optional<std::string> {
    // Paths match only as exact strings, so a case must spell a file's path just as the code under
    // test composes it.
    const auto it = held.find(path);
    if (it == held.end()) return std::nullopt;
    return it->second;
  };
}

// The fourth field is the part of the hierarchy that is mounted and the fifth is the mount point.
// Optional fields such as shared:9 may precede the lone dash, so the file system type has to be
// found after the dash, not at a fixed position.
const char* const kMountV2 =
    "22 1 0:21 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// Only the last line is a mount of the cpu controller; the first is not a cgroup mount at all, and
// the second carries memory alone.
const char* const kMountsV1 =
    "30 25 0:26 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "35 30 0:31 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "36 30 0:32 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";

// The limit is the smallest share found from the process's cgroup up to the mount point, rounded
// up to whole processors: 2.5 gives 3, 0.5 gives 1, and 8 below a parent with 2 gives 2. Levels
// without a quota or a readable file are passed over, and 0 means that no level sets one. Where
// only /docker/ab12 is mounted, that prefix is dropped from the process's path, so the quota files
// lie directly under the mount point.
TEST(CpuQuota, LimitOfTheProcessCgroupAndItsAncestors) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> held;
    int limit;
  } cases[] = {
      {"v2, a quota on the process's own cgroup, rounded up",
       {{"/proc/self/cgroup", "0::/batch/job7\n"},
        {"/proc/self/mountinfo", kMountV2},
        {"/sys/fs/cgroup/batch/job7/cpu.max", "250000 100000\n"},
        {"/sys/fs/cgroup/batch/cpu.max", "max 100000\n"}},
       3},
      {"v2, the smaller quota of an ancestor holds",
       {{"/proc/self/cgroup", "0::/batch/job7/\n"},
        {"/proc/self/mountinfo", kMountV2},
        {"/sys/fs/cgroup/batch/job7/cpu.max", "800000 100000\n"},
        {"/sys/fs/cgroup/batch/cpu.max", "200000 100000\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
       2},
      {"v2, no quota anywhere",
       {{"/proc/self/cgroup", "0::/user.slice\n"},
        {"/proc/self/mountinfo", kMountV2},
        {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       0},
      {"v2, a container's own cgroup mounted at the root, less than one processor",
       {{"/proc/self/cgroup", "0::/\n"},
        {"/proc/self/mountinfo", kMountV2},
        {"/sys/fs/cgroup/cpu.max", "50000 100000\n"}},
       1},
      {"v1, the cpu controller beside others, a mount of part of the hierarchy",
       {{"/proc/self/cgroup", "4:memory:/docker/ab12\n3:cpu,cpuacct:/docker/ab12\n0::/\n"},
        {"/proc/self/mountinfo",
         "36 30 0:32 /docker/ab12 /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       4},
      {"v1, the whole hierarchy mounted, no quota (-1)",
       {{"/proc/self/cgroup", "3:cpu,cpuacct:/user\n"},
        {"/proc/self/mountinfo", kMountsV1},
        {"/sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, a quota on the parent only",
       {{"/proc/self/cgroup", "3:cpu,cpuacct:/slurm/job9\n"},
        {"/proc/self/mountinfo", kMountsV1},
        {"/sys/fs/cgroup/cpu,cpuacct/slurm/job9/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/slurm/job9/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/slurm/cpu.cfs_quota_us", "600000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/slurm/cpu.cfs_period_us", "100000\n"}},
       6},
      {"v1 memory controller only: not a cpu quota",
       {{"/proc/self/cgroup", "4:memory:/x\n"},
        {"/proc/self/mountinfo", kMountsV1},
        {"/sys/fs/cgroup/memory/x/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/memory/x/cpu.cfs_period_us", "100000\n"}},
       0},
      {"nothing readable", {}, 0},
      {"unreadable quota files",
       {{"/proc/self/cgroup", "0::/a\n"}, {"/proc/self/mountinfo", kMountV2}},
       0},
  };
  // Each case gets a reader over its own files, so nothing carries over from one to the next.
  for (const Case& c : cases)
    EXPECT_EQ(cgroup_cpu_limit(files(c.held)), c.limit) << c.name;
}

}  // namespace
}  // namespace varnholt::system
