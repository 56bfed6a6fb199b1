/*
 * Extracts the workbook stream from an XLS compound file, a container that splits its streams into
 * sectors linked by an allocation table. The header leads to the table's own sectors, the finished
 * table lets the directory be read, and the directory gives the workbook's start and size. Large
 * streams are then read from ordinary sectors and small ones from 64-byte pieces of a shared mini
 * stream. The table must be complete before any chain is followed. Damaged structures that are
 * detected end in an AppError.
 */
#include "LorrimaxCore/formats/CompoundFile.hpp"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::CompoundFile {

namespace {

using Bytes::u16;
using Bytes::u32;

// Values from here up are markers, not sector numbers: they end a chain and are skipped in sector
// lists.
constexpr std::uint32_t firstNonSector = 0xFFFFFFFA;
constexpr std::size_t chainLimit = 99'999'999;
constexpr std::size_t miniStreamCutoff = 4096;
constexpr std::size_t miniSectorSize = 64;

bool isSector(std::uint32_t value) { return value < firstNonSector; }

std::string_view sectorAt(std::string_view file, std::uint32_t sector, std::size_t sectorSize) {
    // The header fills the first sector-sized block, hence the added one: with 512-byte sectors,
    // sector 2 starts at 1536. The product can exceed 32 bits, so it is computed in 64.
    const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + 1) * sectorSize;
    if (offset > file.size()) return {};
    return Bytes::slice(file, static_cast<std::size_t>(offset), sectorSize);
}

// The concatenated bytes of a chain; a chain that leaves its table, comes back to a
// sector or grows past the limit is refused.
std::string chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                  const std::function<std::string_view(std::uint32_t)>& chunk) {
    std::string bytes;
    std::vector<bool> visited(table.size(), false);
    for (std::uint32_t s = start; isSector(s); s = table[s]) {
        // The range test comes first because it protects both visited[s] and the later table[s]. A
        // start value that is a marker skips the loop and gives an empty string.
        if (s >= table.size() || visited[s] || bytes.size() > chainLimit) throw AppError::message("Corrupt XLS stream.");
        visited[s] = true;
        bytes.append(chunk(s));
    }
    return bytes;
}

}  // namespace

