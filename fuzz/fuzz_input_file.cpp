#include "fuzz_input_file.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace fuzzing {

const std::string& writeInputFile(const std::uint8_t* data, std::size_t size,
                                  const std::string& ending) {
    static std::map<std::string, std::string> paths;
    static const bool cleanUpAtExit = std::atexit([] {
                                          for (const auto& entry : paths)
                                              std::remove(entry.second.c_str());
                                      }) == 0;
    (void)cleanUpAtExit;
    std::string& path = paths[ending];
    if (path.empty()) {
        // A folder of this run alone gives the same name on every run, so that nothing the
        // target does depends on the process number; without one, the number keeps the
        // parallel jobs of a long run apart.
        const char* own = std::getenv("KESTRIN_FUZZ_INPUT_DIR");
        const char* folder = std::getenv("TMPDIR");
        if (own && *own)
            path = std::string(own) + "/input" + ending;
        else
            path = std::string(folder && *folder ? folder : "/tmp") + "/kestrin-fuzz-" +
                   std::to_string(::getpid()) + ending;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(data, 1, size, file) == size;
    if (!file || std::fclose(file) != 0 || !written)
        fail("the input file could not be written");
    return path;
}

std::vector<std::string> piecesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

void fail(const char* property) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::abort();
}

} // namespace fuzzing
