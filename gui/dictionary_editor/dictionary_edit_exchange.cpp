// The dictionary editor's import and export: the sequence of questions
// around the dictionary services, for both pages.

#include <optional>

#include <wx/msgdlg.h>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_bundle.h"
#include "core/dictionaries/dictionary_export.h"
#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/dictionary_import_check.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/dictionaries/truss_dictionary_import.h"
#include "gui/dictionary_editor/dictionary_edit_dialog.h"
#include "gui/dictionary_editor/dictionary_exchange_prompts.h"
#include "gui/shell/file_chooser.h"

namespace {

// Goes through Utf8ForDisplay first because wxString::FromUTF8 returns an empty string for bytes
// that are not valid UTF-8, which would leave a message blank.
wxString Text(const std::string& utf8) { return wxString::FromUTF8(Utf8ForDisplay(utf8)); }

// Blocks until the box is dismissed and drops the answer, so it suits notices only; the questions
// below build their own wxMessageDialog to read the result.
void ShowBox(wxWindow* parent, const std::string& text, const std::string& caption, long style) {
    wxMessageDialog box(parent, Text(text), Text(caption), style);
    box.ShowModal();
}

// Removes the bundle's staging folder however the import ends, and the
// library files the bundle created unless the import was applied.
class BundleCleanup {
public:
    // Keeps a reference, so the result has to outlive this object. RunImport declares the bundle
    // before the cleanup, which makes the cleanup run first when the scope ends.
    explicit BundleCleanup(BundleImportResult& result) : result_(result) {}
    ~BundleCleanup() { Finish(); }
    BundleCleanup(const BundleCleanup&) = delete;
    BundleCleanup& operator=(const BundleCleanup&) = delete;

