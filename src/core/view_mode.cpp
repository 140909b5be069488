/*
 * Pure rules that settle the frame's view from what the world holds, step the view on Tab, and
 * derive the engine sound's volume from view and menu state.
 */
#include "core/view_mode.h"

ViewMode view_settle(ViewMode mode, const ViewFacts& f)
{
    if (f.have_track && mode == VIEW_TITLE)
        mode = VIEW_RIDER;
    if (f.viewed_is_player && mode != VIEW_EDITOR && mode != VIEW_RIDER && mode != VIEW_CHASE)
        mode = VIEW_RIDER;
    if (!f.have_viewed_rider && mode != VIEW_EDITOR && mode != VIEW_TITLE)
        mode = VIEW_FREE;
    // Checked last, so a missing track overrides every earlier step: rider view with no rider
    // becomes free above and then title here.
    if (!f.have_track)
        mode = VIEW_TITLE;
    return mode;
}

ViewMode view_after_tab(ViewMode mode, bool editor_enabled)
{
    switch (mode) {
    case VIEW_RIDER: return editor_enabled ? VIEW_EDITOR : VIEW_CHASE;
    case VIEW_CHASE: return VIEW_FREE;
    case VIEW_FREE: return VIEW_RIDER;
    case VIEW_EDITOR: return VIEW_CHASE;
    case VIEW_TITLE: return VIEW_TITLE;
    }
    return mode;
}

double view_engine_volume(ViewMode mode, bool paused, bool menu_shown, bool viewed_is_player,
                          double configured_volume)
{
    double factor = 1;
    if (paused || mode == VIEW_EDITOR)
        factor = 0;
    else if (menu_shown)
        factor = viewed_is_player ? 0 : 0.25;
    // Behind a menu, viewing another rider, volume 10: 0.25 * 10 * 0.1 = 0.25; the clamp keeps any
    // configured value within 0..1.
    double volume = factor * configured_volume * 0.1;
    return volume > 0 ? (volume < 1 ? volume : 1) : 0;
}
