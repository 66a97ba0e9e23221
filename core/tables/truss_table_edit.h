#pragma once
// Writing the rows of the truss table back into the scene's trusses. Only
// cells whose text differs from what the row showed are read, so an
// untouched row keeps its exact placement, sizes, weight and file texts
// (relative paths, a symbol-only truss); model and symbol paths that differ
// from the ones the row showed (a file picked in this edit) become the
// truss's files. Sizes and weight changed in this call pass on to every
// other truss of the same type (equal name, manufacturer and model, the
// model not empty). All changes of one call are one undo step "edit truss".

#include <string>
#include <utility>
#include <vector>

#include "core/tables/fixture_table_edit.h"
#include "core/tables/table_row_source.h"
#include "core/tables/table_write_back.h"
#include "core/tables/truss_table_rows.h"

class TrussTableEditService {
public:
    using ISceneAdapter = FixtureTableEditService::ISceneAdapter;
    using IRowSource = TableRowSource<core::TrussTableRow>;

    // Writes the rows back; rows whose truss is gone are skipped. The result
    // names the hanging positions whose truss weight changed and the rows
    // that took the sizes of their type (their size and weight cells must
    // show the new values). With `logToConsole` the console gets
    // "Updated truss <name> (UUID <uuid>)" or "Updated <n> trusses".
    static core::TableWriteBackResult ApplyRows(ISceneAdapter& adapter, const IRowSource& rows, bool logToConsole);
};

// The console report of the trusses a write-back changed, as (name, UUID)
// pairs: nothing without `log`, without a console or without an entry; one
// entry gives "Updated truss <name> (UUID <uuid>)", more "Updated <n>
// trusses".
void LogTrussUpdates(const std::vector<std::pair<std::string, std::string>>& entries, bool log);
