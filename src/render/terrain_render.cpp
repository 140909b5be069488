// Ground drawing: node texture choice, fan output, the per-frame refresh.
#include "render/terrain_render.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "platform/log.h"

namespace {

// When true, draw_fan draws each fan with glDrawArrays from the arrays that terrain_render points
// the client state at. When false, it sends the vertices one by one between glBegin and glEnd.
bool use_vertex_arrays = true;
// The lowest window level node_texture tries; its setter clamps it to 0..4.
int min_texture_level = 1;

// Cells along one side of a fallback block texture, equal to 2 << 6 at level 6.
constexpr int BLOCK_CELLS = 128;

// One fan's vertices, reused for every fan.
float fan_positions[10 * 3];
// A fan has at most 10 vertices; slot k of both arrays is the same vertex. They are file-wide
// because terrain_render sets the GL array pointers to them once per frame.
float fan_texcoords[10 * 2];

// bound is the last texture set; any_bound starts false so the first fan sets the state even when
// its texture is 0.
struct DrawState {
    const TerrainRender* r;
    GLuint bound = 0;
    bool any_bound = false;
};

// The texture a node of depth d uses, its level and its cell origin.
GLuint node_texture(const TerrainRender* r, int d, int a, int b, int* level, int* base_i, int* base_j)
{
    // A node at depth d spans 2 << (n - d) cells. The search starts at the level whose tile
    // matches that span and picks the first ready tile of a placed 4x4 window that holds the
    // node's corner. Example: n 10, d 4, a 3, b 1 gives i0 384 and j0 128. At t 6 (size 128) that
    // is tile (3, 1); with origin (2, 0) it is slot 1 + 4 * 1 = 5.
    const HeightField* hf = r->hf;
    int n = hf->order;
    int node_cells = 2 << (n - d);
    int i0 = a * node_cells, j0 = b * node_cells;
    const GroundWindows& w = r->textures.windows;
    for (int t = std::max(n - d, min_texture_level); t < GROUND_WINDOW_LEVELS && w.placed; t++) {
        int size = 2 << t;
        int tx = i0 / size, tz = j0 / size;
        int ox = w.origin_x[t], oz = w.origin_z[t];
        if (tx < ox || tz < oz || tx >= ox + 4 || tz >= oz + 4)
            continue;
        int slot = (tx - ox) + 4 * (tz - oz);
        if (w.ready[t][slot] && w.texture[t][slot]) {
            *level = t;
            *base_i = tx * size;
            *base_j = tz * size;
            return GLuint(w.texture[t][slot]);
        }
    }
    // Otherwise a level-6 block is used: 1 << (n - 6) blocks per side, for example 16 for n 10,
    // with the block indices clamped to the last one. An index past the block list yields 0, which
    // draws the node untextured.
    int blocks = n >= 6 ? 1 << (n - 6) : 1;
    int bx = std::min(i0 / BLOCK_CELLS, blocks - 1), bz = std::min(j0 / BLOCK_CELLS, blocks - 1);
    *level = 6;
    *base_i = bx * BLOCK_CELLS;
    *base_j = bz * BLOCK_CELLS;
    size_t k = size_t(bx) + size_t(blocks) * size_t(bz);
    return k < r->textures.blocks.size() ? GLuint(r->textures.blocks[k]) : 0;
}

void draw_fan(void* user, int d, int a, int b, const int* vi, const int* vj, int count)
{
    DrawState& st = *static_cast<DrawState*>(user);
    const HeightField* hf = st.r->hf;
    int level = 6, base_i = 0, base_j = 0;
    GLuint tex = node_texture(st.r, d, a, b, &level, &base_i, &base_j);
    // Rebinds only when the texture changes from the previous fan, which cuts state changes for
    // runs of nodes sharing a window tile.
    if (!st.any_bound || tex != st.bound) {
        glDisable(GL_BLEND);
        if (tex) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        st.bound = tex;
        st.any_bound = true;
    }
    // Texture coordinates run from the texture's own origin, so a node's far
    // edge reads 1.0 rather than wrapping back to 0.
    float inv = 1.0f / float(2 << level);
    // Heights are stored row by row with vertex_count per row, so vertex (i, j) is at i + p * j.
    int p = hf->vertex_count;
    for (int k = 0; k < count; k++) {
        fan_positions[3 * k] = float(vi[k]) * hf->spacing;
        fan_positions[3 * k + 1] = hf->heights[size_t(vi[k]) + size_t(p) * size_t(vj[k])];
        fan_positions[3 * k + 2] = float(vj[k]) * hf->spacing;
        fan_texcoords[2 * k] = float(vi[k] - base_i) * inv;
        fan_texcoords[2 * k + 1] = float(vj[k] - base_j) * inv;
    }
    if (use_vertex_arrays) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, count);
        return;
    }
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < count; k++) {
        glTexCoord2fv(fan_texcoords + 2 * k);
        glVertex3fv(fan_positions + 3 * k);
    }
    glEnd();
}

}  // namespace

