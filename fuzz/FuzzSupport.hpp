#pragma once
// Shared pieces of the fuzz targets: the failures a reader may report for bad input (any
// other exception escapes and counts as a crash), and a scratch file for readers that take
// a path.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/Errors.hpp"

namespace fuzzing {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs a reader and accepts the refusals it documents: a sentence for the user or a
// decoding error. Anything else (std::out_of_range, std::length_error, ...) is a fault.
template <class Reader>
void expectingRefusals(Reader&& reader) {
    try {
        reader();
    } catch (const wexlet::AppError&) {
    } catch (const wexlet::CompanionError&) {
    } catch (const wexlet::DecodingError&) {
    }
}

// One scratch folder per fuzzing process, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexlet-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::error_code ignored; std::filesystem::remove_all(scratchFolder(), ignored); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Writes the input to a scratch file with the given name and returns its path.
inline std::filesystem::path scratchFile(const std::string& name, std::string_view contents) {
    const std::filesystem::path file = scratchFolder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) std::abort();
    return file;
}

}  // namespace fuzzing
