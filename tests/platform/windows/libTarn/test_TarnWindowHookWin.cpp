// The engine window's subclass over SDL's window procedure: what SDL answers
// itself stays SDL's answer (WM_CLOSE must not destroy the window under SDL),
// the old procedure comes back, and the input method's candidate page is
// copied from a CANDIDATELIST record safely.
#include "TarnGraphicsNative.h"
#include "TarnWindowHookWin.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

class HookedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("hook", 40, 40, 160, 120, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        hwnd = (HWND)tarnGraphicsNativeWindowId(window);
        ASSERT_NE(hwnd, nullptr);
        sdl_procedure = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        if (window) {
            tarnGraphicsNativeWindowClosing(window);
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Whether SDL queued a window event of that kind.
    static bool windowEventQueued(Uint8 kind) {
        SDL_PumpEvents();
        SDL_Event events[64];
        int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
        for (int i = 0; i < n; i++)
            if (events[i].window.event == kind)
                return true;
        return false;
    }

    SDL_Window* window = nullptr;
    HWND hwnd = nullptr;
    LONG_PTR sdl_procedure = 0;
};

TEST_F(HookedWindow, CloseStaysSDLsAnswer) {
    tarnGraphicsNativeWindowCreated(window);
    ASSERT_NE(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), sdl_procedure);
    // SDL answers WM_CLOSE by queuing its close event; the default procedure
    // would destroy the window under SDL.
    EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(windowEventQueued(SDL_WINDOWEVENT_CLOSE));
    // A message SDL answers itself comes back with SDL's answer.
    wchar_t title[16] = {};
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXT, 16, (LPARAM)title), 4);
    EXPECT_STREQ(title, L"hook");
}

TEST_F(HookedWindow, OldProcedureComesBack) {
    EXPECT_TRUE(tarnWindowHookInstall(hwnd));
    // One window at a time.
    EXPECT_FALSE(tarnWindowHookInstall(hwnd));
    tarnWindowHookRemove(hwnd);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), sdl_procedure);
    tarnWindowHookRemove(hwnd);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), sdl_procedure);
}

TEST_F(HookedWindow, DestroyedWhileHookedLeavesTheHookFree) {
    ASSERT_TRUE(tarnWindowHookInstall(hwnd));
    SDL_DestroyWindow(window);
    window = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    // The subclass took itself off at WM_NCDESTROY: a new window can be hooked.
    SDL_Window* second = SDL_CreateWindow("second", 40, 40, 64, 64, 0);
    ASSERT_NE(second, nullptr);
    HWND second_hwnd = (HWND)tarnGraphicsNativeWindowId(second);
    EXPECT_TRUE(tarnWindowHookInstall(second_hwnd));
    tarnWindowHookRemove(second_hwnd);
    SDL_DestroyWindow(second);
}

TEST_F(HookedWindow, IconHandleReachesTheWindow) {
    // No icon file and no handle: nothing set, the caller takes the image icon.
    EXPECT_FALSE(tarnGraphicsNativeSetIcon(window, "no such icon.ico", nullptr));
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    BYTE and_mask[16 * 16 / 8], xor_mask[16 * 16 / 8];
    memset(and_mask, 0xFF, sizeof(and_mask));
    memset(xor_mask, 0, sizeof(xor_mask));
    HICON icon = CreateIcon(GetModuleHandleW(nullptr), 16, 16, 1, 1, and_mask, xor_mask);
    ASSERT_NE(icon, nullptr);
    // A missing file falls back to the handle.
    EXPECT_TRUE(tarnGraphicsNativeSetIcon(window, "no such icon.ico", icon));
    EXPECT_EQ((HICON)SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), icon);
    EXPECT_EQ((HICON)SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), icon);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0);
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
    DestroyIcon(icon);
}

// A CANDIDATELIST record as ImmGetCandidateListW fills it: the header, the
// offsets of count strings, then the strings, each terminated.
struct CandidateRecord {
    std::vector<unsigned char> bytes;
    CANDIDATELIST* list() { return (CANDIDATELIST*)bytes.data(); }
    DWORD* offsets() { return (DWORD*)(bytes.data() + offsetof(CANDIDATELIST, dwOffset)); }
};

