/*
 * Opens, identifies, lists and deletes entries by handle, mostly through ntdll, and absorbs the
 * places where Wine behaves differently. open_at hands back an owning handle, and the other
 * functions borrow the raw one, so the caller keeps it open across them. A failed native call
 * becomes a Win32 error through from_status, while id_of goes through the Win32 layer and reads
 * its last error. The three name and deletion checks at the end give a fixed answer on Windows and
 * do their real work only under Wine.
 */
#include "nt_file.hpp"

#include <winternl.h>

#include <string>
#include <string_view>
#include <vector>

// The SDK's user-mode header declares NtCreateFile but not the listing call;
// ntdll exports it all the same, under the system's name.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(  // NOLINT(readability-identifier-naming)
    HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context, PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
    FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry, PUNICODE_STRING file_name, BOOLEAN restart_scan);

namespace platform::windows::nt {
namespace nt_file {

constexpr NTSTATUS status_no_more_files = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS status_cannot_delete = static_cast<NTSTATUS>(0xC0000121L);
constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Wine's own export, which no Windows ntdll has.
bool under_wine() {
    // Looked up once, on first use: the answer cannot change while the process runs.
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// The handle's path on its volume, as the file system gives it.
std::wstring name_of(HANDLE entry) {
    // This is 8192 bytes; a path that does not fit makes the query fail, so the caller gets an
    // empty name, the same as for an entry without one.
    std::vector<ULONG> buffer(2048);  // ULONG-aligned, as the record needs
    IO_STATUS_BLOCK io{};
    const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
    if (::NtQueryInformationFile(entry, &io, buffer.data(), bytes, FileNameInformation) != 0) return {};
    const auto* name = reinterpret_cast<const FILE_NAME_INFORMATION*>(buffer.data());
    // The record's length is in bytes and its text has no terminator, hence the division and the
    // explicit length.
    return std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

// Hands back the raw status, since mark_for_deletion has to recognise status_cannot_delete before
// it is turned into a Win32 error.
NTSTATUS set_disposition(HANDLE entry) {
    FILE_DISPOSITION_INFORMATION disposition{TRUE};
    IO_STATUS_BLOCK io{};
    return ::NtSetInformationFile(entry, &io, &disposition, sizeof disposition, FileDispositionInformation);
}

}  // namespace nt_file

OsError from_status(LONG status) { return OsError{static_cast<int>(::RtlNtStatusToDosError(status))}; }

Result<FileId> id_of(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry, &info)) return OsError::last();
    // The cast widens the high half before the shift, which a 32-bit value could not take: halves
    // 1 and 2 give 0x100000002. The attributes are a snapshot and play no part in same_as.
    return FileId{.volume = info.dwVolumeSerialNumber,
                  .file = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                  .attributes = info.dwFileAttributes};
}

Result<Handle> open_at(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG options, Open how) {
    UNICODE_STRING unicode{};
    unicode.Buffer = const_cast<wchar_t*>(name.data());
    // Native strings count bytes and need no terminator, so a view into a longer string works. An
    // empty name has length 0 and opens again what `dir` is open on, which is how a held handle
    // gains other rights.
    unicode.Length = unicode.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const bool create = how == Open::new_directory;
    // SYNCHRONIZE is added to whatever the caller asks for because FILE_SYNCHRONOUS_IO_NONALERT
    // requires it; with that option, calls on the handle finish before they return, so no event is
    // needed in the listing below.
    const NTSTATUS status = ::NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                           FILE_ATTRIBUTE_NORMAL, nt_file::share_all, create ? FILE_CREATE : FILE_OPEN,
                                           options | (create ? FILE_DIRECTORY_FILE : 0) | FILE_OPEN_REPARSE_POINT |
                                               FILE_SYNCHRONOUS_IO_NONALERT,
                                           nullptr, 0);
    if (status != 0) return from_status(status);
    return Handle(opened);
}

