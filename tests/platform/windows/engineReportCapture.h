// The Windows side of catching the engine's failure reports (engineReportf):
// they go to the debugger output only, so the capture is the debugger output,
// and standard output must stay empty. Also the debugger-output catcher the
// Windows tests share.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects the texts OutputDebugStringA hands to the system while it lives,
// seen by a vectored exception handler (the call raises DBG_PRINTEXCEPTION_C
// with the text). One at a time; on the test's own thread.
class DebuggerTextCapture {
public:
    DebuggerTextCapture() {
        texts().clear();
        handler_ = AddVectoredExceptionHandler(1, catchText);
        EXPECT_NE(handler_, nullptr);
    }
    ~DebuggerTextCapture() { stop(); }
    DebuggerTextCapture(const DebuggerTextCapture&) = delete;
    DebuggerTextCapture& operator=(const DebuggerTextCapture&) = delete;
    // Stops collecting; returns the texts in order.
    const std::vector<std::string>& stop() {
        if (handler_)
            RemoveVectoredExceptionHandler(handler_);
        handler_ = nullptr;
        return texts();
    }
    static std::string joined(const std::vector<std::string>& parts) {
        std::string all;
        for (const std::string& p : parts)
            all += p;
        return all;
    }

private:
    static std::vector<std::string>& texts() {
        static std::vector<std::string> collected;
        return collected;
    }
    static LONG CALLBACK catchText(EXCEPTION_POINTERS* info) {
        if (info->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C &&
            info->ExceptionRecord->NumberParameters >= 2)
            texts().push_back((const char*)info->ExceptionRecord->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    PVOID handler_ = nullptr;
};

class EngineReportCapture {
public:
    EngineReportCapture() { testing::internal::CaptureStdout(); }
    // Ends the capture and returns the reports made since construction.
    std::string finish() {
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "") << "engine reports reach only the debugger output on Windows";
        return DebuggerTextCapture::joined(debugger_.stop());
    }

private:
    DebuggerTextCapture debugger_;
};
