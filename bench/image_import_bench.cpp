// Import of a full 80-track double-density image into a unit directory (goal: under 50 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "image/disk_import.hpp"
#include "image/file_system.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel::image::Density;
using quorvel::image::Geometry;
using quorvel::image::ThomsonFile;

// A side with every block in use: 112 files (the whole directory) sharing the 158 blocks.
std::vector<std::uint8_t> full_side(const Geometry& geometry) {
    std::vector<ThomsonFile> files;
    const std::size_t entries = geometry.directory_entries();
    // Two blocks are kept out of the count. With the 158 blocks and 112 entries in the comment
    // above, 158 / 112 = 1 and 158 % 112 = 46.
    const int blocks = geometry.blocks() - 2;
    for (std::size_t i = 0; i < entries; ++i) {
        // The remainder goes one block each to the first entries: files 0 to 45 get 2 blocks and
        // files 46 to 111 get 1, which adds up to 92 + 66 = 158.
        const int own_blocks = blocks / static_cast<int>(entries) +
                               (static_cast<int>(i) < blocks % static_cast<int>(entries) ? 1 : 0);
        ThomsonFile file;
        file.name = "FILE" + std::to_string(i);
        file.extension = "DAT";
        file.type = 1;
        // Each file's data is a whole number of blocks' worth of bytes.
        file.data.resize(static_cast<std::size_t>(own_blocks) * geometry.block_data_bytes());
        for (std::size_t b = 0; b < file.data.size(); ++b) {
            // The content depends on both the position and the file index, wrapping modulo 256.
            file.data[b] = static_cast<std::uint8_t>(b * 13 + i);
        }
        files.push_back(std::move(file));
    }
    return quorvel::image::build_side(geometry, files);
}

// Imports a full image per iteration; with over_existing, over the files of the previous import
// (--force), else into an empty unit directory.
void import_full_image(benchmark::State& state, bool over_existing) {
    std::random_device seed;
    // A random suffix keeps two runs from sharing one folder.
    const fs::path folder =
        fs::temp_directory_path() / ("quorvel-image-bench-" + std::to_string(seed()));
    fs::create_directories(folder);
    const fs::path image = folder / "full.fd";
    {
        // Built inside its own scope so the stream is closed and its bytes flushed before
        // import_image reads the file.
        const auto side = full_side(Geometry{80, Density::dual, 1});
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(side.data()),
                  static_cast<std::streamsize>(side.size()));
    }
    const fs::path unit = folder / "unit";
    quorvel::image::ImportOptions options;
    options.force = over_existing;
    std::error_code error;
    for (auto _ : state) {
        // The removal is untimed. With over_existing the unit keeps the previous import's files,
        // and force lets the import write over them; only the first pass starts with no unit
        // folder.
        if (!over_existing) {
            state.PauseTiming();
            fs::remove_all(unit, error);
            state.ResumeTiming();
        }
        auto imported = quorvel::image::import_image(image, unit, options);
        // 112 is every directory entry of the full side, so a shorter result also counts as a
        // failure and stops the run.
        if (!imported || imported.value().size() != 112) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(imported);
    }
    // The error_code form keeps cleanup from throwing when removal fails.
    fs::remove_all(folder, error);
}
void BM_ImportFullDoubleDensityImage(benchmark::State& state) {
    import_full_image(state, false);
}
void BM_ImportFullImageOverExistingFiles(benchmark::State& state) {
    import_full_image(state, true);
}
BENCHMARK(BM_ImportFullDoubleDensityImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFullImageOverExistingFiles)->Unit(benchmark::kMillisecond);

}  // namespace
