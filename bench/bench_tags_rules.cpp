// Figures for the tag list and the rule preview at 100,000 transactions: the work each does
// once per published library (never per keystroke or paint), and one preview row's texts.
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "settings/RulePreview.hpp"
#include "settings/TagList.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

Rule shellRule() {
    Rule rule;
    rule.name = "Fuel";
    rule.mode = "Automatic";
    rule.conditions = {{"Merchant contains", "shell"}};
    rule.addTags = "Fuel";
    return rule;
}

// The rows, made-up tags, counts and collation sort of the tag list.
void TagListRows(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    for (auto _ : state) benchmark::DoNotOptimize(TagListModel::listing(library()));
    state.counters["tags"] = static_cast<double>(TagListModel::listing(library()).tags.size());
}
BENCHMARK(TagListRows)->Unit(benchmark::kMillisecond);

// A search over the cached rows, as each keystroke does.
void TagListSearch(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const std::vector<Tag> tags = TagListModel::tags(library());
    for (auto _ : state) benchmark::DoNotOptimize(TagListModel::filtered(tags, "fu"));
}
BENCHMARK(TagListSearch)->Unit(benchmark::kMicrosecond);

// One rule's matches and the overlap count of its mode, as the preview sheet works them out.
void RulePreviewMatches(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const Rule rule = shellRule();
    std::size_t matched = 0;
    for (auto _ : state) {
        const RecordList<Transaction> rows = RulePreviewModel::matches(library(), rule);
        benchmark::DoNotOptimize(RulePreviewModel::overlapCount(library(), rule, rows));
        matched = rows.size();
    }
    state.counters["matches"] = static_cast<double>(matched);
}
BENCHMARK(RulePreviewMatches)->Unit(benchmark::kMillisecond);

// The change lines and the amount of one visible preview row.
void RulePreviewRowTexts(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const Rule rule = shellRule();
    const RecordList<Transaction> rows = RulePreviewModel::matches(library(), rule);
    std::size_t i = 0;
    for (auto _ : state) {
        const Transaction& row = rows[i++ % rows.size()];
        benchmark::DoNotOptimize(RuleEngine::changes(rule, row));
        benchmark::DoNotOptimize(RulePreviewModel::amountText(row, "AUD"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RulePreviewRowTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
