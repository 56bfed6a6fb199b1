#pragma once
#include <QSize>

#include <functional>

#include "LorrimaxApp/LibraryEnvironment.hpp"
#include "LorrimaxApp/ScreenPlaceholder.hpp"
#include "LorrimaxCore/Transaction.hpp"

class QPushButton;

namespace wexlet {

// What a sheet needs to know of an editor it holds to close it without losing edits, for an
// editor that does not run its own closing rule (EditorClosing): the property "unsavedEdits"
// and the invokable "saveEdits()" (true when saved); an editor without them has nothing to lose.
struct InspectorHooks {
    std::function<bool()> unsaved;
    std::function<bool()> save;
    static InspectorHooks of(QWidget* inspector);
};

// A sheet holding the single-transaction editor of one transaction, made by the screen
// factory on the library's current copy. "Done" (when shown), Escape and closing the window
// ask "Save transaction changes before closing?" while the editor has unsaved edits.
class InspectorSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr const char* closeQuestion = "Save transaction changes before closing?";

    InspectorSheet(LibraryEnvironment& environment, const Transaction& transaction, QSize size, bool doneButton,
                   QWidget* window);
    // With an editor the caller made (tests).
    InspectorSheet(LibraryEnvironment& environment, QWidget* inspector, InspectorHooks hooks, QSize size, bool doneButton,
                   QWidget* window);

    const UUID& transaction() const { return transaction_; }
    QWidget* inspector() const { return inspector_; }
    QPushButton* doneButton() const { return done_; }

    // Closes unless the user keeps editing or a save is refused.
    void reject() override;

private:
    void build(QSize size, bool doneButton);

    LibraryEnvironment& environment_;
    UUID transaction_;
    QWidget* inspector_ = nullptr;
    InspectorHooks hooks_;
    bool asking_ = false;  // the editor is running its closing rule
    QPushButton* done_ = nullptr;
};

}  // namespace wexlet
