// Texture cache, upload and animations.
#include "render/texture.h"
#include "files/image.h"
#include "platform/log.h"
#include "render/text.h"

#include <GL/glext.h>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One cached texture: its GL id, the generation it was last requested in, the bytes its upload
// added to the memory counter, and the name it was requested under with any leading "!" removed.
struct TextureEntry {
    GLuint texture;
    int generation;  // last used in; 0 = permanent
    long long bytes;
    std::string name;
};

// A texture made from an image sequence. shown is the index into seq.images now uploaded, so
// anim_update re-uploads only when the clock picks another image; detail is passed to
// image_detail_level on every swap.
struct Animation {
    GLuint texture;
    ImageSequence seq;
    int shown;  // image now in the texture
    int start;  // race tick of frame 0
    bool paused;
    int detail;
};

std::vector<TextureEntry> g_cache;
std::vector<Animation> g_anims;
// Loads made before the first texture_generation_next are stamped 0, which texture_load and
// texture_sweep treat as permanent.
int g_generation = 0;
// Bytes uploaded in this generation, plus the bytes of each older entry the first time this
// generation requests it again.
long long g_memory = 0;
int g_detail = 0;
int g_debug = 0;

// GL_CLAMP_TO_EDGE is core since 1.2, but an old driver may refuse it; it
// is tried once and remembered.
int g_clamp_to_edge = -1;  // -1 unknown, 0 refused, 1 works

// A plain case-sensitive substring test, so "-REPEAT." does not make a texture repeat.
bool name_has(const char* name, const char* part)
{
    return std::strstr(name, part) != nullptr;
}

// Border colour for clamped RGB textures when GL_CLAMP_TO_EDGE is refused:
// the most common colour along the picture's edges, on a histogram with 8
// levels per channel (the centre of the winning bin).
void edge_colour(const uint8_t* px, int w, int h, int channels, float out[4])
{
    // 8 levels per channel give 8 x 8 x 8 = 512 bins; the index packs the top three bits of red,
    // green and blue as r << 6 | g << 3 | b, so (200, 100, 40) lands in 6 * 64 + 3 * 8 + 1 = 409.
    std::vector<int> bins(512, 0);
    auto add = [&](int x, int y) {
        const uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
        bins[size_t((p[0] >> 5) << 6 | (p[1] >> 5) << 3 | (p[2] >> 5))]++;
    };
    // Corners are counted twice, and a picture one row or column thick counts that line twice.
    for (int x = 0; x < w; x++) {
        add(x, 0);
        add(x, h - 1);
    }
    for (int y = 0; y < h; y++) {
        add(0, y);
        add(w - 1, y);
    }
    // Only a strictly larger count replaces the winner, so ties keep the lowest index.
    int best = 0;
    for (int i = 1; i < 512; i++)
        if (bins[size_t(i)] > bins[size_t(best)])
            best = i;
    // Bin 409 gives back the centres 6 * 32 + 16 = 208, 3 * 32 + 16 = 112 and 1 * 32 + 16 = 48.
    out[0] = float(((best >> 6) & 7) * 32 + 16) / 255.0f;
    out[1] = float(((best >> 3) & 7) * 32 + 16) / 255.0f;
    out[2] = float((best & 7) * 32 + 16) / 255.0f;
    out[3] = 1.0f;
}