Result<std::vector<Entry>> list(HANDLE dir) {
    std::vector<ULONGLONG> buffer(8192);  // 64 KiB, aligned for the records
    std::vector<Entry> entries;
    // Only the first call restarts the scan, so a handle that was listed before is read from the
    // beginning again; later calls carry on where the previous buffer ended.
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                     static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)),
                                                     FileDirectoryInformation, FALSE, nullptr, first ? TRUE : FALSE);
        // The one way out with a result. Any other failure drops the entries gathered so far, so a
        // caller never takes a partial list for a whole one.
        if (status == nt_file::status_no_more_files) return entries;
        if (status != 0) return from_status(status);
        const auto* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(at);
            const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back({std::wstring(name), record->FileAttributes});
            // Offsets count from the current record, not from the start of the buffer; zero marks
            // the last record of this batch, after which the next batch is asked for.
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
    }
}

Status clear_read_only(HANDLE entry) {
    FILE_BASIC_INFORMATION basic{};
    IO_STATUS_BLOCK io{};
    NTSTATUS status = ::NtQueryInformationFile(entry, &io, &basic, sizeof basic, FileBasicInformation);
    if (status == 0 && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Zero times leave the times as they are; no attribute left is "normal".
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
        basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
        basic.FileAttributes &= ~static_cast<ULONG>(FILE_ATTRIBUTE_READONLY);
        // Attributes of zero would mean "leave them unchanged", so an entry whose only attribute
        // was read-only would stay read-only.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        status = ::NtSetInformationFile(entry, &io, &basic, sizeof basic, FileBasicInformation);
    }
    if (status != 0) return from_status(status);
    return std::nullopt;
}

// FileDispositionInformationEx would ignore the read-only attribute in the
// same call, but Wine 8 does not implement it (STATUS_NOT_IMPLEMENTED): the
// attribute is cleared through FileBasicInformation, and the plain
// disposition set again.
Status mark_for_deletion(HANDLE entry) {
    NTSTATUS status = nt_file::set_disposition(entry);
    // Status holds an error or nothing, so `!` here means the attribute was cleared or was not
    // set. If clearing fails, the first status is kept and reported; there is a single retry.
    if (status == nt_file::status_cannot_delete && !clear_read_only(entry)) status = nt_file::set_disposition(entry);
    if (status != 0) return from_status(status);
    return std::nullopt;
}

bool ends_in_name(HANDLE entry, std::wstring_view name) {
    if (!nt_file::under_wine()) return true;
    const std::wstring own = nt_file::name_of(entry);
    // Wine has no name for an entry opened through a folder moved onto a
    // path that no longer leads anywhere: nothing tells a link there.
    if (own.empty()) return true;
    // The size test also keeps the index from wrapping below zero. The separator test demands a
    // whole last component: for `\tmp\home\out.txt` and `out.txt`, 17 - 7 - 1 = 9 is the
    // backslash, while `xout.txt` would fail.
    if (own.size() <= name.size() || own[own.size() - name.size() - 1] != L'\\') return false;
    const std::wstring_view last = std::wstring_view(own).substr(own.size() - name.size());
    return ::CompareStringOrdinal(last.data(), static_cast<int>(last.size()), name.data(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

bool deletion_follows_moves() { return !nt_file::under_wine(); }

bool named_as_opened(HANDLE dir, HANDLE entry, std::wstring_view name) {
    if (!nt_file::under_wine()) return true;
    const std::wstring above = nt_file::name_of(dir);
    const std::wstring own = nt_file::name_of(entry);
    // An unknown name counts as a mismatch here, unlike in ends_in_name: MadeDir::remove deletes
    // on a true answer, so in doubt the entry stays.
    if (above.empty() || own.empty()) return false;
    std::wstring expected = above;
    // The name of a volume's root already ends in a backslash, and a second one would make the
    // comparison fail.
    if (expected.back() != L'\\') expected += L'\\';
    expected += name;
    return ::CompareStringOrdinal(own.data(), static_cast<int>(own.size()), expected.data(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform::windows::nt
