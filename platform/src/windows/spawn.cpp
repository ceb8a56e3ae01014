/*
 * Creates a child suspended, lets it inherit three handles and no others, and puts it in its job
 * before handing it back. spawn() passes the handles through an AttributeList, which must live
 * until the process is created. inheritable_standard() makes the copies used when the child shares
 * this process's streams.
 */
#include "spawn.hpp"

#include <memory>
#include <vector>

#include "platform/windows/create_suspended.hpp"

namespace platform::process::detail {
namespace {

using windows::Handle;

class AttributeList {
public:
    // The list keeps a pointer to the vector's elements, not a copy, so the vector must outlive it
    // and stay unchanged.
    explicit AttributeList(std::vector<HANDLE>& inherited) {
        // The first call is expected to fail: it only reports the size to allocate.
        SIZE_T size = 0;
        (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            error_ = OsError::last();
            // Keeps the destructor from deleting a list that was never initialized; after a failed
            // update the list is still deleted.
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                         inherited.size() * sizeof(HANDLE), nullptr, nullptr))
            error_ = OsError::last();
    }
    ~AttributeList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
    const Status& error() const { return error_; }

private:
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    Status error_;
};

}  // namespace

Result<Handle> inheritable_standard(DWORD which) {
    const HANDLE own = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    // INVALID_HANDLE_VALUE has the same value as the current process's pudo-handle, so duplicating
    // it would yield a process handle instead of an error.
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return OsError{ERROR_INVALID_HANDLE};
    if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return OsError::last();
    return Handle(copy);
}

Result<Spawned> spawn(std::wstring& command_line, std::wstring& environment, HANDLE in, HANDLE out, HANDLE err,
                      HANDLE job) {
    // Only the three standard handles reach the child, whatever else this
    // process holds inheritable at the moment.
    std::vector<HANDLE> inherited{in, out, err};
    const AttributeList attributes(inherited);
    if (attributes.error()) return *attributes.error();
    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, as EXTENDED_STARTUPINFO_PRESENT requires.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes.get();

    PROCESS_INFORMATION created{};
    if (!windows::create_suspended(command_line, true, CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                   environment.data(), startup.StartupInfo, created))
        return OsError::last();
    // The handles are owned from here, so the error return below closes both.
    Spawned spawned{Handle(created.hProcess), Handle(created.hThread), static_cast<pid_t>(created.dwProcessId)};
    if (!::AssignProcessToJobObject(job, created.hProcess)) {
        // Read before TerminateProcess, which may overwrite the last error.
        const OsError error = OsError::last();
        ::TerminateProcess(created.hProcess, 1);
        return error;
    }
    return spawned;
}

}  // namespace platform::process::detail