// pixels must hold the whole mipmap chain, level after level down to 1 x 1, each side halved with
// a minimum of 1. Returns 0 when glGenTextures gives no name.
GLuint upload(const uint8_t* pixels, int w, int h, int channels, bool repeat_s, bool repeat_t)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    if (!tex)
        return 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    bool edge_ok = true;
    for (int axis = 0; axis < 2; axis++) {
        GLenum pname = axis == 0 ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T;
        bool repeat = axis == 0 ? repeat_s : repeat_t;
        if (repeat) {
            glTexParameteri(GL_TEXTURE_2D, pname, GL_REPEAT);
            continue;
        }
        // GL_CLAMP is set first, so the axis stays clamped when the edge mode is refused.
        glTexParameteri(GL_TEXTURE_2D, pname, GL_CLAMP);
        // Pending errors are drained so the check below sees only this call. Once refused, the
        // edge mode is never tried again; while it works it is set on every clamped axis.
        if (g_clamp_to_edge != 0) {
            while (glGetError() != GL_NO_ERROR) {
            }
            glTexParameteri(GL_TEXTURE_2D, pname, GL_CLAMP_TO_EDGE);
            g_clamp_to_edge = glGetError() == GL_NO_ERROR ? 1 : 0;
        }
        if (g_clamp_to_edge == 0)
            edge_ok = false;
    }
    // When the edge mode is refused, minification takes the nearest texel of the nearest level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, edge_ok ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // RGBA textures get a transparent border whatever the clamp mode; RGB ones get the edge colour
    // only when the edge mode was refused.
    if (channels == 4) {
        const float clear[4] = {0, 0, 0, 0};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, clear);
    } else if (!edge_ok) {
        float border[4];
        edge_colour(pixels, w, h, channels, border);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Rows are tightly packed; a 3-channel row need not be a multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = channels == 4 ? GL_RGBA : channels == 3 ? GL_RGB : GL_LUMINANCE;
    const uint8_t* p = pixels;
    // A 4 x 2 RGB picture uploads 4 x 2 (24 bytes), 2 x 1 (6) and 1 x 1 (3), adding 33 bytes to
    // the counter.
    for (int level = 0;; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, channels, w, h, 0, format, GL_UNSIGNED_BYTE, p);
        long long size = (long long)w * h * channels;
        g_memory += size;
        p += size;
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return tex;
}

// Linear search; the first animation with this texture wins.
Animation* find_anim(GLuint texture)
{
    for (Animation& a : g_anims)
        if (a.texture == texture)
            return &a;
    return nullptr;
}

// Replaces every level of an animation's texture with one of its images.
void show_image(Animation& a, int image)
{
    // image_detail_level gives the offset and size of the level the animation was made at; any
    // channel count but 4 is sent as RGB.
    const ImageBuffer& im = a.seq.images[size_t(image)];
    size_t offset;
    int w, h;
    image_detail_level(im, a.detail, &offset, &w, &h);
    glBindTexture(GL_TEXTURE_2D, a.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = im.channels == 4 ? GL_RGBA : GL_RGB;
    const uint8_t* p = im.pixels.data() + offset;
    // The same walk down the chain as upload, but as sub-images, so the memory counter is not
    // changed.
    for (int level = 0;; level++) {
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, p);
        p += size_t(w) * size_t(h) * size_t(im.channels);
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    a.shown = image;
}

}  // namespace

GLuint texture_from_image(const uint8_t* pixels, int width, int height, int channels, int detail, bool repeat_s,
                          bool repeat_t)
{
    // Null pixels, a size image_size_ok rejects or a channel count other than 3 or 4 give 0.
    if (!pixels || !image_size_ok(width, height) || (channels != 3 && channels != 4))
        return 0;
    ImageBuffer resampled;
    // Only the top level, width x height x channels bytes, is copied; image_resample_pow2 works on
    // that copy, and pixels points into it until the upload below.
    if (!image_is_pow2(width) || !image_is_pow2(height)) {
        resampled.width = width;
        resampled.height = height;
        resampled.channels = channels;
        resampled.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * size_t(channels));
        image_resample_pow2(resampled);
        pixels = resampled.pixels.data();
        width = resampled.width;
        height = resampled.height;
    }
    // 1024 x 512 with detail 3 steps to 512 x 256, then 256 x 128, and stops because 128 is not
    // above 128; the remaining step is unused.
    while (detail > 0 && width > 128 && height > 128) {
        pixels += size_t(width) * size_t(height) * size_t(channels);
        width /= 2;
        height /= 2;
        detail--;
    }
    return upload(pixels, width, height, channels, repeat_s, repeat_t);
}

