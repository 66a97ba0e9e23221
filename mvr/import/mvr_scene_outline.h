#pragma once
// One pass over the text of a scene description that lets the reader hold
// only a small part of it as an XML document at a time: the outline is the
// text without the contents of the layers' child lists (the skeleton, read
// as one document), and the places of the elements in those lists (each
// read as a document of its own while the scene is walked).
//
// The pass accepts only plain, well-formed XML (no document type, no
// processing instruction inside an element, no unusual spacing in tags,
// attribute values without '<' or '&' in uuids, no more than one top
// element, modest nesting): whatever it does not accept is read as one
// document, as before, so an odd file reads and fails exactly as it did.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SceneOutlineElement {
    std::size_t begin = 0;  // offset of its '<'
    std::size_t end = 0;    // offset just past its end
};

// A child list of the layers (one directly below Layers, or the first one
// of a Layer), in document order.
struct SceneOutlineList {
    std::vector<SceneOutlineElement> elements;
    // Fixtures, trusses, supports, scene objects and groups in it and in the
    // first child list of each of them, down the tree.
    int objectCount = 0;
};

// An element below Scene that carries a uuid attribute, in document order:
// its name, its uuid as written, and the element of a list it sits in
// (its index in the lists' elements counted across all lists), or -1 when
// it is part of the skeleton.
struct SceneOutlineUuid {
    std::string_view name;
    std::string_view uuid;
    long element = -1;
};

struct SceneOutline {
    bool usable = false;
    std::string skeleton;
    std::vector<SceneOutlineList> lists;
    std::vector<SceneOutlineUuid> uuids;
};

// The outline of `text` (kept alive by the caller while the outline's views
// are used); `usable` is false when the text is to be read as one document.
SceneOutline OutlineSceneDescription(std::string_view text);
