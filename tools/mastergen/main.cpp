// tm-mastergen OUTDIR [--scale S]: writes a large master set (about 4 MB at scale 1) for the load
// benchmarks, one file per document name, as the file store serves them.
#include "MasterGen.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    CLI::App app{"Writes a large generated master set for benchmarks."};
    std::string outDir;
    double scale = 1.0;
    app.add_option("OUTDIR", outDir, "folder to write the documents into (created when missing)")->required();
    app.add_option("--scale", scale, "record counts relative to the standard set (2,000 cards ...)")
        ->check(CLI::Range(0.001, 100.0));
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "tm-mastergen: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
        return 1;
    }
    size_t total = 0;
    for (const auto& [name, text] : Tallowmere::MasterGen::Generate(Tallowmere::MasterGen::Scaled(scale))) {
        auto path = std::filesystem::path(outDir) / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "tm-mastergen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%-10s %9zu bytes\n", name.c_str(), text.size());
        total += text.size();
    }
    std::printf("%-10s %9zu bytes\n", "total", total);
    return 0;
}
