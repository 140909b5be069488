/*
 * Builds a height field's surface types and answers questions about them. The readers take either
 * a "tileinfo" file, where keyword lines fill a builder that "addtile" commits, or a
 * "texturelist", with one type per line. Both readers stop at SURFACE_MAX_TYPES and end with
 * surface_compute_transitions, which has to run after every texture name is known because it
 * matches names across types. Friction and rolling curves hold SURFACE_CURVE_POINTS points in
 * ascending speed, with a speed of 0 ending the curve. The lookups walk them forward and
 * interpolate. surface_at turns a world position into a tilemap entry, and surface_corner_material
 * decodes a transition code.
 */
#include "track/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/stream.h"
#include "track/terrain.h"

namespace {

// This floor keeps every point read from a file away from speed 0, which the lookups treat as the
// end of a curve.
constexpr float MIN_CURVE_SPEED = 1.0f / 1048576.0f;  // 2^-20

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The tile type under construction while a tileinfo is read.
struct TileBuilder {
    SurfaceType type;
    int friction_points = 0;
    int rolling_points = 0;
    int roost_types = 0;
};

void builder_reset(TileBuilder* b)
{
    b->type = surface_default();
    b->friction_points = 0;
    b->rolling_points = 0;
    b->roost_types = 0;
}

// Exchange sort, as stable as the files expect: each position takes every
// later point with a smaller speed.
template <typename Point>
void sort_by_speed(Point* p, int n)
{
    // Only the first n points are sorted, and the default points after them keep speed 0 as the
    // terminator. For example, speeds 3, 1, 2 become 1, 3, 2 and then 1, 2, 3.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (p[j].speed < p[i].speed) {
                Point t = p[i];
                p[i] = p[j];
                p[j] = t;
            }
}

// Splits at blanks and tabs; double quotes group and are dropped.
std::vector<std::string> roost_tokens(const char* args)
{
    std::vector<std::string> out;
    const char* p = args;
    for (;;) {
        while (*p && is_blank(*p))
            p++;
        if (!*p)
            break;
        std::string tok;
        bool quoted = false;
        // For example, texture="my file.png" count=3 gives the two tokens: texture=my file.png and
        // count=3. An unclosed quote runs to the end of the arguments.
        while (*p && (quoted || !is_blank(*p))) {
            if (*p == '"')
                quoted = !quoted;
            else
                tok += *p;
            p++;
        }
        out.push_back(tok);
    }
    return out;
}

// strtod with the warning the files expect when no number starts the value.
double roost_number(const char* value, const char* key)
{
    char* end = nullptr;
    // When no number starts the value, strtod returns 0, so the field gets 0 along with the
    // warning.
    double v = std::strtod(value, &end);
    if (end == value)
        track_message("tileinfo warning: bad %s\n", key);
    return v;
}

// Truncation toward zero that stays defined for any double (huge values
// and NaN included); only the low 8 bits are kept by the callers.
long truncate_long(double v)
{
    // NaN and anything outside ±1e15 become 0 instead of an undefined conversion.
    if (!(v > -1e15 && v < 1e15))
        return 0;
    return long(v);
}

// Value per second turned into a signed per-tick byte.
int8_t per_tick_byte(double per_second)
{
    // For example, 1280 per second gives 10 per tick, and -128 gives -1 (0xff). A value of 32768
    // gives 256, whose low byte is 0, so it wraps to 0.
    long v = truncate_long(per_second * (1.0 / 128.0));
    return int8_t(uint8_t(v & 0xff));
}

