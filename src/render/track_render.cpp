// Loading what a track's records name into the texture and model caches,
// and the ground's render state.
#include "render/track_render.h"

#include <string>
#include <vector>

#include "platform/log.h"
#include "render/model.h"
#include "render/texture.h"
#include "track/track.h"

namespace {

// An empty name gives 0 without asking the cache; the GL id is stored as an int.
int load(const std::string& name) { return name.empty() ? 0 : int(texture_load(name.c_str())); }

void memory_line(int debug_level, const char* after)
{
    // texture_memory counts the current generation, so each line shows the running total so far.
    if (debug_level >= 1)
        log_printf("%lu bytes texture memory used after %s\n", (unsigned long)texture_memory(), after);
}

void resolve_ground(HeightField* hf)
{
    for (int k = 0; k < hf->surface_count; k++) {
        SurfaceType& s = hf->surfaces[k];
        s.texture = load(s.texture_name);
        for (RoostType& rt : s.roost)
            rt.texture = load(rt.texture_name);
    }
    // A decal whose picture does not load is left out, and the buckets made
    // again without it.
    std::vector<Decal> kept;
    // kept preserves the order of the decals that load, so their indices can shift.
    for (Decal& d : hf->decals) {
        d.texture = load(d.texture_name);
        if (d.texture)
            kept.push_back(d);
    }
    // The buckets hold decal indices, so once any decal is dropped every bucket is cleared and
    // each remaining decal is inserted again under its new index.
    if (kept.size() != hf->decals.size()) {
        hf->decals.swap(kept);
        for (auto& row : hf->decal_buckets)
            for (std::vector<int>& bucket : row)
                bucket.clear();
        for (size_t i = 0; i < hf->decals.size(); i++)
            terrain_decal_insert(hf, int(i));
    }
}

void resolve_billboards(Track* t, size_t first, size_t end)
{
    // end is clamped to the number of billboards.
    for (size_t i = first; i < end && i < t->billboards.size(); i++) {
        Billboard& b = t->billboards[i];
        b.texture = load(b.texture_name);
    }
}

void resolve_flaggers(Track* t)
{
    StartAnimation& sa = t->start_animation;
    // The start animation has five textures and the lap board four.
    for (int k = 0; k < 5; k++)
        sa.textures[k] = load(sa.texture_names[k]);
    LapBoard& lb = t->lap_board;
    for (int k = 0; k < 4; k++)
        lb.textures[k] = load(lb.texture_names[k]);
    for (Flagger& f : t->flaggers) {
        f.normal_texture = load(f.normal_name);
        f.alert_texture = load(f.alert_name);
    }
    // The start marshal, lap board and flag marshals stand on the
    // billboards after the particles.
    resolve_billboards(t, TRACK_PARTICLE_SLOTS, size_t(t->first_track_billboard));
}

// Tries the candidate names in order and returns the first that loads, or 0 when none does.
int first_map(const Statue& s, const char* suffix)
{
    for (const std::string& name : statue_map_candidates(s.texture_name, s.model_name, suffix))
        if (int id = load(name))
            return id;
    return 0;
}

void resolve_statues(Track* t, const TrackRenderSettings& settings)
{
    for (Statue& s : t->statues) {
        s.texture = load(s.texture_name);
        // Without shaders both maps are looked for; with shaders 2 units allow only the normal map
        // and 3 allow both.
        s.normal_map = !settings.shaders || settings.texture_units >= 2 ? first_map(s, "_norm") : 0;
        s.specular_map = !settings.shaders || settings.texture_units >= 3 ? first_map(s, "_spec") : 0;
        s.model = s.model_name.empty() ? nullptr : model_load(s.model_name.c_str());
    }
}

void resolve_lighting(Lighting* l)
{
    for (int k = 0; k < SKY_FACES; k++)
        l->sky[k] = load(l->sky_names[k]);
    l->environment = load(l->environment_name);
    for (Flare& f : l->flares)
        for (FlareElement& e : f.elements)
            e.texture = load(e.texture_name);
}

}  // namespace

bool track_render_made_for(const TrackRender* r, const Track* t)
{
    // A reload raises the track's load count, so a record made before it no longer counts as made
    // for the track.
    return r->track && r->track == t && t->loaded && r->track_loads == t->loads;
}

bool track_render_make(TrackRender* r, Track* t, const TrackRenderSettings& settings)
{
    // Freed first, so a track that is not loaded leaves r empty and the result false.
    track_render_free(r);
    if (!t->loaded)
        return false;
    int debug = terrain_settings.debug_level;
    resolve_ground(&t->hf);
    memory_line(debug, "hf creation");
    resolve_flaggers(t);
    memory_line(debug, "flagger creation");
    resolve_billboards(t, size_t(t->first_track_billboard), t->billboards.size());
    memory_line(debug, "billboard creation");
    resolve_statues(t, settings);
    memory_line(debug, "statue creation");
    resolve_lighting(&t->lighting);
    // The map picture is looked for as "@" + the track name + "/map.png".
    t->map_texture = load("@" + t->name + "/map.png");
    bool framebuffer = terrain_render_create(&r->terrain, &t->hf, settings.terrain);
    memory_line(debug, "low detail ground textures");
    // track and track_loads are set only here, so track_render_made_for holds only after the whole
    // make.
    r->track = t;
    r->track_loads = t->loads;
    return framebuffer;
}

void track_render_free(TrackRender* r)
{
    // The ground is freed first; the record then goes back to its defaults.
    terrain_render_free(&r->terrain);
    *r = TrackRender();
}
