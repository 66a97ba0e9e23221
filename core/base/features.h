#pragma once
// Features switched on or off when the application is built. The answer
// comes from a fixed table and never changes while the program runs.

enum class FeatureId : int {
    PrintSetupDialog = 0,         // "Print Setup" dialog before a print (off)
    PrintDetailChoice = 1,        // "Elements detail" choice in that dialog (off)
    FixtureSymbolGeneration = 2,  // "Generate Fixture Symbols..." (on)
    AutoAssignCategories = 3,     // "Auto-assign categories to selected fixtures..." (off)
};

// True only for FixtureSymbolGeneration; every other number is off. Pure and
// safe on any thread.
bool IsFeatureEnabled(int feature);
bool IsFeatureEnabled(FeatureId feature);
