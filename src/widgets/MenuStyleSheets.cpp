/*
 * Builds both menu sheets from one template that differs only in a font line inserted into the
 * QMenu::item rule. Each of the two globals is computed once, during static initialization of this
 * file.
 */
#include "widgets/MenuStyleSheets.h"

namespace {

QString menuSheet(bool bold)
{
    // The %1 placeholder inside QMenu::item takes either the bold font line or nothing. Selected
    // and hovered items share the same green background.
    return QStringLiteral("\n"
                          "QMenu {\n"
                          "\tbackground-color: rgb(29, 35, 46);\n"
                          "\tborder: none;\n"
                          "}\n"
                          "QMenu::item {\n"
                          "%1"
                          "\tbackground-color: transparent;\n"
                          "\tcolor: rgb(255, 255, 255);\n"
                          "\theight: 48px;\n"
                          "\twidth: 208px;\n"
                          "\tmargin: 0px;\n"
                          "\tpadding-left: 24px;\n"
                          "}\n"
                          "QMenu::item:selected {\n"
                          "\tbackground-color: #29af76;\n"
                          "}\n"
                          "QMenu::item:hover {\n"
                          "\tbackground-color: #29af76;\n"
                          "}\n"
                          "QMenu::separator {\n"
                          "\theight: 2px;\n"
                          "\tbackground: rgb(43, 61, 93);\n"
                          "\tmargin-left: 10px;\n"
                          "\tmargin-right: 5px;\n"
                          "}\n")
        .arg(bold ? QStringLiteral("\tfont: bold;\n") : QString());
}

} // namespace

const QString menuStyleSheet = menuSheet(false);
const QString menuStyleSheetBold = menuSheet(true);