    // Only sets a flag; nothing is removed until Finish or the destructor runs.
    void MarkApplied() { applied_ = true; }
    // Works once: done_ turns a second call into a no-op. RunImport calls it directly after the
    // import, and the destructor's call then finds nothing left to do.
    void Finish() {
        if (done_) {
            return;
        }
        done_ = true;
        // The library copies go only when the import was given up; after an applied import the
        // dictionary entries may refer to them. The staging folder goes in both cases.
        if (!applied_) {
            RemoveBundleLibraryCopies(result_);
        }
        RemoveBundleStagingFolder(result_);
    }

private:
    BundleImportResult& result_;
    // Starts as false so that leaving RunImport early, by a cancel or an error, undoes the library
    // copies without any code at the return.
    bool applied_ = false;
    bool done_ = false;
};

// The texts and services of one page's export.
struct ExportTexts {
    // Passed to ProjectUtils::GetWritableLibraryPath to get the folder the file chooser opens in.
    const char* subfolder;
    const char* snapshotCaption;
    const char* optionsCaption;
    const char* snapshotDefault;
    const char* snapshotLoadError;
    const char* snapshotWritten;
    const char* snapshotFailed;
    const char* bundleCaption;
    const char* bundleDefault;
    const char* bundleLoadError;
    const char* bundleWritten;
    const char* bundleFailed;
};

// Filled by position. All members are plain strings, so two entries in the wrong order would still
// compile and only show up as a wrong text in a box; keep the order of the struct.
const ExportTexts kFixturesExport{"fixtures",
                                  "Export fixtures dictionary",
                                  "Export fixtures dictionary options",
                                  "gdtf_dictionary_snapshot.json",
                                  "Could not load fixtures dictionary for export.",
                                  "Fixtures dictionary snapshot exported successfully.",
                                  "Could not write fixtures dictionary snapshot.",
                                  "Export portable fixtures bundle",
                                  "gdtf_dictionary_bundle.json",
                                  "Could not load fixtures dictionary for portable export.",
                                  "Fixtures portable bundle exported successfully.",
                                  "Could not write fixtures portable bundle."};

const ExportTexts kTrussesExport{"trusses",
                                 "Export trusses dictionary",
                                 "Export trusses dictionary options",
                                 "truss_dictionary_snapshot.json",
                                 "Could not load trusses dictionary for export.",
                                 "Trusses dictionary snapshot exported successfully.",
                                 "Could not write trusses dictionary snapshot.",
                                 "Export portable trusses bundle",
                                 "truss_dictionary_bundle.json",
                                 "Could not load trusses dictionary for portable export.",
                                 "Trusses portable bundle exported successfully.",
                                 "Could not write trusses portable bundle."};

// An empty result means that no file was chosen, which RunExport takes as a quiet cancel. The
// overwrite question is left to the chooser, so the export itself does not ask again about the
// JSON file.
std::optional<std::string> ChooseExportFile(wxWindow* parent, const char* title, const char* subfolder,
                                            const char* defaultName) {
    file_chooser::FileRequest request;
    request.title = title;
    request.defaultDir = ProjectUtils::GetWritableLibraryPath(subfolder);
    request.defaultFile = defaultName;
    request.wildcard = "JSON files (*.json)|*.json";
    request.save = true;
    request.overwritePrompt = true;
    return file_chooser::ChooseFile(parent, request);
}

// One export of a page: `save` brings unsaved edits to the file first,
// `load` reads the dictionary, `write` writes the export.
template <typename Load, typename Write>
bool RunExport(wxWindow* parent, const ExportTexts& texts, bool bundle, bool changed, const std::function<bool()>& save,
               Load&& load, Write&& write) {
    // The save runs only for a changed page. A failed save ends the export, because the dictionary
    // is read back from its file below and the export would lack the edits still in the table.
    if (changed && !save()) {
        return false;
    }
    // Has to follow the save. The result is tested like an optional: without a value there is
    // nothing to export, and the load error is shown.
    const auto dictionary = load();
    const char* caption = bundle ? texts.bundleCaption : texts.snapshotCaption;
    if (!dictionary) {
        ShowBox(parent, bundle ? texts.bundleLoadError : texts.snapshotLoadError, caption, wxOK | wxICON_ERROR);
        return false;
    }
    // Only a snapshot can end up with references and no files, so only it gets this warning. It
    // comes before the file chooser, so a refusal costs the user no further steps.
    if (!bundle && !ConfirmReferencesOnlyExport(parent, caption, CheckDictionaryFileReferences(*dictionary))) {
        return false;
    }
    const std::optional<std::string> path =
        ChooseExportFile(parent, caption, texts.subfolder, bundle ? texts.bundleDefault : texts.snapshotDefault);
    if (!path) {
        return false;
    }
    // A bundle starts with true and skips the options dialog, so it copies in every case. A
    // snapshot starts with false, and the dialog sets the user's choice when it is confirmed.
    bool copy = bundle;
    if (!bundle && !PromptExportOptions(parent, texts.optionsCaption, copy)) {
        return false;
    }
    DictionaryExportReport report;
    if (!write(parent, *path, *dictionary, copy, report)) {
        ShowBox(parent, bundle ? texts.bundleFailed : texts.snapshotFailed, caption, wxOK | wxICON_ERROR);
        return false;
    }
    // The report filled by the writer is shown for a snapshot only; a bundle gets its fixed
    // success text.
    ShowBox(parent,
            bundle ? std::string(texts.bundleWritten)
                   : FormatSnapshotExportMessage(texts.snapshotWritten, copy, report),
            caption, wxOK | wxICON_INFORMATION);
    return true;
}

}  // namespace

// The texts and services of one page's import.
struct DictionaryEditDialog::ImportSteps {
    const char* subfolder;
    // Goes into the replace-all question, as in "all current entries in fixtures dictionary".
    const char* word;
    // Handed to ImportDictionaryBundle as the kind of dictionary wanted: 0 from the fixtures page,
    // 1 from the trusses page.
    int bundleKind;
    const char* title;
    // Put before the error list both when the bundle cannot be taken in and when the first preview
    // fails, so it ends with a blank line.
    const char* invalidText;
    const char* confirmCaption;
    const char* warningCaption;
    const char* closingCaption;
    const char* completedText;
    const char* errorsText;
    const char* unsavedText;
    // Called twice per import: first with AddMissing to validate the file, then with the chosen
    // policy for the figures in the confirmation.
    DictionaryImportSummary (*preview)(const std::string&, DictionaryImportPolicy);
    DictionaryImportSummary (*apply)(const std::string&, DictionaryImportPolicy);
    ImportReferenceCheck (*check)(const std::string&);
    // Pointers to members, so one RunImport serves both pages; they are called on the dialog with
    // (this->*steps.isChanged)().
    bool (DictionaryEditDialog::*isChanged)() const;
    bool (DictionaryEditDialog::*save)();
    void (DictionaryEditDialog::*reload)();
};

