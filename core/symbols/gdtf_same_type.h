#pragma once
// Whether two GDTF files hold the same fixture type once what this
// application adds to a copy when it writes symbol views is left out. The
// library copy of a type gets the plan symbols written into it (the four SVG
// entries of its model, the offsets on the model, the mutation audit and a
// Revision, the description printed anew, the archive packed anew); the
// package of an MVR file keeps the type as its maker wrote it. Both name the
// same type: an import has nothing to ask about.
//
// Left out of the comparison, when at least one of the two files carries a
// mark of this application (the audit element, one of its Revisions or its
// Editor): the symbol entries of each marked file's model (only the views
// kept beside its maker's entries, when it holds such views), the
// CorvalumeMutationAudit element, the Revisions this application wrote (and
// a Revisions element left empty without them) and the symbol offsets of the
// model the symbols belong to. Everything else must be equal: every other
// archive entry byte for byte (folder entries and the order of the entries
// aside) and the description as XML (elements, attributes and texts; the
// layout of the text, the order of attributes, comments and the declaration
// aside).

#include <string>

// True when the two files are the same fixture type in that sense (also when
// they are the same file or equal byte for byte); false when they differ or
// either cannot be read whole.
bool SameGdtfApartFromSymbolViews(const std::string& pathA, const std::string& pathB);
