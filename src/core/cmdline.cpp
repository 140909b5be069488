/*
 * Parses the command line into GameOptions. Scan walks argv from index 1, and each argument is
 * tried against the RULES table; a matched option's value is read by its kind and passed to the
 * rule's apply lambda. "--open-home" returns at once, "--" makes every later argument a file, any
 * other argument starting with '-' is an error, and at most one plain argument is taken as the
 * file. Errors set the message and return CMDLINE_ERROR; options that no longer act only add a
 * warning.
 */
#include "core/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// i is the argument being looked at; match advances it past whatever it consumes and leaves it
// unchanged on no match.
struct Scan {
    int argc;
    const char* const* argv;
    int i;
};

// Matches an option at argv[i]. For value options, "--x v" or "--x=v";
// *value points at the value, or is null when the option ends the line.
bool match(Scan& sc, const char* name, bool takes_value, const char** value)
{
    const char* arg = sc.argv[sc.i];
    size_t n = std::strlen(name);
    if (!takes_value) {
        if (std::strcmp(arg, name) != 0)
            return false;
        sc.i++;
        return true;
    }
    if (std::strcmp(arg, name) == 0) {
        *value = sc.i + 1 < sc.argc ? sc.argv[sc.i + 1] : nullptr;
        sc.i += *value ? 2 : 1;
        return true;
    }
    // The "=" must follow the full name, so "--detail" never matches "--detailx" or
    // "--max-detail-distance"; "--x=" gives an empty value.
    if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        sc.i++;
        return true;
    }
    return false;
}

template <typename T>
T clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// What follows an option, and what a missing or unreadable one means.
enum ValueKind {
    NO_VALUE,
    INT_VALUE,    // "%d"; missing or unreadable: "Bad arg for"
    FLOAT_VALUE,  // "%f"; likewise
    TEXT_VALUE,   // any text; missing: "Missing value for"
    PLAIN_INT,    // atoi (unreadable is 0); missing: "Missing value for"
    CHASE_VALUE,  // "x,y,z"; missing or unreadable: "Bad arg for"
    IGNORED,      // takes a value it does nothing with
};

// Holds every form a value can take; read_value fills only the field its kind uses, and the rest
// stay zero or null.
struct OptionValue {
    int i = 0;
    float f = 0;
    const char* text = nullptr;
    float xyz[3] = {};
};

struct OptionRule {
    const char* name;
    ValueKind kind;
    void (*apply)(GameOptions* o, const OptionValue& v);
};

using V = const OptionValue&;

// Every option but "--" and "--open-home", which end or stop the scan.
const OptionRule RULES[] = {
    {"--fugly", NO_VALUE, [](GameOptions* o, V) { o->fugly = true; }},
    {"--nosound", NO_VALUE, [](GameOptions* o, V) { o->no_sound = true; }},
    {"--novertexarrays", NO_VALUE, [](GameOptions* o, V) { o->no_vertex_arrays = true; }},
    {"--nolearn", NO_VALUE, [](GameOptions* o, V) { o->learn = false; }},
    {"--debug", NO_VALUE, [](GameOptions* o, V) { o->debug_level = 1; }},
    {"--super-debug", NO_VALUE, [](GameOptions* o, V) { o->debug_level = 2; }},
    {"--practice", NO_VALUE, [](GameOptions* o, V) { o->practice = true; }},
    {"--warp", NO_VALUE, [](GameOptions* o, V) { o->warp = true; }},
    {"--texture-detail", INT_VALUE, [](GameOptions* o, V v) { o->texture_detail = clamp(v.i, 0, 4); }},
    {"--ground-texture-detail", INT_VALUE, [](GameOptions* o, V v) { o->ground_texture_detail = clamp(v.i, 0, 4); }},
    {"--roostfrequency", INT_VALUE, [](GameOptions* o, V v) { o->roost_frequency = clamp(v.i, 0, 1000); }},
    {"--erode", FLOAT_VALUE, [](GameOptions* o, V v) { o->erosion = clamp(v.f, 0.0f, 1.0f); }},
    {"--detail", FLOAT_VALUE, [](GameOptions* o, V v) { o->terrain_detail = v.f; }},
    {"--max-detail-distance", FLOAT_VALUE,
     [](GameOptions* o, V v) {
         // The detail fade ends 5 units past the given distance.
         o->max_detail_distance = v.f;
         o->max_detail_fade_end = v.f + 5;
     }},
    {"--lod-scale", FLOAT_VALUE, [](GameOptions* o, V v) { o->lod_scale = clamp(v.f, 1e-6f, 1e6f); }},
    {"--lod-bias", FLOAT_VALUE, [](GameOptions* o, V v) { o->lod_bias = v.f; }},
    {"--lock-fps", FLOAT_VALUE, [](GameOptions* o, V v) { o->lock_fps = v.f; }},
    {"--fake-lag", FLOAT_VALUE, [](GameOptions* o, V v) { o->fake_lag = clamp(double(v.f) * 0.001, 0.0, 1.0); }},
    {"--fake-loss", INT_VALUE, [](GameOptions* o, V v) { o->fake_loss = clamp(v.i, 0, 100); }},
    {"--record-audio", TEXT_VALUE, [](GameOptions* o, V v) { o->record_audio = v.text; }},
    {"--record-video", NO_VALUE, [](GameOptions* o, V) { o->record_video = true; }},
    // An unreadable number leaves the rotation as it was.
    {"--rotate-lineup", TEXT_VALUE, [](GameOptions* o, V v) { std::sscanf(v.text, "%d", &o->rotate_lineup); }},
    {"--editor", NO_VALUE, [](GameOptions* o, V) { o->editor = true; }},
    {"--hidden-pause", NO_VALUE, [](GameOptions* o, V) { o->show_pause_text = false; }},
    {"--hidden-hud", NO_VALUE, [](GameOptions* o, V) { o->show_hud = false; }},
    {"--bikes", IGNORED, nullptr},
    {"--width", PLAIN_INT,
     [](GameOptions* o, V v) {
         o->width = v.i;
         o->width_given = true;
     }},
    {"--height", PLAIN_INT,
     [](GameOptions* o, V v) {
         o->height = v.i;
         o->height_given = true;
     }},
    {"--depth", PLAIN_INT, [](GameOptions* o, V v) { o->depth = v.i; }},
    {"--draw-fps", PLAIN_INT, [](GameOptions* o, V v) { o->draw_fps = v.i; }},
    {"--draw-time", PLAIN_INT, [](GameOptions* o, V v) { o->draw_time = v.i; }},
    {"--draw-ping", PLAIN_INT, [](GameOptions* o, V v) { o->draw_ping = v.i; }},
    {"--draw-render-stats", PLAIN_INT, [](GameOptions* o, V v) { o->draw_render_stats = v.i; }},
    {"--accurate-skip", NO_VALUE, [](GameOptions* o, V) { o->accurate_skip = true; }},
    {"--track", TEXT_VALUE, [](GameOptions* o, V v) { o->track = v.text; }},
    {"--connect", TEXT_VALUE,
     [](GameOptions* o, V v) {
         // An address carrying this prefix is stored from the character after it; any other
         // address is stored as given.
         static const char prefix[] = "kestrum:";
         const char* address = v.text;
         if (std::strncmp(address, prefix, sizeof prefix - 1) == 0)
             address += sizeof prefix - 1;
         o->connect = address;
     }},
    {"--password", TEXT_VALUE, [](GameOptions* o, V v) { o->password = v.text; }},
    {"--chase-center", CHASE_VALUE,
     [](GameOptions* o, V v) {
         for (int k = 0; k < 3; k++)
             o->chase_center[k] = v.xyz[k];
     }},
    {"--glfinish", NO_VALUE, [](GameOptions* o, V) { o->glfinish = true; }},
};

