#pragma once

namespace oskavin::ui {

// A few descriptors held back, for the whole process, for what must not
// fail for want of one when something else has taken all the others: a
// box (its event loop needs a pipe of its own, and the toolkit aborts
// without one) and the last save as the main window closes.
void hold_descriptor_reserve();
void free_descriptor_reserve();
bool descriptor_reserve_held();

// The reserve freed for as long as a box is up, and held again after it
// where it was held before.
class ReserveForBox {
public:
    ReserveForBox() : held_(descriptor_reserve_held()) { free_descriptor_reserve(); }
    ~ReserveForBox()
    {
        if (held_)
            hold_descriptor_reserve();
    }
    ReserveForBox(const ReserveForBox &) = delete;
    ReserveForBox &operator=(const ReserveForBox &) = delete;

private:
    bool held_;
};

} // namespace oskavin::ui
