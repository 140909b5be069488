// Height and normal of the triangulated ground, digging, and the vertex
// lighting that keeps the baked shading true to the slopes.
#include <algorithm>
#include <cmath>

#include "track/terrain.h"

namespace {

// The triangle under a point: its right-angle corner c0, the neighbours
// along x (cx) and z (cz) as unclamped vertex indices, and the local
// coordinates a, b from c0 towards them.
struct TriangleAt {
    // c0 is the right-angle corner; cx differs from it only in i and cz only in j, each by one, so
    // a and b weigh cx and cz and the height is h0 + a(hx - h0) + b(hz - h0).
    int c0i, c0j, cxi, cxj, czi, czj;
    double a, b;
};

TriangleAt triangle_at(const HeightField* hf, double x, double z)
{
    // Clamping to -1 .. vertex_count keeps i and j within one cell of the grid, so the int
    // conversion below stays in range; heights are clamped again per vertex, so ground beyond the
    // edge reads the edge heights.
    double limit = hf->vertex_count;
    double fx = clampd(x / hf->spacing, -1.0, limit);
    double fz = clampd(z / hf->spacing, -1.0, limit);
    if (!(fx == fx))  // NaN: a position gone bad reads the origin
        fx = 0;
    if (!(fz == fz))
        fz = 0;
    double fi = std::floor(fx), fj = std::floor(fz);
    int i = int(fi), j = int(fj);
    double u = fx - fi, v = fz - fj;
    TriangleAt t;
    // Cells alternate their diagonal like a checkerboard. In an odd cell it runs from (i+1, j) to
    // (i, j+1): for u = 0.25, v = 0.5, u + v = 0.75 picks the triangle cornered at (i, j) with a =
    // 0.25, b = 0.5.
    if ((i + j) & 1) {
        if (u + v <= 1)
            t = {i, j, i + 1, j, i, j + 1, u, v};
        else
            t = {i + 1, j + 1, i, j + 1, i + 1, j, 1 - u, 1 - v};
    } else {
        // In an even cell the diagonal runs from (i, j) to (i+1, j+1); the test reduces to v <= u,
        // which picks the triangle cornered at (i+1, j), else the one cornered at (i, j+1).
        if ((1 - u) + v <= 1)
            t = {i + 1, j, i, j, i + 1, j + 1, 1 - u, v};
        else
            t = {i, j + 1, i + 1, j + 1, i, j, u, 1 - v};
    }
    return t;
}

// Indices outside the grid read the nearest edge vertex; heights are stored row by row, j major.
inline float height_at_vertex(const HeightField* hf, int i, int j)
{
    int last = hf->vertex_count - 1;
    i = clampi(i, 0, last);
    j = clampi(j, 0, last);
    return hf->heights[size_t(j) * size_t(hf->vertex_count) + size_t(i)];
}

// World position of vertex (i, j) with clamped height, so the ground
// continues flat beyond the edges.
Vec3 vertex_position(const HeightField* hf, int i, int j)
{
    int last = hf->vertex_count - 1;
    int ci = clampi(i, 0, last), cj = clampi(j, 0, last);
    return {double(ci) * hf->spacing, height_at_vertex(hf, i, j), double(cj) * hf->spacing};
}

// Stochastic rounding of ground marks: the same tick and vertex always
// round the same way, and marks of many ticks average out.
int round_mark(double v, unsigned tick, int row, int column)
{
    double fl = std::floor(v);
    // All three inputs share one multiplier, so the seed depends only on tick + row + column;
    // twelve of its bits give a threshold in 0..1. For v = -1.3 the fraction is 0.7, so the result
    // is -1 when the threshold is below 0.7 and -2 otherwise.
    unsigned seed = tick * 29773421u + unsigned(row) * 29773421u + unsigned(column) * 29773421u + 12345u;
    double threshold = double((seed >> 16) & 0xfff) / 4095.0;
    return int(fl) + (v - fl > threshold ? 1 : 0);
}

// Three bytes per vertex, row by row; the indices are not clamped, so callers keep them inside the
// grid.
uint8_t* shading_at(HeightField* hf, int i, int j)
{
    return &hf->shading[(size_t(j) * size_t(hf->vertex_count) + size_t(i)) * 3];
}

}  // namespace

