/*
 * Builds the editor's style-sheet strings. Palette colours are written into a sheet by replacing
 * placeholders with "rgb(r, g, b)" text. sharedStyleSheet builds its sheet once, with the thin
 * scroll bar appended, and every later call returns that same string. The scroll-bar and menu
 * sheets are fixed text built anew on each call. quotedName makes a one-line, length-limited title
 * in curly quotes for use inside messages.
 */
#include "editor/EditorStyle.h"

namespace EditorStyle {

namespace {

// Alpha is dropped: panel (38, 55, 85) becomes "rgb(38, 55, 85)" whatever its alpha.
QString rgb(const QColor &color)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// Placeholders: @panel@ and the like stand for the palette, so each colour is named once.
QString withPalette(QString sheet)
{
    // QString::replace changes every occurrence, and no placeholder contains another, so the order
    // of these calls does not matter. screenStrip has no placeholder, and any @name@ not listed
    // stays in the sheet as literal text.
    sheet.replace(QLatin1String("@topbar@"), rgb(topBar));
    sheet.replace(QLatin1String("@panel@"), rgb(panel));
    sheet.replace(QLatin1String("@list@"), rgb(list));
    sheet.replace(QLatin1String("@field@"), rgb(valueField));
    sheet.replace(QLatin1String("@spin@"), rgb(spinBox));
    sheet.replace(QLatin1String("@caption@"), rgb(caption));
    sheet.replace(QLatin1String("@accent@"), rgb(accent));
    return sheet;
}

} // namespace

// Fixed colours, not palette ones, though the handle's (170, 180, 198) matches caption. The bar is
// 4 px wide and the handle at least 25 px tall. Zero-height add and sub lines leave no arrow
// buttons.
QString thinScrollBar()
{
    return QStringLiteral(
        "QScrollBar { background: transparent; }\n"
        "QScrollBar:vertical { width: 4px; margin: 0px; border: 0px transparent; border-radius: 0px;"
        " background: rgb(84, 103, 136); }\n"
        "QScrollBar::handle:vertical { background: rgb(170, 180, 198); min-height: 25px; border-radius: 2px;"
        " border: 0px transparent; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: 0px "
        "transparent; }\n"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical, QScrollBar::add-page:vertical,"
        " QScrollBar::sub-page:vertical { background: none; border: 0px transparent; }\n");
}

QString sharedStyleSheet()
{
    // A function-local static, so the palette substitution and concatenation run on the first call
    // only. Every selector matches on the value of a control's editorStyle property. Qt applies
    // property selectors when a widget is polished, so a control whose editorStyle changes later
    // needs polishing again to change its look.
    static const QString sheet = withPalette(
        QStringLiteral(
            "[editorStyle=\"panel\"] { background-color: @panel@; }\n"
            "[editorStyle=\"stack\"] { background-color: @list@; }\n"
            "QLabel[editorStyle=\"caption\"] { color: @caption@; font: 700 12px \"Montserrat\"; }\n"
            "QLabel[editorStyle=\"label\"], QLabel[editorStyle=\"value\"] { color: white;"
            " font: 700 12px \"Montserrat\"; }\n"
            "QPushButton[editorStyle=\"selector\"], QPushButton[editorStyle=\"selector\"]:pressed { border: "
            "none;"
            " background-color: @panel@; color: @caption@; font: 700 12px \"Montserrat\"; }\n"
            "QPushButton[editorStyle=\"selector\"]:checked { color: @accent@; text-decoration: underline; }\n"
            "QPushButton[editorStyle=\"selector\"]:hover { color: @accent@; }\n"
            "QPushButton[editorStyle=\"switch\"] { border: none; background: transparent;"
            " image: url(:/Editor/Resources/Editor/switch_off.svg); }\n"
            "QPushButton[editorStyle=\"switch\"]:checked { image: "
            "url(:/Editor/Resources/Editor/switch_on.svg); }\n"
            "QPushButton[editorStyle=\"colour\"]::menu-indicator { image: none; }\n"
            "QComboBox[editorStyle=\"combo\"] { border: none; background-color: @panel@; color: white; "
            "padding: 5px;"
            " font: 700 12px \"Montserrat\"; }\n"
            "QComboBox[editorStyle=\"combo\"]::drop-down { border: none; background-color: @panel@; padding: "
            "0px; }\n"
            "QComboBox[editorStyle=\"combo\"]::down-arrow { image: "
            "url(:/Editor/Resources/Editor/combobox_down_arrow.svg);"
            " padding-right: 5px; }\n"
            "QComboBox[editorStyle=\"combo\"] QAbstractItemView { outline: none; border: none; color: white;"
            " background-color: @topbar@; font: 700 12px \"Montserrat\"; }\n"
            "QComboBox[editorStyle=\"combo\"] QAbstractItemView::item { padding-left: 5px; }\n"
            "QComboBox[editorStyle=\"combo\"] QAbstractItemView::item:selected { color: @accent@; "
            "font-weight: 700; }\n"
            "QComboBox[editorStyle=\"combo\"] QAbstractItemView::item:hover { background-color: @topbar@;"
            " color: @accent@; }\n"
            "QSpinBox[editorStyle=\"spin\"] { border: none; border-radius: 0px; color: white;"
            " background-color: @spin@; }\n"
            "QSpinBox[editorStyle=\"spin\"]::down-button { subcontrol-origin: border; subcontrol-position: "
            "center left;"
            " left: 1px; width: 18px; height: 18px; background-color: @panel@;"
            " image: url(:/Editor/Resources/Editor/minus_sign_disabled.svg); }\n"
            "QSpinBox[editorStyle=\"spin\"]::up-button { subcontrol-origin: border; subcontrol-position: "
            "center right;"
            " right: 1px; width: 18px; height: 18px; background-color: @panel@;"
            " image: url(:/Editor/Resources/Editor/plus_sign_disabled.svg); }\n"
            "QSpinBox[editorStyle=\"spin\"]::down-button:hover { image: "
            "url(:/Editor/Resources/Editor/minus_sign_enabled.svg); }\n"
            "QSpinBox[editorStyle=\"spin\"]::up-button:hover { image: "
            "url(:/Editor/Resources/Editor/plus_sign_enabled.svg); }\n"
            "QSlider[editorStyle=\"slider\"]::groove:horizontal { height: 1px; background: grey;"
            " border: 1px solid transparent; border-radius: 2px; }\n"
            "QSlider[editorStyle=\"slider\"]::sub-page:horizontal { background: @caption@; border-radius: "
            "4px; }\n"
            "QSlider[editorStyle=\"slider\"]::add-page:horizontal { background: rgb(84, 103, 136);"
            " border: 1px solid rgb(84, 103, 136); border-radius: 4px; }\n"
            "QSlider[editorStyle=\"slider\"]::handle:horizontal, "
            "QSlider[editorStyle=\"slider\"]::handle:horizontal:hover"
            " { width: 6px; background: @caption@; border: 1px solid @caption@; margin: -4px 0; "
            "border-radius: 4px; }\n"
            "QSlider[editorStyle=\"slider\"]::sub-page:horizontal:disabled, "
            "QSlider[editorStyle=\"slider\"]::add-page:"
            "horizontal:disabled { background: grey; height: 10px; }\n"
            "QSlider[editorStyle=\"slider\"]::handle:horizontal:disabled { background: grey; width: 13px;"
            " margin: -5px 0; border-radius: 7px; }\n"
            "QLineEdit[editorStyle=\"edit\"] { border: none; border-radius: 0px; color: white; "
            "background-color: @field@;"
            " font: 700 12px \"Montserrat\"; }\n"
            "QListWidget[editorStyle=\"list\"] { background: transparent; outline: none; }\n"
            "QListWidget[editorStyle=\"list\"]::item, QListWidget[editorStyle=\"list\"]::item:selected,"
            " QListWidget[editorStyle=\"list\"]::item:hover { background: transparent; outline: none; }\n"
            "QRadioButton[editorStyle=\"radio\"] { spacing: 5px; color: white; font: 700 12px "
            "\"Montserrat\"; }\n"
            "QRadioButton[editorStyle=\"radio\"]::indicator { width: 14px; height: 14px;"
            " image: url(:/Editor/Resources/Editor/radiobutton_unchecked.svg); }\n"
            "QRadioButton[editorStyle=\"radio\"]::indicator:checked {"
            " image: url(:/Editor/Resources/Editor/radiobutton_checked.svg); }\n"
            "QFrame[editorStyle=\"dashedMedia\"] { background: @panel@; border: none; border-top: 2px dashed "
            "#405272; }\n"
            "QFrame[editorStyle=\"dashedFields\"] { background: rgb(77, 97, 133); border: none;"
            " border-top: 2px dashed #405272; }\n") +
        thinScrollBar());
    // The same string on every call, since the palette constants cannot change.
    return sheet;
}

// Not cached: the text is rebuilt on each call.
QString menuStyleSheet()
{
    return QStringLiteral(
        "QMenu { background-color: rgb(29, 35, 46); border: none; }\n"
        "QMenu::item { background-color: transparent; color: rgb(255, 255, 255); height: 48px; width: 208px;"
        " margin: 0px; padding-left: 24px; }\n"
        "QMenu::item:selected, QMenu::item:hover { background-color: #29af76; }\n"
        "QMenu::separator { height: 2px; background: rgb(43, 61, 93); margin-left: 10px; margin-right: 5px; "
        "}\n");
}

QString quotedName(const QString &name)
{
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // space, so the title stays on one line.
    QString line = name.simplified();
    const int longest = 60;
    // The size counts UTF-16 code units. A 75-unit name keeps its first 59 and gains the ellipsis,
    // making 60 in all; a name of exactly 60 is kept whole.
    if (line.size() > longest)
        line = line.left(longest - 1) + QChar(0x2026);
    // An empty or all-blank name gives just the two quote marks.
    return QStringLiteral("\u201C%1\u201D").arg(line);
}

} // namespace EditorStyle
