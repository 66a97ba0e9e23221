#pragma once
// The one-line description of a truss used in log lines of the importers.

#include <string>

struct Truss;

std::string DescribeTrussForLog(const Truss& truss);