// Reads an option's value by its kind. False with the message set when the
// value is missing or unreadable.
bool read_value(const OptionRule& rule, const char* text, OptionValue* v, std::string* message)
{
    // text is null when a value option ended the line.
    v->text = text;
    bool ok = true;
    switch (rule.kind) {
    case INT_VALUE:
        // A value that does not read, such as "--erode=abc" or "--detail=", fails here with "Bad
        // arg for".
        ok = text && std::sscanf(text, "%d", &v->i) == 1;
        break;
    case FLOAT_VALUE:
        ok = text && std::sscanf(text, "%f", &v->f) == 1;
        break;
    case CHASE_VALUE:
        ok = text && std::sscanf(text, "%f,%f,%f", &v->xyz[0], &v->xyz[1], &v->xyz[2]) == 3;
        break;
    case TEXT_VALUE:
    case PLAIN_INT:
        if (!text) {
            *message = std::string("Missing value for ") + rule.name + "\n";
            return false;
        }
        // Text options also pass through atoi, but their apply reads only text; for PLAIN_INT an
        // unreadable value becomes 0, so "--width abc" sets the width to 0.
        v->i = std::atoi(text);
        break;
    case NO_VALUE:
    // An IGNORED option still consumed the argument after it, but a missing value is not an error.
    case IGNORED:
        break;
    }
    if (!ok)
        *message = std::string("Bad arg for ") + rule.name + "\n";
    return ok;
}

}  // namespace

CmdlineResult cmdline_scan(int argc, const char* const* argv, GameOptions* o,
                           std::string* message, std::string* warnings)
{
    // Index 0 is the program's own name.
    Scan sc{argc, argv, 1};
    bool options_ended = false;
    while (sc.i < argc) {
        const char* arg = argv[sc.i];
        if (!options_ended) {
            const char* text = nullptr;
            const OptionRule* rule = nullptr;
            // Matching is exact or the name plus "=", so at most one rule matches an argument.
            for (const OptionRule& r : RULES)
                if (match(sc, r.name, r.kind != NO_VALUE, &text)) {
                    rule = &r;
                    break;
                }
            if (rule) {
                OptionValue v;
                if (!read_value(*rule, text, &v, message))
                    return CMDLINE_ERROR;
                if (rule->kind == IGNORED)
                    *warnings += std::string(rule->name) + " doesn't do anything anymore\n";
                else
                    rule->apply(o, v);
                // match has already moved past the option and its value.
                continue;
            }
            if (match(sc, "--open-home", false, &text))
                return CMDLINE_OPEN_HOME;
            // After "--" even arguments starting with '-' are taken as the file.
            if (std::strcmp(arg, "--") == 0) {
                options_ended = true;
                sc.i++;
                continue;
            }
            // A lone "-" also counts as a bad option.
            if (arg[0] == '-') {
                *message = std::string("bad option '") + arg + "'\n";
                return CMDLINE_ERROR;
            }
        }
        // A second plain argument is an error once a file has been taken.
        if (!o->file.empty()) {
            *message = "Too many files!\n";
            return CMDLINE_ERROR;
        }
        o->file = arg;
        sc.i++;
    }
    return CMDLINE_RUN;
}
