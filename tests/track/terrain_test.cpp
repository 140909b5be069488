// Height field: triangulation, normals, loading paths, saving, digging and
// every failure the loader reports.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

#include "files/image.h"
#include "files/stream.h"
#include "files/ripemd160.h"
#include "track/terrain.h"
#include "track/track_fixture.h"

namespace {

// A loaded field from fixture files in a fresh scratch folder.
std::unique_ptr<HeightField> load_fixture(const std::string& tag, const TrackFiles& files, bool* ok)
{
    // The folder is the "trk" subfolder of the scratch folder for tag; ReportsEveryFailure
    // rebuilds this same path to fill in "<dir>".
    std::string dir = test_scratch_dir(tag) + "trk";
    track_fixture_write(dir, files);
    auto hf = make_field();
    *ok = terrain_load(hf.get(), dir.c_str());
    return hf;
}

// Heights from fn are stored as 16-bit samples between low and high, and the fixture clamps values
// outside that range. EXPECT_TRUE only records a failed load, so the field is still returned.
std::unique_ptr<HeightField> field_from(int n, float spacing, const std::function<float(int, int)>& fn,
                                        float low = -10, float high = 10)
{
    bool ok = false;
    auto hf = load_fixture("terrain-field", track_fixture(n, spacing, low, high, fn), &ok);
    EXPECT_TRUE(ok);
    return hf;
}

// Heights are row-major, with vertex_count entries per row j. For example, at grid order 2 there
// are 9 vertices per side, so (i=3, j=2) reads index 2*9+3 = 21.
float vertex(const HeightField& hf, int i, int j) { return hf.heights[size_t(j * hf.vertex_count + i)]; }

// Builds an 8-bit greyscale PNG of w by h pixels in memory, with every pixel set to value, and
// returns its bytes.
std::string png8_grey(int w, int h, uint8_t value)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The write callback appends each chunk to out through the io pointer, and no flush callback
    // is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w), value);
    for (int y = 0; y < h; y++)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(TerrainHeight, FollowsTheAlternatingDiagonals)
{
    // One raised vertex: the centre of a cell lies on its diagonal, so it
    // sees half the raise in cells whose diagonal runs through the vertex
    // and nothing in the others.
    auto hf = field_from(2, 2.0f, [](int i, int j) { return i == 3 && j == 3 ? 8.0f : 0.0f; });
    // A vertex of even i + j lies on the diagonals of all four of its cells.
    // Cell (3,3) same parity: diagonal (3,3)-(4,4) -> half the raise.
    EXPECT_NEAR(terrain_height(hf.get(), 7, 7), 4.0, 1e-3);
    // Cell (2,3) different parity: diagonal (3,3)-(2,4) passes the corner.
    EXPECT_NEAR(terrain_height(hf.get(), 5, 7), 4.0, 1e-3);
    // Cell (3,2) different parity: diagonal (4,2)-(3,3) also meets it.
    EXPECT_NEAR(terrain_height(hf.get(), 7, 5), 4.0, 1e-3);
    // Cell (2,2) same parity: diagonal (2,2)-(3,3): on it, half again.
    EXPECT_NEAR(terrain_height(hf.get(), 5, 5), 4.0, 1e-3);
    // Cell (4,3) different parity: diagonal (5,3)-(4,4) misses the corner.
    EXPECT_NEAR(terrain_height(hf.get(), 9, 7), 0.0, 1e-3);
    // (6, 6) is vertex (3, 3) itself, so the full raise of 8 appears there.
    EXPECT_NEAR(terrain_height(hf.get(), 6, 6), 8.0, 1e-3);

    // A vertex of odd i + j lies on none of its cells' diagonals, so every
    // cell centre around it stays at the ground level.
    auto odd = field_from(2, 2.0f, [](int i, int j) { return i == 3 && j == 4 ? 8.0f : 0.0f; });
    // These are the centres of cells (3,4), (3,3), (2,4) and (2,3), which are the four cells
    // around vertex (3,4) at (6, 8).
    for (auto [x, z] : {std::pair{7, 9}, std::pair{7, 7}, std::pair{5, 9}, std::pair{5, 7}})
        EXPECT_NEAR(terrain_height(odd.get(), x, z), 0.0, 1e-3) << x << "," << z;
    // At the vertex itself the full raise still shows.
    EXPECT_NEAR(terrain_height(odd.get(), 6, 8), 8.0, 1e-3);
}

TEST(TerrainHeight, DiagonalPointsAgreeFromBothTriangles)
{
    // Heights come from a small modular pattern in [-5, 5], so neighbouring cells have uneven
    // slopes and any mismatch along a diagonal would show.
    auto hf = field_from(2, 1.5f, [](int i, int j) { return float((i * 7 + j * 13) % 11) - 5.0f; });
    double L = hf->spacing;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            for (double t : {0.2, 0.5, 0.8}) {
                // Point on the cell's diagonal, then nudged into each triangle.
                bool odd = (i + j) & 1;
                // Cells with even i + j have a diagonal from (i, j) to (i+1, j+1), and odd cells
                // from (i, j+1) to (i+1, j). At t = 0.5 the point is the cell centre.
                double x = (i + t) * L, z = odd ? (j + 1 - t) * L : (j + t) * L;
                // The nudge is perpendicular to the diagonal: (1, -1) against direction (1, 1),
                // and (1, 1) against direction (1, -1).
                double nx = 1e-6, nz = odd ? 1e-6 : -1e-6;  // across the diagonal
                float on = terrain_height(hf.get(), x, z);
                // Both sides of the diagonal must match the height on it, so the two triangles
                // meet without a step.
                EXPECT_NEAR(on, terrain_height(hf.get(), x + nx, z + nz), 1e-3);
                EXPECT_NEAR(on, terrain_height(hf.get(), x - nx, z - nz), 1e-3);
            }
}

TEST(TerrainHeight, ReproducesAPlaneAndContinuesFlatBeyondTheEdges)
{
    // At spacing 2, vertex i sits at x = 2i, so 0.5i - 0.25j becomes 0.25x - 0.125z. The values
    // stay inside -10 to 10, so nothing is clamped.
    auto hf = field_from(2, 2.0f, [](int i, int j) { return 0.5f * float(i) - 0.25f * float(j); });
    for (double x : {0.3, 3.7, 9.9, 15.2})
        for (double z : {0.1, 4.4, 11.0, 15.9})
            EXPECT_NEAR(terrain_height(hf.get(), x, z), 0.25 * x - 0.125 * z, 1e-3);
    float extent = hf->extent;
    // x = -50 holds at column 0, and z = 4 is row 2 at spacing 2.
    EXPECT_NEAR(terrain_height(hf.get(), -50, 4), vertex(*hf, 0, 2), 1e-4);
    EXPECT_NEAR(terrain_height(hf.get(), extent + 30, 4), vertex(*hf, 8, 2), 1e-4);
    // Huge coordinates of opposite sign land on the corner vertex (8, 0).
    EXPECT_NEAR(terrain_height(hf.get(), 1e30, -1e30), vertex(*hf, 8, 0), 1e-4);
    // A NaN coordinate is expected to give column 0.
    EXPECT_NEAR(terrain_height(hf.get(), std::nan(""), 0), vertex(*hf, 0, 0), 1e-4);
    Vec3 n;
    // Off the grid the ground is flat, so the normal is straight up with length L² = 4.
    terrain_normal(hf.get(), -20, -20, &n);
    EXPECT_NEAR(n.x, 0, 1e-9);
    EXPECT_NEAR(n.z, 0, 1e-9);
    EXPECT_NEAR(n.y, 4.0, 1e-9);
}

TEST(TerrainNormal, PointsUpWithLengthOfTheCellArea)
{
    // Slope 0.25 per foot along x, -0.125 along z: n ~ (-0.25, 1, 0.125) * L^2.
    auto hf = field_from(2, 2.0f, [](int i, int j) { return 0.5f * float(i) - 0.25f * float(j); });
    // The sample points fall in different cells and on both sides of cell diagonals. A plane
    // should give the same normal at all of them.
    for (double x : {1.0, 2.9, 3.1, 5.5})
        for (double z : {1.2, 2.8, 6.6}) {
            Vec3 n;
            terrain_normal(hf.get(), x, z, &n);
            EXPECT_NEAR(n.y, 4.0, 1e-9);
            EXPECT_NEAR(n.x, -0.25 * 4.0, 2e-3);   // heights are quantised to 16 bits
            EXPECT_NEAR(n.z, 0.125 * 4.0, 2e-3);
        }
}

TEST(TerrainLoad, HeaderOnlyWithoutPictureIsFlatAtTheLowHeight)
{
    TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.0f; });
    // The header has no ':' and no raw samples after it, and no terrain.png is written, so every
    // height takes the low value, 3.5.
    f.terrain_hf = "2 2.0 3.5 9.0\n";
    bool ok = false;
    auto hf = load_fixture("terrain-flat", f, &ok);
    ASSERT_TRUE(ok);
    for (float h : hf->heights)
        EXPECT_FLOAT_EQ(h, 3.5f);
    // A fresh load is expected to leave edit_generation at 1.
    EXPECT_EQ(hf->edit_generation, 1);
}

