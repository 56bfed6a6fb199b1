#pragma once
#include <functional>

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

}  // namespace wexlet
