// What follows the walk of a scene description: the fixtures dictionary
// against the package's GDTF files, and the DMX modes of the fixtures.
//
// For now both leave the fixtures as the readers stored them.

#include "mvr/mvr_element_readers.h"

void RunGdtfStage(MvrImportContext& /*context*/) {}

void ResolveFixtureModes(MvrImportContext& /*context*/) {}
