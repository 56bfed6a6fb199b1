#pragma once
// Small pieces shared by the forms of the management and setup screens.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "LorrimaxStore/Store.hpp"

namespace wexlet::FormParts {

// A picker of texts, each its own stored value.
QComboBox* textPicker(const std::vector<std::string>& options, QWidget* parent);
// Shows a stored value without a signal; a value outside the options shows no selection.
void showChoice(QComboBox* picker, const std::string& value);
// The picked option's text; nothing while no option is picked.
std::optional<std::string> choice(const QComboBox* picker);

// The prominent look of the one main button of a sheet.
void makeProminent(QPushButton* button);

// A sheet's own failure line: hidden while empty, in the warning colour.
QLabel* failureLine(QWidget* parent);
void showFailure(QLabel* line, const std::string& sentence);
// After a refused step: the Store's sentence, which the sheet shows itself, so the window's
// alert does not repeat it over the sheet.
std::string takeError(Store& store);

// The draft after its stored record changed from `base` to `stored` while it was edited: each
// listed field the user has not edited follows the library, edited ones keep the user's input.
template <class Record, class... Field>
Record rebased(const Record& draft, const Record& base, const Record& stored, Field Record::*... fields) {
    Record result = draft;
    ((draft.*fields == base.*fields ? void(result.*fields = stored.*fields) : void()), ...);
    return result;
}

}  // namespace wexlet::FormParts
