#pragma once
// Progress reports of an MVR import, shared by the importer and the readers
// of each element kind.

#include <functional>
#include <string>

// One progress report. A total of 0 (with current 0) announces a stage
// without a count.
struct MvrImportProgress {
    std::string message;  // UTF-8
    int current = 0;
    int total = 0;
};

// May be empty. The record is valid only during the call.
using MvrImportProgressCallback = std::function<void(const MvrImportProgress&)>;

// Calls the callback, when set, with one report built from the values.
void ReportProgress(const MvrImportProgressCallback& progress, std::string message, int current, int total);
