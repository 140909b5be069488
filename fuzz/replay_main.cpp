// Runs fuzz targets over their committed corpora without libFuzzer, so the
// test suite (built with gcc and the sanitizers) replays every input that
// once crashed a reader. Usage: kestrum_fuzz_replay TARGET FILE_OR_FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzz_replay_table.h"

namespace {

// Reads the whole file in 64 KiB chunks; false only when opening fails, since a read error ends
// the loop the same way end of file does.
bool read_file(const std::string& path, std::string* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    std::fclose(f);
    return true;
}

// Walks depth first and sorts each folder's names, so the replay order is repeatable; paths that
// can't be stat'd or opened are skipped silently.
void collect(const std::string& path, std::vector<std::string>* files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        collect(path + "/" + n, files);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    const FuzzReplayTarget* target = nullptr;
    // Names are compared in full; if two entries shared a name, the last would win.
    for (const FuzzReplayTarget& t : fuzz_replay_targets)
        if (std::strcmp(t.name, argv[1]) == 0)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "unknown fuzz target '%s'\n", argv[1]);
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; i++)
        collect(argv[i], &files);
    // Exit code 2 is kept for usage errors and 1 for missing or unreadable inputs.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs for %s\n", argv[1]);
        return 1;
    }
    std::string bytes;
    for (const std::string& f : files) {
        if (!read_file(f, &bytes)) {
            std::fprintf(stderr, "can't read %s\n", f.c_str());
            return 1;
        }
        // Each name goes to stderr before its run, so the last name printed is the input that
        // crashed.
        std::fprintf(stderr, "%s\n", f.c_str());
        // A copy of exactly the input's size, so reading past it is caught.
        std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
        std::memcpy(input.get(), bytes.data(), bytes.size());
        target->run(input.get(), bytes.size());
    }
    // The summary goes to stdout, apart from the per-file names on stderr.
    std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
    return 0;
}
