/*
 * Counts the process's open descriptors from /proc/self/fd and compares them with the soft limit,
 * keeping kReserve spare.
 */
#include "PLDescriptorHeadroom.h"

#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>

namespace parley {

int PLDescriptorHeadroom::openCount()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    // Starting at -1 leaves out opendir's own descriptor, which the listing includes.
    int count = -1; // the folder's own descriptor
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count;
}

bool PLDescriptorHeadroom::hasHeadroom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const int open = openCount();
    if (open < 0)
        // No descriptor even for the count: none to spare.
        return errno != EMFILE && errno != ENFILE;
    // With a limit of 1024, 959 open pass and 960 do not.
    return rlim_t(open) + kReserve < limit.rlim_cur;
}

} // namespace parley
