#pragma once
// Which key does what for the one watching, the same in the window and the page. Each backend names
// its own keys in these terms; whatever maps to no action is the demo's (Esc skips, as on DOS).
#include <cstdint>

// The keys the controls listen to, by what they type or are labelled, so that + is + on any layout.
enum class ViewerKey : uint8_t {
    other,
    space,
    p,
    plus,
    equals,  // + unshifted on a US keyboard
    minus,
    keypad_plus,
    keypad_minus,
    m,
    f1,
    h,
    f11,
    f12,
    print_screen,
    enter,
    left,
    right,
    home,
    period,
    comma,
    digit_1,  // to digit_6, in order: the views
    digit_2,
    digit_3,
    digit_4,
    digit_5,
    digit_6,
};

struct ViewerKeyPress {
    ViewerKey key = ViewerKey::other;
    bool alt = false;
    bool ctrl_or_meta = false;  // Ctrl, or the Windows or Command key
    bool shift = false;         // only the steps tell it apart
};

enum class ViewerAction : uint8_t {
    none,
    pause,  // and resume
    volume_up,
    volume_down,
    mute,  // and unmute
    screenshot,
    help,  // shown and hidden
    fullscreen,
    seek_back,
    seek_forward,
    seek_start,
    step_back,  // a present at a time, paused
    step_forward,
    step_back_far,  // with Shift
    step_forward_far,
    view_palette,  // each view opened and closed
    view_texture,
    view_depth,
    view_mesh,
    view_chip,
    view_tracker,
};

// Left and Right seek this far.
constexpr uint64_t seek_step_ms = 5000;
// The steps with Shift go this many presents.
constexpr int64_t step_far_presents = 10;
// The presents a step goes, back (negative) or on; 0 for an action that is no step.
int64_t step_presents(ViewerAction action);

// With Ctrl, Alt or the system's key held, a key is the desktop's, except Alt+Enter.
ViewerAction viewer_action(ViewerKeyPress press);

// Held down, the volume steps on and the seeks go on; a toggle acts once a press.
// A seek or a step: an action that needs a run's moments to go to.
bool moves_in_time(ViewerAction action);
bool acts_on_repeat(ViewerAction action);
