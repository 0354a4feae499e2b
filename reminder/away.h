#pragma once

#include <chrono>
#include <optional>

namespace oskavin {

// No input for this long, or a locked screen, is away from the computer.
inline constexpr std::chrono::minutes AWAY_AFTER{1};
// An absence this long was a break.
inline constexpr std::chrono::minutes NATURAL_BREAK{5};

// Follows the user's absences from looks at how long they gave no input.
// Times are on one monotonic clock; an absence runs from the last input
// before it to the first input after it, however long before the first look
// it began.
class AwayWatch {
public:
    // One look at `now`: no input for `idle`, and whether the screen is
    // locked. When it finds the user back from an absence, the absence's
    // length.
    std::optional<std::chrono::nanoseconds> look(std::chrono::nanoseconds now, std::chrono::nanoseconds idle,
                                                 bool locked);
    // Whether the last look found the user away.
    bool away() const { return left_at_.has_value(); }
    // An absence under way is no longer followed, e.g. once nothing is asked.
    void forget() { left_at_.reset(); }

private:
    // The last input before the absence under way.
    std::optional<std::chrono::nanoseconds> left_at_;
};

// The whole minutes of an absence, for the log.
long long whole_minutes(std::chrono::nanoseconds absence);

} // namespace oskavin