std::string workbookStream(std::string_view file) {
    static constexpr std::string_view signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The 512-byte minimum also covers the fixed header reads below; the last of the 109 entries
    // is at 76 + 4 * 108 = 508 and ends at 512.
    if (file.size() < 512 || file.substr(0, 8) != signature)
        throw AppError::message("XLS must be an Excel 97\xE2\x80\x93" "2003 BIFF workbook. Save HTML/XML spreadsheets as XLSX or CSV.");
    const std::uint16_t sectorShift = u16(file, 30);
    // Shifts of 9 and 12 give sectors of 512 and 4096 bytes. The value 6 is the mini sector shift,
    // which must agree with miniSectorSize: 1 << 6 is 64.
    if ((sectorShift != 9 && sectorShift != 12) || u16(file, 32) != 6) throw AppError::message("Unsupported XLS sector format.");
    const std::size_t sectorSize = std::size_t{1} << sectorShift;
    const std::size_t entriesPerSector = sectorSize / 4;
    auto sector = [&](std::uint32_t s) { return sectorAt(file, s, sectorSize); };

    // Allocation-table sectors: the header's 109, then the DIFAT chain.
    std::vector<std::uint32_t> tableSectors;
    for (std::size_t k = 0; k < 109; ++k) {
        const std::uint32_t s = u32(file, 76 + 4 * k);
        if (isSector(s)) tableSectors.push_back(s);
    }
    std::unordered_set<std::uint32_t> visitedDIFAT;
    for (std::uint32_t s = u32(file, 68); isSector(s);) {
        // A repeated sector would loop for ever, so it is refused, as is a chain of more than 9999
        // sectors.
        if (!visitedDIFAT.insert(s).second || visitedDIFAT.size() > 9999)
            throw AppError::message("Corrupt XLS allocation table.");
        const std::string_view bytes = sector(s);
        if (bytes.size() != sectorSize) throw AppError::message("Truncated XLS.");
        // The last entry of each sector is the link to the next one, so a 512-byte sector holds
        // 127 table sectors, not 128.
        for (std::size_t k = 0; k + 1 < entriesPerSector; ++k) {
            const std::uint32_t entry = u32(bytes, 4 * k);
            if (isSector(entry)) tableSectors.push_back(entry);
        }
        s = u32(bytes, sectorSize - 4);
    }

    // The table needs no more entries than the file has sectors: the list may name one
    // sector thousands of times, which would otherwise build a table of gigabytes. A
    // chain through a sector beyond the file is corrupt either way.
    const std::size_t fileSectors = file.size() / sectorSize;
    std::vector<std::uint32_t> table;
    for (std::uint32_t s : tableSectors) {
        if (table.size() >= fileSectors + entriesPerSector) break;
        const std::string_view bytes = sector(s);
        if (bytes.size() != sectorSize) continue;
        for (std::size_t k = 0; k < entriesPerSector; ++k) table.push_back(u32(bytes, 4 * k));
    }

    const std::string directory = chain(u32(file, 48), table, sector);
    if (directory.size() < 128) throw AppError::message("Workbook stream missing.");
    bool sawRoot = false;
    std::uint32_t miniStreamStart = 0xFFFFFFFE;
    bool found = false;
    std::uint32_t streamStart = 0;
    std::uint64_t streamSize = 0;
    for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
        const std::string_view entry = std::string_view(directory).substr(at, 128);
        // The stored length is in bytes and includes a two-byte terminator: "Workbook" is stored
        // as 18 and gives 16. The cap of 64 keeps the read inside the name field, and a length of
        // zero gives -2, which leaves the name empty.
        const int nameBytes = std::min<int>(u16(entry, 64), 64) - 2;
        std::string name;
        if (nameBytes > 0) name = Text::decode(entry.substr(0, static_cast<std::size_t>(nameBytes)), Text::Encoding::utf16le).value_or("");
        // Type 5 is the root entry, whose start sector is that of the mini stream.
        if (static_cast<unsigned char>(entry[66]) == 5) {
            miniStreamStart = u32(entry, 116);
            sawRoot = true;
        }
        if (name == "Workbook" || name == "Book") {
            found = true;
            streamStart = u32(entry, 116);
            streamSize = static_cast<std::uint64_t>(u32(entry, 120)) | (static_cast<std::uint64_t>(u32(entry, 124)) << 32);
        }
    }
    if (!found || streamSize > chainLimit) throw AppError::message("Workbook stream missing.");

    std::string stream;
    // A stream of exactly 4096 bytes is already in ordinary sectors; only smaller ones use the
    // mini stream.
    if (streamSize >= miniStreamCutoff) {
        stream = chain(streamStart, table, sector);
    } else {
        if (!sawRoot) throw AppError::message("Missing XLS mini stream.");
        // The mini stream and its table are themselves kept in ordinary sectors, so both are read
        // through the main table. Only the workbook's own chain then follows miniTable.
        const std::string miniStream = chain(miniStreamStart, table, sector);
        const std::string miniTableBytes = chain(u32(file, 60), table, sector);
        std::vector<std::uint32_t> miniTable(miniTableBytes.size() / 4);
        for (std::size_t k = 0; k < miniTable.size(); ++k) miniTable[k] = u32(miniTableBytes, 4 * k);
        stream = chain(streamStart, miniTable, [&](std::uint32_t m) {
            // Unlike file sectors, mini sectors have no header before them: mini sector 3 starts
            // at 192.
            const std::uint64_t offset = static_cast<std::uint64_t>(m) * miniSectorSize;
            if (offset > miniStream.size()) return std::string_view();
            return Bytes::slice(miniStream, static_cast<std::size_t>(offset), miniSectorSize);
        });
    }
    // Chains come in whole sectors, so the padding is cut off: 5000 bytes in 512-byte sectors
    // arrive as 5120. A shorter chain is not extended.
    if (stream.size() > streamSize) stream.resize(static_cast<std::size_t>(streamSize));
    return stream;
}

}  // namespace wexlet::CompoundFile
