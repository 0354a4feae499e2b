#pragma once

#include "store/file_reading.h"

#include <cstdint>
#include <string>
#include <string_view>

// The name of a save's temporary file, which the save makes and the clean-up
// after a kill reads: ".<name>.saving-" and 32 hexadecimal digits, a name no
// person types. The digits are 12 of the hash of the content the save expects
// to swap out, 12 of the hash of the content it brings, and 8 random. Only
// the store's own files include this.
namespace oskavin::file_calls {

inline constexpr std::size_t TEMPORARY_DIGITS = 32;

// ".<name>.saving-" beside the file `target`, bare where `target` is.
std::string temporary_prefix(const std::string &target);
// A fresh name after `prefix`, carrying both hashes.
std::string temporary_name(const std::string &prefix, const ContentHash &expected, const ContentHash &brought);
// Whether what follows the prefix is the digits of a temporary name.
bool is_temporary_suffix(std::string_view suffix);

// The hashes a temporary name carries, each cut to its 12 digits.
struct CarriedHashes {
    std::uint64_t expected = 0;
    std::uint64_t brought = 0;
};
CarriedHashes carried_hashes(std::string_view name);
// A hash cut as a temporary name carries it.
std::uint64_t as_carried(const ContentHash &hash);
// The digits an older build's save put in the name for `bytes`: its hash
// mixed the words one after another. A leftover of such a save is told by
// these, so that the clean-up handles it as that build's would.
std::uint64_t as_carried_by_older_saves(std::string_view bytes);

} // namespace oskavin::file_calls
