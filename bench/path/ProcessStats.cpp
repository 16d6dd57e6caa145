#include "ProcessStats.h"

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The fields of /proc/PID/stat after the command name: state is [0], ppid [1], utime [11].
bool statFields(pid_t pid, std::string* name, std::vector<std::string>* fields)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    *name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    fields->clear();
    for (std::string field; rest >> field;)
        fields->push_back(field);
    return fields->size() > 14;
}

} // namespace

double ProcessStats::cpuMs(pid_t pid, bool reaped)
{
    std::string name;
    std::vector<std::string> f;
    if (!statFields(pid, &name, &f))
        return 0;
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    if (reaped)
        ticks += std::stod(f[13]) + std::stod(f[14]);
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

long ProcessStats::rssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

long ProcessStats::pssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Pss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    }
    return 0;
}

ProcessStats::Mappings ProcessStats::rssByMapping(pid_t pid)
{
    Mappings rss;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string mapping = "[anonymous]";
    for (std::string line; std::getline(in, line);) {
        // A mapping's first line is "start-end perms offset dev inode [path]"; the lines of
        // its figures start with a field name ending in ':'.
        std::istringstream fields(line);
        std::string first, perms, offset, device, inode, path;
        fields >> first;
        if (first.empty())
            continue;
        if (first.back() == ':') {
            if (first == "Rss:") {
                long kb = 0;
                fields >> kb;
                rss[mapping] += kb;
            }
            continue;
        }
        fields >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (path.empty())
            mapping = "[anonymous]";
        else if (path.front() == '[')
            mapping = path;
        else
            mapping = path.substr(path.rfind('/') + 1);
    }
    return rss;
}

std::vector<pid_t> ProcessStats::childrenNamed(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    while (proc) {
        const dirent* entry = ::readdir(proc);
        if (!entry)
            break;
        const pid_t pid = std::atoi(entry->d_name);
        std::string comm;
        std::vector<std::string> f;
        if (pid > 0 && statFields(pid, &comm, &f) && comm == name && std::atoi(f[1].c_str()) == parent)
            found.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

double ProcessStats::threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