// Returns true only when the import ran and its summary has no errors. False therefore covers a
// cancel at any question as well as an import that finished with errors, and in that last case the
// page has been reloaded all the same.
bool DictionaryEditDialog::RunImport(const ImportSteps& steps) {
    // The import reloads the page: edits not yet saved are offered first.
    if ((this->*steps.isChanged)()) {
        wxMessageDialog ask(this, steps.unsavedText, steps.title, wxYES_NO | wxCANCEL | wxICON_QUESTION);
        const int answer = ask.ShowModal();
        // Cancel stops, and so does Yes when the save fails. No goes on with the edits still in
        // the table; they are lost only at the reload near the end, so cancelling a later question
        // keeps them.
        if (answer == wxID_CANCEL || (answer == wxID_YES && !(this->*steps.save)())) {
            return false;
        }
    }
    file_chooser::FileRequest request;
    request.title = steps.title;
    request.defaultDir = ProjectUtils::GetWritableLibraryPath(steps.subfolder);
    request.wildcard =
        "Dictionary files (*.json;*.zip)|*.json;*.zip|JSON files (*.json)|*.json|ZIP files (*.zip)|*.zip";
    request.mustExist = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(this, request);
    if (!chosen) {
        return false;
    }
    // Called for whatever file was chosen, a plain JSON file included; isBundle tells afterwards
    // which of the two it was.
    BundleImportResult bundle = ImportDictionaryBundle(*chosen, steps.bundleKind);
    // From here on each return passes through this object's destructor, which takes back what
    // unpacking the bundle left behind.
    BundleCleanup cleanup(bundle);
    // The bundle's errors are wrapped in an otherwise default summary so that FormatImportSummary
    // can word them like those of a failed preview.
    if (!bundle.errors.empty()) {
        DictionaryImportSummary failed;
        failed.errors = bundle.errors;
        ShowBox(this, steps.invalidText + FormatImportSummary(failed), steps.title, wxOK | wxICON_ERROR);
        return false;
    }
    // For a bundle the dictionary inside it is imported, otherwise the chosen file itself. The
    // steps below use this path and not the chosen one.
    const std::string importPath = bundle.isBundle ? PathToUtf8String(bundle.dictionaryPath) : *chosen;
    // The policy is not known yet; AddMissing serves only to find errors, so that an unusable file
    // is refused before the user has to answer anything about it.
    const DictionaryImportSummary validation = steps.preview(importPath, DictionaryImportPolicy::AddMissing);
    if (!validation.errors.empty()) {
        ShowBox(this, steps.invalidText + FormatImportSummary(validation), steps.title, wxOK | wxICON_ERROR);
        return false;
    }
    // PromptImportPolicy writes the policy only on OK, and the function returns otherwise, so this
    // start value is never used as a choice.
    DictionaryImportPolicy policy = DictionaryImportPolicy::AddMissing;
    if (!PromptImportPolicy(this, policy)) {
        return false;
    }
    if (policy == DictionaryImportPolicy::ReplaceAll && !ConfirmReplaceAll(this, steps.word)) {
        return false;
    }
    // Repeated with the chosen policy, since the result of the first preview holds for AddMissing
    // only and the user confirms these figures.
    const DictionaryImportSummary preview = steps.preview(importPath, policy);
    const ImportReferenceCheck check = steps.check(importPath);
    wxMessageDialog confirm(this, Text(FormatImportConfirmation(static_cast<int>(policy), preview)),
                            steps.confirmCaption, wxYES_NO | wxICON_QUESTION);
    if (confirm.ShowModal() != wxID_YES) {
        return false;
    }
    if (!ConfirmUnresolvedImportReferences(this, steps.warningCaption, check)) {
        return false;
    }
    // Set before the import and not from its outcome: an import that reports errors may still have
    // written entries that use the copied library files, so those files stay.
    cleanup.MarkApplied();
    const DictionaryImportSummary summary = steps.apply(importPath, policy);
    // Comes after the import, so the staging folder is still there while importPath is read, and
    // before the closing box, so the folder does not linger until the user answers it. The reload
    // follows even after errors, to show what the dictionary now holds.
    cleanup.Finish();
    (this->*steps.reload)();
    const bool ok = summary.errors.empty();
    ShowBox(this, (ok ? steps.completedText : steps.errorsText) + FormatImportSummary(summary), steps.closingCaption,
            wxOK | (ok ? wxICON_INFORMATION : wxICON_WARNING));
    return ok;
}

