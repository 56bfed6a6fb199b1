#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ListDiff.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "Parallel.hpp"
#include "WexletCompanion/Json.hpp"

namespace wexlet {

// The JSON texts of the records one change step renders, kept so that the audit step and
// the save encode each changed record once. Records are immutable and alive for the whole
// step, so their address identifies them.
class StepEncodings {
public:
    struct Entry {
        std::optional<std::string> text;  // absent when the record has no JSON form
        std::string failure;              // the encoder's description then
    };

    template <class T>
    const Entry& of(const T& record) {
        auto it = entries_.find(&record);
        if (it == entries_.end()) it = entries_.emplace(&record, encode(record)).first;
        return it->second;
    }

    // The jsonText form: empty text for a record that cannot be encoded.
    template <class T>
    const std::string& text(const T& record) {
        static const std::string none;
        const Entry& entry = of(record);
        return entry.text ? *entry.text : none;
    }

    // The transactions of the step paired once, by the checks, for the audit and the save.
    struct PairedTransactions {
        const RecordList<Transaction>* previous;
        const RecordList<Transaction>* changed;
        ListDiff<Transaction> diff;
        Pairing<Transaction> pairing;
    };
    std::optional<PairedTransactions> transactions;

    // Encodes many records at once on all cores.
    template <class T>
    void prepare(const std::vector<const T*>& records) {
        std::vector<const T*> missing;
        for (const T* record : records)
            if (!entries_.count(record)) missing.push_back(record);
        std::vector<Entry> encoded(missing.size());
        entries_.reserve(entries_.size() + missing.size());
        parallel::forChunks(missing.size(), 256, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) encoded[i] = encode(*missing[i]);
        });
        for (std::size_t i = 0; i < missing.size(); ++i) entries_.emplace(missing[i], std::move(encoded[i]));
    }

private:
    template <class T>
    static Entry encode(const T& record) {
        try {
            return {encodeJsonText(record), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    }
    std::unordered_map<const void*, Entry> entries_;
};

}  // namespace wexlet
