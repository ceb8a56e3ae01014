/*
 * Creates the unnamed job object that ties a child's life to a handle.
 */
#include "containment.hpp"

namespace platform::process::detail {

Result<windows::Handle> make_job() {
    windows::Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.is_open()) return OsError::last();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // The error is read before job closes on return, so the close cannot replace it.
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return OsError::last();
    return job;
}

}  // namespace platform::process::detail
