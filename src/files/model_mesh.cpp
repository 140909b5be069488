// Mesh arithmetic that needs no GL: tangents, skinning, level of detail.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "files/model_file.h"

namespace {

// Below this size a triangle's texture-space determinant counts as degenerate; fallback tangents
// also get this length, so they barely move a vertex's sum.
constexpr double TINY = 1.0 / 1048576.0;  // 2^-20

Vec3 get3(const std::vector<float>& a, size_t i)
{
    return vec3(a[i * 3], a[i * 3 + 1], a[i * 3 + 2]);
}

// Shared by all callers: lod_settings_set writes it and model_choose_variant reads it, so a change
// affects every later variant choice.
LodSettings lod;

}  // namespace

// Each triangle adds one unnormalised tangent to its three corners, and each vertex's sum is
// normalised at the end. Skinned meshes get the result written twice, because mesh_skin reads its
// rest tangents from the second half.
void mesh_compute_tangents(Mesh& m)
{
    size_t n = size_t(m.vertex_count);
    std::vector<Vec3> sum(n, vec3(0, 0, 0));
    for (int t = 0; t < m.triangle_count; t++) {
        size_t i0 = size_t(m.triangles[size_t(t) * 3]);
        size_t i1 = size_t(m.triangles[size_t(t) * 3 + 1]);
        size_t i2 = size_t(m.triangles[size_t(t) * 3 + 2]);
        Vec3 p0 = get3(m.positions, i0);
        Vec3 e1 = get3(m.positions, i1) - p0;
        Vec3 e2 = get3(m.positions, i2) - p0;
        double u0 = m.texcoords[i0 * 2], v0 = m.texcoords[i0 * 2 + 1];
        double du1 = m.texcoords[i1 * 2] - u0, dv1 = m.texcoords[i1 * 2 + 1] - v0;
        double du2 = m.texcoords[i2 * 2] - u0, dv2 = m.texcoords[i2 * 2 + 1] - v0;
        // det is the determinant of the two texture-space edges; e.g. corner uvs (0,0), (1,0),
        // (0,1) give du1=1, dv1=0, du2=0, dv2=1, det=1, so the tangent is e1 and the bitangent is
        // e2.
        double det = du1 * dv2 - du2 * dv1;
        Vec3 tangent;
        if (std::fabs(det) >= TINY) {
            tangent = (e1 * dv2 - e2 * dv1) * (1.0 / det);
            Vec3 bitangent = (e2 * du1 - e1 * du2) * (1.0 / det);
            Vec3 normal = vec3_cross(e1, e2);
            // A tangent whose tangent×bitangent points against the face normal is flipped, so
            // every triangle's tangent keeps the same handedness towards its normal.
            if (vec3_dot(vec3_cross(tangent, bitangent), normal) <= 0)
                tangent = -tangent;
        } else {
            // No usable texture mapping: any direction in the triangle will
            // do, kept tiny so that well-mapped neighbours dominate the sum.
            double l1 = vec3_length(e1), l2 = vec3_length(e2);
            // A collapsed triangle with both edges of zero length still adds a fixed tiny x
            // direction.
            if (l1 == 0 && l2 == 0)
                tangent = vec3(TINY, 0, 0);
            else
                tangent = (l1 > l2 ? e1 * (1.0 / l1) : e2 * (1.0 / l2)) * TINY;
        }
        sum[i0] += tangent;
        sum[i1] += tangent;
        sum[i2] += tangent;
    }
    // Skinned meshes keep a rest-pose copy after the first n vertices; the tangents take the same
    // layout, and both copies start out equal.
    size_t copies = m.bone_count > 0 ? 2 : 1;
    m.tangents.assign(n * 3 * copies, 0.0f);
    for (size_t i = 0; i < n; i++) {
        Vec3 t = vec3_normalize(sum[i]);
        for (size_t c = 0; c < copies; c++) {
            m.tangents[(c * n + i) * 3] = float(t.x);
            m.tangents[(c * n + i) * 3 + 1] = float(t.y);
            m.tangents[(c * n + i) * 3 + 2] = float(t.z);
        }
    }
}

