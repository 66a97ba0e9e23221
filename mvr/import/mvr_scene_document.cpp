/*
 * Turns the text of a scene description into tinyxml2 elements, either as one document or as a
 * skeleton plus pieces parsed on demand. LoadText tries the outline first; when PreparePieces
 * refuses it, the prepared state is cleared and the whole text is parsed instead. Pieces are
 * offsets into text_, so that text has to stay while pieces can still be read. ParseNextPieceAhead
 * fills ahead_ in the index order in which ReadPiece looks pieces up, and ReleasePiece empties a
 * slot after its visit. Problems and cut notes gather in mutable members because const methods
 * parse too.
 */
#include "mvr/import/mvr_scene_document.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string_view>

#include "core/base/path_utils.h"
#include "core/gdtf/xml_text_caps.h"

using tinyxml2::XMLElement;

namespace {

std::atomic<bool> piecewiseReading{true};

// The uuid comes from the file and can itself be overlong, so it is shortened before it goes into
// the note.
std::string Describe(const XMLElement& element) {
    std::string text = element.Name();
    if (const char* uuid = element.Attribute("uuid"))
        text += " (uuid " + ShortForNote(uuid) + ")";
    return text;
}

// Every attribute value and element text of a scene description is held to
// kMaxSceneTextBytes (names, ids, keys, specs and matrices are all far
// shorter), apart from the data of other programs (UserData).
const XmlTextCaps& SceneTextCaps() {
    // Built once on first use; the callables hold no state, so one instance serves the skeleton,
    // the pieces and whole documents alike.
    static const XmlTextCaps caps{
        "MVR import", [](const XMLElement&, const char*) { return kMaxSceneTextBytes; },
        [](const XMLElement& element) { return std::string_view(element.Name()) == "UserData"; }, Describe};
    return caps;
}

void CutLongTexts(XMLElement* top, std::vector<std::string>& notes) { CutLongXmlTexts(top, SceneTextCaps(), notes); }

// Pieces parsed ahead of the walk hold at most this many pieces and bytes of
// their text: enough for a show file's lists, small beside a large rig.
constexpr std::size_t kMaxPiecesAhead = 128;
// Counted in source text (4,194,304 bytes); the parsed elements take memory of their own on top.
constexpr std::size_t kMaxBytesAhead = 4 * 1024 * 1024;

}  // namespace

bool PiecewiseSceneReading() { return piecewiseReading.load(); }

void SetPiecewiseSceneReading(bool enabled) { piecewiseReading = enabled; }

void SceneDocument::NoteParseProblem(const tinyxml2::XMLDocument& document, int firstLine) const {
    const int line = firstLine + std::max(document.ErrorLineNum(), 1) - 1;
    switch (document.ErrorID()) {
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
        problem_ = "The scene description nests its elements deeper than " +
                   std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) + " levels (line " + std::to_string(line) +
                   "); it is not read.";
        break;
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
        problem_ = "The scene description is empty.";
        break;
    default:
        problem_ = "The scene description is damaged or cut short: its XML cannot be read at line " +
                   std::to_string(line) + ".";
    }
}

