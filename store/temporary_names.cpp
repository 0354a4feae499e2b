#include "store/temporary_names.h"

#include "store/file_calls.h"

namespace oskavin::file_calls {

namespace {

constexpr std::size_t HASH_DIGITS = 12;
constexpr std::uint64_t HASH_MASK = (std::uint64_t(1) << (4 * HASH_DIGITS)) - 1;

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
    const std::string digits(name.substr(name.size() - TEMPORARY_DIGITS));
    return {std::stoull(digits.substr(0, HASH_DIGITS), nullptr, 16),
            std::stoull(digits.substr(HASH_DIGITS, HASH_DIGITS), nullptr, 16)};
}

std::uint64_t as_carried(const ContentHash &hash)
{
    return hash.value() & HASH_MASK;
}

} // namespace oskavin::file_calls
