#pragma once
// Windows: processes that a test or benchmark starts end with it, however it
// ends (a crash, a kill, a failed check), as a job object ends them when its
// last handle closes. A process left running would hold the parent's output
// pipes open and keep CTest waiting for ever. Linux has the parent-death
// signal for this.

#ifdef _WIN32
#include <windows.h>

// Puts process into one job of this process's, made on first use and never
// closed: the system closes it when this process ends.
inline void endetMitDiesemProzess(HANDLE process)
{
    static const HANDLE job = [] {
        HANDLE neu = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (neu != nullptr && !SetInformationJobObject(neu, JobObjectExtendedLimitInformation,
                                                       &limits, sizeof limits)) {
            CloseHandle(neu);
            neu = nullptr;
        }
        return neu;
    }();
    if (job != nullptr && process != nullptr)
        AssignProcessToJobObject(job, process);
}
#endif