bool SceneDocument::Load(const std::string& path) {
    problem_.clear();
    std::string text;
    {
        // Binary mode keeps the bytes as they are in the file, which the piece offsets and
        // SameText rely on; opening at the end lets tellg give the size.
        std::ifstream in(PathFromUtf8(path), std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (size >= 0) {
            text.resize(static_cast<std::size_t>(size));
            in.seekg(0);
        }
        // A file of zero bytes passes this test and is reported as empty by the parse in LoadText.
        if (size < 0 || !in.read(text.data(), size)) {
            problem_ = "The scene description cannot be read from the unpacked package.";
            return false;
        }
    }
    return LoadText(std::move(text));
}

bool SceneDocument::LoadText(std::string text, bool keepText) {
    problem_.clear();
    // The text takes its final place before it is outlined, since the outline's uuid views point
    // into this buffer.
    text_ = std::move(text);
    if (PiecewiseSceneReading()) {
        outline_ = OutlineSceneDescription(text_);
        if (outline_.usable && PreparePieces()) {
            // The text stays here whatever keepText says, because ParsePiece reads from it.
            textKept_ = true;
            return true;
        }
        // PreparePieces may have stored pointers into document_, which the parse below frees. With
        // listIndex_ empty, ForEachPiece and ParseNextPieceAhead find nothing to do.
        outline_ = SceneOutline{};
        listIndex_.clear();
        entries_.clear();
        pieceEntries_.clear();
    }
    const bool parsed = document_.Parse(text_.data(), text_.size()) == tinyxml2::XML_SUCCESS;
    if (!parsed)
        NoteParseProblem(document_, 1);
    textKept_ = keepText;
    // Swapping with an empty string gives the memory back, which clear() need not do.
    if (!keepText)
        std::string().swap(text_);
    if (parsed) {
        // Texts are cut before the own data is put back. PreparePieces and ParsePiece keep the
        // same order, so both ways of reading give the same elements.
        CutLongTexts(document_.RootElement(), cutNotes_);
        RestoreOwnObjectData(document_);
    }
    return parsed;
}

bool SceneDocument::SameText(const std::string& path) const {
    if (!textKept_)
        return false;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        return false;
    // Compared block by block: a large description is not held twice.
    char block[64 * 1024];
    // Bytes matched so far; it stays at or below the text's size, so the subtraction below cannot
    // wrap. A text of 100,000 bytes is compared as blocks of 65,536 and 34,464.
    std::size_t at = 0;
    while (in) {
        in.read(block, sizeof block);
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got > text_.size() - at || std::string_view(block, got) != std::string_view(text_).substr(at, got))
            return false;
        at += got;
    }
    // The end of the file must really be reached, so a read error does not pass as a match, and a
    // file that is only a beginning of the text fails on the length.
    return in.eof() && at == text_.size();
}

void SceneDocument::DropKeptText() {
    // While there are lists cut into pieces, the text is still their source and has to stay.
    if (textKept_ && listIndex_.empty() && outline_.lists.empty()) {
        std::string().swap(text_);
        textKept_ = false;
    }
}

// Parses the skeleton, numbers its cut lists and deals the own object data out to the skeleton and
// the pieces. False sends LoadText back to reading one document.
bool SceneDocument::PreparePieces() {
    if (document_.Parse(outline_.skeleton.data(), outline_.skeleton.size()) != tinyxml2::XML_SUCCESS)
        return false;
    std::string().swap(outline_.skeleton);
    CutLongTexts(document_.RootElement(), cutNotes_);
    XMLElement* root = document_.FirstChildElement("GeneralSceneDescription");
    XMLElement* scene = root ? root->FirstChildElement("Scene") : nullptr;
    // The lists the outline cut, in document order.
    if (const XMLElement* layers = scene ? scene->FirstChildElement("Layers") : nullptr) {
        // These are the rules by which the outliner picks its lists: each ChildList directly below
        // Layers, and the first one of each Layer. Both places must change together.
        for (const XMLElement* child = layers->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const std::string_view name = child->Name();
            const XMLElement* list = name == "ChildList" ? child
                                     : name == "Layer"   ? child->FirstChildElement("ChildList")
                                                         : nullptr;
            if (list)
                listIndex_.emplace(list, listIndex_.size());
        }
    }
    // A different count means that list numbers would point at the wrong pieces.
    if (listIndex_.size() != outline_.lists.size())
        return false;
    // The index of each list's first element across all lists: lists of 3, 0 and 5 elements start
    // at 0, 3 and 3.
    listBase_.clear();
    long base = 0;
    for (const SceneOutlineList& list : outline_.lists) {
        listBase_.push_back(base);
        base += static_cast<long>(list.elements.size());
    }
    if (scene)
        entries_ = CollectOwnObjectEntries(*root);
    if (entries_.empty())
        return true;
    // The dealing out below counts the uuids of the text as it stands, so entries that carry uuids
    // themselves send the text to the whole-document reading.
    if (OwnObjectEntriesCarryUuids(entries_))
        return false;
    // Each element takes the next entry of its name and uuid in document
    // order, wherever it is read.
    std::map<OwnObjectEntries::key_type, std::size_t> used;
    std::vector<const XMLElement*> skeletonEntries;
    for (const SceneOutlineUuid& item : outline_.uuids) {
        OwnObjectEntries::key_type key{std::string(item.name), std::string(item.uuid)};
        const auto found = entries_.find(key);
        if (found == entries_.end())
            continue;
        // Two fixtures with one uuid in pieces 4 and 9 take entries 0 and 1; a third gets a null
        // entry but still holds its place, so the elements after it stay in step.
        const std::size_t n = used[key]++;
        const XMLElement* entry = n < found->second.size() ? found->second[n] : nullptr;
        if (item.element < 0)
            skeletonEntries.push_back(entry);
        else
            pieceEntries_.emplace_back(item.element, entry);
    }
    std::size_t next = 0;
    RestoreOwnObjectData(document_, *scene, [&](const XMLElement& target, const char* uuid) {
        // The same test as in the loop above, so that the cursor moves on for exactly the elements
        // that were given a place there.
        if (entries_.find({target.Name(), uuid}) == entries_.end() || next >= skeletonEntries.size())
            return static_cast<const XMLElement*>(nullptr);
        return skeletonEntries[next++];
    });
    return true;
}

