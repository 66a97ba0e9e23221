#pragma once
// The views that show the scene, as commands that change the scene or the
// selection see them: the four item tables and the 3D and 2D viewers. Each
// view registers a lookup in its slot when it comes into existence; an empty
// slot, or a lookup that yields null, means that view does not exist (yet)
// and callers skip it. All of this is used on the GUI thread only.

#include <functional>
#include <string>
#include <vector>

// The four kinds of selectable scene items, in the order commands visit them.
enum class SceneItemKind { Fixture = 0, Truss = 1, Support = 2, SceneObject = 3 };

inline constexpr SceneItemKind kAllSceneItemKinds[] = {SceneItemKind::Fixture, SceneItemKind::Truss,
                                                       SceneItemKind::Support, SceneItemKind::SceneObject};

// One item table (fixtures, trusses, hoists or scene objects).
class SceneTableView {
public:
    virtual ~SceneTableView() = default;
    // Rebuilds every row from the scene.
    virtual void ReloadData() = 0;
    // Selects exactly the rows of the listed UUIDs (others are skipped);
    // without `emitEvents` the table's own selection handler does not run.
    virtual void SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents) = 0;
};

// The 3D viewport.
class SceneViewer3DView {
public:
    virtual ~SceneViewer3DView() = default;
    // The highlighted selection (UUIDs of any kind).
    virtual void SetSelectedUuids(const std::vector<std::string>& uuids) = 0;
    // Takes up a change of the scene.
    virtual void UpdateScene() = 0;
    // Asks for a repaint.
    virtual void RefreshView() = 0;
};

// The main 2D plan viewer.
class SceneViewer2DView {
public:
    virtual ~SceneViewer2DView() = default;
    virtual void SetSelectedUuids(const std::vector<std::string>& uuids) = 0;
};

// The layer pane.
class SceneLayerListView {
public:
    virtual ~SceneLayerListView() = default;
    // Rebuilds the list of layers from the scene.
    virtual void ReloadLayers() = 0;
};

// The summary pane: the counts of one kind of item.
class SceneSummaryView {
public:
    virtual ~SceneSummaryView() = default;
    // Shows (and rebuilds) the summary of that kind.
    virtual void ShowSummary(SceneItemKind kind) = 0;
};

// The rigging pane: the weights per hanging position.
class SceneRiggingView {
public:
    virtual ~SceneRiggingView() = default;
    // Rebuilds every row from the scene and the extra weights.
    virtual void RefreshData() = 0;
};

namespace scene_views {

using TableLookup = std::function<SceneTableView*()>;
using Viewer3DLookup = std::function<SceneViewer3DView*()>;
using Viewer2DLookup = std::function<SceneViewer2DView*()>;

// Fill (or, with an empty function, empty) a slot.
void SetTableLookup(SceneItemKind kind, TableLookup lookup);
void SetViewer3DLookup(Viewer3DLookup lookup);
void SetViewer2DLookup(Viewer2DLookup lookup);

// The view of a slot, or null when it does not exist.
SceneTableView* Table(SceneItemKind kind);
SceneViewer3DView* Viewer3D();
SceneViewer2DView* Viewer2D();

using LayerListLookup = std::function<SceneLayerListView*()>;
using SummaryLookup = std::function<SceneSummaryView*()>;
using RiggingLookup = std::function<SceneRiggingView*()>;

void SetLayerListLookup(LayerListLookup lookup);
void SetSummaryLookup(SummaryLookup lookup);
void SetRiggingLookup(RiggingLookup lookup);

SceneLayerListView* LayerList();
SceneSummaryView* Summary();
SceneRiggingView* Rigging();

// Fills every slot for the lifetime of the object and restores the previous
// lookups afterwards (for tests).
class ScopedViews {
public:
    ScopedViews(SceneTableView* fixtures, SceneTableView* trusses, SceneTableView* supports,
                SceneTableView* sceneObjects, SceneViewer3DView* viewer3D, SceneViewer2DView* viewer2D);
    ~ScopedViews();
    ScopedViews(const ScopedViews&) = delete;
    ScopedViews& operator=(const ScopedViews&) = delete;

private:
    TableLookup previousTables_[4];
    Viewer3DLookup previous3D_;
    Viewer2DLookup previous2D_;
};

}  // namespace scene_views
