#pragma once
// What a captured plan is made of, as plain text for the console before the
// plan is printed: the commands per kind, the polygons by corner count, the
// sources that draw the most polygon corners and an estimate of the PDF
// content bytes. The estimate has its own small emitters (three decimals,
// the drawing's own coordinates, no state cache, batching or forms); only
// the length of what they would write is counted.

#include <cstdint>
#include <string>

#include "viewer2d/canvas/command_buffer.h"

// The report, each line ending in a line feed; at most `topCount`
// contributor lines, most corners first (equal totals by source key).
// `threads` 0 lets a long buffer be measured on a few threads (up to 8,
// no more than the cores); any other count uses exactly that many (no more
// than the commands), 1 the calling thread alone. The report is the same
// whatever the count.
std::string BuildPrintDiagnostics(const CommandBuffer& buffer, unsigned topCount, unsigned threads = 0);

// One line for the log at INFO: the command count and the byte estimate of
// a report made by BuildPrintDiagnostics and the milliseconds it took (the
// report itself belongs at DEBUG). Counts missing from the report are 0.
std::string SummarizePrintDiagnostics(const std::string& report, double milliseconds);

// The length of a number written with three fixed decimals (as
// FormatPdfNumber(3, value) writes it).
std::size_t FixedThreeDecimalsLength(double value);

// The byte estimate of one command.
std::uint64_t EstimateCommandContentBytes(const CanvasCommand& command);
