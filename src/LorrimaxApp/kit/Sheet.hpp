#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

namespace wexlet {

class StepLine;
class StoreSignals;

// A window-modal sheet of a library window; closing it any way finishes it.
class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget* window, const QString& name);

    // A long step this sheet started: a line at the foot of the sheet with `text` and the
    // step's progress, until the step is over. Close and Back go on working meanwhile; the
    // sheet's library-changing buttons follow the Store (LibrarySteps::follow).
    void showStep(StoreSignals& storeSignals, const QString& text);
    // The line's text while it shows, else empty.
    QString stepText() const;

private:
    QPointer<StepLine> step_;
};

}  // namespace wexlet