bool DictionaryEditDialog::ImportFixturesDictionaryFile() {
    // Filled by position, in the order of ImportSteps. The first two strings are equal but serve
    // different ends: the library subfolder and the word in the replace-all question. Being
    // static, the table is built once, on the first call.
    static const ImportSteps steps{"fixtures",
                                   "fixtures",
                                   0,
                                   "Import fixtures dictionary",
                                   "Invalid fixtures dictionary file.\n\n",
                                   "Confirm fixtures dictionary import",
                                   "Fixtures import warning",
                                   "Fixtures dictionary import",
                                   "Fixtures dictionary import completed.\n\n",
                                   "Fixtures dictionary import finished with errors.\n\n",
                                   "The fixtures page has unsaved changes, which the import would discard.\n\n"
                                   "Save them first?",
                                   PreviewFixturesDictionaryImport,
                                   ImportFixturesDictionary,
                                   CheckFixturesImportReferences,
                                   &DictionaryEditDialog::IsFixturesTableChanged,
                                   &DictionaryEditDialog::SaveFixturesTable,
                                   &DictionaryEditDialog::LoadFixturesTable};
    return RunImport(steps);
}

bool DictionaryEditDialog::ImportTrussesDictionaryFile() {
    // Same order as the fixtures table, with bundle kind 1 and the truss services; a fixtures
    // function left in here would compile, because the signatures match.
    static const ImportSteps steps{"trusses",
                                   "trusses",
                                   1,
                                   "Import trusses dictionary",
                                   "Invalid trusses dictionary file.\n\n",
                                   "Confirm trusses dictionary import",
                                   "Trusses import warning",
                                   "Trusses dictionary import",
                                   "Trusses dictionary import completed.\n\n",
                                   "Trusses dictionary import finished with errors.\n\n",
                                   "The trusses page has unsaved changes, which the import would discard.\n\n"
                                   "Save them first?",
                                   PreviewTrussDictionaryImport,
                                   ImportTrussDictionary,
                                   CheckTrussesImportReferences,
                                   &DictionaryEditDialog::IsTrussesTableChanged,
                                   &DictionaryEditDialog::SaveTrussesTable,
                                   &DictionaryEditDialog::LoadTrussesTable};
    return RunImport(steps);
}

bool DictionaryEditDialog::ExportFixturesSnapshot() {
    // The changed state is worked out once, before the call; the lambda saves only if it was true.
    // The false selects the snapshot texts, the reference warning and the options dialog.
    return RunExport(
        this, kFixturesExport, false, IsFixturesTableChanged(), [this] { return SaveFixturesTable(); },
        LoadFixturesDictionary, WriteFixturesDictionaryExport);
}

bool DictionaryEditDialog::ExportTrussesSnapshot() {
    return RunExport(
        this, kTrussesExport, false, IsTrussesTableChanged(), [this] { return SaveTrussesTable(); },
        LoadTrussDictionary, WriteTrussesDictionaryExport);
}

bool DictionaryEditDialog::ExportFixturesPortableBundle() {
    // The true selects the bundle texts and forces the copying; loading and writing use the same
    // functions as the snapshot.
    return RunExport(
        this, kFixturesExport, true, IsFixturesTableChanged(), [this] { return SaveFixturesTable(); },
        LoadFixturesDictionary, WriteFixturesDictionaryExport);
}

bool DictionaryEditDialog::ExportTrussesPortableBundle() {
    return RunExport(
        this, kTrussesExport, true, IsTrussesTableChanged(), [this] { return SaveTrussesTable(); }, LoadTrussDictionary,
        WriteTrussesDictionaryExport);
}
