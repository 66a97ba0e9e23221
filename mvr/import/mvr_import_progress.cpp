/*
 * Packs the values into one record and hands it to the callback, or does nothing without one.
 */
#include "mvr/import/mvr_import_progress.h"

#include <utility>

void ReportProgress(const MvrImportProgressCallback& progress, std::string message, int current, int total) {
    if (!progress)
        return;
    MvrImportProgress state;
    state.message = std::move(message);
    state.current = current;
    state.total = total;
    progress(state);
}
