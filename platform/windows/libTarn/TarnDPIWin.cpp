// DPI awareness and the display's scale on Windows: the awareness chain, the
// detection behind the engine's DPI scale, and WM_DPICHANGED.
#include "TarnDPIWin.h"

#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnSettings.h"
#include "utilAssert.h"

#include <SDL.h>

// A system function looked up by name; null when the module or the name is
// missing. (Through void (*)() so the cast from FARPROC is not a warning.)
template <typename Fn>
static Fn lookup(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

const DPIAwarenessCalls* dpiAwarenessSystemCalls() {
    static const DPIAwarenessCalls calls = [] {
        DPIAwarenessCalls c = {};
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        c.set_process_context = lookup<decltype(c.set_process_context)>(user32, "SetProcessDpiAwarenessContext");
        c.set_thread_context = lookup<decltype(c.set_thread_context)>(user32, "SetThreadDpiAwarenessContext");
        c.set_process_aware = lookup<decltype(c.set_process_aware)>(user32, "SetProcessDPIAware");
        // Shcore stays loaded for the process: the detection asks it again.
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        c.set_process_awareness = lookup<decltype(c.set_process_awareness)>(shcore, "SetProcessDpiAwareness");
        return c;
    }();
    return &calls;
}

bool setDPIAwarenessContext(const DPIAwarenessCalls& calls) {
    if (calls.set_process_context && calls.set_process_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        return true;
    // The thread's awareness helps this thread's windows, but other threads
    // and the system still see an unaware process: the chain goes on.
    if (calls.set_thread_context)
        calls.set_thread_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return false;
}

bool setDPIAwarenessContext() {
    return setDPIAwarenessContext(*dpiAwarenessSystemCalls());
}

bool setProcessDPIAwarenessShcore(const DPIAwarenessCalls& calls) {
    if (!calls.set_process_awareness) {
        printf_wrapped("Shcore.dll failed to load\n");
        return false;
    }
    return calls.set_process_awareness(2 /* PROCESS_PER_MONITOR_DPI_AWARE */) == S_OK;
}

bool setProcessDPIAwarenessShcore() {
    return setProcessDPIAwarenessShcore(*dpiAwarenessSystemCalls());
}

int dpiAwarenessChain(const DPIAwarenessCalls& calls) {
    if (setDPIAwarenessContext(calls))
        return 1;
    if (setProcessDPIAwarenessShcore(calls))
        return 2;
    if (calls.set_process_aware && calls.set_process_aware())
        return 3;
    return 0;
}

void makeProcessDPIAware() {
    static bool done;
    if (done)
        return;
    done = true;
    dpiAwarenessChain(*dpiAwarenessSystemCalls());
}

// The detected scale; 0 until the first query.
static float detected_scale[2];

static void detectDPIScale() {
    makeProcessDPIAware();
    if (HDC dc = GetDC(nullptr)) {
        detected_scale[0] = GetDeviceCaps(dc, LOGPIXELSX) / 96.0f;
        detected_scale[1] = GetDeviceCaps(dc, LOGPIXELSY) / 96.0f;
        ReleaseDC(nullptr, dc);
    }
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) {
        printf_wrapped("Failed to load Shcore.dll\n");
    } else {
        using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
        if (auto get_dpi = lookup<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor")) {
            UINT dpi_x = 0, dpi_y = 0;
            HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
            if (get_dpi(primary, 0 /* MDT_EFFECTIVE_DPI */, &dpi_x, &dpi_y) == S_OK) {
                detected_scale[0] = dpi_x / 96.0f;
                detected_scale[1] = dpi_y / 96.0f;
            } else {
                printf_wrapped("GetDpiForMonitor() failed\n");
            }
        }
        FreeLibrary(shcore);
    }
    // Nothing usable read: the system's scale is taken as 1.
    if (detected_scale[0] <= 0 || detected_scale[1] <= 0)
        detected_scale[0] = detected_scale[1] = 1.0f;
}

void tarnGraphicsGetDetectedDPIScale(float* x, float* y) {
    if (detected_scale[0] == 0)
        detectDPIScale();
    *x = detected_scale[0];
    *y = detected_scale[1];
}

void tarnGraphicsForgetDetectedDPIScale() {
    detected_scale[0] = detected_scale[1] = 0;
}

int tarnGraphicsHandleDPIChanged(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_DPICHANGED)
        return -1;
    // A zero DPI is no scale: keep the one we have.
    if (LOWORD(wParam) == 0 || HIWORD(wParam) == 0)
        return 0;
    int old_w = screen_x_physical, old_h = screen_y_physical;
    float old_x = tarnGraphicsDPIScaleX(), old_y = tarnGraphicsDPIScaleY();
    detected_scale[0] = LOWORD(wParam) / 96.0f;
    detected_scale[1] = HIWORD(wParam) / 96.0f;
    if (!scale_initial_resolution || tarn_settings->fullscreen != 0 || !screen)
        return 0;
    float new_x, new_y;
    tarnGraphicsGetDPIScale(&new_x, &new_y);
    int w = (int)(old_w / old_x * new_x);
    int h = (int)(old_h / old_y * new_y);
    if (w != old_w || h != old_h)
        tarnGraphicsResizeWindow(w, h);
    return 0;
}