// Rebuilds the posed first half of positions, normals and tangents from the rest copies in the
// second half, as a weight-blended sum of bone transforms. It returns false, leaving the mesh as
// it was, when the bones don't match or the arrays lack a rest copy.
bool mesh_skin(Mesh& m, const ModelBones& bones)
{
    if (m.bone_count <= 0 || bones.count != m.bone_count || !bones.matrices || !bones.rest_origins ||
        !bones.origins)
        return false;
    size_t n = size_t(m.vertex_count);
    // Each vertex needs 6 floats per array (posed plus rest) and one weight per bone.
    if (m.positions.size() < n * 6 || m.normals.size() < n * 6 || m.tangents.size() < n * 6 ||
        m.weights.size() < n * size_t(m.bone_count))
        return false;
    if (n == 0)
        return true;  // nothing to pose (and no rest copy to point into)
    const float* rest_p = &m.positions[n * 3];
    const float* rest_n = &m.normals[n * 3];
    const float* rest_t = &m.tangents[n * 3];
    for (size_t i = 0; i < n; i++) {
        double p[3] = {0, 0, 0}, nn[3] = {0, 0, 0}, tt[3] = {0, 0, 0};
        const float* w = &m.weights[i * size_t(m.bone_count)];
        for (int b = 0; b < bones.count; b++) {
            // Only positive weights count; this form of the test also skips NaN.
            if (!(w[b] > 0))
                continue;
            // Each bone has nine floats, used column by column: output component r is M[r]*x +
            // M[3+r]*y + M[6+r]*z.
            const float* M = bones.matrices + b * 9;
            const float* ro = bones.rest_origins + b * 3;
            const float* o = bones.origins + b * 3;
            // A position is taken relative to the bone's rest origin, turned, then placed at the
            // bone's current origin; normals and tangents are only turned.
            double d[3] = {rest_p[i * 3] - ro[0], rest_p[i * 3 + 1] - ro[1], rest_p[i * 3 + 2] - ro[2]};
            for (int r = 0; r < 3; r++) {
                p[r] += w[b] * (M[r] * d[0] + M[3 + r] * d[1] + M[6 + r] * d[2] + o[r]);
                nn[r] += w[b] * (M[r] * rest_n[i * 3] + M[3 + r] * rest_n[i * 3 + 1] + M[6 + r] * rest_n[i * 3 + 2]);
                tt[r] += w[b] * (M[r] * rest_t[i * 3] + M[3 + r] * rest_t[i * 3 + 1] + M[6 + r] * rest_t[i * 3 + 2]);
            }
        }
        // A weighted sum of turned unit vectors is generally shorter than one, so both directions
        // are renormalised.
        Vec3 nv = vec3_normalize(vec3(nn[0], nn[1], nn[2]));
        Vec3 tv = vec3_normalize(vec3(tt[0], tt[1], tt[2]));
        for (int r = 0; r < 3; r++)
            m.positions[i * 3 + size_t(r)] = float(p[r]);
        m.normals[i * 3] = float(nv.x), m.normals[i * 3 + 1] = float(nv.y), m.normals[i * 3 + 2] = float(nv.z);
        m.tangents[i * 3] = float(tv.x), m.tangents[i * 3 + 1] = float(tv.y), m.tangents[i * 3 + 2] = float(tv.z);
    }
    return true;
}

void lod_settings_set(double scale, double bias)
{
    // Scale is kept within [1e-6, 1e6]; bias is stored as given.
    lod.scale = clampd(scale, 0.000001, 1000000.0);
    lod.bias = bias;
}

const LodSettings& lod_settings()
{
    return lod;
}

const Mesh* model_choose_variant(const Mesh* head, Vec3 camera, Vec3 position)
{
    if (!head)
        return nullptr;
    Vec3 d = camera - position;
    // A larger scale makes the camera seem farther away, so coarser variants are chosen sooner;
    // comparing squares avoids a square root.
    double d2 = vec3_dot(d, d) * lod.scale * lod.scale;
    const Mesh* chosen = head;
    // The walk stops at the first variant whose reach hasn't been passed. With scale 1, bias 0, a
    // distance of 10 and variants at 8 and 16: 100 ≥ 64 picks the first, and 100 < 256 stops the
    // walk.
    for (const Mesh* v = head->next_lod.get(); v; v = v->next_lod.get()) {
        double reach = double(v->lod_distance) - lod.bias;
        // A bias at or beyond the variant's distance switches it off.
        if (reach <= 0)
            continue;
        if (d2 < reach * reach)
            break;
        chosen = v;
    }
    return chosen;
}

// Returns 2^d for base + "_lod" + d, with the prefix matched ignoring case and d from -30 to 30;
// anything else gives -1. Text after the number is ignored, so "Tree_LOD3.jm" against base "tree"
// gives 8.
double model_variant_distance(const std::string& file_name, const std::string& base)
{
    std::string prefix = base + "_lod";
    // At least one character must follow the prefix.
    if (file_name.size() <= prefix.size())
        return -1;
    for (size_t i = 0; i < prefix.size(); i++)
        if (std::tolower((unsigned char)file_name[i]) != std::tolower((unsigned char)prefix[i]))
            return -1;
    const char* digits = file_name.c_str() + prefix.size();
    char* end = nullptr;
    long d = std::strtol(digits, &end, 10);
    if (end == digits || d < -30 || d > 30)
        return -1;
    return std::ldexp(1.0, int(d));
}
