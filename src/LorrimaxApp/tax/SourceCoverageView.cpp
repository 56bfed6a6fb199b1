/*
 * Lists, for each financial source of the workflow, the files its transactions came from and the
 * coverage of their import batches, as a scrolling column of labels. The sections function reduces
 * the library data to plain strings and touches no widget. The view's render turns those strings
 * into labels, once at construction and again on every dataChanged signal, rebuilding the column
 * from scratch. The lines method reads the texts back from the same layout.
 */
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "tax/ReportsHub.hpp"
#include "LorrimaxCore/exports/Coverage.hpp"
#include "LorrimaxCore/model/Day.hpp"

namespace wexlet {

namespace SourceCoverage {

namespace {

// Running totals of one file within one source. The two dates mean something only after the first
// row has been taken in.
struct FileRows {
    std::string filename;  // of the file's first row in library order
    Date earliest;
    Date latest;
    std::size_t count = 0;
};

}  // namespace

std::vector<CoverageSection> sections(const AppData& data) {
    std::vector<CoverageSection> shown;
    if (!data.workflow) return shown;
    for (const FinancialSource& source : data.workflow->sources) {
        // Ordered by the file id's upper-case text.
        std::map<std::string, FileRows> files;
        // The same files as the map's keys, kept as ids because the batches are looked up by id
        // below.
        std::unordered_set<UUID> fileIDs;
        for (const Transaction& t : data.transactions) {
            if (t.financialSourceID != source.id) continue;
            // try_emplace leaves an existing entry alone and reports whether this is the file's
            // first row. That row starts both dates, so a default date never takes part in the
            // comparisons. Rows of 5, 2 and 9 March end as 2 to 9 March with a count of 3.
            const auto [it, first] = files.try_emplace(t.source.fileID.text());
            FileRows& file = it->second;
            if (first) {
                file.filename = t.source.filename;
                file.earliest = file.latest = t.source.date;
            }
            file.earliest = std::min(file.earliest, t.source.date);
            file.latest = std::max(file.latest, t.source.date);
            ++file.count;
            fileIDs.insert(t.source.fileID);
        }
        // A source without transactions still gets a section: it has no file lines, and its
        // coverage is the report on an empty batch list.
        CoverageSection section{source.name, {}, {}};
        for (const auto& [id, file] : files)
            section.files.push_back(file.filename + " · " + Day::text(file.earliest) + " → " + Day::text(file.latest) +
                                    " · " + std::to_string(file.count) + " transactions");
        // A batch belongs to a source only through the file ids of its transactions. A file with
        // rows in two sources therefore counts towards the coverage of both.
        const RecordList<ImportBatch> batches =
            data.batches.filtered([&](const ImportBatch& batch) { return fileIDs.contains(batch.fileID); });
        section.coverage = Coverage::report(batches);
        shown.push_back(std::move(section));
    }
    return shown;
}

}  // namespace SourceCoverage

SourceCoverageView::SourceCoverageView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget;
    layout_ = new QVBoxLayout(list_);
    layout_->setContentsMargins(22, 16, 22, 16);
    layout_->setSpacing(6);
    scroll->setWidget(list_);
    outer->addWidget(scroll);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SourceCoverageView::render);
    render();
}

void SourceCoverageView::render() {
    // takeAt passes ownership of the layout item, so it is deleted here. The widget is not owned
    // by the item and needs its own deletion. The closing stretch has no widget.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    layout_->addWidget(styledLabel(SourceCoverage::note, TextStyle::caption, list_));
    for (const CoverageSection& section : SourceCoverage::sections(environment_.store.data())) {
        QLabel* header = nameLabel(section.name, TextStyle::headline, list_);
        header->setContentsMargins(0, 12, 0, 0);
        layout_->addWidget(header);
        for (const std::string& file : section.files) layout_->addWidget(nameLabel(file, TextStyle::body, list_));
        for (const std::string& line : section.coverage) {
            QLabel* label = nameLabel(line, TextStyle::caption, list_);
            makeSecondary(label);
            layout_->addWidget(label);
        }
    }
    layout_->addStretch(1);
}

QStringList SourceCoverageView::lines() const {
    QStringList texts;
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(layout_->itemAt(i)->widget())) texts << label->text();
    return texts;
}

}  // namespace wexlet
