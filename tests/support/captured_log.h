#pragma once
// A logger of its own for a test: it writes into a temporary folder, and
// Lines() stops it and returns what it wrote, one entry a line.

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/logger.h"
#include "test_support.h"

namespace testsupport {

class CapturedLog {
public:
    CapturedLog() : errors_(std::fopen("/dev/null", "w")), logger_(std::make_unique<Logger>(dir_.path(), errors_)) {}
    ~CapturedLog() {
        logger_.reset();
        if (errors_ != nullptr) {
            std::fclose(errors_);
        }
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    Logger& logger() { return *logger_; }

    std::vector<std::string> Lines() {
        logger_->Shutdown();
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(dir_ / "corvalume.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    TempDir dir_;
    std::FILE* errors_;
    std::unique_ptr<Logger> logger_;
};

}  // namespace testsupport
