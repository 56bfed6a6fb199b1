#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace wexlet {

// An embedded editor that may hold unsaved edits. A host that closes it by a control of its own
// (a sheet's "Done", Escape) asks the editor first, so the editor's own closing rule runs: it
// lets go at once when it holds no edits and otherwise asks to save or discard them.
class EditorClosing {
public:
    virtual ~EditorClosing() = default;
    // Runs the closing rule; `close` runs once the editor agrees to be closed (never when the
    // user keeps editing).
    virtual void requestClose(std::function<void()> close) = 0;
};

// Whether every shown editor in `area` (the area itself included) lets go, asking each in
// turn; the first one whose user keeps editing stops the asking. A page asks this before it
// is left, a window before it closes.
inline bool editorsLetGo(QWidget* area) {
    if (!area) return true;
    std::vector<QPointer<QWidget>> shown{area};
    for (QWidget* child : area->findChildren<QWidget*>())
        if (child->isVisible()) shown.emplace_back(child);
    for (const QPointer<QWidget>& widget : shown) {
        auto* editor = widget ? dynamic_cast<EditorClosing*>(widget.data()) : nullptr;
        if (!editor) continue;
        bool agreed = false;
        editor->requestClose([&agreed] { agreed = true; });
        if (!agreed) return false;
    }
    return true;
}

// A host's side of closing the editor it holds (a member of the host). The editor's own "Done"
// closes the dialog it is in once its rule let it, which asks the host again while the first
// request still runs: that second request closes at once, so the user is asked only once.
class EditorCloser {
public:
    explicit EditorCloser(QObject* host) : host_(host) {}

    // Closes through `editor`'s own rule when it has one (EditorClosing): `close` runs once it
    // lets go. Any other editor is left to `otherwise`; no editor at all closes at once.
    void request(QObject* editor, const std::function<void()>& close, const std::function<void()>& otherwise = {}) {
        if (asking_ || !editor) {
            close();
            return;
        }
        const QPointer<QObject> alive(host_);
        asking_ = true;
        if (auto* rule = dynamic_cast<EditorClosing*>(editor)) rule->requestClose(close);
        else if (otherwise) otherwise();
        else close();
        if (alive) asking_ = false;
    }

private:
    QObject* host_;
    bool asking_ = false;
};

}  // namespace wexlet
