#pragma once
// Natural text orders for table rows: texts that share a prefix compare by
// the number that follows it, so "Spot 2" sorts before "Spot 10". Both orders
// are total and transitive, so any sort of any shuffle gives one result.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The trailing run of decimal digits cut off: `prefix` is the text before
// it, `number` that run read as an integer (saturating at the limit), 0 and
// no digits when the text does not end in a digit.
struct TrailingNumber {
    std::string_view prefix;
    std::string_view digits;
    long long number = 0;
};
TrailingNumber SplitTrailingNumber(std::string_view text);

// Order of (prefix bytes, trailing number, text length): "Spot 9" before
// "Spot 10", "Spot 1" before "Spot 01", "Spot 10.gdtf" before "Spot 9.gdtf"
// (no trailing number: plain bytes), "Spot 9" before "Spot 10a".
bool NaturalLess(std::string_view a, std::string_view b);

// A text split once for NaturalLess, for sorting many rows: the text, the
// part before its trailing digits and those digits without leading zeros.
// Views into the text, which must outlive the key.
struct NaturalKey {
    std::string_view text;
    std::string_view prefix;
    std::string_view significantDigits;
};
NaturalKey MakeNaturalKey(std::string_view text);
// -1, 0 or 1 in the order of NaturalLess; 0 only for equal texts.
int CompareNaturalKeys(const NaturalKey& a, const NaturalKey& b);

// Order of names that may end in a blank and a whole integer ("Spot 10"):
// by the part before that blank, a name without such a number first, then
// the number, then plain bytes. Returns -1, 0 or 1.
int CompareNaturalNames(std::string_view a, std::string_view b);

// Order of the cells of a number column ("-10.500", "45.0°", "12.50 kg",
// "7"): a cell that starts with a decimal number (after blanks; a sign,
// decimals and an exponent allowed; whatever follows it, such as a unit, is
// not read) by that number; cells that are not blank but do not start with
// a number after all numbers, in byte order; blank cells last. Descending
// order reverses the numbers among themselves and the other cells among
// themselves; numbers stay first and blank cells last. Returns -1, 0 or 1; 0 for equal numbers (so "2" and "2.0" tie)
// and for two blank cells.
int CompareNumberCells(std::string_view a, std::string_view b, bool ascending = true);

// Sorts items by their keys (`keys[i]` belongs to `items[i]`), ordered by
// `less` on the keys; the keys stay in place, only indices move.
template <class T, class Key, class Less>
void SortByKeyList(std::vector<T>& items, const std::vector<Key>& keys, Less less) {
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(keys[a], keys[b]); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t index : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

// Sorts items by keys made once per item (`makeKey(item)`), ordered by
// `less` on the keys: for orders whose comparison would otherwise split
// texts again in every comparison.
template <class T, class MakeKey, class Less>
void SortByKeys(std::vector<T>& items, MakeKey makeKey, Less less) {
    std::vector<decltype(makeKey(items.front()))> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(makeKey(item));
    SortByKeyList(items, keys, less);
}

template <size_t N>
std::array<NaturalKey, N> MakeNaturalKeys(const std::array<std::string_view, N>& texts) {
    std::array<NaturalKey, N> keys;
    for (size_t i = 0; i < N; ++i)
        keys[i] = MakeNaturalKey(texts[i]);
    return keys;
}

// Texts compared in turn by CompareNaturalKeys (the first that differs
// decides); 0 when all are equal.
template <size_t N>
int CompareNaturalKeys(const std::array<NaturalKey, N>& a, const std::array<NaturalKey, N>& b) {
    for (size_t i = 0; i < N; ++i) {
        if (const int order = CompareNaturalKeys(a[i], b[i]); order != 0)
            return order;
    }
    return 0;
}

// Rows ordered by a few texts in turn (natural order), equal rows by UUID:
// `texts(item)` gives the texts (as an array of views), `uuid(item)` the
// UUID. Each distinct text of a column is split and ordered once; the rows
// are then sorted by their texts' ranks.
template <class T, size_t N, class Texts, class Uuid>
void SortRowsByNaturalTexts(std::vector<T>& items, Texts texts, Uuid uuid) {
    struct Key {
        std::array<uint32_t, N> ranks{};
        std::string_view uuid;
    };
    static_assert(std::is_lvalue_reference_v<decltype(uuid(items.front()))>,
                  "the UUID must outlive the sort: return a reference");
    std::vector<std::array<std::string_view, N>> rowTexts;
    rowTexts.reserve(items.size());
    for (const T& item : items)
        rowTexts.push_back(texts(item));
    std::vector<Key> keys(items.size());
    for (size_t column = 0; column < N; ++column) {
        std::unordered_map<std::string_view, uint32_t> idOf;
        std::vector<std::string_view> distinct;
        std::vector<uint32_t> idOfRow(items.size());
        for (size_t row = 0; row < items.size(); ++row) {
            const auto [it, added] = idOf.try_emplace(rowTexts[row][column], static_cast<uint32_t>(distinct.size()));
            if (added)
                distinct.push_back(it->first);
            idOfRow[row] = it->second;
        }
        std::vector<NaturalKey> distinctKeys;
        distinctKeys.reserve(distinct.size());
        for (std::string_view text : distinct)
            distinctKeys.push_back(MakeNaturalKey(text));
        std::vector<uint32_t> byOrder(distinct.size());
        for (uint32_t i = 0; i < byOrder.size(); ++i)
            byOrder[i] = i;
        std::sort(byOrder.begin(), byOrder.end(),
                  [&](uint32_t a, uint32_t b) { return CompareNaturalKeys(distinctKeys[a], distinctKeys[b]) < 0; });
        std::vector<uint32_t> rankOfId(distinct.size());
        for (uint32_t rank = 0; rank < byOrder.size(); ++rank)
            rankOfId[byOrder[rank]] = rank;
        for (size_t row = 0; row < items.size(); ++row)
            keys[row].ranks[column] = rankOfId[idOfRow[row]];
    }
    for (size_t row = 0; row < items.size(); ++row)
        keys[row].uuid = uuid(items[row]);
    SortByKeyList(items, keys,
                  [](const Key& a, const Key& b) { return a.ranks != b.ranks ? a.ranks < b.ranks : a.uuid < b.uuid; });
}
