// What the Linux recorder of handler starts also keeps: the files the fake
// "xdg-open" wrote.
#pragma once

#include <string>
#include <vector>

// Names of the recorded files that start with prefix ("args.", "fds.", "sig.").
std::vector<std::string> urlRecordedFiles(const std::string& prefix);
// The content of one recorded file.
std::string urlRecordedFile(const std::string& name);
