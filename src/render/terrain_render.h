// Drawing the ground: the per-frame split and draw of the terrain quadtree
// (track/terrain_lod.h) with one triangle fan per drawn node, the texture
// each node uses, and the per-frame refresh of the level of detail and the
// composed ground textures (render/ground_textures.h).
#pragma once
#include "core/vec.h"
#include "render/ground_textures.h"
#include "track/terrain_lod.h"

struct HeightField;

// How the ground of the tracks loaded from now on is drawn.
struct TerrainRenderSettings {
    float detail = 1.0f;              // geometric detail of the level of detail (> 0)
    int ground_texture_setting = 2;   // composed textures of 32 << setting texels (0..5)
    bool framebuffer_objects = false; // compose through a framebuffer object when the GL side has them
};

// What the renderer keeps of one height field: its level of detail from
// the camera and its composed textures. Made after the track is loaded,
// freed before the next one is drawn.
struct TerrainRender {
    const HeightField* hf = nullptr;  // the ground drawn; null: nothing made
    TerrainLod lod;
    GroundTextures textures;
};

// Makes everything for hf: the complete error pass, the low-detail textures,
// the composed texture sets and, when the settings ask for one and the GL
// side has them, a framebuffer ("Using frame buffer objects" is then logged
// and returned true; the resolution is the configured one, else at most
// 256). Needs a current GL context.
bool terrain_render_create(TerrainRender* r, const HeightField* hf, const TerrainRenderSettings& settings);
// Deletes the textures and the framebuffer; r is empty afterwards. Safe on
// an empty record, and after the height field itself went away.
void terrain_render_free(TerrainRender* r);

// Immediate mode instead of vertex arrays (--novertexarrays).
void terrain_render_set_vertex_arrays(bool on);
// Finest ground texture window level used (0-4, --ground-texture-detail).
void terrain_render_set_min_texture_level(int level);

// The camera of this frame: position and view direction.
void terrain_render_view(TerrainRender* r, Vec3 position, Vec3 direction);

// Once a frame after the camera is known: the first frame of a ground
// finishes its error pass, later frames spend a budget of 1000 units on
// it; at most one low-detail texture whose shading changed is rebuilt; then
// the composed textures follow the camera.
void terrain_render_update(TerrainRender* r);

// Draws the ground for the camera of this frame. The caller has set the
// matrices, fog and lighting; the ground is drawn front to back, so with
// the depth test on, hidden ground costs little.
void terrain_render(TerrainRender* r);

// quick: error pass with a budget of 1000 units and at most one dirty
// low-detail texture rebuilt. Otherwise the error pass runs to the end and
// the camera cell is forgotten so the windows are composed again.
void terrain_refresh(TerrainRender* r, bool quick);
