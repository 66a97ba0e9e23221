#pragma once
// The scratch folder and the names of an MVR package's extraction.

#include <cstddef>
#include <string>

// A new, private (0700) folder "cv_" + ten characters in the system
// temporary folder, held by this process (scratch_folders); its full path
// as UTF-8. Throws
// std::filesystem::filesystem_error when no folder can be made.
std::string CreateExtractionFolder();

// The form under which file references and archive entry names are
// compared: backslashes as slashes, trimmed, no blanks right before the
// first ".gdtf", lower case. 'Fixtures\ACME Spot  .GDTF ' gives
// 'fixtures/acme spot.gdtf'.
std::string NormalizeGdtfKey(const std::string& reference);

// Longest target path (UTF-8 bytes) that an extraction writes under its own
// name; longer ones go to "_long".
inline constexpr std::size_t kMaxDirectTargetPathBytes = 244;

// Whether an extraction writes the files of a package on worker threads
// while it takes their results in archive order (on by default; the result,
// the files and the log lines are the same either way).
void SetParallelExtraction(bool enabled);
bool ParallelExtraction();

// The most worker threads of one extraction (0: the default, four); the
// result is the same with any number.
void SetExtractionWorkerLimit(unsigned limit);
unsigned ExtractionWorkerLimit();

// How an extraction on worker threads reads the scene description ahead of
// the scene reader: not at all, on the extracting thread while it waits for
// the workers, whole before it takes their first result, or on a thread of
// its own beside the workers, waited for once the files are written (the
// default). Every way gives the same scene and log lines.
enum class DescriptionReadAhead { Off, WhileWaiting, Whole, Beside };
void SetDescriptionReadAhead(DescriptionReadAhead mode);
// Imports whose scene reader took the description read ahead, in this
// process.
std::size_t DescriptionsTakenAsReadAhead();
// Counts one such import (the scene reader's call).
void NoteDescriptionTakenAsReadAhead();
