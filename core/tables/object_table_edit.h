#pragma once
// Writing the rows of the scene-object table back into the scene's objects.
// Only cells whose text differs from what the row showed are read, so an
// untouched row keeps its exact placement, its layer and its model text (a
// relative path or a primitive's specification); a model path that differs
// from the one the row showed (a file picked in this edit) becomes the
// object's model file. All changes of one call are one undo step
// "edit scene object".

#include "core/tables/fixture_table_edit.h"
#include "core/tables/object_table_rows.h"
#include "core/tables/table_row_source.h"
#include "core/tables/table_write_back.h"

class SceneObjectTableEditService {
public:
    using ISceneAdapter = FixtureTableEditService::ISceneAdapter;
    using IRowSource = TableRowSource<core::SceneObjectTableRow>;

    // Writes the rows back; rows whose object is gone are skipped. Objects
    // hang from no position and the console is not told (`logToConsole` is
    // taken as every table takes it).
    static core::TableWriteBackResult ApplyRows(ISceneAdapter& adapter, const IRowSource& rows, bool logToConsole);
};
