#pragma once
#include <QSize>

#include <functional>
#include <string>

#include "kit/EditorClosing.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TransactionEditor.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

class QPushButton;

namespace wexlet {

// How a sheet closes an editor that runs no closing rule of its own (EditorClosing): whether it
// holds unsaved edits, and saving them (true when saved). Empty: nothing to lose.
struct InspectorHooks {
    std::function<bool()> unsaved;
    std::function<bool()> save;
};

// A sheet holding the single-transaction editor of one transaction, made by the screen
// factory on the library's current copy and opened on `tab`. "Done" (when shown), Escape and
// closing the window run the editor's own closing rule, which asks "Save transaction changes
// before closing?" while it has unsaved edits.
class InspectorSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr const char* closeQuestion = "Save transaction changes before closing?";

    InspectorSheet(LibraryEnvironment& environment, const UUID& transaction, QSize size, bool doneButton,
                   QWidget* window, const std::string& tab = InspectorModel::tagsTab);
    // With an editor the caller made, closed through `hooks` unless it has its own rule (tests).
    InspectorSheet(LibraryEnvironment& environment, QWidget* inspector, InspectorHooks hooks, QSize size, bool doneButton,
                   QWidget* window);

    const UUID& transaction() const { return transaction_; }
    QWidget* inspector() const { return inspector_; }
    QPushButton* doneButton() const { return done_; }

    // Closes unless the user keeps editing or a save is refused.
    void reject() override;

private:
    void build(QSize size, bool doneButton);
    void askHooks();

    LibraryEnvironment& environment_;
    UUID transaction_;
    QWidget* inspector_ = nullptr;
    InspectorHooks hooks_;
    EditorCloser closer_{this};
    QPushButton* done_ = nullptr;
};

}  // namespace wexlet
