#include "system/cpu_quota.hpp"

#include <cmath>
#include <vector>

namespace varnholt::system {

namespace {

// Whitespace-separated words of a line.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n'))
      ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n')
      ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// A whole number > 0 written in decimal digits, or 0 for anything else.
double positive(std::string_view word) {
  double x = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    x = x * 10 + (c - '0');
  }
  return x;
}

bool has_word(std::string_view list, std::string_view word, char separator) {
  while (true) {
    const std::size_t end = list.find(separator);
    if (list.substr(0, end) == word) return true;
    if (end == std::string_view::npos) return false;
    list.remove_prefix(end + 1);
  }
}

// A cgroup hierarchy of the cpu controller: where it is mounted, the part of the hierarchy the
// mount shows, and the process's cgroup in it.
struct Hierarchy {
  bool v2 = false;
  std::string mount, root, cgroup;
};

// The process's cgroup of each hierarchy that holds the cpu controller: "0::PATH" (v2) and
// "ID:CONTROLLERS:PATH" with cpu among the controllers (v1), from /proc/self/cgroup.
std::vector<Hierarchy> cpu_cgroups(std::string_view proc_cgroup) {
  std::vector<Hierarchy> found;
  for (std::string_view line : lines(proc_cgroup)) {
    const std::size_t a = line.find(':');
    const std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    if (b == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
    Hierarchy h;
    h.cgroup = std::string(line.substr(b + 1));
    if (id == "0" && controllers.empty()) {
      h.v2 = true;
      found.push_back(h);
    } else if (has_word(controllers, "cpu", ',')) {
      found.push_back(h);
    }
  }
  return found;
}

// Fills the mount point and root of h from /proc/self/mountinfo: "ID PARENT DEV ROOT MOUNT
// OPTIONS [TAGS] - TYPE SOURCE SUPER_OPTIONS", type cgroup2, or cgroup with cpu among the
// super options.
bool find_mount(std::string_view mountinfo, Hierarchy& h) {
  for (std::string_view line : lines(mountinfo)) {
    const std::vector<std::string_view> w = words(line);
    std::size_t dash = 0;
    while (dash < w.size() && w[dash] != "-")
      ++dash;
    if (dash < 5 || dash + 3 >= w.size()) continue;
    const std::string_view type = w[dash + 1], super_options = w[dash + 3];
    const bool fits =
        h.v2 ? type == "cgroup2" : type == "cgroup" && has_word(super_options, "cpu", ',');
    if (!fits) continue;
    h.root = std::string(w[3]);
    h.mount = std::string(w[4]);
    return true;
  }
  return false;
}

// The share of one cgroup folder, 0 for none.
double share_at(const ReadFile& read, const Hierarchy& h, const std::string& folder) {
  if (h.v2) {
    const std::optional<std::string> max = read(folder + "/cpu.max");
    return max ? cpu_max_share(*max) : 0;
  }
  const std::optional<std::string> quota = read(folder + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = read(folder + "/cpu.cfs_period_us");
  return quota && period ? cfs_share(*quota, *period) : 0;
}

}  // namespace

double cpu_max_share(std::string_view cpu_max) {
  const std::vector<std::string_view> w = words(cpu_max);
  if (w.size() != 2) return 0;
  const double quota = positive(w[0]), period = positive(w[1]);
  return quota > 0 && period > 0 ? quota / period : 0;
}

double cfs_share(std::string_view quota_us, std::string_view period_us) {
  const std::vector<std::string_view> q = words(quota_us), p = words(period_us);
  if (q.size() != 1 || p.size() != 1) return 0;
  const double quota = positive(q[0]), period = positive(p[0]);
  return quota > 0 && period > 0 ? quota / period : 0;
}

int cgroup_cpu_limit(const ReadFile& read) {
  const std::optional<std::string> proc_cgroup = read("/proc/self/cgroup");
  const std::optional<std::string> mountinfo = read("/proc/self/mountinfo");
  if (!proc_cgroup || !mountinfo) return 0;
  double smallest = 0;
  for (Hierarchy h : cpu_cgroups(*proc_cgroup)) {
    if (!find_mount(*mountinfo, h)) continue;
    // The cgroup as seen below the mount: a mount of part of the hierarchy (a container's own
    // cgroup mounted at its root) shows the part below its root.
    std::string relative = h.cgroup;
    if (h.root != "/" && relative.compare(0, h.root.size(), h.root) == 0)
      relative = relative.substr(h.root.size());
    while (!relative.empty() && relative.back() == '/')
      relative.pop_back();
    // From the process's cgroup up to the mount point: a quota of an ancestor holds too.
    while (true) {
      const double share = share_at(read, h, h.mount + relative);
      if (share > 0 && (smallest == 0 || share < smallest)) smallest = share;
      if (relative.empty()) break;
      const std::size_t parent = relative.rfind('/');
      relative.erase(parent == std::string::npos ? 0 : parent);
    }
  }
  if (smallest <= 0) return 0;
  const double whole = std::ceil(smallest);
  return whole < 1 ? 1 : whole > 1e6 ? 1000000 : static_cast<int>(whole);
}

}  // namespace varnholt::system