CandidateRecord candidateRecord(const std::vector<std::wstring>& strings, DWORD page_start, DWORD page_size,
                                DWORD selection) {
    CandidateRecord r;
    size_t header = offsetof(CANDIDATELIST, dwOffset) + strings.size() * sizeof(DWORD);
    size_t size = header;
    for (const std::wstring& s : strings)
        size += (s.size() + 1) * sizeof(wchar_t);
    r.bytes.assign(size, 0);
    CANDIDATELIST* list = r.list();
    list->dwSize = (DWORD)size;
    list->dwStyle = IME_CAND_READ;
    list->dwCount = (DWORD)strings.size();
    list->dwSelection = selection;
    list->dwPageStart = page_start;
    list->dwPageSize = page_size;
    size_t at = header;
    for (size_t i = 0; i < strings.size(); i++) {
        r.offsets()[i] = (DWORD)at;
        memcpy(r.bytes.data() + at, strings[i].c_str(), (strings[i].size() + 1) * sizeof(wchar_t));
        at += (strings[i].size() + 1) * sizeof(wchar_t);
    }
    return r;
}

std::vector<std::wstring> numbered(int n) {
    std::vector<std::wstring> out;
    for (int i = 0; i < n; i++)
        out.push_back(L"c" + std::to_wstring(i));
    return out;
}

std::vector<std::wstring> pageStrings(const TarnIMECandidatePage& page) {
    std::vector<std::wstring> out;
    for (int i = 0; i < page.count; i++)
        out.push_back(page.candidates[i]);
    return out;
}

TEST(IMECandidates, CopiesThePage) {
    struct Case {
        const char* name;
        CandidateRecord record;
        std::vector<std::wstring> expected;
        int reference, selected;
    };
    std::vector<Case> cases = {
        {"three candidates, no page size",
         candidateRecord({L"\u65e5", L"\u4e00", L"\u65e5\u672c"}, 0, 0, 1),
         {L"\u65e5", L"\u4e00", L"\u65e5\u672c"},
         0,
         1},
        {"second page of twelve", candidateRecord(numbered(12), 10, 9, 11), {L"c10", L"c11"}, 10, 1},
        {"at most ten on a page", candidateRecord(numbered(14), 0, 12, 3), numbered(10), 0, 3},
        {"the page size bounds the page", candidateRecord(numbered(8), 2, 3, 0), {L"c2", L"c3", L"c4"}, 2, -1},
        {"a page start past the list", candidateRecord(numbered(3), 5, 4, 5), {}, 5, -1},
    };
    // An offset outside the record ends the page.
    cases.push_back({"offset outside the record", candidateRecord(numbered(4), 0, 0, 0), {L"c0", L"c1"}, 0, 0});
    cases.back().record.offsets()[2] = (DWORD)cases.back().record.bytes.size() + 100;
    // A count above the offsets the record holds: only those inside count.
    cases.push_back({"count above the table", candidateRecord(numbered(2), 0, 0, 0), {L"c0", L"c1"}, 0, 0});
    cases.back().record.list()->dwCount = 1000;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnIMECandidatePage page;
        memset(&page, 0x5A, sizeof(page));
        page.open = true;
        EXPECT_TRUE(tarnIMECopyCandidateList(c.record.bytes.data(), c.record.bytes.size(), &page));
        EXPECT_EQ(pageStrings(page), c.expected);
        EXPECT_EQ(page.reference, c.reference);
        EXPECT_EQ(page.selected, c.selected);
        EXPECT_TRUE(page.open);
    }
}

TEST(IMECandidates, CutsLongAndUnterminatedStrings) {
    std::wstring longest(300, L'x');
    CandidateRecord r = candidateRecord({longest, L"abc"}, 0, 0, 0);
    // The last string loses its terminator and its last unit: the record ends
    // inside it.
    r.bytes.resize(r.bytes.size() - 2 * sizeof(wchar_t));
    r.list()->dwSize = (DWORD)r.bytes.size();
    TarnIMECandidatePage page = {};
    ASSERT_TRUE(tarnIMECopyCandidateList(r.bytes.data(), r.bytes.size(), &page));
    ASSERT_EQ(page.count, 2);
    EXPECT_EQ(std::wstring(page.candidates[0]), std::wstring(TARN_IME_CANDIDATE_CHARS - 1, L'x'));
    EXPECT_EQ(std::wstring(page.candidates[1]), L"ab");
}

TEST(IMECandidates, RefusesBrokenRecords) {
    CandidateRecord r = candidateRecord(numbered(3), 0, 0, 0);
    TarnIMECandidatePage page = {};
    page.count = 7;
    // Shorter than the header.
    EXPECT_FALSE(tarnIMECopyCandidateList(r.bytes.data(), offsetof(CANDIDATELIST, dwOffset) - 1, &page));
    EXPECT_EQ(page.count, 0);
    // A size field larger than the buffer handed over.
    EXPECT_FALSE(tarnIMECopyCandidateList(r.bytes.data(), r.bytes.size() - 1, &page));
    // A size field smaller than the header.
    r.list()->dwSize = 4;
    EXPECT_FALSE(tarnIMECopyCandidateList(r.bytes.data(), r.bytes.size(), &page));
    EXPECT_EQ(page.count, 0);
}

}  // namespace
