// The window texts of both interface languages, one row per (window, control, property).
#pragma once

#include <QString>

#include <vector>

namespace sonbrook {

enum class FormId { Main, Options, About, OutputFolder };
enum class TextProperty { Caption, Hint, ColumnCaption };

struct LanguageRow {
    FormId form;
    QString control; // object name; empty for the window itself
    TextProperty property;
    int column; // for ColumnCaption only
    QString fr;
    QString en;
};

// In the order the texts are written: main window, options dialog, about box, output-folder window.
const std::vector<LanguageRow>& languageTable();

} // namespace sonbrook
