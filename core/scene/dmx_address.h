#pragma once
// DMX addresses. A universe holds addresses 1 to 512; a slot is a universe
// (from 1), an address within it and the DMX break it lies in. The scene keeps
// a fixture's first address as the patch text "universe.address"; MVR files
// write absolute addresses ((universe - 1) * 512 + address). Every place that
// reads an address text names the form it reads (`Form`), so each rule stands
// here once.

#include <string>
#include <string_view>

namespace core::dmx {

constexpr int kUniverseSize = 512;

// One DMX slot: universe, address within it and DMX break (0 the first).
struct Slot {
    int universe = 1;
    int address = 1;
    int dmxBreak = 0;

    bool operator==(const Slot&) const = default;
};

// (universe - 1) * 512 + address, in 64 bits.
long long Absolute(const Slot& slot);
// The slot of an absolute address of 1 or more: universe 1 + (v - 1) / 512,
// address (v - 1) % 512 + 1 (512 gives 1.512, 513 gives 2.1).
Slot FromAbsolute(long long absolute, int dmxBreak = 0);
// Universe 1 or more and address 1 to 512.
bool InRange(const Slot& slot);
// In range and an absolute address an MVR file can hold (32-bit).
bool FitsMvr(const Slot& slot);

// "universe.address" in decimal ("2.101").
std::string Format(const Slot& slot);

// The one channel rule of every fixture editor and patch: a start channel
// below 1 becomes 1; a channel above 512 moves the start to address 1 of
// universe + (channel - 1) / 512 (513 gives the next universe, 1025 the one
// after it). The universe is taken as given.
Slot WrapChannel(int universe, int channel);
// The patch text stored for a typed universe and channel: empty when either
// is below 1, else the channel rule's slot formatted.
std::string FormatPatch(int universe, int channel);

// The forms an address text is read in. Parts a form cannot read give 0.
enum class Form {
    // The tables' lenient reading of "universe.address": each part a leading
    // decimal integer (blanks, tabs and a sign before it allowed, reading
    // stops at the first other byte); a part without digits or one that
    // overflows gives 0; a text without "." gives 0.0.
    Table,
    // "universe.address" cut at the first "."; each part a whole integer
    // (white space around it allowed, no "+"); a text without "." gives 0.0.
    // No range check: the MVR writer writes what `FitsMvr`.
    PatchText,
    // The patch dialog's universe and channel: the text cut at every ".",
    // empty pieces dropped, the first two pieces read as whole integers.
    PatchDialog,
    // The export check's strictness (white space around the text allowed):
    // "universe.address" read as PatchText, or an absolute address of 1 or
    // more as a whole integer. Valid when `InRange`.
    ExportCheck,
    // An MVR Address text as the reader takes it: an absolute address as
    // its decimal prefix (white space and a sign before it allowed, clamped
    // to 32 bits; below 1 gives 0.0), or "universe.address" with both parts
    // read so. A break's address is kept when it `FitsMvr`.
    MvrAddress,
    // A GDTF Break's DMXOffset (white space around it allowed): an absolute
    // offset n, read as universe 1 and address n, or "universe.address";
    // each part a whole integer; an unreadable text gives 1.1. Its offset
    // is `Absolute`, unranged.
    GdtfOffset,
    // The universe the 3D view colours by: only the decimal digits before
    // the first "." (at least one, no sign or blank, up to 1000000000);
    // anything else gives universe 0. The address is always 0.
    ViewUniverse,
};

// The slot `text` gives in `form` (break 0).
Slot Read(std::string_view text, Form form);

// The patch text of a fixture's first MVR Address text: a text holding a
// "." is kept as written; an absolute address (read as in MvrAddress)
// gives its slot formatted; below 1 (0 is the common "not patched") gives
// the empty text of an unpatched fixture.
std::string PatchTextOfMvrAddress(std::string_view text);

}  // namespace core::dmx
