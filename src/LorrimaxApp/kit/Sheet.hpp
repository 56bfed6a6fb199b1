#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QShowEvent;

namespace wexlet {

class StepLine;
class StoreSignals;
class EditorClosing;
class Panels;

// The question of a form sheet left with typed changes.
namespace SheetTexts {
inline constexpr const char* discardQuestion = "Discard your changes?";
inline constexpr const char* discardDetail = "What you typed here has not been saved.";
inline constexpr const char* discardButton = "Discard changes";
}  // namespace SheetTexts

// A window-modal sheet of a library window; closing it any way finishes it.
//
// Keys: Escape, the window's close button and reject() go through the sheet's close guard,
// which decides whether the sheet closes at once, asks first (Save / Discard / Keep editing)
// or keeps the typed input. Return in a text field (line edits, text edits, spin boxes, date
// pickers, the tag field) stays with that field and never reaches the sheet's default
// button; elsewhere the default button takes it.
class Sheet : public QDialog {
    Q_OBJECT
public:
    // The guard is given the sheet's own closing; it runs it at once, later (after asking) or
    // never (the user keeps editing).
    using CloseGuard = std::function<void(std::function<void()> close)>;

    explicit Sheet(QWidget* window, const QString& name);

    // A long step this sheet started: a line at the foot of the sheet with `text` and the
    // step's progress, until the step is over. Close and Back go on working meanwhile; the
    // sheet's library-changing buttons follow the Store (LibrarySteps::follow).
    void showStep(StoreSignals& storeSignals, const QString& text);
    // The line's text while it shows, else empty.
    QString stepText() const;

    void setCloseGuard(CloseGuard guard);
    // The guard of a sheet holding one editor with a closing rule of its own.
    void guardWith(EditorClosing& editor);
    // The guard of a sheet whose input cannot be saved from the question: it closes at once
    // while `holdsInput` is false, and otherwise asks `question` with "Keep editing" (the
    // default, and what Escape answers) and `discard`, closing only on `discard`.
    void guardInput(Panels& panels, std::function<bool()> holdsInput, std::string question, std::string informative,
                    std::string discard);
    // The same question for a form sheet whose input is its fields: it asks once any field
    // differs from what it showed when the sheet opened.
    void guardTypedInput(Panels& panels, std::string question, std::string informative, std::string discard);
    // Whether a field (text, number, date, picker, switch) differs from when the sheet was shown.
    bool typedSinceShown() const;
    bool guarded() const { return bool(guard_); }

    // Escape, the close button and every other reject: through the guard.
    void reject() override;

    // Whether Return in `focused` belongs to that field (see above).
    static bool keepsReturn(const QWidget* focused);
    // Lets Return in `field` act on the sheet's default button, where a screen's own rule
    // makes Return in that field the sheet's primary action.
    static void passReturn(QWidget* field);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CloseGuard guard_;
    bool guarding_ = false;
    // Each field's value when the sheet was first shown.
    std::vector<std::pair<QPointer<QWidget>, QString>> shownValues_;
    bool shown_ = false;
    QPointer<StepLine> step_;
};

}  // namespace wexlet