TEST(TerrainLoad, EightBitPictureReachesTheHighHeightAndClampsItsSize)
{
    TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.0f; });
    // The header has no raw samples, so the heights come from terrain.png. Grey 255 maps to the
    // high value, 7.0.
    f.terrain_hf = "2 2.0 -1.0 7.0\n";
    f.terrain_png = png8_grey(3, 2, 255);  // smaller than the grid: edges repeat
    bool ok = false;
    auto hf = load_fixture("terrain-png8", f, &ok);
    ASSERT_TRUE(ok);
    for (float h : hf->heights)
        EXPECT_FLOAT_EQ(h, 7.0f);
}

TEST(TerrainSave, ReloadKeepsHeightsWithinOneStepAndShadingExactly)
{
    std::string root = test_scratch_dir("terrain-save");
    // The old value is kept so it can be restored at the end; an empty string means it was unset.
    std::string old_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // After the path reset, "@savetrack" resolves to root + "kestrum/savetrack".
    data_paths_reset();

    TrackFiles f = track_fixture(3, 1.5f, -20, 30, [](int i, int j) {
        return float(std::sin(i * 0.7) * 12 + std::cos(j * 0.3) * 9);
    });
    // Grid order 3 gives 2^4 + 1 = 17 vertices per side, so the shading picture is 17 by 17.
    int p = 17;
    f.shadingx2 = "P6\n17 17\n255\n";
    for (int k = 0; k < p * p * 3; k++)
        f.shadingx2 += char((k * 37) % 256);
    // A single decal with size 2 and texture @decal/rut.png, both checked again after the reload.
    f.decals = "[ 3 4 ] 0.5 2 1.5 @decal/rut.png\n";
    track_fixture_write(root + "kestrum/savetrack", f);

    auto hf = make_field();
    ASSERT_TRUE(terrain_load(hf.get(), "@savetrack"));
    ASSERT_EQ(hf->decals.size(), 1u);
    // This tilemap edit must survive the save and reload.
    hf->tilemap[5] = 1;
    std::vector<float> before = hf->heights;
    std::vector<uint8_t> shading = hf->shading;
    ASSERT_TRUE(terrain_save(hf.get()));
    // One 16-bit quantum of the height range; for -20 to 30 this is 50/65535, about 7.6e-4.
    float step = (hf->max_height - hf->min_height) / 65535.0f;

    std::string hfile = test_read_file(root + "kestrum/savetrack/terrain.hf");
    // The saved terrain.hf contains no ':' byte, unlike the fixture header, which marks raw
    // samples that way.
    EXPECT_EQ(hfile.find(':'), std::string::npos);
    std::string doubled = test_read_file(root + "kestrum/savetrack/shading.ppm");
    ASSERT_GT(doubled.size(), 20u);
    // shading.ppm is written doubled and capped at 255, so its last byte is twice the loaded
    // shading's last byte, limited to 255.
    EXPECT_EQ(uint8_t(doubled[doubled.size() - 1]), std::min(255, 2 * shading.back()));

    auto again = make_field();
    ASSERT_TRUE(terrain_load(again.get(), "@savetrack"));
    for (size_t k = 0; k < before.size(); k++)
        ASSERT_NEAR(again->heights[k], before[k], step * 1.01f) << k;
    // Shading must round-trip exactly, even though it was saved doubled.
    EXPECT_EQ(again->shading, shading);
    EXPECT_EQ(again->tilemap[5], 1);
    ASSERT_EQ(again->decals.size(), 1u);
    EXPECT_EQ(again->decals[0].texture_name, "@decal/rut.png");
    EXPECT_FLOAT_EQ(again->decals[0].size, 2.0f);

    // Restores the environment and the path cache so later tests resolve data paths as before.
    if (old_xdg.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    data_paths_reset();
}

TEST(TerrainSave, ReportsTheFileItCannotCreate)
{
    MessageCatcher msgs;
    auto hf = field_from(2, 2.0f, [](int, int) { return 1.0f; });
    // A path under /dev/null cannot be a folder, so creating the first file fails. The report
    // names only the file.
    hf->folder = "/dev/null/nowhere";
    EXPECT_FALSE(terrain_save(hf.get()));
    EXPECT_TRUE(msgs.saw("Can't open 'terrain.hf'")) << msgs.all();
}

TEST(TerrainDig, SpreadsTheAmountAndSkipsVerticesOutsideTheGrid)
{
    auto total = [](const HeightField& hf) {
        double s = 0;
        for (float h : hf.heights)
            s += h;
        return s;
    };
    // Flat ground at grid order 3 has 17 by 17 vertices at spacing 2, with the height range
    // starting at 0.
    auto hf = field_from(3, 2.0f, [](int, int) { return 0.0f; }, 0.0f, 10.0f);
    double t0 = total(*hf);
    // (15.3, 16.7) is grid position (7.65, 8.35), so the affected 4 x 4 block is columns 6 to 9
    // and rows 7 to 10.
    terrain_dig(hf.get(), 15.3, 16.7, -1.0);
    EXPECT_NEAR(total(*hf) - t0, -1.0, 1e-4);   // inside: all of dh lands
    EXPECT_TRUE(hf->changed);
    // Digging below the old low end extends min_height.
    EXPECT_LT(hf->min_height, 0.0f);
    // Only the 4 x 4 vertices around the point move.
    for (int j = 0; j < hf->vertex_count; j++)
        for (int i = 0; i < hf->vertex_count; i++)
            if (i < 6 || i > 9 || j < 7 || j > 10) {
                ASSERT_EQ(vertex(*hf, i, j), 0.0f);
            }

    // At the corner the weights of the missing vertices are simply lost.
    auto edge = field_from(3, 2.0f, [](int, int) { return 0.0f; }, 0.0f, 10.0f);
    // (0.4, 0.2) is grid position (0.2, 0.1). The row and column at -1 fall off the grid, so only
    // part of the amount is applied.
    terrain_dig(edge.get(), 0.4, 0.2, -1.0);
    double moved = total(*edge);
    EXPECT_LT(moved, -0.2);
    // More than 0.2 and less than all of the amount lands.
    EXPECT_GT(moved, -0.999);
    // Vertex (0, 0) is nearest the point, so it sinks further than (1, 1).
    EXPECT_LT(vertex(*edge, 0, 0), vertex(*edge, 1, 1));

    // A frozen ground keeps its heights.
    auto frozen = field_from(3, 2.0f, [](int, int) { return 0.0f; }, 0.0f, 10.0f);
    frozen->frozen = true;
    terrain_dig(frozen.get(), 15.3, 16.7, -1.0);
    EXPECT_EQ(total(*frozen), 0.0);
}

TEST(TerrainDig, KeepsShadingLitToTheNewSlopeAndDarkensTheMark)
{
    auto hf = field_from(3, 2.0f, [](int, int) { return 0.0f; });
    // The sun leans towards +x, so slopes facing +x get brighter.
    hf->light.sun = vec3_normalize({1, 1, 0});
    // The rectangle reaches beyond the whole field, so every vertex is shaded before the baseline
    // is read.
    shading_recompute(hf.get(), 0, 0, 100, 100);
    int flat[3];
    // Vertex (8, 8) sits at (16, 16), the point raised below; this reading is its flat baseline.
    terrain_vertex_lighting(hf.get(), 8, 8, flat);
    // Raising a mound makes its sun side brighter and its far side darker.
    for (int k = 0; k < 40; k++)
        terrain_dig(hf.get(), 16, 16, 0.5);
    int sun_side[3], far_side[3];
    terrain_vertex_lighting(hf.get(), 9, 8, sun_side);
    terrain_vertex_lighting(hf.get(), 7, 8, far_side);
    EXPECT_GT(sun_side[0], flat[0]);
    EXPECT_LT(far_side[0], flat[0]);
    // Shading holds three bytes per vertex in row-major order. This points at row 8, column 9, and
    // sh[1] is its second channel.
    const uint8_t* sh = &hf->shading[(8 * size_t(hf->vertex_count) + 9) * 3];
    // The shading follows the new lighting, less the darkening of the marks.
    EXPECT_LE(sh[1], sun_side[1]);
    // The marks darken the shading by less than 64 below the flat level.
    EXPECT_GT(sh[1], flat[1] - 64);
}

// Whoever draws the ground learns where its look changed from the stamps of
// the 64-cell squares: digging, shading recomputed and a decal each raise
// the squares they touch and no other.
TEST(TerrainLook, ChangesStampTheSquaresTheyTouch)
{
    // Order 6 has 2^7 = 128 cells per side; at 64 cells per square that gives 2 by 2 squares, with
    // index row * 2 + column.
    auto hf = field_from(6, 1.0f, [](int, int) { return 0.0f; });  // 128 cells: 2 x 2 squares
    ASSERT_EQ(hf->look_side, 2);
    std::vector<uint32_t> before = hf->look_stamps;
    uint32_t changes = hf->look_changes;
    // Returns the squares whose stamp changed since the last call, then makes the current stamps
    // the new baseline.
    auto raised = [&]() {
        std::vector<int> out;
        for (size_t k = 0; k < before.size(); k++)
            if (hf->look_stamps[k] != before[k])
                out.push_back(int(k));
        before = hf->look_stamps;
        return out;
    };
    // x = 100.3 is past 64 (column 1) and z = 20.6 is below 64 (row 0), giving square 1.
    terrain_dig(hf.get(), 100.3, 20.6, -0.5);
    EXPECT_EQ(raised(), std::vector<int>{1});  // column 1, row 0
    EXPECT_GT(hf->look_changes, changes);
    // x from 10 to 20 stays in column 0, while z from 60 to 70 crosses 64, so squares 0 and 2
    // change.
    shading_recompute(hf.get(), 10, 60, 20, 70);  // straddles rows 0 and 1 in column 0
    EXPECT_EQ(raised(), (std::vector<int>{0, 2}));
    Decal d;
    d.x = 100;
    d.z = 100;
    d.size = 4;
    hf->decals.push_back(d);
    // The decal is pushed first, then inserted by its index. At (100, 100) it lies in column 1,
    // row 1, which is square 3.
    terrain_decal_insert(hf.get(), int(hf->decals.size()) - 1);
    EXPECT_EQ(raised(), std::vector<int>{3});
}

TEST(TerrainLoad, TilemapBytesClampToTheLastSurfaceType)
{
    TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.0f; });
    for (size_t k = 0; k < f.tilemap.size(); k++)
        f.tilemap[k] = char(k * 17);
    bool ok = false;
    auto hf = load_fixture("terrain-tilemap", f, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(hf->surface_count, 2);
    EXPECT_EQ(hf->tilemap[0], 0);
    for (size_t k = 1; k < hf->tilemap.size(); k++)
        EXPECT_EQ(hf->tilemap[k], 1);
    // Lookup: tile (column 1, row 0) covers x in [4, 8) at spacing 2.
    EXPECT_EQ(surface_at(hf.get(), 1.0, 1.0), 0);
    EXPECT_EQ(surface_at(hf.get(), 5.0, 1.0), 1);
    // Far outside the field, the lookup is expected to give surface 0.
    EXPECT_EQ(surface_at(hf.get(), -100, -100), 0);
}

