#pragma once
// The scene description as the scene reader walks it: read as one document,
// or (when its outline allows) as its skeleton plus the elements of the
// layers' child lists, each read on its own when the walk comes to it, so
// that a large rig never stands in memory as one document. The program's own
// object data is put back either way.
//
// The text can be read from memory before the file is written (while an
// extraction still runs), and pieces parsed ahead of the walk; the result is
// taken only when the file then holds the same text, so the walk sees what
// reading the file would have given.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "core/base/text_caps.h"
#include "mvr/import/mvr_own_data.h"
#include "mvr/import/mvr_scene_outline.h"

// The longest attribute value or element text of a scene description that
// is read as it stands (4 KiB: names, ids, keys, GDTF specs and matrices are
// far shorter); a longer one is cut to it, with a warning naming the element.
// The data of other programs (UserData) is not cut.
inline constexpr std::size_t kMaxSceneTextBytes = kMaxNameTextBytes;

class SceneDocument {
public:
    // False when the file cannot be read or is no well-formed XML (then
    // Problem() says why).
    bool Load(const std::string& path);
    // The same for the text itself. With `keepText` the text stays also when
    // it is read as one document, for SameText.
    bool LoadText(std::string text, bool keepText = false);

    // Whether the file at `path` holds exactly the text this document was
    // read from (kept: read piece by piece, or loaded with `keepText`).
    bool SameText(const std::string& path) const;
    // Lets go of a text kept only for SameText.
    void DropKeptText();

    // Parses the next piece of the child lists ahead of the walk, within
    // modest caps (pieces and bytes held); false when nothing more is to be
    // parsed ahead (all done, a cap reached, or a piece that does not parse:
    // the walk then reads it and fails as it would have).
    bool ParseNextPieceAhead();

    tinyxml2::XMLDocument& Document() { return document_; }

    // The lines about texts cut to kMaxSceneTextBytes since the last call,
    // for the importing thread to log.
    std::vector<std::string> TakeCutNotes() { return std::exchange(cutNotes_, {}); }

    // Why the last Load, LoadText or piece read failed, in the user's words
    // (the line of the error, or the nesting limit); empty when none did.
    const std::string& Problem() const { return problem_; }

    // The objects in the pieces of a child list of the document.
    int PieceObjectCount(const tinyxml2::XMLElement* list) const;

    // Hands each piece of a child list of the document to `visit`, in
    // document order; false when a piece cannot be read.
    template <typename Visit>
    bool ForEachPiece(const tinyxml2::XMLElement* list, Visit&& visit) {
        const auto it = listIndex_.find(list);
        if (it == listIndex_.end())
            return true;
        long index = listBase_[it->second];
        for (const SceneOutlineElement& piece : outline_.lists[it->second].elements) {
            tinyxml2::XMLElement* element = ReadPiece(index, piece);
            if (!element)
                return false;
            visit(static_cast<const tinyxml2::XMLElement&>(*element));
            ReleasePiece(index);
            ++index;
        }
        return true;
    }

private:
    bool PreparePieces();
    // The piece at `index` (across all lists) parsed, with its own object
    // data put back; nullptr when it cannot be read.
    tinyxml2::XMLElement* ReadPiece(long index, const SceneOutlineElement& piece);
    void ReleasePiece(long index);
    // Parses the piece at `index` into `document` and puts its own object
    // data back; its element, or nullptr.
    tinyxml2::XMLElement* ParsePiece(tinyxml2::XMLDocument& document, long index,
                                     const SceneOutlineElement& piece) const;

    // Notes why `document` failed to parse text that starts on line
    // `firstLine` of the file.
    void NoteParseProblem(const tinyxml2::XMLDocument& document, int firstLine) const;

    std::string text_;
    mutable std::string problem_;
    mutable std::vector<std::string> cutNotes_;
    bool textKept_ = false;
    SceneOutline outline_;
    tinyxml2::XMLDocument document_{true, tinyxml2::PRESERVE_WHITESPACE};
    tinyxml2::XMLDocument piece_{true, tinyxml2::PRESERVE_WHITESPACE};
    std::map<const tinyxml2::XMLElement*, std::size_t> listIndex_;
    std::vector<long> listBase_;
    OwnObjectEntries entries_;
    std::vector<std::pair<long, const tinyxml2::XMLElement*>> pieceEntries_;
    // Pieces parsed ahead, by their index across all lists; each is let go
    // once the walk has visited it.
    std::vector<std::unique_ptr<tinyxml2::XMLDocument>> ahead_;
    std::size_t aheadList_ = 0;     // where parsing ahead goes on: list,
    std::size_t aheadElement_ = 0;  // and element in it
    std::size_t aheadBytes_ = 0;
    bool aheadDone_ = false;
};

// Whether a scene description whose form allows it is read piece by piece
// (see mvr_scene_reader.h).
bool PiecewiseSceneReading();
