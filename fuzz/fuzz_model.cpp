// ".jm" models: read, skinned when they have bones, written and read back.
// The text written for what was read must read back to the same text.
#include "files/model_file.h"
#include "files/stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Mesh> read_text(const std::string& text)
{
    Stream* s = stream_open_memory(text.data(), text.size(), false);
    std::unique_ptr<Mesh> m = model_file_read(s, "fuzz.jm", nullptr);
    stream_close(s);
    return m;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<Mesh> head = read_text(std::string(reinterpret_cast<const char*>(data), size));
    if (!head)
        return 0;
    check_and_skin(head.get());
    std::string written = model_file_format(head.get());
    std::unique_ptr<Mesh> again = read_text(written);
    if (!again || model_file_format(again.get()) != written)
        __builtin_trap();
    return 0;
}
