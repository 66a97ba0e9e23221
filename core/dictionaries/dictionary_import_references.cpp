#include "core/dictionaries/dictionary_import_references.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_file.h"

using nlohmann::json;

namespace {

// A member the check reads: whether its last value was a string, and which.
struct StringMember {
    bool isString = false;
    std::string text;

    void Take(const std::string* value) {
        isString = value != nullptr;
        if (value) {
            text = *value;
        }
    }
};

// The entries of one container as they are read. In an object container
// every member is kept (those without a reference too), so that of equal
// names the last one decides, as in the parsed document.
struct Container {
    enum class Kind { Absent, Object, Array, Other };
    struct Entry {
        std::string name;
        std::string reference;
        bool counts = false;
    };
    Kind kind = Kind::Absent;
    std::vector<Entry> entries;

    void Reset() {
        kind = Kind::Absent;
        entries.clear();
    }
};

enum class RootMember { Other, Kind, SchemaVersion, DictionaryType, Entries };
enum class EntryMember { Other, File, Path, Name };

// An object or array being read that plays a part: the root, a container of
// entries, an entry of a container, or a container and an entry at once (the
// member of a combined root's "entries" named after the type, which a
// single-type root would read as an entry). Values that play no part are
// skipped whole.
struct Frame {
    bool isObject = false;
    bool isRoot = false;
    Container* container = nullptr;  // its members or elements are entries of it
    Container* entryOf = nullptr;    // it is an entry of that container
    RootMember rootMember = RootMember::Other;
    EntryMember entryMember = EntryMember::Other;
    bool typeMemberNext = false;  // the root's "entries" object: the member being read is named after the type
    std::string key;              // a container object: the name of the member being read
    StringMember file, path, name;
};

class ReferenceReader {
public:
    explicit ReferenceReader(const std::string& type) : type_(type) {}

    bool null() {
        return Scalar(nullptr, [] { return json(nullptr); });
    }
    bool boolean(bool value) {
        return Scalar(nullptr, [value] { return json(value); });
    }
    bool number_integer(json::number_integer_t value) {
        return Scalar(nullptr, [value] { return json(value); });
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return Scalar(nullptr, [value] { return json(value); });
    }
    bool number_float(json::number_float_t value, const std::string&) {
        return Scalar(nullptr, [value] { return json(value); });
    }
    bool string(std::string& value) {
        return Scalar(&value, [&value] { return json(value); });
    }
    bool binary(json::binary_t&) {
        return Scalar(nullptr, [] { return json(nullptr); });
    }
    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(std::string& name) {
        if (skipped_ > 0) {
            return true;
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.isRoot) {
            frame.rootMember = name == "kind"              ? RootMember::Kind
                               : name == "schema_version"  ? RootMember::SchemaVersion
                               : name == "dictionary_type" ? RootMember::DictionaryType
                               : name == "entries"         ? RootMember::Entries
                                                           : RootMember::Other;
            if (frame.rootMember == RootMember::Entries) {
                entries_.Reset();
                typeEntries_.Reset();
            }
        }
        if (frame.container && frame.isObject) {
            frame.key = name;
            if (frame.container == &entries_) {
                frame.typeMemberNext = name == type_;
                if (frame.typeMemberNext) {
                    typeEntries_.Reset();
                }
            }
        }
        if (frame.entryOf) {
            frame.entryMember = name == "file"   ? EntryMember::File
                                : name == "path" ? EntryMember::Path
                                : name == "name" ? EntryMember::Name
                                                 : EntryMember::Other;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    const std::string& Error() const { return error_; }

    // After a whole document: the references of the type's entries, or
    // false with the root's fault in `error`.
    bool Finish(std::vector<ImportEntryReference>& references, std::string& error) {
        // The root as far as its validation looks at it, judged by the same
        // code (and texts) as a parsed document.
        json shape = rootIsObject_ ? json::object() : json::array();
        if (rootIsObject_) {
            for (const auto& [name, value] : {std::pair{"kind", &kind_}, std::pair{"schema_version", &version_},
                                              std::pair{"dictionary_type", &dictionaryType_}}) {
                if (*value) {
                    shape[name] = **value;
                }
            }
            if (entries_.kind != Container::Kind::Absent) {
                shape["entries"] = ShapeOf(entries_.kind);
                if (entries_.kind == Container::Kind::Object && typeEntries_.kind != Container::Kind::Absent) {
                    shape["entries"][type_] = ShapeOf(typeEntries_.kind);
                }
            }
        }
        const json* chosen = GetDictionaryEntriesForType(shape, type_, error);
        if (!chosen) {
            return false;
        }
        Container& container = chosen == &*shape.find("entries") ? entries_ : typeEntries_;
        std::vector<Container::Entry>& entries = container.entries;
        if (container.kind == Container::Kind::Object) {
            const auto byName = [](const Container::Entry& a, const Container::Entry& b) { return a.name < b.name; };
            // Files are mostly written in name order without repeats: then
            // there is nothing to sort or to drop.
            const bool ordered = std::adjacent_find(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                                     return !(a.name < b.name);
                                 }) == entries.end();
            if (!ordered) {
                std::stable_sort(entries.begin(), entries.end(), byName);
                // Of equal names the last one written counts.
                std::vector<Container::Entry> last;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (i + 1 == entries.size() || entries[i].name != entries[i + 1].name) {
                        last.push_back(std::move(entries[i]));
                    }
                }
                entries = std::move(last);
            }
        }
        references.clear();
        for (Container::Entry& entry : entries) {
            if (entry.counts) {
                references.push_back({std::move(entry.name), std::move(entry.reference)});
            }
        }
        return true;
    }

private:
    static constexpr std::size_t kMaxDepth = 4;  // root, entries, a type's entries, an entry

