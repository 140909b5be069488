#include "fuzz_support.h"

#include "files/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

const char FUZZ_PART_SEPARATOR[] = "\n-----8<-----\n";

std::vector<FuzzPart> fuzz_split(const uint8_t* data, size_t size, size_t max_parts)
{
    std::vector<FuzzPart> parts(max_parts);
    const size_t sep = std::strlen(FUZZ_PART_SEPARATOR);
    size_t at = 0;
    for (size_t k = 0; k < max_parts; k++) {
        const void* hit = nullptr;
        if (k + 1 < max_parts && size - at >= sep)
            hit = memmem(data + at, size - at, FUZZ_PART_SEPARATOR, sep);
        size_t end = hit ? size_t(static_cast<const uint8_t*>(hit) - data) : size;
        parts[k].data = data + at;
        parts[k].size = end - at;
        if (!hit) {
            for (size_t rest = k + 1; rest < max_parts; rest++)
                parts[rest].data = data + size;
            break;
        }
        at = end + sep;
    }
    return parts;
}

namespace {

std::string scratch_folder;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// The scratch folder goes when the process ends normally (a fuzzer that
// stops on a fault leaves it for a look).
void remove_scratch() { nftw(scratch_folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

const std::string& fuzz_data_folder()
{
    std::string& folder = scratch_folder;
    if (folder.empty()) {
        char tmpl[] = "/tmp/kestrum-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = std::string(tmpl) + "/";
        setenv("RQ_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "user").c_str(), 1);
        data_paths_reset();
        std::atexit(remove_scratch);
    }
    return folder;
}

void fuzz_put_file(const std::string& name, const FuzzPart* part)
{
    std::string path = fuzz_data_folder() + name;
    size_t slash = name.find('/');
    if (slash != std::string::npos)
        mkdir((fuzz_data_folder() + name.substr(0, slash)).c_str(), 0755);
    if (!part) {
        std::remove(path.c_str());
        return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (part->size)
        std::fwrite(part->data, 1, part->size, f);
    std::fclose(f);
}
