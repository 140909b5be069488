// ".jm" models: read, skinned when they have bones, written and read back.
// What was written must read back to the same meshes: the same counts and
// triangles, and numbers equal to the written precision. (Weights are read
// divided by their sum, so weights of mixed signs may move further.)
#include "files/model_file.h"
#include "files/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads the text as a ".jm" model from memory; a rejected model gives a null pointer.
std::unique_ptr<Mesh> read_text(const std::string& text)
{
    Stream* s = stream_open_memory(text.data(), text.size(), false);
    std::unique_ptr<Mesh> m = model_file_read(s, "fuzz.jm", nullptr);
    stream_close(s);
    return m;
}

// Walks the mesh chain and traps when array lengths disagree with the counts. A mesh with bones
// holds two copies of its positions, so 10 vertices need 60 floats, not 30. Every triangle index
// must name an existing vertex.
void check_and_skin(Mesh* head)
{
    for (Mesh* m = head; m; m = m->next.get()) {
        int copies = m->bone_count > 0 ? 2 : 1;
        if (m->positions.size() != size_t(m->vertex_count) * 3 * size_t(copies) ||
            m->texcoords.size() != size_t(m->vertex_count) * 2 ||
            m->triangles.size() != size_t(m->triangle_count) * 3)
            __builtin_trap();
        for (int v : m->triangles)
            if (v < 0 || v >= m->vertex_count)
                __builtin_trap();
        if (m->bone_count > 0) {
            // Each bone gets an identity 3 x 3 matrix (entries 0, 4 and 8 set to 1) and the origin
            // (0.5, 0.5, 0.5), passed for both origin arguments.
            std::vector<float> matrices(size_t(m->bone_count) * 9, 0.0f);
            std::vector<float> origins(size_t(m->bone_count) * 3, 0.5f);
            for (int b = 0; b < m->bone_count; b++)
                matrices[size_t(b) * 9] = matrices[size_t(b) * 9 + 4] = matrices[size_t(b) * 9 + 8] = 1;
            ModelBones bones{m->bone_count, matrices.data(), origins.data(), origins.data()};
            if (!mesh_skin(*m, bones))
                __builtin_trap();
        }
    }
}

// Relative tolerance of 1e-3 that never shrinks below an absolute 1e-3: for 1000 and 1000.9 the
// limit is 1.0009, so a difference of 0.9 passes.
bool close(float a, float b)
{
    return std::fabs(a - b) <= 1e-3f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

void same_numbers(const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!close(a[i], b[i]))
            __builtin_trap();
}

// Walks both chains in step; a chain that ends early hits the null test before anything is
// dereferenced.
void same_meshes(const Mesh* a, const Mesh* b)
{
    for (; a || b; a = a->next.get(), b = b->next.get()) {
        if (!a || !b || a->vertex_count != b->vertex_count || a->triangle_count != b->triangle_count ||
            a->bone_count != b->bone_count || a->triangles != b->triangles || mesh_is_env(*a) != mesh_is_env(*b))
            __builtin_trap();
        same_numbers(a->colour, b->colour, 4);
        size_t n3 = size_t(a->vertex_count) * 3;
        // Only the first vertex_count x 3 positions are compared, so a skinned mesh's second copy
        // is left out.
        same_numbers(a->positions.data(), b->positions.data(), n3);
        same_numbers(a->normals.data(), b->normals.data(), n3);
        same_numbers(a->texcoords.data(), b->texcoords.data(), size_t(a->vertex_count) * 2);
        // Rows holding any negative weight are skipped.
        for (int v = 0; a->bone_count > 0 && v < a->vertex_count; v++) {
            const float* w = &a->weights[size_t(v) * size_t(a->bone_count)];
            if (std::all_of(w, w + a->bone_count, [](float x) { return x >= 0; }))
                same_numbers(w, &b->weights[size_t(v) * size_t(a->bone_count)], size_t(a->bone_count));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<Mesh> head = read_text(std::string(reinterpret_cast<const char*>(data), size));
    if (!head)
        return 0;
    check_and_skin(head.get());
    // Formats the mesh chain and reads it back; the reader rejecting that output counts as a
    // failure.
    std::unique_ptr<Mesh> again = read_text(model_file_format(head.get()));
    if (!again)
        __builtin_trap();
    same_meshes(head.get(), again.get());
    return 0;
}