GLuint texture_load(const char* requested)
{
    if (!requested || !*requested)
        return 0;
    int detail = g_detail;
    const char* name = requested;
    // The "!" is stripped before the lookup, so "!a.png" and "a.png" share one entry and whichever
    // request loads it first fixes its detail.
    if (*name == '!') {
        name++;
        detail = 0;
    }
    // The first entry that matches ignoring case is returned, even when it differs in case and a
    // later entry matches exactly; a case difference is logged.
    for (TextureEntry& e : g_cache) {
        bool exact = e.name == name;
        if (!exact && strcasecmp(e.name.c_str(), name) != 0)
            continue;
        if (!exact)
            log_printf("Warning: case mismatch on '%.900s'\n", name);
        // A re-request from an older generation restamps the entry so texture_sweep keeps it, and
        // counts its bytes again in this generation.
        if (e.generation != 0 && e.generation != g_generation) {
            e.generation = g_generation;
            g_memory += e.bytes;
        }
        return e.texture;
    }
    bool rep_both = name_has(name, "-repeat.");
    bool repeat_s = rep_both || name_has(name, "-hrepeat.");
    bool repeat_t = rep_both || name_has(name, "-vrepeat.");
    // The bytes of this load are what the counter grows by from here.
    long long before = g_memory;
    ImageBuffer im;
    ImageSequence seq;
    ImageLoadResult r = image_load_texture(name, &im, &seq);
    GLuint tex = 0;
    int width = 0, height = 0;
    // A missing file is not cached, so every later request tries the file again.
    if (r == IMAGE_LOAD_MISSING) {
        if (g_debug >= 1)
            log_printf("Can't open texture \"%.900s\"\n", name);
        return 0;
    }
    if (r == IMAGE_LOAD_PICTURE) {
        width = im.width;
        height = im.height;
        tex = texture_from_image(im.pixels.data(), im.width, im.height, im.channels, detail, repeat_s, repeat_t);
    } else if (r == IMAGE_LOAD_SEQUENCE) {
        width = seq.images[0].width;
        height = seq.images[0].height;
        // Frames are swapped with sub-image uploads, so every image must
        // already have the texture's power-of-two size.
        for (ImageBuffer& frame : seq.images)
            image_resample_pow2(frame);
        Animation a;
        a.seq = std::move(seq);
        a.shown = a.seq.frames[0];
        a.start = 0;
        a.paused = false;
        a.detail = detail;
        const ImageBuffer& first = a.seq.images[size_t(a.shown)];
        tex = texture_from_image(first.pixels.data(), first.width, first.height, first.channels, detail, repeat_s,
                                 repeat_t);
        // The animation is kept only when its texture was made.
        if (tex) {
            a.texture = tex;
            g_anims.push_back(std::move(a));
        }
    }
    // Any other load result or a failed upload also returns 0 without a cache entry.
    if (!tex)
        return 0;
    if (!image_is_pow2(width) || !image_is_pow2(height))
        log_printf("Warning: Non power of 2 texture '%.950s'\n", name);
    // The sizes checked above are the file's own, taken before resampling.
    g_cache.push_back({tex, g_generation, g_memory - before, name});
    return tex;
}

const char* texture_name_of(GLuint texture)
{
    for (const TextureEntry& e : g_cache)
        if (e.texture == texture)
            return e.name.c_str();
    return nullptr;
}

// Cached entries are not restamped here; each one counts again only when it is next requested.
void texture_generation_next()
{
    g_generation++;
    g_memory = 0;
}

int texture_generation()
{
    return g_generation;
}

