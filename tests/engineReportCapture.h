// The Linux side of catching the engine's failure reports (engineReportf):
// they are printed, so the capture is standard output.
#pragma once

#include <gtest/gtest.h>

#include <string>

class EngineReportCapture {
public:
    EngineReportCapture() { testing::internal::CaptureStdout(); }
    // Ends the capture and returns the reports made since construction.
    std::string finish() { return testing::internal::GetCapturedStdout(); }
};