void terrain_look_changed(HeightField* hf, int i0, int j0, int i1, int j1)
{
    // Does nothing unless look_stamps is a full look_side square. Vertex bounds are clamped,
    // mapped to squares of TERRAIN_LOOK_SQUARE_CELLS vertices, and every square in the rectangle
    // has its stamp bumped; look_changes counts the calls.
    int w = hf->look_side;
    if (w <= 0 || hf->look_stamps.size() != size_t(w) * size_t(w))
        return;
    auto square = [&](int v) { return clampi(v, 0, hf->vertex_count - 1) / TERRAIN_LOOK_SQUARE_CELLS; };
    hf->look_changes++;
    for (int r = square(j0); r <= std::min(square(j1), w - 1); r++)
        for (int c = square(i0); c <= std::min(square(i1), w - 1); c++)
            hf->look_stamps[size_t(r) * size_t(w) + size_t(c)]++;
}

float terrain_height(const HeightField* hf, double x, double z)
{
    TriangleAt t = triangle_at(hf, x, z);
    double h0 = height_at_vertex(hf, t.c0i, t.c0j);
    double hx = height_at_vertex(hf, t.cxi, t.cxj);
    double hz = height_at_vertex(hf, t.czi, t.czj);
    return float(h0 + t.a * (hx - h0) + t.b * (hz - h0));
}

void terrain_normal(const HeightField* hf, double x, double z, Vec3* out)
{
    TriangleAt t = triangle_at(hf, x, z);
    double L = hf->spacing;
    double h0 = height_at_vertex(hf, t.c0i, t.c0j);
    // The x and z components come from the unclamped index differences, so the edge vectors keep
    // length L across the grid border, where clamped heights make the ground flat. The cross
    // product is turned upward but not normalised.
    Vec3 ex = {(t.cxi - t.c0i) * L, height_at_vertex(hf, t.cxi, t.cxj) - h0, (t.cxj - t.c0j) * L};
    Vec3 ez = {(t.czi - t.c0i) * L, height_at_vertex(hf, t.czi, t.czj) - h0, (t.czj - t.c0j) * L};
    Vec3 n = vec3_cross(ex, ez);
    *out = n.y < 0 ? -n : n;
}

