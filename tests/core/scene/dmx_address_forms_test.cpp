// Every form a DMX address text takes in the program, read from the same
// texts: the tables' lenient reading, the MVR writer and the export check,
// the MVR reader's first Address, the patch dialog's split and the 3D view's
// universe; and the patch text the editors store for typed values.

#include <gtest/gtest.h>

#include <string>

#include "core/base/text_utils.h"
#include "core/scene/dmx_address.h"

namespace {

using core::dmx::Form;
using core::dmx::Read;
using core::dmx::Slot;

std::string Pair(long long universe, long long address) {
    return std::to_string(universe) + "." + std::to_string(address);
}

// What each place makes of one text. "-" stands for a text the place refuses.
struct FormRow {
    const char* text;
    const char* table;      // universe and channel as the tables read them
    const char* mvrExport;  // the absolute Address the MVR writer writes
    const char* mvrCheck;   // universe and address as the export check takes them
    const char* mvrFirst;   // the patch text of a fixture's first MVR Address
    const char* dialog;     // universe and channel as the patch dialog shows them
    int universe;           // the universe the 3D view colours by (-1: none)
};

const FormRow kRows[] = {
    {"", "0.0", "-", "-", "", "0.0", -1},
    {"1.1", "1.1", "1", "1.1", "1.1", "1.1", 1},
    {"2.101", "2.101", "613", "2.101", "2.101", "2.101", 2},
    {"1.512", "1.512", "512", "1.512", "1.512", "1.512", 1},
    {"1.513", "1.513", "-", "-", "1.513", "1.513", 1},
    {"2.1", "2.1", "513", "2.1", "2.1", "2.1", 2},
    {"0.5", "0.5", "-", "-", "0.5", "0.5", -1},
    {"1.0", "1.0", "-", "-", "1.0", "1.0", 1},
    {"0.1", "0.1", "-", "-", "0.1", "0.1", -1},
    {"513", "0.0", "-", "2.1", "2.1", "513.0", -1},
    {"512", "0.0", "-", "1.512", "1.512", "512.0", -1},
    {"1", "0.0", "-", "1.1", "1.1", "1.0", -1},
    {"0", "0.0", "-", "-", "", "0.0", -1},
    {"-5", "0.0", "-", "-", "", "-5.0", -1},
    {"17", "0.0", "-", "1.17", "1.17", "17.0", -1},
    {"1024", "0.0", "-", "2.512", "2.512", "1024.0", -1},
    {"1025", "0.0", "-", "3.1", "3.1", "1025.0", -1},
    {"x", "0.0", "-", "-", "", "0.0", -1},
    {"x.y", "0.0", "-", "-", "x.y", "0.0", -1},
    {"a.5", "0.5", "-", "-", "a.5", "0.5", -1},
    {"2.x", "2.0", "-", "-", "2.x", "2.0", 2},
    {"1a.1", "1.1", "-", "-", "1a.1", "0.1", -1},
    {"1.", "1.0", "-", "-", "1.", "1.0", 1},
    {".1", "0.1", "-", "-", ".1", "1.0", -1},
    {"..5", "0.0", "-", "-", "..5", "5.0", -1},
    {"1.2.3", "1.2", "-", "-", "1.2.3", "1.2", 1},
    {" 3.4x", "3.4", "-", "-", " 3.4x", "3.0", -1},
    {" 3 . 9 ", "3.9", "1033", "3.9", " 3 . 9 ", "3.9", -1},
    {" 1.512 ", "1.512", "512", "1.512", " 1.512 ", "1.512", -1},
    {"\t2.7", "2.7", "519", "2.7", "\t2.7", "2.7", -1},
    {"0012.3", "12.3", "5635", "12.3", "0012.3", "12.3", 12},
    {"-1.2", "-1.2", "-", "-", "-1.2", "-1.2", -1},
    {"+3.4", "3.4", "-", "-", "+3.4", "0.4", -1},
    {"3.+4", "3.4", "-", "-", "3.+4", "3.0", 3},
    {"99999999999.1", "0.1", "-", "-", "99999999999.1", "0.1", -1},
    {"4194304.512", "4194304.512", "-", "4194304.512", "4194304.512", "4194304.512", 4194304},
    {"4194305.1", "4194305.1", "-", "4194305.1", "4194305.1", "4194305.1", 4194305},
    {"2147483647", "0.0", "-", "4194304.511", "4194304.511", "2147483647.0", -1},
    {"2147483648", "0.0", "-", "-", "4194304.511", "0.0", -1},
    {"-2147483648", "0.0", "-", "-", "", "-2147483648.0", -1},
    {"1.-1", "1.-1", "-", "-", "1.-1", "1.-1", 1},
    {"3.17", "3.17", "1041", "3.17", "3.17", "3.17", 3},
    {"\v5", "0.0", "-", "1.5", "1.5", "5.0", -1},
    {"1 .2", "1.2", "2", "1.2", "1 .2", "1.2", -1},
    {"1e3", "0.0", "-", "-", "1.1", "0.0", -1},
    {"2147483647.1", "2147483647.1", "-", "2147483647.1", "2147483647.1", "2147483647.1", -1},
    {"1.99999999999", "1.0", "-", "-", "1.99999999999", "1.0", 1},
};

std::string TableForm(const std::string& text) {
    const Slot slot = Read(text, Form::Table);
    return Pair(slot.universe, slot.address);
}

std::string MvrExportForm(const std::string& text) {
    const Slot parsed = Read(TrimAsciiWhitespace(text), Form::PatchText);
    return core::dmx::FitsMvr(parsed) ? std::to_string(core::dmx::Absolute(parsed)) : "-";
}

std::string MvrCheckForm(const std::string& text) {
    const Slot slot = Read(text, Form::ExportCheck);
    return core::dmx::InRange(slot) ? Pair(slot.universe, slot.address) : "-";
}

std::string MvrFirstForm(const std::string& text) { return core::dmx::PatchTextOfMvrAddress(text); }

std::string DialogForm(const std::string& text) {
    const Slot slot = Read(text, Form::PatchDialog);
    return Pair(slot.universe, slot.address);
}

// The 3D view's universe, -1 where it colours by none.
int UniverseForm(const std::string& text) {
    const int universe = Read(text, Form::ViewUniverse).universe;
    return universe >= 1 ? universe : -1;
}

TEST(DmxAddressForms, EveryFormReadsTheSameTextsAsBefore) {
    for (const FormRow& row : kRows) {
        const std::string text = row.text;
        SCOPED_TRACE("text '" + text + "'");
        EXPECT_EQ(TableForm(text), row.table);
        EXPECT_EQ(MvrExportForm(text), row.mvrExport);
        EXPECT_EQ(MvrCheckForm(text), row.mvrCheck);
        EXPECT_EQ(MvrFirstForm(text), row.mvrFirst);
        EXPECT_EQ(DialogForm(text), row.dialog);
        EXPECT_EQ(UniverseForm(text), row.universe);
    }
}

// The text the patch dialog and the typed table cells store for a universe
// and a channel: empty below 1, the channel wrapped into later universes.
TEST(DmxAddressForms, TypedUniverseAndChannelAsThePatchText) {
    const struct {
        int universe;
        int channel;
        const char* text;
    } cases[] = {{1, 1, "1.1"},
                 {3, 101, "3.101"},
                 {1, 512, "1.512"},
                 {1, 513, "2.1"},
                 {1, 600, "2.1"},
                 {2, 1025, "4.1"},
                 {0, 5, ""},
                 {5, 0, ""},
                 {-1, 3, ""},
                 {3, -4, ""},
                 {2147483647, 513, "2147483647.1"},
                 {7, 2147483647, "4194310.1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::dmx::FormatPatch(c.universe, c.channel), c.text) << c.universe << "/" << c.channel;
    }
}

}  // namespace
