#include "platform/QtPlatform.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>

namespace wexlet {

namespace {

QWidget* owner() { return QApplication::activeWindow(); }

std::filesystem::path localPath(const QString& file) { return std::filesystem::path(file.toStdString()); }

// Where file panels open: the user's documents folder, else the home folder (never the
// folder the application happened to be started from).
QString startFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

}  // namespace

QString QtPanels::nameFilter(const std::vector<ContentType>& types) {
    QStringList patterns;
    for (const ContentType type : types) {
        switch (type) {
            case ContentType::image:
                // The receipt images the library stores (OriginalFiles::isReceiptFile).
                patterns << "*.png" << "*.jpg" << "*.jpeg" << "*.heic" << "*.heif" << "*.tiff" << "*.tif";
                break;
            case ContentType::pdf: patterns << "*.pdf"; break;
            case ContentType::json: patterns << "*.json"; break;
            case ContentType::statement: patterns << "*.csv" << "*.tsv" << "*.txt" << "*.xlsx" << "*.xls"; break;
        }
    }
    patterns.removeDuplicates();
    return patterns.isEmpty() ? QString() : QStringLiteral("Supported files (%1)").arg(patterns.join(' '));
}

std::vector<std::filesystem::path> QtPanels::chooseFiles(const FilePanel& panel) {
    const QString filter = nameFilter(panel.types);
    std::vector<std::filesystem::path> chosen;
    if (panel.multiple) {
        for (const QString& file : QFileDialog::getOpenFileNames(owner(), QString(), startFolder(), filter))
            chosen.push_back(localPath(file));
    } else if (const QString file = QFileDialog::getOpenFileName(owner(), QString(), startFolder(), filter); !file.isEmpty()) {
        chosen.push_back(localPath(file));
    }
    return chosen;
}

std::optional<std::filesystem::path> QtPanels::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog(owner(), QString::fromStdString(panel.message));
    dialog.setDirectory(startFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return localPath(dialog.selectedFiles().front());
}

std::optional<std::filesystem::path> QtPanels::chooseSaveLocation(const std::string& suggestedName) {
    const QString file = QFileDialog::getSaveFileName(owner(), QString(), startFolder() + '/' + QString::fromStdString(suggestedName));
    if (file.isEmpty()) return std::nullopt;
    return localPath(file);
}

std::optional<std::size_t> QtPanels::alert(const Alert& alert) {
    QMessageBox box(owner());
    box.setWindowTitle(QStringLiteral("wexlet"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(alert.title));
    box.setInformativeText(QString::fromStdString(alert.informative));
    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // One role for all keeps the buttons in the order the alert gives them; the roles that
    // matter to the keys are set one by one below.
    for (const std::string& title : titles) {
        QString text = QString::fromStdString(title);
        buttons.push_back(box.addButton(text.replace(u'&', QStringLiteral("&&")), QMessageBox::ActionRole));
    }
    const std::optional<std::size_t> escape = alert.escapeAnswer();
    const std::optional<std::size_t> preferred = alert.returnAnswer();
    if (escape) box.setEscapeButton(buttons[*escape]);
    if (preferred)
        box.setDefaultButton(static_cast<QPushButton*>(buttons[*preferred]));
    else  // the focused first button would otherwise answer Return
        for (QAbstractButton* button : buttons) static_cast<QPushButton*>(button)->setAutoDefault(false);
    fitWidth(box);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    return std::nullopt;
}

void QtPanels::fitWidth(QMessageBox& box) {
    // The box sizes itself to its narrowest text layout; a short title over a sentence would
    // wrap the sentence into a narrow column. Each text line up to this width keeps one line.
    constexpr int widest = 460;
    const QScreen* screen = box.screen();
    const int screenRoom = screen ? screen->availableGeometry().width() - 160 : widest;
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty()) continue;
        label->setTextFormat(Qt::PlainText);
        const QFontMetrics metrics(label->font());
        // The label lays its text out inside its margins, indent and the text layout's own.
        const int room = 2 * label->margin() + std::max(label->indent(), 0) + 2 * metrics.averageCharWidth() + 8;
        int line = 0;
        for (const QString& part : label->text().split(u'\n')) line = std::max(line, metrics.horizontalAdvance(part) + room);
        label->setMinimumWidth(std::max(0, std::min({line, widest, screenRoom})));
    }
}

void QtPanels::reveal(const std::filesystem::path& item) { desktop_.reveal(item); }
void QtPanels::openFolder(const std::filesystem::path& folder) { desktop_.openFolder(folder); }

ThreadPoolExecutor::ThreadPoolExecutor() : alive_(std::make_shared<int>(0)) {}

ThreadPoolExecutor::~ThreadPoolExecutor() = default;

void ThreadPoolExecutor::run(Task work, Task done) {
    std::weak_ptr<int> alive = alive_;
    QThreadPool::globalInstance()->start([alive, work = std::move(work), done = std::move(done)] {
        work();
        // Queued to the application object, which lives on the user-interface thread for the
        // whole process; the completion is dropped once this executor is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, done] {
                if (alive.lock()) done();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace wexlet
