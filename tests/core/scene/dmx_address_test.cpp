// The DMX address module: each reading form on valid addresses, addresses
// out of range, further breaks and odd separators; the absolute form, the
// range checks and the texts it writes.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/scene/dmx_address.h"

namespace {

using core::dmx::Form;
using core::dmx::Read;
using core::dmx::Slot;

const char* FormName(Form form) {
    switch (form) {
    case Form::Table:
        return "Table";
    case Form::PatchText:
        return "PatchText";
    case Form::PatchDialog:
        return "PatchDialog";
    case Form::ExportCheck:
        return "ExportCheck";
    case Form::MvrAddress:
        return "MvrAddress";
    case Form::GdtfOffset:
        return "GdtfOffset";
    case Form::ViewUniverse:
        return "ViewUniverse";
    }
    return "?";
}

TEST(DmxAddressModule, EachFormReadsItsTexts) {
    const struct {
        Form form;
        const char* text;
        int universe;
        int address;
    } cases[] = {
        // Valid addresses.
        {Form::Table, "2.101", 2, 101},
        {Form::PatchText, "2.101", 2, 101},
        {Form::PatchDialog, "2.101", 2, 101},
        {Form::ExportCheck, "2.101", 2, 101},
        {Form::MvrAddress, "2.101", 2, 101},
        {Form::GdtfOffset, "2.101", 2, 101},
        {Form::ViewUniverse, "2.101", 2, 0},
        // Absolute addresses: only the MVR and check forms take them as
        // addresses; the GDTF offset is universe 1 and the offset itself.
        {Form::Table, "513", 0, 0},
        {Form::PatchText, "513", 0, 0},
        {Form::PatchDialog, "513", 513, 0},
        {Form::ExportCheck, "513", 2, 1},
        {Form::ExportCheck, "512", 1, 512},
        {Form::MvrAddress, "513", 2, 1},
        {Form::MvrAddress, "1025", 3, 1},
        {Form::GdtfOffset, "513", 1, 513},
        {Form::ViewUniverse, "513", 0, 0},
        // Out of range: read as written (the range checks refuse them), or
        // not read at all where a part overflows.
        {Form::Table, "1.513", 1, 513},
        {Form::PatchText, "0.5", 0, 5},
        {Form::ExportCheck, "1.0", 1, 0},
        {Form::ExportCheck, "0", 0, 0},
        {Form::ExportCheck, "-5", 0, 0},
        {Form::MvrAddress, "-5", 0, 0},
        {Form::MvrAddress, "99999999999.1", INT_MAX, 1},
        {Form::MvrAddress, "2147483648", 4194304, 511},
        {Form::Table, "99999999999.1", 0, 1},
        {Form::PatchText, "99999999999.1", 0, 1},
        {Form::GdtfOffset, "99999999999.1", 1, 1},
        {Form::ViewUniverse, "1000000000.1", 1000000000, 0},
        {Form::ViewUniverse, "1000000001.1", 0, 0},
        {Form::ViewUniverse, "0.5", 0, 0},
        // Odd separators and signs.
        {Form::Table, " 3.4x", 3, 4},
        {Form::PatchText, " 3.4x", 3, 0},
        {Form::PatchText, " 3 . 9 ", 3, 9},
        {Form::ViewUniverse, " 3.9", 0, 0},
        {Form::Table, "1.2.3", 1, 2},
        {Form::PatchText, "1.2.3", 1, 0},
        {Form::PatchDialog, "1.2.3", 1, 2},
        {Form::MvrAddress, "1.2.3", 1, 2},
        {Form::PatchDialog, "..5", 5, 0},
        {Form::PatchDialog, ".1", 1, 0},
        {Form::Table, ".1", 0, 1},
        {Form::Table, "+3.4", 3, 4},
        {Form::PatchText, "+3.4", 0, 4},
        {Form::MvrAddress, "+3.4", 3, 4},
        {Form::MvrAddress, "1a.1", 1, 1},
        {Form::ViewUniverse, "1a.1", 0, 0},
        {Form::GdtfOffset, "x", 1, 1},
        {Form::GdtfOffset, "1.x", 1, 1},
        {Form::GdtfOffset, " 7 ", 1, 7},
        {Form::ExportCheck, "\t2.7 ", 2, 7},
        {Form::MvrAddress, "\v5", 1, 5},
        {Form::Table, "", 0, 0},
        {Form::PatchDialog, "", 0, 0},
        {Form::ExportCheck, "", 0, 0},
        {Form::MvrAddress, "", 0, 0},
        {Form::GdtfOffset, "", 1, 1},
    };
    for (const auto& c : cases) {
        const Slot slot = Read(c.text, c.form);
        EXPECT_EQ(slot.universe, c.universe) << FormName(c.form) << " '" << c.text << "'";
        EXPECT_EQ(slot.address, c.address) << FormName(c.form) << " '" << c.text << "'";
        EXPECT_EQ(slot.dmxBreak, 0) << FormName(c.form) << " '" << c.text << "'";
    }
}

// The ranges: an address of the patch lies in universe 1 or later at 1 to
// 512; an MVR file holds it when its absolute form fits 32 bits.
TEST(DmxAddressModule, RangesAndTheAbsoluteForm) {
    const struct {
        Slot slot;
        bool inRange;
        bool fitsMvr;
        long long absolute;
    } cases[] = {
        {{1, 1}, true, true, 1},
        {{1, 512}, true, true, 512},
        {{2, 1}, true, true, 513},
        {{1, 513}, false, false, 513},
        {{1, 0}, false, false, 0},
        {{0, 5}, false, false, -507},
        {{-1, 2}, false, false, -1022},
        {{4194304, 511}, true, true, INT_MAX},
        {{4194304, 512}, true, false, 2147483648LL},
        {{INT_MAX, 512}, true, false, (static_cast<long long>(INT_MAX) - 1) * 512 + 512},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.slot.universe) + "/" + std::to_string(c.slot.address);
        EXPECT_EQ(core::dmx::InRange(c.slot), c.inRange) << label;
        EXPECT_EQ(core::dmx::FitsMvr(c.slot), c.fitsMvr) << label;
        EXPECT_EQ(core::dmx::Absolute(c.slot), c.absolute) << label;
        if (c.fitsMvr) {
            EXPECT_EQ(core::dmx::FromAbsolute(c.absolute, 3), (Slot{c.slot.universe, c.slot.address, 3})) << label;
        }
    }
}

