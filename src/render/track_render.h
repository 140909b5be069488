// What the renderer makes of a loaded track: the GL textures and models its
// records name (their ids are filled into the records, which the loader
// left at 0), and the ground's level of detail and composed textures. Made
// once after each load of a track; the track loader itself does no GL work.
#pragma once
#include "render/terrain_render.h"

struct Track;

struct TrackRenderSettings {
    TerrainRenderSettings terrain;
    bool shaders = false;     // the per-pixel programs are in use
    int texture_units = 1;    // statues' normal maps need 2 with shaders, specular maps 3
};

struct TrackRender {
    const Track* track = nullptr;  // the track this was made for; null: nothing made
    unsigned track_loads = 0;      // that track's load count then: a reload makes everything anew
    TerrainRender terrain;         // the ground of that load
};

// True when r was made for this load of t.
bool track_render_made_for(const TrackRender* r, const Track* t);

// After t was loaded: loads every texture and model its records name, in
// the order the track's files were read (ground tiles and decals, flaggers,
// billboards, statues with their maps and models, lighting, the map) with
// the texture memory lines of the debug log, drops the decals whose texture
// does not load, and makes the ground's render state. Returns true when the
// ground is composed through a framebuffer object. Needs a GL context.
bool track_render_make(TrackRender* r, Track* t, const TrackRenderSettings& settings);

// Lets the ground's render state go (the textures and models stay in their
// caches until the next sweep). Safe on an empty record and after the
// track itself went away.
void track_render_free(TrackRender* r);
