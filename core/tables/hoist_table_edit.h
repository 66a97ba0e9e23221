#pragma once
// Writing the rows of the hoist table back into the scene's supports. Only
// cells whose text differs from what the row showed are read; an untouched
// cell stands for the exact value it showed (the stored value, or the
// effective motor, function, capacity and weight), so writing back an
// untouched table changes nothing. Typed motor, function, capacity and
// weight that differ from the effective ones become the hoist's own
// ("Manual"). All changes of one call are one undo step "edit support".

#include "core/tables/fixture_table_edit.h"
#include "core/tables/hoist_table_rows.h"
#include "core/tables/table_row_source.h"
#include "core/tables/table_write_back.h"

class HoistTableEditService {
public:
    using ISceneAdapter = FixtureTableEditService::ISceneAdapter;
    using IRowSource = TableRowSource<core::HoistTableRow>;

    // Writes the rows back; rows whose support is gone are skipped. The
    // result names the hanging positions whose hoist weight changed. The
    // console is not told (`logToConsole` is taken as every table takes it).
    static core::TableWriteBackResult ApplyRows(ISceneAdapter& adapter, const IRowSource& rows, bool logToConsole);
};