// Zero for a null list or one that was not cut, so a caller can add it to a count of the elements
// in the document.
int SceneDocument::PieceObjectCount(const XMLElement* list) const {
    const auto it = list ? listIndex_.find(list) : listIndex_.end();
    return it == listIndex_.end() ? 0 : outline_.lists[it->second].objectCount;
}

XMLElement* SceneDocument::ParsePiece(tinyxml2::XMLDocument& document, long index,
                                      const SceneOutlineElement& piece) const {
    if (document.Parse(text_.data() + piece.begin, piece.end - piece.begin) != tinyxml2::XML_SUCCESS) {
        // The line is found by counting line breaks before the piece, done only on failure since
        // it scans the text from its start.
        const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(piece.begin);
        NoteParseProblem(document, 1 + static_cast<int>(std::count(text_.begin(), begin, '\n')));
        return nullptr;
    }
    XMLElement* element = document.RootElement();
    if (!element)
        return nullptr;
    CutLongTexts(element, cutNotes_);
    if (!entries_.empty()) {
        // The pairs are sorted by piece index because the uuids were listed in document order;
        // this finds the first one of this piece.
        auto next = std::lower_bound(pieceEntries_.begin(), pieceEntries_.end(), index,
                                     [](const auto& item, long value) { return item.first < value; });
        RestoreOwnObjectData(document, document, [&](const XMLElement& target, const char* uuid) {
            if (entries_.find({target.Name(), uuid}) == entries_.end() || next == pieceEntries_.end() ||
                next->first != index)
                return static_cast<const XMLElement*>(nullptr);
            return (next++)->second;
        });
    }
    return element;
}

// Without a piece parsed ahead, piece_ is used again, so the returned element lasts only until the
// next such read.
XMLElement* SceneDocument::ReadPiece(long index, const SceneOutlineElement& piece) {
    if (index >= 0 && static_cast<std::size_t>(index) < ahead_.size() && ahead_[index])
        return ahead_[index]->RootElement();
    return ParsePiece(piece_, index, piece);
}

void SceneDocument::ReleasePiece(long index) {
    // The slot stays, empty, so that the indexes of later pieces do not shift.
    if (index >= 0 && static_cast<std::size_t>(index) < ahead_.size())
        ahead_[index].reset();
}

bool SceneDocument::ParseNextPieceAhead() {
    if (aheadDone_ || listIndex_.empty())
        return false;
    // A loop, since several lists without elements can follow one another.
    while (aheadList_ < outline_.lists.size() && aheadElement_ >= outline_.lists[aheadList_].elements.size()) {
        ++aheadList_;
        aheadElement_ = 0;
    }
    if (aheadList_ >= outline_.lists.size() || ahead_.size() >= kMaxPiecesAhead) {
        aheadDone_ = true;
        return false;
    }
    const SceneOutlineElement& piece = outline_.lists[aheadList_].elements[aheadElement_];
    const std::size_t bytes = piece.end - piece.begin;
    // Written as a subtraction, which cannot wrap because aheadBytes_ stays within the cap. With 3
    // MiB held, a piece of 2 MiB ends the parsing ahead, even if smaller ones follow: ahead_ must
    // have no gaps.
    if (bytes > kMaxBytesAhead - aheadBytes_) {
        aheadDone_ = true;
        return false;
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    // With no gaps, the size of ahead_ is also the index of this piece across all lists.
    if (!ParsePiece(*document, static_cast<long>(ahead_.size()), piece)) {
        aheadDone_ = true;
        return false;
    }
    ahead_.push_back(std::move(document));
    aheadBytes_ += bytes;
    ++aheadElement_;
    return true;
}
