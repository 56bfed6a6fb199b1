/*
 * Leads the user through exchanging files with the iPhone: exporting a snapshot, importing a
 * receipt handoff, and exporting again as the acknowledgement. chooseHandoff reads and tries out
 * the chosen file through task_, with stage_ carrying the progress from the worker to a timer on
 * the interface side. A good file goes on through finishReading, confirm and importReceipts; a
 * failure ends in the Store's error. reading_ admits one handoff at a time, and a success message
 * appears only after the Store has reported success.
 */
#include "settings/CompanionView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"

namespace wexlet {

namespace CompanionTexts {

std::string confirmationMessage(std::size_t receipts) {
    return std::to_string(receipts) +
           " receipt(s). Originals are preserved, duplicate IDs are handled safely, and receipt matches are validated "
           "again.";
}

}  // namespace CompanionTexts

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // With a plain shadow the line is drawn in the foreground colour, so the Mid role below
    // decides how strong it looks.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Progress shows only once reading has taken longer than this.
constexpr int progressDelayTicks = 5;
// Five ticks of 100 ms make a delay of about half a second, so a small file is read without
// progress flashing up.
constexpr int tickMilliseconds = 100;

}  // namespace

CompanionView::CompanionView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), task_(this, environment.store) {
    QVBoxLayout* page = scrollingColumn(this);
    auto* body = new QWidget(this);
    body->setMaximumWidth(850);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    page->addWidget(body);
    page->addStretch(1);

    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(body);
    icon->setPixmap(SymbolIcons::pixmap("iphone.and.arrow.forward", 22, palette().color(QPalette::WindowText),
                                        devicePixelRatioF()));
    title->addWidget(icon);
    title->addWidget(styledLabel("Your iPhone companion", TextStyle::title2, body, QFont::Bold), 1);
    column->addLayout(title);
    QLabel* local = styledLabel("Local file handoff · automatic iCloud sync is not enabled", TextStyle::body, body);
    makeSecondary(local);
    column->addWidget(local);

    column->addWidget(styledLabel("1. Export a library snapshot", TextStyle::headline, body, QFont::DemiBold));
    column->addWidget(styledLabel(
        "Includes transaction details, tags, owner and source names. It does not include bank statement originals or "
        "desktop receipt attachments. Choose a destination you trust, then import this file in the iPhone app’s Mac "
        "connection screen.",
        TextStyle::body, body));
    export_ = new QPushButton(QStringLiteral("Export library snapshot…"), body);
    FormParts::makeProminent(export_);
    connect(export_, &QPushButton::clicked, this, &CompanionView::exportSnapshot);
    column->addWidget(export_, 0, Qt::AlignLeft);

    column->addWidget(divider(body));
    column->addWidget(styledLabel("2. Import checked receipts from iPhone", TextStyle::headline, body, QFont::DemiBold));
    column->addWidget(styledLabel("On the iPhone, prepare a receipt handoff and send the .wexlet file here. Every original "
                                  "is hash-checked; conflicting edits and locked records block the entire import.",
                                  TextStyle::body, body));
    choose_ = new QPushButton(QStringLiteral("Choose iPhone handoff…"), body);
    connect(choose_, &QPushButton::clicked, this, &CompanionView::chooseHandoff);
    column->addWidget(choose_, 0, Qt::AlignLeft);
    auto* progressRow = new QHBoxLayout;
    progressLabel_ = styledLabel("", TextStyle::callout, body);
    progressLabel_->setWordWrap(false);
    progress_ = new QProgressBar(body);
    // The range matches the values of stage_: 0 while reading, 1 while checking, 2 when both are
    // done. During the check the bar therefore stands at half.
    progress_->setRange(0, 2);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(260);
    progressRow->addWidget(progressLabel_);
    progressRow->addWidget(progress_);
    progressRow->addStretch(1);
    column->addLayout(progressRow);
    // Both stay hidden until the timer's handler shows them.
    progressLabel_->hide();
    progress_->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(tickMilliseconds);
    // The worker never touches these widgets; it only stores a number, and this handler polls it
    // on the interface thread.
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (++progressTicks_ < progressDelayTicks) return;
        // Loaded once, so the bar and the sentence agree even if the worker moves on in between.
        const int stage = stage_->load();
        progress_->setValue(stage);
        progressLabel_->setText(stage == 0 ? QStringLiteral("Reading the handoff file…")
                                           : QStringLiteral("Checking the receipts against this library…"));
        progress_->show();
        progressLabel_->show();
    });

    column->addWidget(divider(body));
    column->addWidget(styledLabel("3. Send an acknowledgement", TextStyle::headline, body, QFont::DemiBold));
    column->addWidget(styledLabel("Export a fresh snapshot after importing receipts. The iPhone only shows Received by Mac "
                                  "after importing that acknowledgement. Sending a file alone is not proof of delivery.",
                                  TextStyle::body, body));
    messageLabel_ = styledLabel("", TextStyle::body, body);
    messageLabel_->setObjectName(QStringLiteral("message"));
    // Starts from the label's own palette, so only the text colour differs from its surroundings.
    QPalette forest = messageLabel_->palette();
    forest.setColor(QPalette::WindowText, BrandTheme::forest());
    messageLabel_->setPalette(forest);
    messageLabel_->hide();
    column->addWidget(messageLabel_);
    QLabel* limits = styledLabel("Tagging and receipt matching do not change tax assessment or GST treatment. Synced cloud "
                                 "storage, shared-library deletion and background delivery are not available in this "
                                 "version.",
                                 TextStyle::caption, body);
    makeSecondary(limits);
    column->addWidget(limits);
}

