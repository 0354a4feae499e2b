#include "reminder/break_desktop.h"

#include "ui/trace.h"

#include <canberra.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace oskavin {

namespace {

// Whether the kernel has a sound card that plays: ALSA, asked without one,
// writes its complaints to the console.
bool has_sound_card()
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with('p'))
            return true;
    }
    return false;
}

// One context for the whole run, opened at the first alert: through the
// desktop's sound server (PulseAudio, or PipeWire in its place), else
// straight to the sound card when there is one; null when neither plays.
ca_context *sound_context()
{
    static ca_context *const context = []() -> ca_context * {
        ca_context *made = nullptr;
        if (const int error = ca_context_create(&made); error != CA_SUCCESS) {
            ui::trace_failure("no sound for the alerts", ca_strerror(error));
            return nullptr;
        }
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "OSKAVIN", CA_PROP_APPLICATION_ID, "oskavin",
                                nullptr);
        int error = ca_context_set_driver(made, "pulse");
        if (error == CA_SUCCESS)
            error = ca_context_open(made);
        if (error != CA_SUCCESS && has_sound_card()) {
            error = ca_context_set_driver(made, "alsa");
            if (error == CA_SUCCESS)
                error = ca_context_open(made);
        }
        if (error != CA_SUCCESS) {
            ui::trace_failure("no sound for the alerts", ca_strerror(error));
            ca_context_destroy(made);
            return nullptr;
        }
        return made;
    }();
    return context;
}

void play_alarm() noexcept
{
    ca_context *context = sound_context();
    if (!context)
        return;
    // The sound theme may lack the sound, or the server refuse it: the
    // alert is then silent, and the trace says why.
    const int error = ca_context_play(context, 0, CA_PROP_EVENT_ID, "alarm-clock-elapsed",
                                      CA_PROP_EVENT_DESCRIPTION, "Đã đến giờ nghỉ giải lao", nullptr);
    if (error != CA_SUCCESS)
        ui::trace_failure("the alert's sound did not play", ca_strerror(error));
}

} // namespace

BreakDesktop system_break_desktop()
{
    BreakDesktop desktop;
    desktop.play_alert_sound = play_alarm;
    return desktop;
}

} // namespace oskavin
