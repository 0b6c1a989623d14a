// Asks a program's visible windows of a given title to close, as their title bar's X would.
// taskkill without /F is no substitute: it posts WM_CLOSE to every top-level window of the
// process, JUCE's hidden message window among them, and once that window is gone the app
// can no longer deliver its own quit message.
//   close-window TITLE    exit status 0 when at least one window was asked
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{
struct Search
{
    const char* title;
    int asked = 0;
};

BOOL CALLBACK askToClose (HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*> (context);
    char title[256] = {};

    if (IsWindowVisible (window) && GetWindowTextA (window, title, (int) sizeof (title)) > 0 && std::strcmp (title, search.title) == 0 && PostMessageA (window, WM_CLOSE, 0, 0))
        ++search.asked;

    return TRUE;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: close-window TITLE\n", stderr);
        return 2;
    }

    Search search{argv[1]};
    EnumWindows (askToClose, reinterpret_cast<LPARAM> (&search));

    if (search.asked == 0)
    {
        std::fprintf (stderr, "no visible window titled %s\n", argv[1]);
        return 1;
    }

    return 0;
}
