/*
 * Maps a key press to a viewer action and sorts the actions by how they behave. viewer_action
 * settles the keys whose meaning depends on a modifier first and looks up the rest in a table; the
 * other functions take the resulting action, to tell whether it moves in time, repeats while held,
 * or steps by presents.
 */
#include "backends/viewer/viewer_keys.h"

namespace {

struct Binding {
    ViewerKey key;
    ViewerAction action;
};

// Period, comma and Enter are absent because Shift or Alt decides what they do. A key listed twice
// would get its first action.
constexpr Binding bindings[] = {
    {ViewerKey::space, ViewerAction::pause},
    {ViewerKey::p, ViewerAction::pause},
    {ViewerKey::plus, ViewerAction::volume_up},
    {ViewerKey::equals, ViewerAction::volume_up},
    {ViewerKey::keypad_plus, ViewerAction::volume_up},
    {ViewerKey::minus, ViewerAction::volume_down},
    {ViewerKey::keypad_minus, ViewerAction::volume_down},
    {ViewerKey::m, ViewerAction::mute},
    {ViewerKey::f12, ViewerAction::screenshot},
    {ViewerKey::print_screen, ViewerAction::screenshot},
    {ViewerKey::f1, ViewerAction::help},
    {ViewerKey::h, ViewerAction::help},
    {ViewerKey::f11, ViewerAction::fullscreen},
    {ViewerKey::left, ViewerAction::seek_back},
    {ViewerKey::right, ViewerAction::seek_forward},
    {ViewerKey::home, ViewerAction::seek_start},
    {ViewerKey::digit_1, ViewerAction::view_palette},
    {ViewerKey::digit_2, ViewerAction::view_texture},
    {ViewerKey::digit_3, ViewerAction::view_depth},
    {ViewerKey::digit_4, ViewerAction::view_mesh},
    {ViewerKey::digit_5, ViewerAction::view_chip},
    {ViewerKey::digit_6, ViewerAction::view_tracker},
};

}  // namespace

ViewerAction viewer_action(ViewerKeyPress press) {
    // Must come before the next test, which turns away the other Alt combinations. Enter alone
    // reaches the table and finds nothing.
    if (press.key == ViewerKey::enter && press.alt && !press.ctrl_or_meta) return ViewerAction::fullscreen;
    if (press.alt || press.ctrl_or_meta) return ViewerAction::none;
    if (press.key == ViewerKey::period)
        return press.shift ? ViewerAction::step_forward_far : ViewerAction::step_forward;
    if (press.key == ViewerKey::comma) return press.shift ? ViewerAction::step_back_far : ViewerAction::step_back;
    // Shift is not looked at here, so Shift+M still mutes.
    for (const Binding& binding : bindings)
        if (binding.key == press.key) return binding.action;
    return ViewerAction::none;
}

bool moves_in_time(ViewerAction action) {
    switch (action) {
    case ViewerAction::seek_back:
    case ViewerAction::seek_forward:
    case ViewerAction::seek_start:
    case ViewerAction::step_back:
    case ViewerAction::step_forward:
    case ViewerAction::step_back_far:
    case ViewerAction::step_forward_far: return true;
    default: return false;
    }
}

bool acts_on_repeat(ViewerAction action) {
    // A toggle such as pause is left out, or holding its key would flip it back and forth.
    return action == ViewerAction::volume_up || action == ViewerAction::volume_down || moves_in_time(action);
}

int64_t step_presents(ViewerAction action) {
    switch (action) {
    case ViewerAction::step_back: return -1;
    case ViewerAction::step_forward: return 1;
    case ViewerAction::step_back_far: return -step_far_presents;
    case ViewerAction::step_forward_far: return step_far_presents;
    // The seeks end here too: they move in time, but by milliseconds and not by presents.
    default: return 0;
    }
}
