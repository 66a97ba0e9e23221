/*
 * Turns each record of the wxWidgets log into a line for the application's logger and for the
 * console, both with the same mapped level.
 */
#include "gui/shell/framework_log.h"

#include <string>

#include "core/console/console_sink.h"
#include "gui/shell/shell_log.h"

Logger::Level LoggerLevelOfFrameworkLevel(wxLogLevel level) {
    switch (level) {
    case wxLOG_FatalError:
    case wxLOG_Error:
        return Logger::ERROR;
    case wxLOG_Warning:
        return Logger::WARN;
    case wxLOG_Debug:
    case wxLOG_Trace:
        return Logger::DEBUG;
    default:
        return Logger::INFO;
    }
}

void FrameworkLogTarget::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) {
    const Logger::Level mapped = LoggerLevelOfFrameworkLevel(level);
    const std::string text(message.utf8_str());
    shell_log::Write(mapped, text);
    console_sink::Append(mapped, text);
}

// wxWidgets keeps the raw pointer as its active target; whoever later replaces the target becomes
// responsible for deleting it.
wxLog* InstallFrameworkLogTarget() { return wxLog::SetActiveTarget(new FrameworkLogTarget); }
