// Every process a Windows test program starts (GoogleTest's death-test
// children, the tests' own child programs) is started again when the start
// failed inside the emulator.
//
// On a loaded machine wine now and then fails CreateProcess with
// ERROR_INTERNAL_ERROR: the new process died while it was being set up,
// before any of its code ran. GoogleTest treats a failed start of a
// death-test child as a broken installation and aborts the whole test
// program (exit code 3), with its message in the stream it was capturing.
// Windows gives this error for no start the tests make, so a start that
// failed with it is tried again, a few times, after a short pause; any other
// failure is returned as it came.
//
// The program's calls reach these bodies through their import slots: the
// slots are defined here, in an object linked before the system libraries,
// so the linker takes them instead of kernel32's. PICKWELL_IMPORT_SLOT_A and
// _W give the slots' link names, which differ between the architectures.
#include <windows.h>

namespace {

const int START_TRIES = 5;

template <typename Start>
BOOL startRetrying(Start start) {
    for (int attempt = 1;; attempt++) {
        if (start())
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == START_TRIES)
            return FALSE;
        Sleep(50 * attempt);
    }
}

BOOL WINAPI createProcessA(LPCSTR app, LPSTR command, LPSECURITY_ATTRIBUTES process_attributes,
                           LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit, DWORD flags, LPVOID environment,
                           LPCSTR folder, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
    static const auto real =
        (decltype(&CreateProcessA))(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateProcessA");
    return startRetrying([&] {
        return real(app, command, process_attributes, thread_attributes, inherit, flags, environment, folder, startup,
                    info);
    });
}

BOOL WINAPI createProcessW(LPCWSTR app, LPWSTR command, LPSECURITY_ATTRIBUTES process_attributes,
                           LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit, DWORD flags, LPVOID environment,
                           LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
    static const auto real =
        (decltype(&CreateProcessW))(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateProcessW");
    return startRetrying([&] {
        return real(app, command, process_attributes, thread_attributes, inherit, flags, environment, folder, startup,
                    info);
    });
}

}  // namespace

extern "C" {
extern void* const import_slot_a __asm__(PICKWELL_IMPORT_SLOT_A);
extern void* const import_slot_w __asm__(PICKWELL_IMPORT_SLOT_W);
void* const import_slot_a = (void*)createProcessA;
void* const import_slot_w = (void*)createProcessW;
}
