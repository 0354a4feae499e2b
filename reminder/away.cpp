#include "reminder/away.h"

#include <algorithm>

namespace oskavin {

using std::chrono::nanoseconds;

std::optional<nanoseconds> AwayWatch::look(nanoseconds now, nanoseconds idle, bool locked)
{
    const nanoseconds last_input = now - std::max(idle, nanoseconds::zero());
    if (locked || idle >= AWAY_AFTER) {
        // A locked screen may report less idle time than a look before did
        // (some desktops count it again from the lock): the absence keeps its
        // earliest start.
        left_at_ = left_at_ ? std::min(*left_at_, last_input) : last_input;
        return std::nullopt;
    }
    if (!left_at_)
        return std::nullopt;
    const nanoseconds absence = last_input - *left_at_;
    left_at_.reset();
    return std::max(absence, nanoseconds::zero());
}

long long whole_minutes(nanoseconds absence)
{
    return std::chrono::duration_cast<std::chrono::minutes>(absence).count();
}

} // namespace oskavin