    static json ShapeOf(Container::Kind kind) {
        switch (kind) {
        case Container::Kind::Object:
            return json::object();
        case Container::Kind::Array:
            return json::array();
        default:
            return json(nullptr);
        }
    }

    // What a value arriving in `parent` tells: a root member, a member of an
    // entry, or the kind of a container.
    template <typename MakeJson>
    void Arrives(Frame& parent, Container::Kind kind, const std::string* text, const MakeJson& make) {
        if (parent.isRoot) {
            switch (parent.rootMember) {
            case RootMember::Kind:
                kind_ = make();
                break;
            case RootMember::SchemaVersion:
                version_ = make();
                break;
            case RootMember::DictionaryType:
                dictionaryType_ = make();
                break;
            case RootMember::Entries:
                entries_.kind = kind;
                break;
            case RootMember::Other:
                break;
            }
        }
        if (parent.container == &entries_ && parent.isObject && parent.typeMemberNext) {
            typeEntries_.kind = kind;
        }
        if (parent.entryOf) {
            switch (parent.entryMember) {
            case EntryMember::File:
                parent.file.Take(text);
                break;
            case EntryMember::Path:
                parent.path.Take(text);
                break;
            case EntryMember::Name:
                parent.name.Take(text);
                break;
            case EntryMember::Other:
                break;
            }
        }
    }

    // A whole value read in `parent`; `entry` is its frame when it was an
    // entry object.
    static void Completed(Frame& parent, const Frame* entry) {
        if (!parent.container) {
            return;
        }
        const StringMember* reference = nullptr;
        if (entry) {
            reference = entry->file.isString ? &entry->file : entry->path.isString ? &entry->path : nullptr;
        }
        const bool counts = reference && !reference->text.empty();
        std::vector<Container::Entry>& entries = parent.container->entries;
        if (parent.isObject) {
            entries.push_back({parent.key, counts ? reference->text : std::string(), counts});
        } else if (counts && entry->name.isString) {
            entries.push_back({entry->name.text, reference->text, true});
        }
    }

    template <typename MakeJson>
    bool Scalar(const std::string* text, const MakeJson& make) {
        if (skipped_ > 0 || depth_ == 0) {
            return true;  // inside a skipped value, or a root that is no object
        }
        Frame& parent = frames_[depth_ - 1];
        Arrives(parent, Container::Kind::Other, text, make);
        Completed(parent, nullptr);
        return true;
    }

    bool Open(bool isObject) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (depth_ == 0) {
            rootIsObject_ = isObject;
            if (!isObject) {
                skipped_ = 1;
                return true;
            }
            Begin(frames_[depth_++], true);
            frames_[0].isRoot = true;
            return true;
        }
        Frame& parent = frames_[depth_ - 1];
        Arrives(parent, isObject ? Container::Kind::Object : Container::Kind::Array, nullptr,
                [] { return json::object(); });
        Container* container = nullptr;
        if (parent.isRoot && parent.rootMember == RootMember::Entries) {
            container = &entries_;
        } else if (parent.container == &entries_ && parent.isObject && parent.typeMemberNext) {
            container = &typeEntries_;
        }
        Container* entryOf = isObject ? parent.container : nullptr;
        if ((!container && !entryOf) || depth_ == kMaxDepth) {
            skipped_ = 1;
            return true;
        }
        Frame& frame = frames_[depth_++];
        Begin(frame, isObject);
        frame.container = container;
        frame.entryOf = entryOf;
        return true;
    }

    bool Close() {
        if (skipped_ > 0) {
            if (--skipped_ == 0 && depth_ > 0) {
                Completed(frames_[depth_ - 1], nullptr);
            }
            return true;
        }
        const Frame& done = frames_[--depth_];
        if (depth_ > 0) {
            Completed(frames_[depth_ - 1], done.entryOf ? &done : nullptr);
        }
        return true;
    }

    static void Begin(Frame& frame, bool isObject) {
        frame.isObject = isObject;
        frame.isRoot = false;
        frame.container = nullptr;
        frame.entryOf = nullptr;
        frame.rootMember = RootMember::Other;
        frame.entryMember = EntryMember::Other;
        frame.typeMemberNext = false;
        frame.key.clear();
        frame.file.isString = false;
        frame.path.isString = false;
        frame.name.isString = false;
    }

    const std::string& type_;
    std::array<Frame, kMaxDepth> frames_;
    std::size_t depth_ = 0;
    std::size_t skipped_ = 0;  // open objects and arrays of a value that plays no part
    bool rootIsObject_ = false;
    std::optional<json> kind_, version_, dictionaryType_;
    Container entries_;      // the root's "entries"
    Container typeEntries_;  // the member of the root's "entries" object named after the type
    std::string error_;
};

}  // namespace

bool ReadImportFileText(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in.is_open()) {
        error = "Could not open import file";
        return false;
    }
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {  // a folder, or the disk failed
        error = "Could not open import file";
        return false;
    }
    return true;
}

bool ReadImportEntryReferences(const std::string& path, const std::string& type,
                               std::vector<ImportEntryReference>& references, std::string& error) {
    references.clear();
    std::string text;
    if (!ReadImportFileText(path, text, error)) {
        return false;
    }
    ReferenceReader reader(type);
    if (!json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false)) {
        error = "Failed to parse JSON: " + reader.Error();
        return false;
    }
    return reader.Finish(references, error);
}