std::string base_name(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The part of a file name before its first ".".
std::string stem(const std::string& name)
{
    // The first dot, not the last, ends the stem. For example, "grass-sand-1010.png" gives
    // "grass-sand-1010", and "a.b.png" gives "a".
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

SurfaceType surface_default()
{
    SurfaceType t;
    // Every point gets grip 1 and rolling 5/15. Only point 0 has a speed (1) and the rest have
    // speed 0, so each lookup sees one point and returns a constant.
    for (int i = 0; i < SURFACE_CURVE_POINTS; i++) {
        t.friction[i] = {1.0f, 0.0f};
        t.rolling[i] = {5.0f, 15.0f, 0.0f};
    }
    t.friction[0].speed = 1.0f;
    t.rolling[0].speed = 1.0f;
    for (RoostType& r : t.roost)
        r = RoostType();
    return t;
}

void surface_parse_roost(RoostType* rt, const char* args)
{
    struct FloatKey {
        const char* key;
        // This is a pointer to a member, so one table drives all the float keys.
        float RoostType::*field;
    };
    static const FloatKey float_keys[] = {
        {"count", &RoostType::count},           {"dig", &RoostType::dig},
        {"slip_threshold", &RoostType::slip_threshold},
        {"slow_angle", &RoostType::slow_angle}, {"fast_angle", &RoostType::fast_angle},
        {"slow_speed", &RoostType::slow_speed}, {"fast_speed", &RoostType::fast_speed},
        {"size", &RoostType::size},             {"grow", &RoostType::grow},
        {"drag", &RoostType::drag},             {"vscale", &RoostType::vscale},
        {"randomize", &RoostType::randomize},
    };
    static const char* colour_keys[4] = {"r", "g", "b", "a"};
    static const char* fade_keys[4] = {"fade_r", "fade_g", "fade_b", "fade_a"};

    for (const std::string& tok : roost_tokens(args)) {
        const char* t = tok.c_str();
        auto value_of = [&](const char* key) -> const char* {
            size_t n = std::strlen(key);
            // The key must be followed directly by "=". So "count=5" matches "count", while
            // "counter=5" matches nothing.
            if (std::strncmp(t, key, n) == 0 && t[n] == '=')
                return t + n + 1;
            return nullptr;
        };
        if (const char* v = value_of("splash")) {
            // A non-zero splash turns the roost into kind 2, while zero leaves the kind as it was.
            if (std::strtod(v, nullptr) != 0)
                rt->kind = 2;
            continue;
        }
        if (const char* v = value_of("texture")) {
            rt->texture_name = v;
            continue;
        }
        bool matched = false;
        for (const FloatKey& k : float_keys)
            if (const char* v = value_of(k.key)) {
                float f = float(roost_number(v, k.key));
                // Beyond a float ("1e99") it would spawn or size roost without end.
                if (std::isfinite(f))
                    rt->*k.field = f;
                else
                    track_message("tileinfo warning: bad %s\n", k.key);
                matched = true;
                break;
            }
        for (int c = 0; c < 4 && !matched; c++) {
            if (const char* v = value_of(fade_keys[c])) {
                rt->fade[c] = per_tick_byte(roost_number(v, fade_keys[c]));
                matched = true;
            } else if (const char* v2 = value_of(colour_keys[c])) {
                // The colour keeps the low 8 bits of the truncated value. For example, 300 gives
                // 44.
                rt->colour[c] = uint8_t(truncate_long(roost_number(v2, colour_keys[c])) & 0xff);
                matched = true;
            }
        }
        if (!matched)
            track_message("tileinfo warning: unknown roost parameter '%.40s'\n", t);
    }
}

bool surface_read_tileinfo(HeightField* hf, Stream* s)
{
    TileBuilder b;
    builder_reset(&b);
    char line[1024];
    // Reading stops once SURFACE_MAX_TYPES types exist, and the remaining lines are not read.
    while (hf->surface_count < SURFACE_MAX_TYPES && stream_gets(s, line, sizeof line)) {
        char* p = line;
        while (*p && is_space(*p))
            p++;
        if (!*p)
            continue;
        char* key = p;
        while (*p && !is_space(*p))
            p++;
        std::string keyword(key, size_t(p - key));
        while (*p && is_blank(*p))
            p++;
        std::string arg(p);
        // The argument is everything after the keyword and its blanks, cut at the first carriage
        // return or line feed.
        size_t cut = arg.find_first_of("\r\n");
        if (cut != std::string::npos)
            arg.resize(cut);

        if (keyword == "texture") {
            b.type.texture_name = arg;
        } else if (keyword == "friction") {
            float c, v;
            if (std::sscanf(arg.c_str(), "%f %f", &c, &v) != 2 || !std::isfinite(c) || !std::isfinite(v)) {
                track_message("tileinfo warning: bad friction parameters\n");
            } else if (b.friction_points >= SURFACE_CURVE_POINTS) {
                track_message("tileinfo warning: too many friction points\n");
            } else {
                // A negative grip becomes 0.
                b.type.friction[b.friction_points++] = {c < 0 ? 0 : c, v <= MIN_CURVE_SPEED ? MIN_CURVE_SPEED : v};
            }
        } else if (keyword == "roll_resist") {
            float a, bb, v;
            if (std::sscanf(arg.c_str(), "%f %f %f", &a, &bb, &v) != 3 || !std::isfinite(a) || !std::isfinite(bb) ||
                !std::isfinite(v)) {
                track_message("tileinfo warning: bad roll_resist parameters\n");
            } else if (b.rolling_points >= SURFACE_CURVE_POINTS) {
                track_message("tileinfo warning: too many roll_resist points\n");
            } else {
                b.type.rolling[b.rolling_points++] = {a < 0 ? 0 : a, bb < 0 ? 0 : bb,
                                                      v <= MIN_CURVE_SPEED ? MIN_CURVE_SPEED : v};
            }
        } else if (keyword == "roost") {
            if (b.roost_types >= SURFACE_ROOST_TYPES) {
                track_message("tileinfo warning: too many roost types\n");
            } else {
                // Each roost line starts from fresh defaults with kind 1 before its parameters
                // apply.
                RoostType& r = b.type.roost[b.roost_types++];
                r = RoostType();
                r.kind = 1;
                surface_parse_roost(&r, arg.c_str());
            }
        } else if (keyword == "addtile") {
            // Sorting happens only at commit, so points may come in any order. A tile with no
            // friction or roll_resist lines keeps the default curve. Lines after the last addtile
            // never become a type.
            sort_by_speed(b.type.friction, b.friction_points);
            sort_by_speed(b.type.rolling, b.rolling_points);
            hf->surfaces[hf->surface_count++] = b.type;
            builder_reset(&b);
        } else {
            track_message("tileinfo warning: Unknown identifier '%.950s'\n", keyword.c_str());
        }
    }
    // A tileinfo without any tile still needs one type for the tilemap to
    // point at: the builder's defaults (grip 1.0, rolling 5/15, no roost).
    if (hf->surface_count == 0)
        hf->surfaces[hf->surface_count++] = surface_default();
    // Transitions are computed here even when no file tile existed, and the function always
    // returns true.
    surface_compute_transitions(hf);
    return true;
}

void surface_read_texturelist(HeightField* hf, Stream* s)
{
    char line[1024];
    while (hf->surface_count < SURFACE_MAX_TYPES && stream_gets(s, line, sizeof line)) {
        char* p = line;
        while (*p && is_space(*p))
            p++;
        if (!*p)
            continue;
        float fr = 1.0f, ra = 5.0f, rb = 15.0f;
        int used = 0;
        const char* name = p;
        // This matches only three leading numbers. A line without them is taken whole as the name,
        // with grip 1 and rolling 5/15.
        if (std::sscanf(p, "%f %f %f %n", &fr, &ra, &rb, &used) == 3 && used > 0) {
            name = p + used;
            if (!std::isfinite(fr) || !std::isfinite(ra) || !std::isfinite(rb)) {
                track_message("texturelist warning: bad numbers\n");
                fr = 1.0f;
                ra = 5.0f;
                rb = 15.0f;
            }
            // Grip and rolling resistance below zero would push the bike
            // on; they stop at zero as in "tileinfo".
            fr = std::max(fr, 0.0f);
            ra = std::max(ra, 0.0f);
            rb = std::max(rb, 0.0f);
        } else {
            fr = 1.0f;
            ra = 5.0f;
            rb = 15.0f;
        }
        std::string n(name);
        if (!n.empty())
            n.pop_back();  // the line feed, or the last character of a final line
        SurfaceType t = surface_default();
        for (int i = 0; i < SURFACE_CURVE_POINTS; i++) {
            // All points share the values, and only point 0 has a speed, so the type's grip and
            // rolling do not depend on speed.
            t.friction[i] = {fr, i == 0 ? 1.0f : 0.0f};
            t.rolling[i] = {ra, rb, i == 0 ? 1.0f : 0.0f};
        }
        // The first roost slot is made active with its default parameters.
        t.roost[0].kind = 1;
        t.texture_name = "@" + n;
        hf->surfaces[hf->surface_count++] = t;
    }
    surface_compute_transitions(hf);
}

void surface_compute_transitions(HeightField* hf)
{
    int count = hf->surface_count;
    std::vector<std::string> bases(static_cast<size_t>(count)), stems(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        bases[size_t(i)] = base_name(hf->surfaces[i].texture_name);
        stems[size_t(i)] = stem(bases[size_t(i)]);
    }
    // Returns the first type whose stem equals st and holds no "-", or -1 when none does. An empty
    // stem never matches.
    auto find = [&](const std::string& st) {
        for (int i = 0; i < count; i++)
            if (!st.empty() && stems[size_t(i)] == st && stems[size_t(i)].find('-') == std::string::npos)
                return i;
        return -1;
    };
    for (int i = 0; i < count; i++) {
        const std::string& st = stems[size_t(i)];
        // For example, type 3 gives 0x030300: material 3 in both corner bytes with mask 0, so
        // every corner reads 3.
        int plain = (i << 16) | (i << 8);
        size_t minus = st.find('-');
        if (minus == std::string::npos) {
            hf->surfaces[i].transition = plain;
            continue;
        }
        // For example, "grass-sand-1010" gives a = "grass" and rest = "sand-1010".
        std::string a = st.substr(0, minus), rest = st.substr(minus + 1);
        int ia = find(a);
        // A type whose A part names no plain type is treated as a plain tile of its own.
        if (ia < 0) {
            hf->surfaces[i].transition = plain;
            continue;
        }
        // A-altN: a variant of A.
        if (rest.size() == 4 && rest.compare(0, 3, "alt") == 0 && rest[3] >= '0' && rest[3] <= '9') {
            hf->surfaces[i].transition = (ia << 16) | (ia << 8);
            continue;
        }
        std::string b = rest;
        int mask = 0;
        size_t minus2 = rest.find('-');
        if (minus2 != std::string::npos) {
            b = rest.substr(0, minus2);
            std::string digits = rest.substr(minus2 + 1);
            // The mask is set only for exactly four 0/1 digits; otherwise it stays 0 and every
            // corner reads A. For example, "1010" gives mask 10.
            bool ok = digits.size() == 4;
            for (char c : digits)
                ok = ok && (c == '0' || c == '1');
            if (ok)
                for (char c : digits)
                    mask = mask * 2 + (c - '0');
        }
        int ib = find(b);
        // An unknown B gives a negative code, so every corner material is -1. For example, with
        // grass as type 0, sand as type 2 and mask 10, the code is 0x00020A.
        hf->surfaces[i].transition = ib < 0 ? -256 : (ia << 16) | (ib << 8) | mask;
    }
}

int surface_corner_material(const SurfaceType* type, int corner)
{
    int code = type->transition;
    if (code < 0 || corner < 0 || corner > 3)
        return -1;
    // Corner k tests bit 8 >> k, so corner 0 follows the first digit. A set bit gives B (bits
    // 8..15), a clear bit gives A (bits 16..23). With 0x00020A, corner 0 gives 2 and corner 1
    // gives 0.
    return (code & (8 >> corner)) ? (code >> 8) & 0xff : (code >> 16) & 0xff;
}

int surface_at(const HeightField* hf, double x, double z)
{
    // Each side has 2^order tiles, and every tile spans two grid spacings.
    int tiles = 1 << hf->order;
    double tile = 2.0 * hf->spacing;
    if (hf->tilemap.empty())
        return 0;
    // Positions outside the ground are clamped to the edge tiles.
    double c = clampd(x / tile, 0, tiles - 1), r = clampd(z / tile, 0, tiles - 1);
    if (!(c == c) || !(r == r))  // a position gone bad reads as the origin tile
        return hf->tilemap[0];
    // The tilemap is row-major with z as the row.
    return hf->tilemap[size_t(int(r)) * size_t(tiles) + size_t(int(c))];
}

float surface_friction(const SurfaceType* type, float speed_sq)
{
    const FrictionPoint* f = type->friction;
    int i = 0;
    // The walk passes every point whose speed squared is at or below speed_sq, and it stops at the
    // speed-0 terminator.
    while (i < SURFACE_CURVE_POINTS && f[i].speed != 0 && f[i].speed * f[i].speed <= speed_sq)
        i++;
    if (i == 0)
        return f[0].coefficient;
    // Past the last point, the last coefficient holds.
    if (i == SURFACE_CURVE_POINTS || f[i].speed == 0)
        return f[i - 1].coefficient;
    float s0 = f[i - 1].speed * f[i - 1].speed, s1 = f[i].speed * f[i].speed;
    // Interpolation is linear in speed squared. For example, points (1 at speed 2) and (0.5 at
    // speed 4) with speed_sq 10 give t = (10 - 4) / 12 = 0.5, so the result is 0.75.
    float t = float(clampd((speed_sq - s0) / (s1 - s0), 0, 1));
    return f[i - 1].coefficient + t * (f[i].coefficient - f[i - 1].coefficient);
}

void surface_rolling(const SurfaceType* type, float speed, float* a, float* b)
{
    const RollingPoint* r = type->rolling;
    int j = 0;
    // Unlike friction, this walk compares plain speed, not its square.
    while (j < SURFACE_CURVE_POINTS && r[j].speed != 0 && r[j].speed <= speed)
        j++;
    if (j == 0 || j == SURFACE_CURVE_POINTS || r[j].speed == 0) {
        int k = j == 0 ? 0 : j - 1;
        *a = r[k].a;
        *b = r[k].b;
        return;
    }
    // For example, a = 5 at speed 1 and a = 10 at speed 3 with speed 2 give t = 0.5, so a = 7.5.
    float t = float(clampd((speed - r[j - 1].speed) / (r[j].speed - r[j - 1].speed), 0, 1));
    *a = r[j - 1].a + t * (r[j].a - r[j - 1].a);
    *b = r[j - 1].b + t * (r[j].b - r[j - 1].b);
}