// An empty message hides the label, so it takes no room in the column.
void CompanionView::setMessage(const std::string& message) {
    message_ = message;
    messageLabel_->setText(qs(message));
    messageLabel_->setVisible(!message.empty());
}

void CompanionView::exportSnapshot() {
    // The identity is made only once a destination is chosen.
    const auto file = environment_.store.panels().chooseSaveLocation(CompanionTexts::snapshotName);
    // Cancelling the panel leaves an earlier message standing.
    if (!file) return;
    if (environment_.store.exportCompanionSnapshot(*file)) setMessage(CompanionTexts::exported);
}

void CompanionView::chooseHandoff() {
    // The button is disabled while a file is being read, but this method can also be called
    // directly, and a second start would mix two runs in the same stage and tick counters.
    if (reading_) return;
    const auto files = environment_.store.panels().chooseFiles(FilePanel{{}, false});
    if (files.empty()) return;
    // One handoff is handled per run, so only the first file is taken.
    const std::filesystem::path file = files.front();
    reading_ = true;
    choose_->setEnabled(false);
    // Stage and ticks must be back at zero before the timer and the task start. Left over from an
    // earlier run, ticks of 5 or more would show the progress at once, and a stage of 2 would show
    // it full.
    stage_->store(0);
    progressTicks_ = 0;
    progressTimer_->start();
    // Reading, decoding and the dry run over a copy of the library happen off the interface
    // thread; only a refusal of the dry run counts, its library is thrown away.
    task_.start(
        [file, stage = stage_](const AppData& library) -> std::shared_ptr<const CompanionHandoff> {
            // The worker uses its own copies of the path and of the pointer to the stage, and
            // nothing of the view. The result of the dry run is discarded, so a refusal can leave
            // here only as an exception, which skips the remaining stages.
            auto handoff = std::make_shared<const CompanionHandoff>(CompanionHandoff::read(file));
            stage->store(1);
            (void)CompanionBridge::applying(*handoff, library);
            stage->store(2);
            return handoff;
        },
        [this](std::shared_ptr<const CompanionHandoff>& handoff) {
            // Reading is closed before the question is asked: confirm waits for an answer, and a
            // running timer could bring up the progress behind the alert.
            finishReading();
            // confirm takes the handoff from incoming_, so this has to be set first.
            incoming_ = handoff;
            confirm();
        },
        [this](const std::string& sentence) {
            // The view is made ready for another try before the error is reported.
            finishReading();
            environment_.store.setError(sentence);
        });
}

// Shared by both outcomes of the task. Leaving it out of either would keep reading_ set and the
// button disabled, so no further handoff could be chosen.
void CompanionView::finishReading() {
    reading_ = false;
    progressTimer_->stop();
    progress_->hide();
    progressLabel_->hide();
    choose_->setEnabled(true);
}

void CompanionView::confirm() {
    // A missing handoff counts as zero receipts.
    const std::size_t count = incoming_ ? incoming_->receipts.size() : 0;
    const auto answer = environment_.store.panels().alert(
        Alert{CompanionTexts::confirmationTitle, CompanionTexts::confirmationMessage(count), {"Import receipts", "Cancel"}, 1, 1});
    // The answer is an index into the button list, so 0 is "Import receipts". Changing the order
    // of the buttons means changing this test.
    if (answer == std::size_t(0)) {
        if (incoming_) importReceipts(*incoming_);
        return;
    }
    // Any other answer drops the handoff, with nothing imported.
    incoming_.reset();
}

bool CompanionView::importReceipts(const CompanionHandoff& handoff) {
    // The store applies the handoff again to the library as it is now, verifies or stores the
    // originals and commits it all in one step.
    if (!environment_.store.importCompanionHandoff(handoff)) return false;
    // Reached only after the Store has accepted the import; a refusal returns false above and
    // leaves the earlier message in place.
    setMessage(CompanionTexts::imported);
    return true;
}

}  // namespace wexlet
