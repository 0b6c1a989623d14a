#include "FileAccess.h"

#include <atomic>
#include <csignal>
#include <cstring>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn::platform
{

#if JUCE_WINDOWS
namespace
{
    // A handle opened for attributes only: it never blocks, not even on a pipe or a device.
    struct Handle
    {
        explicit Handle (const juce::File& file)
            : h (CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr))
        {
        }
        ~Handle()
        {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle (h);
        }
        HANDLE h;
    };
} // namespace

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || path.startsWith ("\\\\.\\") || path.startsWith ("\\\\?\\GLOBALROOT"))
        return false;

    Handle handle (file);
    if (handle.h == INVALID_HANDLE_VALUE || GetFileType (handle.h) != FILE_TYPE_DISK)
        return false;

    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle (handle.h, &info) != 0 && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    Handle ha (a), hb (b);
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (ha.h == INVALID_HANDLE_VALUE || hb.h == INVALID_HANDLE_VALUE || GetFileInformationByHandle (ha.h, &ia) == 0 || GetFileInformationByHandle (hb.h, &ib) == 0)
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool copyPermissions (const juce::File& from, const juce::File& to)
{
    // Windows keeps access rights with the folder; only the read-only flag travels.
    return to.setReadOnly (!from.hasWriteAccess());
}
#else
bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat ia
    {
    }, ib{};
    return stat (a.getFullPathName().toRawUTF8(), &ia) == 0 && stat (b.getFullPathName().toRawUTF8(), &ib) == 0 && ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
}

bool copyPermissions (const juce::File& from, const juce::File& to)
{
    struct stat info
    {
    };
    return stat (from.getFullPathName().toRawUTF8(), &info) == 0 && chmod (to.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
}
#endif

namespace
{
    // What an interrupt removes: a fixed buffer, as a signal handler may not allocate.
    std::atomic<bool> removalArmed{false};
#if JUCE_WINDOWS
    wchar_t removalPath[32768]{};

    BOOL WINAPI removeOnConsoleEvent (DWORD)
    {
        if (removalArmed.exchange (false))
            DeleteFileW (removalPath);
        return FALSE; // then the default handling ends the process
    }
#else
    char removalPath[4096]{};
    constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previousActions[std::size (interruptSignals)]{};

    void removeOnSignal (int signal)
    {
        if (removalArmed.exchange (false))
            unlink (removalPath);
        // Die of the signal as the process would have, so the caller sees why it ended.
        std::signal (signal, SIG_DFL);
        raise (signal);
    }
#endif
} // namespace

RemoveOnInterrupt::RemoveOnInterrupt (const juce::File& file)
{
#if JUCE_WINDOWS
    const auto path = file.getFullPathName();
    wcsncpy (removalPath, path.toWideCharPointer(), std::size (removalPath) - 1);
    removalArmed = true;
    SetConsoleCtrlHandler (removeOnConsoleEvent, TRUE);
#else
    std::strncpy (removalPath, file.getFullPathName().toRawUTF8(), sizeof (removalPath) - 1);
    removalArmed = true;
    struct sigaction action
    {
    };
    action.sa_handler = removeOnSignal;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < std::size (interruptSignals); ++i)
        sigaction (interruptSignals[i], &action, &previousActions[i]);
#endif
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    removalArmed = false;
#if JUCE_WINDOWS
    SetConsoleCtrlHandler (removeOnConsoleEvent, FALSE);
#else
    for (size_t i = 0; i < std::size (interruptSignals); ++i)
        sigaction (interruptSignals[i], &previousActions[i], nullptr);
#endif
}

FileRead readSmallFile (const juce::File& file, juce::int64 maxBytes)
{
    FileRead result;
    if (!file.exists())
        return {{}, "no such file"};
    if (!isRegularFile (file))
        return {{}, "not a regular file"};
    if (file.getSize() > maxBytes)
        return {{}, "too large"};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {{}, "cannot open: " + in.getStatus().getErrorMessage()};

    // One byte beyond the cap tells a file that grew since it was measured.
    const auto read = in.readIntoMemoryBlock (result.data, maxBytes + 1);
    if ((juce::int64) read > maxBytes)
        return {{}, "too large"};
    return result;
}

} // namespace tarn::platform