TEST(TerrainLoad, PlainShadingIsHalvedAndShadowsInverted)
{
    TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.0f; });
    // Without shadingx2.ppm the loader reads the plain shading.ppm and halves it: 201 becomes 100.
    f.shadingx2.clear();
    f.shading = fixture_pnm(9, 9, 3, 201);
    // An ASCII greyscale picture whose first sample is 0 and the rest 255; after inversion they
    // read 255 and 0.
    f.shadows = "P2\n9 9\n255\n";
    for (int k = 0; k < 81; k++)
        f.shadows += k == 0 ? "0 " : "255 ";
    bool ok = false;
    auto hf = load_fixture("terrain-plainshading", f, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(hf->shading[0], 100);
    EXPECT_EQ(hf->shadows[0], 255);
    EXPECT_EQ(hf->shadows[1], 0);
}

TEST(TerrainLoad, ShadingMayBeAPredictivePicture)
{
    // The same colours stored as J6 and as J7 (whose alpha is dropped).
    std::vector<uint8_t> rgb(9 * 9 * 3), rgba(9 * 9 * 4, 77);
    for (size_t k = 0; k < 81; k++)
        for (size_t c = 0; c < 3; c++)
            rgb[k * 3 + c] = rgba[k * 4 + c] = uint8_t((k * 5 + c * 40) % 256);
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.0f; });
        f.shadingx2 = image_encode_j(channels == 3 ? rgb.data() : rgba.data(), 9, 9, channels);
        bool ok = false;
        auto hf = load_fixture("terrain-jshading", f, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(hf->shading, rgb);
    }
}

