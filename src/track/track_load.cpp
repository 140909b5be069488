// Loading and freeing the one track, the track hash, and the reuse rules of
// a session asking for a track.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "files/stream.h"
#include "physics/shape.h"
#include "platform/log.h"
#include "files/ripemd160.h"
#include "track/track.h"

namespace {

std::string file_in(const Track* t, const char* file) { return "@" + t->name + "/" + file; }

// Feeds a whole file into the digest; a file that cannot be opened adds
// nothing. The text is handed back for parsing when asked.
bool digest_file(Ripemd160* digest, const std::string& path, std::string* text = nullptr)
{
    std::string bytes;
    if (!stream_read_all(path.c_str(), &bytes))
        return false;
    ripemd160_update(digest, bytes.data(), bytes.size());
    if (text)
        *text = std::move(bytes);
    return true;
}

// Reads an optional scenery file with one of the readers.
void read_optional(Track* t, const char* file, void (*reader)(Track*, Stream*))
{
    Stream* s = stream_open(file_in(t, file).c_str(), "rb");
    if (!s)
        return;
    reader(t, s);
    stream_close(s);
}

void clear_scenery(Track* t)
{
    for (Statue& s : t->statues)
        shape_free(s.shape);
    std::vector<Billboard>().swap(t->billboards);
    std::vector<Statue>().swap(t->statues);
    std::vector<Flagger>().swap(t->flaggers);
    for (auto& row : t->statue_buckets)
        for (auto& list : row)
            std::vector<int>().swap(list);
    t->start_animation = StartAnimation();
    t->lap_board = LapBoard();
    t->lighting = Lighting();
    t->first_track_billboard = 0;
    t->first_track_statue = 0;
    t->map_texture = 0;
}

// The timing and starting gates, each starting gate with its standing
// object 3 ft ahead of the gate position (before the track's own statues).
void read_timing_gates(Track* t, const std::string& text)
{
    t->course = GateCourse();
    if (!text.empty()) {
        if (Stream* st = stream_open_memory(text.data(), text.size(), false)) {
            timing_gates_read(&t->course, st);
            stream_close(st);
        }
    }
    for (StartingGate& g : t->course.starting) {
        double a = g.angle;
        float x = float(g.position[0] - 3 * std::sin(a)), z = float(g.position[2] - 3 * std::cos(a));
        float ground = t->hf.vertex_count > 0 ? float(terrain_height(&t->hf, x, z)) : 0.0f;
        g.object = statue_add(t, x, g.position[1] - ground, z, g.angle, "@startgate.jm", "@startgate.ppm",
                              "@startgate.shp");
    }
    starting_gates_pose(t, &t->course);
    if (terrain_settings.debug_level >= 1 && !t->course.gates.empty())
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n",
                   int(t->course.gates.size()), t->course.first_count, t->course.normal_count);
}

bool fail(Track* t)
{
    clear_scenery(t);
    t->course = GateCourse();
    t->name.clear();
    t->title.clear();
    t->loaded = false;
    return false;
}

}  // namespace

void starting_gates_pose(Track* t, const GateCourse* course)
{
    for (const StartingGate& g : course->starting) {
        if (g.object < 0 || size_t(g.object) >= t->statues.size())
            continue;
        Statue& st = t->statues[size_t(g.object)];
        statue_orient(t, &st);  // the base: yaw on the ground
        double a = starting_gate_tilt(g.raise), c = std::cos(a), s = std::sin(a);
        float y[3], z[3];
        for (int k = 0; k < 3; k++) {
            y[k] = float(st.rotation[1][k] * c + st.rotation[2][k] * s);
            z[k] = float(st.rotation[2][k] * c - st.rotation[1][k] * s);
        }
        for (int k = 0; k < 3; k++) {
            st.rotation[1][k] = y[k];
            st.rotation[2][k] = z[k];
        }
    }
}

std::string track_hash_hex(const uint8_t hash[20])
{
    char hex[41];
    for (int k = 0; k < 20; k++)
        std::snprintf(hex + 2 * k, 3, "%02x", hash[k]);
    return hex;
}

bool track_load(Track* t)
{
    // 1. Title from the catalogue.
    int index = track_find(t->name.c_str());
    t->title = index >= 0 ? track_catalogue.titles[size_t(index)] : t->name;
    t->loaded = false;
    if (t->name.empty())
        return fail(t);

    // 2-3. The digest and empty scenery lists.
    Ripemd160 digest;
    ripemd160_init(&digest);
    clear_scenery(t);
    t->billboards.reserve(16);
    t->statues.reserve(16);
    t->flaggers.reserve(16);

    // 4. The ground files that decide how the ground behaves.
    for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
        digest_file(&digest, file_in(t, file));

    // 5. The ground itself.
    std::string folder = "@" + t->name;
    if (terrain_settings.debug_level >= 1)
        log_printf("Loading '%s'\n", folder.c_str());
    if (!terrain_load(&t->hf, folder.c_str()))
        return fail(t);

    // 6. Timing gates and the starting gate statues.
    std::string gates;
    digest_file(&digest, file_in(t, "timing_gates"), &gates);
    read_timing_gates(t, gates);

    // 7. Roost particle slots.
    for (int k = 0; k < TRACK_PARTICLE_SLOTS; k++)
        billboard_add(t, 0, 0, 0, 1, 1, nullptr);

    // 8. Flaggers.
    read_optional(t, "flaggers", scenery_read_flaggers);

    // 9. The track's own billboards.
    t->first_track_billboard = int(t->billboards.size());
    t->first_track_statue = int(t->statues.size());
    read_optional(t, "billboards", scenery_read_billboards);

    // 10. Statues: their placement is part of the hash.
    std::string statues;
    if (digest_file(&digest, file_in(t, "statues"), &statues))
        read_optional(t, "statues", scenery_read_statues);

    // 11. Lighting. (The map picture and every other texture and model the
    // records name are loaded by the renderer after load.)
    Stream* light = stream_open(file_in(t, "lighting").c_str(), "rb");
    lighting_read(t, light);
    stream_close(light);

    // 12. Collision buckets.
    statues_bucket_rebuild(t);

    // 13. Every distinct statue shape file, in order of first use.
    std::set<std::string> hashed;
    for (const Statue& s : t->statues)
        if (s.shape && hashed.insert(s.shape_name).second)
            digest_file(&digest, s.shape_name);

    // 14. The hash.
    ripemd160_final(&digest, t->hash);
    t->loaded = true;
    t->loads++;
    return true;
}

void track_free(Track* t)
{
    log_printf("Deallocating track\n");
    t->course = GateCourse();
    clear_scenery(t);
    terrain_free(&t->hf);
    t->loaded = false;
    t->name.clear();
    t->title.clear();
    log_printf("Finished deallocating track\n");
}

bool track_use_loads(const Track* t, const char* name, bool online)
{
    bool same = t->loaded && name && t->name == name;
    return !(same && (!online || !t->hf.changed));
}

bool track_use(Track* t, const char* name, bool online)
{
    if (!track_use_loads(t, name, online)) {
        if (online)
            t->hf.frozen = true;
        return true;
    }
    if (t->loaded || !t->name.empty())
        track_free(t);
    t->name = name ? name : "";
    if (!track_load(t))
        return false;
    if (online)
        t->hf.frozen = true;
    return true;
}
