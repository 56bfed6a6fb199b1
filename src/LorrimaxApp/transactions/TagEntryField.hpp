#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

class QFrame;
class QLineEdit;
class QVBoxLayout;

namespace wexlet {

class Store;

// The view state of a tag field, as plain functions of the text the host owns. The widget
// feeds it its focus changes, text changes and keys and shows what it answers.
struct TagFieldState {
    // The keys the completion list takes while it shows suggestions.
    enum class Key { down, up, accept, escape };
    struct KeyOutcome {
        bool consumed = false;
        // The completed text, when the key accepted a suggestion.
        std::optional<std::string> text;
    };

    bool focused = false;
    std::size_t highlighted = 0;
    bool dismissed = false;
    // Tag name -> usage weight, a snapshot taken when the field last gained focus.
    std::map<std::string, std::int64_t> vocabulary;

    // At most six names for the entry being typed; none while unfocused or dismissed.
    std::vector<std::string> suggestions(std::string_view text) const;
    // The vocabulary's names in ascending order: the spellings entries are respelt against.
    std::vector<std::string> names() const;

    void focusGained(const AppData& data);
    // The text respelt against the vocabulary, as the field leaves it.
    std::string focusLost(std::string_view text);
    // Any change of the text; a text ending in a comma comes back respelt.
    std::optional<std::string> textChanged(std::string_view text);
    // Consumed only while suggestions show; then the arrows move the highlight (wrapping),
    // Return and Tab complete the highlighted name and Escape hides the list.
    KeyOutcome key(Key key, std::string_view text);
};

// The one tag text field of the application: a line edit holding comma-separated tag names
// with a completion list from the library's tag vocabulary, driven by the arrows, Return, Tab
// and Escape, or the mouse. It owns no tag data: the host owns the text (setText, textEdited)
// and decides what it means when it saves. The list floats over the window below the field
// (above it when there is no room) and never takes the focus.
class TagEntryField : public QWidget {
    Q_OBJECT
public:
    TagEntryField(Store& store, const std::string& title, QWidget* parent = nullptr);
    ~TagEntryField() override;

    std::string text() const;
    // The host's text; not reported back through textEdited unless the field respells it.
    void setText(const std::string& text);
    // A focus request: the field takes the keyboard focus.
    void requestFocus();

    QLineEdit* lineEdit() const { return edit_; }
    const TagFieldState& state() const { return state_; }
    // The names shown in the completion list (empty while it is hidden).
    const std::vector<std::string>& suggestions() const { return shown_; }
    QWidget* completionList() const;
    // The rows of the completion list, in the order of suggestions().
    std::vector<QAbstractButton*> suggestionRows() const;

signals:
    // The field changed the text: typing, a completion or a respelling.
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChangedByEdit(const QString& text);
    void replaceText(const std::string& text);
    void accept(const std::string& name);
    void refresh();
    void placeList();
    void watchAncestors();

    Store& store_;
    QLineEdit* edit_ = nullptr;
    QPointer<QFrame> list_;
    QVBoxLayout* rows_ = nullptr;
    TagFieldState state_;
    std::vector<std::string> shown_;
    std::vector<QPointer<QWidget>> watched_;
    bool fromHost_ = false;
    bool replacing_ = false;
};

}  // namespace wexlet
