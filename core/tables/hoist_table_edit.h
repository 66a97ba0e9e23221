#pragma once
// Writing the rows of the hoist table back into the scene's supports. Only
// cells whose text differs from what the row showed are read; an untouched
// cell stands for the exact value it showed (the stored value, or the
// effective motor, function, capacity and weight), so writing back an
// untouched table changes nothing. Typed motor, function, capacity and
// weight that differ from the effective ones become the hoist's own
// ("Manual"). All changes of one call are one undo step "edit support".

#include <set>
#include <string>
#include <vector>

#include "core/tables/fixture_table_edit.h"
#include "core/tables/hoist_table_rows.h"
#include "core/tables/table_row_source.h"

class HoistTableEditService {
public:
    using ISceneAdapter = FixtureTableEditService::ISceneAdapter;
    using IRowSource = TableRowSource<HoistRowTexts>;

    // Writes the rows back; rows whose support is gone are skipped.
    // `changedPositions` (may be null) receives the hanging positions whose
    // hoist weight changed ("Unassigned" for none). True when a support
    // changed.
    static bool ApplyRows(ISceneAdapter& adapter, const IRowSource& rows, const std::vector<std::string>& rowUuids,
                          std::set<std::string>* changedPositions);
};
