#pragma once
// The framework's own log (wxLogMessage, wxLogWarning, wxLogError and the
// like, also from libraries) would show message boxes on GTK. The
// application replaces its target at start-up with one that hands every line
// to the application's logger and to the console, with its level, so that
// no log line ever opens a window.

#include <wx/log.h>

#include "core/base/logger.h"

// The logger's level of a framework log level: errors ERROR, warnings WARN,
// debug and trace lines DEBUG, everything else INFO.
Logger::Level LoggerLevelOfFrameworkLevel(wxLogLevel level);

// The target: each record goes to the process logger (through shell_log)
// and to console_sink with its level.
class FrameworkLogTarget : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
};

// Makes a FrameworkLogTarget the active framework log target and returns
// the target it replaced (the caller owns it; it may be null).
wxLog* InstallFrameworkLogTarget();