// Keeps generation 0 and the current generation, deletes every other texture, then drops the
// animations whose texture is no longer cached.
void texture_sweep()
{
    std::vector<TextureEntry> kept;
    for (const TextureEntry& e : g_cache) {
        if (e.generation == 0 || e.generation == g_generation) {
            kept.push_back(e);
            continue;
        }
        if (g_debug >= 1)
            log_printf("deleting tid %d (%.900s)\n", int(e.texture), e.name.c_str());
        glDeleteTextures(1, &e.texture);
    }
    // The cache is swapped before the animation pass so texture_name_of sees only the kept
    // entries.
    g_cache.swap(kept);
    std::vector<Animation> anims;
    for (size_t i = 0; i < g_anims.size(); i++) {
        if (texture_name_of(g_anims[i].texture)) {
            anims.push_back(std::move(g_anims[i]));
            continue;
        }
        if (g_debug >= 1)
            log_printf("deleting anim %d for tid %d\n", int(i), int(g_anims[i].texture));
    }
    g_anims.swap(anims);
}

// The generation number is left as it is.
void texture_release_all()
{
    for (const TextureEntry& e : g_cache)
        glDeleteTextures(1, &e.texture);
    g_cache.clear();
    g_anims.clear();
    g_memory = 0;
}

int texture_cache_size()
{
    return int(g_cache.size());
}

long long texture_memory()
{
    return g_memory;
}

void texture_set_detail(int detail)
{
    // Clamped to 0..4; only loads made after this call use it.
    g_detail = detail < 0 ? 0 : (detail > 4 ? 4 : detail);
}

int texture_detail()
{
    return g_detail;
}

void texture_set_debug(int level)
{
    g_debug = level;
}

void texture_free(GLuint texture)
{
    // Texture 0 is ignored; cache entries are not touched.
    if (texture)
        glDeleteTextures(1, &texture);
}

void anim_update(int tick)
{
    for (Animation& a : g_anims) {
        if (a.paused)
            continue;
        // image_sequence_frame_image picks the image for this tick counted from the animation's
        // start tick.
        int image = image_sequence_frame_image(a.seq, tick, a.start);
        if (image != a.shown)
            show_image(a, image);
    }
}

void anim_start(GLuint texture, int tick)
{
    if (Animation* a = find_anim(texture)) {
        a->paused = false;
        a->start = tick;
    }
}

void anim_stop(GLuint texture)
{
    if (Animation* a = find_anim(texture))
        a->paused = true;
}

GLuint texture_text(int width, int height, const char* text)
{
    // A size image_size_ok rejects gives 0.
    if (!image_size_ok(width, height))
        return 0;
    ImageBuffer im;
    im.width = width;
    im.height = height;
    im.channels = 4;
    im.pixels.resize(size_t(width) * size_t(height) * 4);
    // Every pixel starts white with alpha 0.
    for (size_t i = 0; i < im.pixels.size(); i += 4) {
        im.pixels[i] = im.pixels[i + 1] = im.pixels[i + 2] = 255;
        im.pixels[i + 3] = 0;
    }
    text_into_pixels(im.pixels.data(), width, height, 1, 1, 1, 1, text);
    // The ring pass below walks the level layout of the chain built here.
    image_build_mipmaps(im);
    // Clear the outermost ring of every level so the clamped edge of the
    // plate stays transparent at any distance.
    size_t at = 0;
    // At 4 x 4 the ring covers 12 of the 16 pixels and leaves 4; at 2 x 2 and 1 x 1 every pixel is
    // on the ring, so those levels end fully transparent.
    int w = width, h = height;
    for (;;) {
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if (x != 0 && y != 0 && x != w - 1 && y != h - 1)
                    continue;
                uint8_t* p = &im.pixels[at + (size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = 0;
            }
        }
        at += size_t(w) * size_t(h) * 4;
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Detail 0 keeps every level, and both axes are clamped; the upload is added to the memory
    // counter although the texture is never cached.
    return texture_from_image(im.pixels.data(), width, height, 4, 0, false, false);
}
