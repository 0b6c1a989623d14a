#include "FileAccess.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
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

    BY_HANDLE_FILE_INFORMATION info {};
    return GetFileInformationByHandle (handle.h, &info) != 0
           && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    Handle ha (a), hb (b);
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    if (ha.h == INVALID_HANDLE_VALUE || hb.h == INVALID_HANDLE_VALUE
        || GetFileInformationByHandle (ha.h, &ia) == 0 || GetFileInformationByHandle (hb.h, &ib) == 0)
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
           && ia.nFileIndexLow == ib.nFileIndexLow;
}
#else
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat ia {}, ib {};
    return stat (a.getFullPathName().toRawUTF8(), &ia) == 0 && stat (b.getFullPathName().toRawUTF8(), &ib) == 0
           && ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
}
#endif

FileRead readSmallFile (const juce::File& file, juce::int64 maxBytes)
{
    FileRead result;
    if (! file.exists())
        return { {}, "no such file" };
    if (! isRegularFile (file))
        return { {}, "not a regular file" };
    if (file.getSize() > maxBytes)
        return { {}, "too large" };

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return { {}, "cannot open: " + in.getStatus().getErrorMessage() };

    // One byte beyond the cap tells a file that grew since it was measured.
    const auto read = in.readIntoMemoryBlock (result.data, maxBytes + 1);
    if ((juce::int64) read > maxBytes)
        return { {}, "too large" };
    return result;
}

} // namespace tarn::platform
