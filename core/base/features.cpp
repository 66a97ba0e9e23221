/*
 * Answers feature queries from a fixed switch: one listed id is on, and the others and unknown
 * numbers are off.
 */
#include "core/base/features.h"

bool IsFeatureEnabled(int feature) {
    switch (static_cast<FeatureId>(feature)) {
    case FeatureId::FixtureSymbolGeneration:
        return true;
    case FeatureId::PrintSetupDialog:
    case FeatureId::PrintDetailChoice:
    case FeatureId::AutoAssignCategories:
        return false;
    }
    return false;
}

bool IsFeatureEnabled(FeatureId feature) { return IsFeatureEnabled(static_cast<int>(feature)); }
