// Bike and rider drawing: the lit pass, the environment pass and the debug
// line markers.
#include "render/bike_draw.h"

#include <GL/gl.h>

#include <string>
#include <unordered_map>

#include "physics/bike.h"
#include "physics/rider_pose.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/scene_stats.h"
#include "render/texture.h"

// Read by every draw: alpha sets the lit pass's material and colour alpha, while the environment
// texture and view rotation are used only by the environment pass; the scene sets it before each
// bike_draw.
BikeDrawContext bike_draw_context;

namespace {

// One cache entry: the assets and the signature they were loaded for, compared on each draw so
// that a change of number, texture or model names reloads them.
struct CachedAssets {
    std::string signature;  // the names and number the assets were made for
    BikeDrawAssets assets;
};

// The renderer's cache of bikes: what each bike it drew is drawn with.
std::unordered_map<const Bike*, CachedAssets>& asset_cache()
{
    // Keyed by the bike's address, so a new bike at a freed address keeps the old assets when its
    // signature matches.
    static std::unordered_map<const Bike*, CachedAssets> cache;
    return cache;
}

// Concatenates the number and then, for the four groups in a fixed order, the texture and each
// model name, each followed by '|' and each group closed by '#'. For example, number "7" with bike
// texture "b" and models "f", "s" begins "7#b|f|s|#".
std::string signature_of(const Bike* b)
{
    std::string s = b->number;
    s += '#';
    for (const BikeGraphicsGroup* g :
         {&b->graphics.bike, &b->graphics.wheels, &b->graphics.rider_body, &b->graphics.rider_head}) {
        s += g->texture;
        s += '|';
        for (const std::string& m : g->models)
            s += m + '|';
        s += '#';
    }
    return s;
}

// Null for a slot past the end of the group's list or with an empty name, so a bike may leave out
// any part.
Mesh* group_model(const BikeGraphicsGroup& g, size_t i)
{
    if (i >= g.models.size() || g.models[i].empty())
        return nullptr;
    return model_load(g.models[i].c_str());
}

// Tries the candidates in order and keeps the first non-zero texture id; 0 when none loads or the
// list is empty.
GLuint first_loadable(const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (GLuint t = texture_load(n.c_str()))
            return t;
    return 0;
}

// An empty texture name leaves all three ids 0. With shaders off the maps are never looked up, so
// they stay 0 even when such files exist.
TextureSet load_set(const std::string& texture, const char* catalogue_texture)
{
    TextureSet s;
    if (texture.empty())
        return s;
    s.texture = texture_load(texture.c_str());
    // Maps are only of use to the per-pixel programs.
    if (model_draw_options().shaders) {
        s.normal_map = first_loadable(bike_texture_map_candidates(texture.c_str(), catalogue_texture, "_norm"));
        s.specular_map = first_loadable(bike_texture_map_candidates(texture.c_str(), catalogue_texture, "_spec"));
    }
    return s;
}

// Needs both the option and the multitexture entry point, because set_unit calls that entry point
// unchecked.
bool shaders_on() { return model_draw_options().shaders && gl_ep.glActiveTextureARB; }

// Leaves the given unit active; callers switch back to unit 0 afterwards. Texture 0 unbinds the
// unit and disables 2D texturing on it.
void set_unit(int unit, GLuint texture)
{
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

// Counts one texture change for every call, even when the same texture is bound again.
void bind_counted(GLuint texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    render_stats().texture_changes++;
}

// Column-major: axis k becomes column k and the position becomes the translation. The matrix is
// multiplied onto the current one, so callers push and pop around it.
void load_pose_matrix(const BodyPose& p)
{
    const GLdouble m[16] = {p.axis[0].x, p.axis[0].y, p.axis[0].z, 0, p.axis[1].x, p.axis[1].y, p.axis[1].z, 0,
                            p.axis[2].x, p.axis[2].y, p.axis[2].z, 0, p.position.x, p.position.y, p.position.z, 1};
    glMultMatrixd(m);
}

// The rotation is read as a 3x4 row-major matrix (rows padded to four), so axis k is column k:
// r[k], r[4 + k], r[8 + k].
BodyPose body_pose(dBodyID body)
{
    BodyPose p{};
    const dReal* q = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    p.position = vec3(q[0], q[1], q[2]);
    for (int k = 0; k < 3; k++)
        p.axis[k] = vec3(r[k], r[4 + k], r[8 + k]);
    return p;
}

// Everything one draw works from, computed once and used by both passes.
struct DrawPlan {
    BodyPose pose[BIKE_BODY_COUNT];
    bool skip_chassis;  // fork lower, swingarm, wheels
    bool draw_rider;
    bool draw_head;     // and the rider plate
    Mesh* body_model;
    RiderSkeleton skeleton;
    ModelBones bones;
    HeadPose head;
    BodyPose head_body;
};

// Draws nothing for a null mesh, or in the environment pass for a mesh without environment meshes.
// The pose matrix makes the model's coordinates relative to its body.
void draw_rigid(Mesh* m, const BodyPose& p, Vec3 camera, bool env)
{
    if (!m || (env && !model_has_env(m)))
        return;
    glPushMatrix();
    load_pose_matrix(p);
    if (env)
        model_draw_env(m, camera, p.position, bike_draw_context.view_rotation);
    else
        model_draw_lit(m, camera, p.position);
    glPopMatrix();
}

// No matrix is pushed here: the bones carry the posing, and the rider body's position is passed as
// the model position.
void draw_skinned(Mesh* m, const DrawPlan& plan, Vec3 camera, bool env)
{
    if (!m || (env && !model_has_env(m)))
        return;
    Vec3 at = plan.pose[BODY_RIDER].position;
    if (env)
        model_draw_env(m, camera, at, bike_draw_context.view_rotation, &plan.bones);
    else
        model_draw_lit(m, camera, at, &plan.bones);
}

// The environment maps of a set are bound once per pass, before the first
// of its models that has environment meshes.
struct EnvBinder {
    bool bound = false;
    // Binds once, for the first mesh of either argument that has environment meshes. Later calls
    // do nothing, even with another normal map, so each texture set needs its own binder.
    void need(GLuint normal_map, Mesh* a, Mesh* b = nullptr)
    {
        if (bound)
            return;
        if ((a && model_has_env(a)) || (b && model_has_env(b))) {
            env_maps_bind(normal_map);
            bound = true;
        }
    }
};

}  // namespace

// Model slots by index: bike group 0 frame, 1 side plates, 2 fork upper, 3 front plate, 4 fork
// lower, 5 swingarm; wheels 0 front, 1 rear; rider body 0 body, 1 plate, 2 first-person body. The
// model's catalogue texture names are passed along for the map lookup.
BikeDrawAssets bike_draw_assets_load(const Bike* b)
{
    BikeDrawAssets a;
    const BikeGraphics& g = b->graphics;
    a.frame = group_model(g.bike, 0);
    a.side_plates = group_model(g.bike, 1);
    a.fork_upper = group_model(g.bike, 2);
    a.front_plate = group_model(g.bike, 3);
    a.fork_lower = group_model(g.bike, 4);
    a.swingarm = group_model(g.bike, 5);
    a.front_wheel = group_model(g.wheels, 0);
    a.rear_wheel = group_model(g.wheels, 1);
    a.rider_body = group_model(g.rider_body, 0);
    a.rider_plate = group_model(g.rider_body, 1);
    a.rider_body_fp = group_model(g.rider_body, 2);
    a.rider_head = group_model(g.rider_head, 0);
    const BikeModel& m = b->model;
    a.bike = load_set(g.bike.texture, m.bike_texture);
    a.wheels = load_set(g.wheels.texture, m.wheel_texture);
    a.rider_body_set = load_set(g.rider_body.texture, m.rider_body_texture);
    a.rider_head_set = load_set(g.rider_head.texture, m.rider_head_texture);
    a.plate = texture_text(128, 128, b->number);
    return a;
}

// Only the plate is owned here. It is zeroed so the struct no longer names the deleted texture.
void bike_draw_assets_free(BikeDrawAssets* assets)
{
    texture_free(assets->plate);
    assets->plate = 0;
}

// The specular map is used only together with a normal map. For example, a normal map without a
// specular map clears unit 2 and picks GL_PROGRAM_NORM_LIT. Units 2 and 1 are touched only when
// the hardware has them, and the texture always ends up on unit 0.
void texture_set_bind(GLuint texture, GLuint normal_map, GLuint specular_map)
{
    if (shaders_on()) {
        bool both = normal_map && specular_map;
        if (gl_caps.texture_units > 2)
            set_unit(2, both ? specular_map : 0);
        if (gl_caps.texture_units > 1)
            set_unit(1, normal_map);
        gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
        gl_use_program(both ? GL_PROGRAM_NORM_SPEC_LIT : normal_map ? GL_PROGRAM_NORM_LIT : GL_PROGRAM_LIT);
    }
    bind_counted(texture);
}

// Binds no environment texture; the caller has already bound that on unit 0.
void env_maps_bind(GLuint normal_map)
{
    if (!shaders_on())
        return;
    if (gl_caps.texture_units > 1)
        set_unit(1, normal_map);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
    gl_use_program(normal_map ? GL_PROGRAM_NORM_ENV : GL_PROGRAM_ENV);
}

// Draws with texturing, blending and lighting off; afterwards only texturing is switched back on
// and the colour reset to opaque white.
void line_markers_draw(const LineMarker* points, int count, int current)
{
    if (!points || count <= 0)
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    auto square = [](float x, float y, float z, float half) {
        glVertex3f(x - half, y, z - half);
        glVertex3f(x + half, y, z - half);
        glVertex3f(x + half, y, z + half);
        glVertex3f(x - half, y, z + half);
    };
    // The same square with the opposite winding, so each black marker square faces both up and
    // down.
    auto square_back = [](float x, float y, float z, float half) {
        glVertex3f(x - half, y, z - half);
        glVertex3f(x - half, y, z + half);
        glVertex3f(x + half, y, z + half);
        glVertex3f(x + half, y, z - half);
    };
    glBegin(GL_QUADS);
    for (int i = 0; i < count; i++) {
        const LineMarker& p = points[i];
        glColor3f(0, 0, 0);
        square(p.x, p.y, p.z, 1.5f);
        square_back(p.x, p.y, p.z, 1.5f);
        // The coloured squares sit 0.125 above and below the black one, or 0.25 for the current
        // index.
        float k = 0.125f;
        if (i == current) {
            k = 0.25f;
            glColor3f(1, 1, 1);
        } else if (p.speed >= 0) {
            glColor3f(0.5f, 0.5f, 0.5f);
        } else {
            glColor3f(0.5f, 0.5f, 1);
        }
        // The upper square faces up, the lower one down.
        square_back(p.x, p.y + k, p.z, 1);
        square(p.x, p.y - k, p.z, 1);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

namespace {

// operator[] creates an empty entry on first sight. Every computed signature contains '#', so a
// new entry never matches and is always loaded. Its default plate of 0 is passed to the free
// first.
const BikeDrawAssets& cached_assets(const Bike* b)
{
    CachedAssets& c = asset_cache()[b];
    std::string sig = signature_of(b);
    if (c.signature != sig) {
        bike_draw_assets_free(&c.assets);
        c.signature = sig;
        c.assets = bike_draw_assets_load(b);
    }
    return c.assets;
}

}  // namespace

void bike_draw(const Bike* b, int mode, Vec3 camera)
{
    // A null bike draws nothing and adds no cache entry.
    if (b)
        bike_draw_with(b, cached_assets(b), mode, camera);
}

void bike_draw_prepare(const Bike* b)
{
    if (b)
        cached_assets(b);
}

// Each cache entry is checked against the whole list; erase returns the next iterator, which keeps
// the loop valid while removing.
void bike_draw_keep_only(const Bike* const* bikes, int count)
{
    auto& cache = asset_cache();
    for (auto it = cache.begin(); it != cache.end();) {
        bool kept = false;
        for (int k = 0; k < count && !kept; k++)
            kept = bikes[k] == it->first;
        if (kept) {
            ++it;
            continue;
        }
        bike_draw_assets_free(&it->second.assets);
        it = cache.erase(it);
    }
}

void bike_draw_release(const Bike* b)
{
    auto& cache = asset_cache();
    auto it = cache.find(b);
    if (it == cache.end())
        return;
    bike_draw_assets_free(&it->second.assets);
    cache.erase(it);
}

// Never loads: 0 until the bike has been drawn or prepared.
GLuint bike_draw_plate(const Bike* b)
{
    auto it = asset_cache().find(b);
    return it == asset_cache().end() ? 0 : it->second.assets.plate;
}

void bike_draw_with(const Bike* b, const BikeDrawAssets& a, int mode, Vec3 camera)
{
    if (!b)
        return;

    DrawPlan plan{};
    for (int i = 0; i < BIKE_BODY_COUNT; i++)
        plan.pose[i] = body_pose(b->body[i]);
    // In the first-person modes the fork lower, swingarm and wheels are hidden, except while
    // crash_timer is positive. BIKE_DRAW_ALL always draws them.
    plan.skip_chassis = mode != BIKE_DRAW_ALL && b->crash_timer <= 0;
    // The first-person body is used only in BIKE_DRAW_FIRST_PERSON and only when that model
    // exists; otherwise the normal body is used.
    plan.body_model = (mode == BIKE_DRAW_FIRST_PERSON && a.rider_body_fp) ? a.rider_body_fp : a.rider_body;
    plan.draw_rider = mode != BIKE_DRAW_NO_RIDER && plan.body_model;
    plan.draw_head = mode == BIKE_DRAW_ALL;
    // The lean-back changes the drawn rider only.
    RiderPoseInput in = rider_pose_input(b);
    // Overwrites the rider body's physics pose with the pose input's, so the skinned body and its
    // plate follow the lean-back while the bike parts keep their physics poses.
    plan.pose[BODY_RIDER] = in.rider;
    // Bones serve the skinned body and the skinned rider plate; the head, drawn rigid, does not
    // need them.
    bool need_bones = plan.draw_rider || (plan.draw_head && a.rider_plate);
    if (need_bones) {
        plan.skeleton = rider_skeleton_compute(b);
        plan.bones = ModelBones{RIDER_BONES, plan.skeleton.matrices, rider_rest_origins(), plan.skeleton.origins};
    }
    if (plan.draw_head && a.rider_head) {
        plan.head = head_pose_from_pose(in, b->model);
        plan.head_body.position = plan.head.position;
        for (int k = 0; k < 3; k++)
            plan.head_body.axis[k] = plan.head.axis[k];
    }

    // Lit pass.
    const float alpha = bike_draw_context.alpha;
    // The context alpha goes into both the material and the colour, so the ghost fade reaches the
    // lit, blended result.
    const GLfloat material[4] = {1, 1, 1, alpha};
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, alpha);

    // Each texture_set_bind below may switch the program and units as well as the texture, so each
    // part must follow the bind of its own set.
    texture_set_bind(a.bike.texture, a.bike.normal_map, a.bike.specular_map);
    draw_rigid(a.frame, plan.pose[BODY_FRAME], camera, false);
    draw_rigid(a.fork_upper, plan.pose[BODY_FORK_UPPER], camera, false);
    if (!plan.skip_chassis) {
        draw_rigid(a.fork_lower, plan.pose[BODY_FORK_LOWER], camera, false);
        draw_rigid(a.swingarm, plan.pose[BODY_SWINGARM], camera, false);
        texture_set_bind(a.wheels.texture, a.wheels.normal_map, a.wheels.specular_map);
        draw_rigid(a.front_wheel, plan.pose[BODY_FRONT_WHEEL], camera, false);
        draw_rigid(a.rear_wheel, plan.pose[BODY_REAR_WHEEL], camera, false);
    }
    if (plan.draw_rider) {
        texture_set_bind(a.rider_body_set.texture, a.rider_body_set.normal_map, a.rider_body_set.specular_map);
        draw_skinned(plan.body_model, plan, camera, false);
    }
    if (plan.draw_head && a.rider_head) {
        texture_set_bind(a.rider_head_set.texture, a.rider_head_set.normal_map, a.rider_head_set.specular_map);
        draw_rigid(a.rider_head, plan.head_body, camera, false);
    }
    // The plate texture has no maps, so with shaders the plain lit program is used. The front
    // plate follows the upper fork and the side plates follow the frame.
    texture_set_bind(a.plate, 0, 0);
    draw_rigid(a.front_plate, plan.pose[BODY_FORK_UPPER], camera, false);
    draw_rigid(a.side_plates, plan.pose[BODY_FRAME], camera, false);
    if (plan.draw_head && a.rider_plate)
        draw_skinned(a.rider_plate, plan, camera, false);

    // Environment pass: added light over what is drawn.
    glDisable(GL_LIGHTING);
    // Adds the environment colour onto what the lit pass drew, without regard to alpha.
    glBlendFunc(GL_ONE, GL_ONE);
    // Clears unit 2 so the lit pass's specular map is not left bound under the environment
    // programs.
    if (shaders_on() && gl_caps.texture_units > 2) {
        set_unit(2, 0);
        gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // Without an environment texture this pass draws nothing, but the state below is still
    // restored.
    if (bike_draw_context.environment) {
        // One environment texture on unit 0 for every part; the binders change only unit 1 and the
        // program.
        bind_counted(bike_draw_context.environment);
        EnvBinder bike_maps, wheel_maps, body_maps, head_maps, plate_maps;
        bike_maps.need(a.bike.normal_map, a.frame, a.fork_upper);
        draw_rigid(a.frame, plan.pose[BODY_FRAME], camera, true);
        draw_rigid(a.fork_upper, plan.pose[BODY_FORK_UPPER], camera, true);
        if (!plan.skip_chassis) {
            // Does nothing when frame or fork upper already bound this set's maps.
            bike_maps.need(a.bike.normal_map, a.fork_lower, a.swingarm);
            draw_rigid(a.fork_lower, plan.pose[BODY_FORK_LOWER], camera, true);
            draw_rigid(a.swingarm, plan.pose[BODY_SWINGARM], camera, true);
            wheel_maps.need(a.wheels.normal_map, a.front_wheel, a.rear_wheel);
            draw_rigid(a.front_wheel, plan.pose[BODY_FRONT_WHEEL], camera, true);
            draw_rigid(a.rear_wheel, plan.pose[BODY_REAR_WHEEL], camera, true);
        }
        if (plan.draw_rider) {
            body_maps.need(a.rider_body_set.normal_map, plan.body_model);
            draw_skinned(plan.body_model, plan, camera, true);
        }
        if (plan.draw_head && a.rider_head) {
            head_maps.need(a.rider_head_set.normal_map, a.rider_head);
            draw_rigid(a.rider_head, plan.head_body, camera, true);
        }
        // Plates have no normal map, so with shaders the plain environment program is used.
        plate_maps.need(0, a.front_plate, a.side_plates);
        draw_rigid(a.front_plate, plan.pose[BODY_FORK_UPPER], camera, true);
        draw_rigid(a.side_plates, plan.pose[BODY_FRAME], camera, true);
        if (plan.draw_head && a.rider_plate) {
            plate_maps.need(0, a.rider_plate);
            draw_skinned(a.rider_plate, plan, camera, true);
        }
    }
    // Returns the units and program to fixed-function texturing on unit 0.
    if (shaders_on()) {
        if (gl_caps.texture_units > 1)
            set_unit(1, 0);
        gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
        gl_use_program(GL_PROGRAM_NONE);
    }
    // Restores the blending and lighting that the lit pass set; 2D texturing stays enabled.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
}