TEST(TerrainDecals, GoIntoEveryBucketTheyTouchInIndexOrder)
{
    TrackFiles f = track_fixture(2, 8.0f, 0, 1, [](int, int) { return 0.0f; });  // extent 64, buckets of 8
    // The fourth line has no valid decal and is dropped. The other three keep their file order as
    // indices 0 to 2.
    f.decals = "[ 15 4 ] 0 4 1 @a.png\n[ 3 3 ] 0 1 1 @b.png\n[ 8 8 ] 1.5707963 2 3 @c.png\n[ 1 2 ] broken\n";
    bool ok = false;
    auto hf = load_fixture("terrain-decals", f, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(hf->decals.size(), 3u);
    // The first index follows z and the second x, with 8-unit buckets: decal 0 at (15, 4) sits in
    // [0][1]. Decal 2 spans four buckets.
    EXPECT_EQ(hf->decal_buckets[0][1], (std::vector<int>{0, 2}));
    EXPECT_EQ(hf->decal_buckets[0][0], (std::vector<int>{1, 2}));
    EXPECT_EQ(hf->decal_buckets[1][1], (std::vector<int>{2}));
    float hx, hz;
    terrain_decal_extents(hf->decals[2], &hx, &hz);
    EXPECT_NEAR(hx, 1.0, 1e-5);   // rotated a quarter turn: 2 wide, 6 deep
    EXPECT_NEAR(hz, 3.0, 1e-5);
}

// Each failure of the loader with its report.
struct LoadFailure {
    const char* name;
    // Damages an otherwise valid fixture in place.
    std::function<void(TrackFiles&)> damage;
    // The exact messages expected, in order; an empty list means the load fails silently.
    std::vector<std::string> reports;
};

TEST(TerrainLoad, ReportsEveryFailure)
{
    // For the short raw block, dropping 3 of the 162 sample bytes leaves 159, which is 79 whole
    // samples of the 81.
    const LoadFailure cases[] = {
        {"bad header", [](TrackFiles& f) { f.terrain_hf = "8 2.0 zero\n"; },
         {"Bad height field parameters", "Error reading heights"}},
        {"order too large", [](TrackFiles& f) { f.terrain_hf = "12 2.0 0 1\n"; },
         {"Height field grid order 12 is outside 1 to 11", "Error reading heights"}},
        {"zero spacing", [](TrackFiles& f) { f.terrain_hf = "2 0 0 1\n"; },
         {"Bad height field parameters", "Error reading heights"}},
        {"short raw block", [](TrackFiles& f) { f.terrain_hf.resize(f.terrain_hf.size() - 3); },
         {"Height field data ends early (79 of 81 samples)", "Error reading heights"}},
        {"shading unreadable", [](TrackFiles& f) { f.shadingx2 = "P6\n9 9\n255\n\x01\x02"; },
         {"Error reading shading"}},
        {"shading not a colour picture", [](TrackFiles& f) { f.shadingx2 = fixture_pnm(9, 9, 1, 0); },
         {"Error reading shading"}},
        {"shading size", [](TrackFiles& f) { f.shadingx2 = fixture_pnm(9, 8, 3, 0); },
         {"Bad shading dimensions (9x8)"}},
        {"shadows unreadable", [](TrackFiles& f) { f.shadows = "P5\n9 9\n"; }, {"Error reading shadows"}},
        {"shadows size (logged only)", [](TrackFiles& f) { f.shadows = fixture_pnm(8, 9, 1, 0); }, {}},
        {"tilemap short", [](TrackFiles& f) { f.tilemap.resize(5); }, {"'<dir>/tilemap' is too short (5 of 16 bytes)"}},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.5f; });
        c.damage(f);
        MessageCatcher msgs;
        bool ok = true;
        // ok starts true, so only the loader can make it false.
        auto hf = load_fixture("terrain-fail", f, &ok);
        EXPECT_FALSE(ok);
        std::vector<std::string> reports = c.reports;
        for (std::string& r : reports)
            if (size_t at = r.find("<dir>"); at != std::string::npos)
                r.replace(at, 5, test_scratch_dir("terrain-fail") + "trk");
        EXPECT_EQ(caught_messages(), reports);
        // A failed load must leave heights, shading and tilemap empty.
        EXPECT_TRUE(hf->heights.empty() && hf->shading.empty() && hf->tilemap.empty());
    }
}

TEST(TerrainLoad, ReportsMissingRequiredFilesWithTheirPath)
{
    // Each pair is the file removed and the name reported. A missing shadingx2.ppm is reported as
    // shading.ppm, and a missing tileinfo as texturelist.
    const char* required[][2] = {{"terrain.hf", "terrain.hf"},
                                 {"shadingx2.ppm", "shading.ppm"},
                                 {"tileinfo", "texturelist"},
                                 {"tilemap", "tilemap"}};
    for (auto& r : required) {
        SCOPED_TRACE(r[0]);
        TrackFiles f = track_fixture(2, 2.0f, 0, 1, [](int, int) { return 0.5f; });
        std::string dir = test_scratch_dir("terrain-missing") + "trk";
        track_fixture_write(dir, f);
        std::remove((dir + "/" + r[0]).c_str());
        MessageCatcher msgs;
        auto hf = make_field();
        EXPECT_FALSE(terrain_load(hf.get(), dir.c_str()));
        // Exactly one report, naming the full path.
        EXPECT_EQ(caught_messages(), std::vector<std::string>{"Can't open '" + dir + "/" + r[1] + "'"});
    }
}

}  // namespace

