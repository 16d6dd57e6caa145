#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// What /proc says of a process: CPU time and resident set.
class ProcessStats
{
public:
    // Resident kB by what is mapped.
    using Mappings = std::map<std::string, long>;

    // User + system time in milliseconds; with `reaped`, that of the children it waited for too.
    static double cpuMs(pid_t pid, bool reaped = false);
    // VmRSS in kB (0 when the process is gone).
    static long rssKb(pid_t pid);
    // Proportional set size in kB: shared pages divided among the processes mapping them.
    static long pssKb(pid_t pid);
    // Resident set in kB by what is mapped: a file by its name, "[heap]", "[stack]", and
    // "[anonymous]" for the rest (other threads' stacks, malloc's arenas and large blocks).
    static Mappings rssByMapping(pid_t pid);
    // Children of `parent` whose command name is `name`.
    static std::vector<pid_t> childrenNamed(pid_t parent, const std::string& name);
    // CPU time of this thread so far, in milliseconds.
    static double threadCpuMs();
};
