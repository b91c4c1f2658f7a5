// Showing a file or folder in the desktop's file browser through the shell's
// item lists. The shell wants a single-threaded COM apartment; a thread that
// already has another one (SDL's input-method start-up makes the main thread
// apartment-threaded first) keeps it, and only an initialisation made here is
// undone here.
#include "utilAssert.h"
#include "utilWin.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace {

long realExploreOpen(const void* item_list, bool open_folder_itself) {
    PCIDLIST_ABSOLUTE folder = (PCIDLIST_ABSOLUTE)item_list;
    if (open_folder_itself) {
        // One empty child: the folder itself opens.
        PCUITEMID_CHILD none = nullptr;
        return SHOpenFolderAndSelectItems(folder, 1, &none, 0);
    }
    // No children: the item's folder opens with the item selected.
    return SHOpenFolderAndSelectItems(folder, 0, nullptr, 0);
}

ExploreOpenFunction explore_open_fn = realExploreOpen;

}  // namespace

void exploreOpenSetFunction(ExploreOpenFunction fn) {
    explore_open_fn = fn ? fn : realExploreOpen;
}

void exploreToFile(const char* path) {
    std::wstring native = winToWide(path);
    for (wchar_t& c : native)
        if (c == L'/')
            c = L'\\';
    if (!native.empty() && native.back() == L'\\')
        native.pop_back();

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(native.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        printf_wrapped("Failed to explore to file \"%s\": Does not exist\n", path);
        return;
    }
    bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    FindClose(search);

    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PIDLIST_ABSOLUTE list = ILCreateFromPathW(native.c_str());
    if (list) {
        if (FAILED(explore_open_fn(list, is_folder)))
            printf_wrapped("Failed to explore to file %s\n", path);
        ILFree(list);
    }
    if (SUCCEEDED(init))
        CoUninitialize();  // S_OK and S_FALSE both count once
}
