#pragma once
// The table printout and the CSV file without a window: the columns a user
// chose, as HTML for the print preview and as CSV records, from the cell
// texts a table shows (UTF-8).

#include <string>
#include <vector>

// One CSV field: inner double quotes doubled, the whole between double
// quotes when it holds a comma, a double quote, a line feed or a carriage
// return. Cells come from imported files: a field that starts with "=",
// "+", "-", "@", a tab or a carriage return and is no number gets a leading
// apostrophe, so that a spreadsheet shows it as text instead of running it
// as a formula; a number, also with a unit after it, stays as it is
// ("-2.5", "-104.5°", "-3 m", "+12 dB"). Invalid UTF-8 becomes U+FFFD.
std::string QuoteCsvField(const std::string& text);

// Whether the text is a plain decimal number: an optional sign, digits with
// an optional decimal point, an optional exponent.
bool IsPlainNumberText(const std::string& text);
// A plain number, alone or followed by at most one blank and a unit made of
// letters (any script), "%" or "/": "-104.5°", "-3 m", "+12 dB", "50%".
bool IsNumberWithUnitText(const std::string& text);

// The header record and one record per row, fields separated by ",", every
// record ending with a line feed. `rows` hold the chosen columns' texts in
// the titles' order.
std::string BuildTableCsv(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);

// "&" first, then "<", ">" and the double quote as entities; nothing else
// (invalid UTF-8 becomes U+FFFD).
std::string EscapeTableHtml(const std::string& text);

// The printout: a bordered table with a grey header row and rows alternating
// "#F2F2F2" (from row 0) and "#FFFFFF".
std::string BuildTableHtml(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);

// The column indices of the saved titles, in saved order: for each title the
// first column of exactly that title; titles no column has are dropped.
std::vector<int> ResolveColumnPreselection(const std::vector<std::string>& savedTitles,
                                           const std::vector<std::string>& columnTitles);