// Frees any previous state first, and returns false when the height field is missing or empty.
// Otherwise it returns whether frame buffer objects are used. The texture size is 32 << setting,
// 32..1024; without frame buffer objects it is capped at 256, so setting 4 gives 512, then 256.
bool terrain_render_create(TerrainRender* r, const HeightField* hf, const TerrainRenderSettings& settings)
{
    terrain_render_free(r);
    if (!hf || hf->heights.empty())
        return false;
    r->hf = hf;
    terrain_lod_init(&r->lod, hf, settings.detail);
    terrain_errors_update(&r->lod, hf, -1);
    int configured = 32 << std::clamp(settings.ground_texture_setting, 0, 5);
    bool fbo = settings.framebuffer_objects && gl_caps.framebuffer_object && gl_ep.glGenFramebuffersEXT;
    ground_textures_create(&r->textures, hf, fbo ? configured : std::min(configured, 256), fbo);
    if (fbo)
        log_printf("Using frame buffer objects\n");
    return fbo;
}

// Resetting to a default TerrainRender nulls hf, so later update, render and refresh calls return
// at once.
void terrain_render_free(TerrainRender* r)
{
    ground_textures_free(&r->textures);
    *r = TerrainRender();
}

void terrain_render_set_vertex_arrays(bool on) { use_vertex_arrays = on; }

void terrain_render_set_min_texture_level(int level) { min_texture_level = std::clamp(level, 0, 4); }

void terrain_render_view(TerrainRender* r, Vec3 position, Vec3 direction)
{
    const double p[3] = {position.x, position.y, position.z}, d[3] = {direction.x, direction.y, direction.z};
    for (int k = 0; k < 3; k++) {
        r->lod.camera[k] = float(p[k]);
        r->lod.view[k] = float(d[k]);
    }
}

// Refreshes quickly once the level-of-detail pass is done, then moves the ground textures around
// the camera set by terrain_render_view.
void terrain_render_update(TerrainRender* r)
{
    if (!r->hf || r->hf->heights.empty())
        return;
    terrain_refresh(r, r->lod.pass_done);
    ground_textures_update(&r->textures, r->hf, r->lod.camera, min_texture_level);
}

void terrain_render(TerrainRender* r)
{
    if (!r->hf || r->hf->heights.empty())
        return;
    // The split pass runs before the nodes are drawn, so the fans follow this frame's camera.
    terrain_split_pass(&r->lod, r->hf);
    glColor4ub(255, 255, 255, 255);
    if (use_vertex_arrays) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, fan_positions);
        glTexCoordPointer(2, GL_FLOAT, 0, fan_texcoords);
    }
    DrawState st{r};
    terrain_draw_nodes(&r->lod, r->hf, draw_fan, &st);
    if (use_vertex_arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    TerrainLod& lod = r->lod;
    // The frame counter wraps from the largest int back to 1, so it never turns negative and never
    // becomes 0 after a wrap.
    lod.frame = lod.frame == 2147483647 ? 1 : lod.frame + 1;
}

// A quick refresh passes 1000 to terrain_errors_update and keeps the placed windows. A full
// refresh passes -1, moves the view cell far off and unplaces the windows, so the next update
// places them anew.
void terrain_refresh(TerrainRender* r, bool quick)
{
    if (!r->hf || r->hf->heights.empty())
        return;
    terrain_errors_update(&r->lod, r->hf, quick ? 1000 : -1);
    low_detail_refresh(&r->textures, r->hf, 1, r->lod.frame);
    if (!quick) {
        r->lod.view_cell_x = -1000000;
        r->lod.view_cell_z = -1000000;
        r->textures.windows.placed = false;
    }
}