// A further break keeps its number beside the address; the first address's
// MVR text becomes the patch text, kept as written when it holds a ".".
TEST(DmxAddressModule, BreaksAndPatchTexts) {
    EXPECT_EQ(core::dmx::FromAbsolute(513, 2), (Slot{2, 1, 2}));
    EXPECT_NE(core::dmx::FromAbsolute(513, 2), core::dmx::FromAbsolute(513, 1));
    EXPECT_EQ(core::dmx::Format(Slot{2, 101, 4}), "2.101");
    EXPECT_EQ(core::dmx::Format(Read("0012.3", Form::Table)), "12.3");

    const struct {
        const char* mvr;
        const char* patch;
    } texts[] = {{"1", "1.1"},
                 {"512", "1.512"},
                 {"513", "2.1"},
                 {" 1025x", "3.1"},
                 {"0", ""},
                 {"-3", ""},
                 {"", ""},
                 {"x", ""},
                 {"2.1", "2.1"},
                 {" 0.5 ", " 0.5 "},
                 {"1..2", "1..2"},
                 {"2147483647", "4194304.511"},
                 {"9999999999", "4194304.511"}};
    for (const auto& t : texts) {
        EXPECT_EQ(core::dmx::PatchTextOfMvrAddress(t.mvr), t.patch) << "'" << t.mvr << "'";
    }

    // Typed universe and channel: the channel rule, empty below 1.
    EXPECT_EQ(core::dmx::WrapChannel(3, 0), (Slot{3, 1}));
    EXPECT_EQ(core::dmx::WrapChannel(1, 1025), (Slot{3, 1}));
    EXPECT_EQ(core::dmx::WrapChannel(INT_MAX, 513), (Slot{INT_MAX, 1}));
    EXPECT_EQ(core::dmx::FormatPatch(2, 513), "3.1");
    EXPECT_EQ(core::dmx::FormatPatch(0, 1), "");
}

}  // namespace
