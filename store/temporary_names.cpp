/*
 * Builds and reads the names of save temporaries: temporary_name puts 12 digits each of the
 * expected and brought hashes before random digits up to 32, and carried_hashes parses them back
 * from a leftover whose suffix is_temporary_suffix has accepted. as_carried and
 * as_carried_by_older_saves cut a content's hash the same way for comparison.
 */
#include "store/temporary_names.h"

#include "store/file_calls.h"

#include <cstring>

namespace oskavin::file_calls {

namespace {

constexpr std::size_t HASH_DIGITS = 12;
// Each hex digit holds 4 bits, so 12 digits carry 48, and the mask is 2^48 - 1.
constexpr std::uint64_t HASH_MASK = (std::uint64_t(1) << (4 * HASH_DIGITS)) - 1;

std::uint64_t mixed(std::uint64_t state, std::uint64_t word)
{
    state = (state ^ (word * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
    return state ^ (state >> 29);
}

} // namespace

std::string temporary_prefix(const std::string &target)
{
    return sibling(target, '.' + base_name(target) + ".saving-");
}

std::string temporary_name(const std::string &prefix, const ContentHash &expected, const ContentHash &brought)
{
    return prefix + hex_digits(expected.value(), HASH_DIGITS) + hex_digits(brought.value(), HASH_DIGITS)
        + random_digits(TEMPORARY_DIGITS - 2 * HASH_DIGITS);
}

bool is_temporary_suffix(std::string_view suffix)
{
    if (suffix.size() != TEMPORARY_DIGITS)
        return false;
    for (char c : suffix)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

CarriedHashes carried_hashes(std::string_view name)
{
    // This relies on the name ending in the 32 digits that is_temporary_suffix checks.
    const std::string digits(name.substr(name.size() - TEMPORARY_DIGITS));
    return {std::stoull(digits.substr(0, HASH_DIGITS), nullptr, 16),
            std::stoull(digits.substr(HASH_DIGITS, HASH_DIGITS), nullptr, 16)};
}

std::uint64_t as_carried(const ContentHash &hash)
{
    return hash.value() & HASH_MASK;
}

std::uint64_t as_carried_by_older_saves(std::string_view bytes)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const std::uint64_t length = bytes.size();
    for (; bytes.size() >= 8; bytes.remove_prefix(8)) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data(), 8);
        state = mixed(state, word);
    }
    std::uint64_t rest = 0;
    if (!bytes.empty())
        std::memcpy(&rest, bytes.data(), bytes.size());
    // The last 0 to 7 bytes fill one word, with their count in its top byte (3 left gives 3 <<
    // 56), and the total length is mixed last.
    state = mixed(state, rest ^ (static_cast<std::uint64_t>(bytes.size()) << 56));
    return mixed(state, length) & HASH_MASK;
}

} // namespace oskavin::file_calls
