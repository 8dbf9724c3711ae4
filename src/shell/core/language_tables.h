// The window texts of both interface languages, one row per (window, control, property).
#pragma once

#include <QString>

#include <vector>

namespace sonbrook {

enum class FormId { Main, Options, About, OutputFolder };
// A column's caption in a table, an item's text in a list.
enum class TextProperty { Caption, Hint, ColumnCaption, ItemText };

struct LanguageRow {
    FormId form;
    QString control; // object name; empty for the window itself
    TextProperty property;
    int column; // the column of ColumnCaption, the item of ItemText
    QString fr;
    QString en;
};

// In the order the texts are written: main window, options dialog, about box, output-folder window.
const std::vector<LanguageRow>& languageTable();

} // namespace sonbrook
