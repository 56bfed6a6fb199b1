// A library database holding any rows: opening it read-only decodes every row by its kind
// and the metadata row. The input is rows separated by 0x1E, each "kind" 0x1F "payload".
#include <filesystem>
#include <vector>

#include "FuzzSupport.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzing::bytes(data, size);
    const std::filesystem::path folder = fuzzing::scratchFolder() / "library";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        wexlet::LibraryDatabase database(folder / wexlet::LibraryPaths::database, wexlet::LibraryDatabase::Mode::readWrite);
        database.begin();
        std::size_t start = 0, number = 0;
        while (start <= input.size()) {
            std::size_t end = input.find('\x1e', start);
            if (end == std::string_view::npos) end = input.size();
            const std::string_view row = input.substr(start, end - start);
            const std::size_t split = row.find('\x1f');
            const std::string kind(split == std::string_view::npos ? std::string_view("metadata") : row.substr(0, split));
            const std::string_view payload = split == std::string_view::npos ? row : row.substr(split + 1);
            // Keys are unique; the metadata row has its fixed key.
            char key[40];
            std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012zu", ++number);
            database.write(kind == "metadata" ? std::string_view("metadata") : std::string_view(key), kind, payload,
                           wexlet::Date{0});
            start = end + 1;
        }
        database.commit();
    }
    fuzzing::expectingRefusals([&] { (void)wexlet::Store::prepareOpen(folder); });
    return 0;
}
