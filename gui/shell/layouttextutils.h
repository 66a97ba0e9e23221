#pragma once
// Texts of layout text elements: the rich-text form (the toolkit's rich-text
// XML) loaded and saved as strings, an element turned into lines of
// formatted runs for drawing and for the PDF writer, an element drawn into
// an image for the layout viewer, and the fonts of layout texts. None of it
// needs a window; everything runs on the GUI thread. Failures are written to
// the shell log, never to the framework's log.

#include <string>
#include <vector>

#include <wx/font.h>
#include <wx/image.h>
#include <wx/string.h>

#include "core/layouts/layout_text_export.h"
#include "core/layouts/layout_types.h"

class wxRichTextBuffer;

// Registers the toolkit's rich-text file handlers and an XML handler, once
// per process.
void EnsureRichTextXmlHandler();

// Loads the text as rich-text XML, else as plain text (a text that is no
// XML is taken as typed); false for an empty text or when neither loads.
bool LoadRichTextBufferFromString(wxRichTextBuffer& buffer, const wxString& text);
// The buffer as rich-text XML; empty on failure.
wxString SaveRichTextBufferToString(wxRichTextBuffer& buffer);

// The element's lines and runs: from its rich text when that loads, else
// from its plain text, else "Light Plot". "\r\n" and "\r" break lines like
// "\n".
LayoutTextExportData BuildLayoutTextExportData(const layouts::LayoutTextDefinition& element, double scaleX,
                                               double scaleY);

// The same with its lines broken to the element's frame, once, in page
// units (whatever the zoom or paper), so that the page canvas and the print
// show the same lines; what does not fit ends in "\u2026". A frame without
// area leaves the lines as they are.
LayoutTextExportData BuildWrappedLayoutTextExportData(const layouts::LayoutTextDefinition& element, double scaleX,
                                                      double scaleY);

// The element drawn into an RGBA image of the pixel size: black text on
// opaque white when the background is solid, else on transparent white;
// `scale` is image pixels per page point. Empty when the size is below one
// pixel or the scale not positive.
wxImage RenderLayoutTextToImage(const layouts::LayoutTextDefinition& element, int imageWidth, int imageHeight,
                                double frameWidth, double frameHeight, double scale);

// A swiss font of the size and style; an empty face takes "Arial" when it is
// installed, else the family's default.
wxFont MakeLayoutTextFont(int pointSize, bool bold, bool italic, const wxString& faceName);

// The first installed face of "Arial", "Liberation Sans", "DejaVu Sans",
// found on the first call and kept for the process; empty when none is
// installed. GUI thread.
wxString GetDefaultFontFaceName();