void terrain_vertex_lighting(const HeightField* hf, int i, int j, int out[3])
{
    // The eight neighbours in order around the vertex.
    static const int ring[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    // Sums the unit normals of the eight triangles formed by the centre and consecutive ring
    // neighbours, each turned upward first, then normalises the sum.
    Vec3 centre = vertex_position(hf, i, j);
    Vec3 sum = {0, 0, 0};
    for (int k = 0; k < 8; k++) {
        Vec3 a = vertex_position(hf, i + ring[k][0], j + ring[k][1]) - centre;
        Vec3 b = vertex_position(hf, i + ring[(k + 1) % 8][0], j + ring[(k + 1) % 8][1]) - centre;
        Vec3 n = vec3_cross(a, b);
        if (n.y < 0)
            n = -n;
        sum += vec3_normalize(n);
    }
    Vec3 n = vec3_normalize(sum);
    int p = hf->vertex_count;
    int ci = clampi(i, 0, p - 1), cj = clampi(j, 0, p - 1);
    // Shadow bytes run 0..255 and dim only the sun term. The result is at half scale: ambient 0.4,
    // sun colour 1 and lit 0.5 give floor(0.9 * 127.5) = 114.
    double shadow = hf->shadows.empty() ? 0 : hf->shadows[size_t(cj) * size_t(p) + size_t(ci)];
    double lit = clampd(vec3_dot(n, hf->light.sun), 0, 1) * (1 - shadow / 255.0);
    for (int c = 0; c < 3; c++)
        out[c] = clampi(int(std::floor((hf->light.ambient[c] + hf->light.sun_colour[c] * lit) * 255 * 0.5)), 0, 255);
}

void terrain_dig(HeightField* hf, double x, double z, double dh)
{
    if (dh == 0 || hf->heights.empty())
        return;
    int p = hf->vertex_count;
    double fx = x / hf->spacing, fz = z / hf->spacing;
    // Far outside the grid nothing can be touched.
    if (!(fx > -4 && fz > -4 && fx < p + 4 && fz < p + 4))
        return;
    // The 4 x 4 vertices from floor - 1 to floor + 2 cover every vertex within two cells of the
    // point.
    int i0 = int(std::floor(fx)) - 1, j0 = int(std::floor(fz)) - 1;
    double w[4][4], sum = 0;
    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++) {
            // Smoothstep falloff over two cells: d = 0 weighs 1, d = 1 weighs 0.5, a diagonal
            // neighbour at d = 1.414 about 0.207, and d >= 2 nothing. Dividing by the sum makes
            // the changes of all 16 weights add up to dh; vertices outside the grid are skipped
            // with their share.
            double d = std::hypot(i0 + a - fx, j0 + b - fz);
            double s = d / 2;
            w[b][a] = d > 2 ? 0 : 1 - 3 * s * s + 2 * s * s * s;
            sum += w[b][a];
        }
    if (sum <= 0)
        return;

    // Shading detail around the dug vertices, remembered against the old
    // lighting so that it survives the new slope.
    bool shaded = hf->shading.size() == size_t(p) * size_t(p) * 3;
    // A vertex's lighting reads its eight neighbours, so any vertex within one of a dug vertex can
    // change; for this 6 x 6 block the offset of stored shading over computed lighting is taken
    // before the heights move.
    const int R0i = i0 - 1, R0j = j0 - 1;  // 6 x 6 region of the 3 x 3 neighbourhoods
    int offset[6][6][3] = {};
    if (shaded)
        for (int b = 0; b < 6; b++)
            for (int a = 0; a < 6; a++) {
                int vi = R0i + a, vj = R0j + b;
                if (vi < 0 || vj < 0 || vi >= p || vj >= p)
                    continue;
                int lit[3];
                terrain_vertex_lighting(hf, vi, vj, lit);
                const uint8_t* sh = shading_at(hf, vi, vj);
                for (int c = 0; c < 3; c++)
                    offset[b][a][c] = sh[c] - lit[c];
            }

    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++) {
            int vi = i0 + a, vj = j0 + b;
            if (vi < 0 || vj < 0 || vi >= p || vj >= p || w[b][a] == 0)
                continue;
            float& h = hf->heights[size_t(vj) * size_t(p) + size_t(vi)];
            // A frozen field keeps its heights, while the bounds and the changed flag are still
            // updated.
            if (!hf->frozen)
                h = float(h + dh * w[b][a] / sum);
            hf->max_height = std::max(hf->max_height, h);
            hf->min_height = std::min(hf->min_height, h);
            hf->changed = true;
        }

    if (!shaded)
        return;
    // Relights the block and adds back each vertex's old offset, so baked or painted detail
    // follows the new slope.
    for (int b = 0; b < 6; b++)
        for (int a = 0; a < 6; a++) {
            int vi = R0i + a, vj = R0j + b;
            if (vi < 0 || vj < 0 || vi >= p || vj >= p)
                continue;
            int lit[3];
            terrain_vertex_lighting(hf, vi, vj, lit);
            uint8_t* sh = shading_at(hf, vi, vj);
            for (int c = 0; c < 3; c++)
                sh[c] = uint8_t(clampi(lit[c] + offset[b][a][c], 0, 255));
        }
    // Disturbed dirt darkens: each dug vertex moves towards the mark colour.
    static const int mark[3] = {-32, -64, -64};
    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++) {
            int vi = i0 + a, vj = j0 + b;
            if (vi < 0 || vj < 0 || vi >= p || vj >= p || w[b][a] == 0)
                continue;
            // Each dug vertex moves its offset the fraction w/sum/16 of the way to the mark. With
            // weight 0.05 and offset 0, the blue step is -3.2, which round_mark turns into -4 or
            // -3.
            double weight = w[b][a] / sum / 16;
            int lit[3];
            terrain_vertex_lighting(hf, vi, vj, lit);
            uint8_t* sh = shading_at(hf, vi, vj);
            for (int c = 0; c < 3; c++) {
                double step = weight * (mark[c] - (sh[c] - lit[c]));
                sh[c] = uint8_t(clampi(sh[c] + round_mark(step, hf->mark_tick, vj, vi), 0, 255));
            }
        }
    terrain_look_changed(hf, R0i, R0j, R0i + 5, R0j + 5);
}

void shading_recompute(HeightField* hf, int i0, int j0, int i1, int j1)
{
    int p = hf->vertex_count;
    if (hf->shading.size() != size_t(p) * size_t(p) * 3)
        return;
    i0 = clampi(i0, 0, p - 1);
    i1 = clampi(i1, 0, p - 1);
    j0 = clampi(j0, 0, p - 1);
    j1 = clampi(j1, 0, p - 1);
    // Writes plain lighting, which drops any offset or mark that terrain_dig kept.
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            int lit[3];
            terrain_vertex_lighting(hf, i, j, lit);
            uint8_t* sh = shading_at(hf, i, j);
            for (int c = 0; c < 3; c++)
                sh[c] = uint8_t(lit[c]);
        }
    terrain_look_changed(hf, i0, j0, i1, j1);
}
