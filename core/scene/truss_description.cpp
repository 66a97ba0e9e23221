/*
 * Builds the log text from the truss's fields, each in quotes; only an empty name gets a
 * placeholder, other empty fields show as ''.
 */
#include "core/scene/truss_description.h"

#include "core/scene/scene_types.h"

std::string DescribeTrussForLog(const Truss& truss) {
    return "uuid='" + truss.uuid + "', name='" + (truss.name.empty() ? std::string("(unnamed)") : truss.name) +
           "', model='" + truss.model + "', modelFile='" + truss.modelFile + "', gdtfSpec='" + truss.gdtfSpec +
           "', symbolFile='" + truss.symbolFile + "'";
}
