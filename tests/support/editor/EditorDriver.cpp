/*
 * Drives the editor the way a user does: scripts run in the shown page's bridge world, a step
 * added through the step panel's buttons, and a real mouse click on an element of the page. Each
 * helper waits with a bound and reports failure with a null, a false or an invalid value instead
 * of stopping the test.
 */
#include "EditorDriver.h"

#include "BrowserTestKit.h"

#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/StepItemWidget.h"
#include "editor/WidgetTypeSelector.h"
#include "ui_EditorView.h"
#include "ui_StepItemWidget.h"

#include <QDebug>
#include <QTest>
#include <QWebEnginePage>

namespace EditorDriver {

QVariant evaluate(EditorView *editor, const QString &script)
{
    // Set by the wait, so that a timeout can be told apart from a script whose value is undefined.
    bool answered = false;
    const QVariant result =
        BrowserTestKit::evaluate(editor->webView()->page(), script, JavascriptObject::scriptWorld, &answered);
    if (!answered)
        qWarning() << "The page did not answer a script";
    return result;
}

StepItemWidget *addStep(EditorView *editor, const QString &type)
{
    // The steps button is a toggle; clicking it only when it is unchecked keeps an open panel
    // open.
    if (!editor->form()->ui_btnShowSteps->isChecked())
        QTest::mouseClick(editor->form()->ui_btnShowSteps, Qt::LeftButton);
    if (!BrowserTestKit::waitUntil([editor] { return editor->form()->ui_btnAddStep->isEnabled(); }, 5000))
        return nullptr;
    QTest::mouseClick(editor->form()->ui_btnAddStep, Qt::LeftButton);
    const QList<StepItemWidget *> rows = editor->stepRows();
    // The new row is taken to be the last one, and it must still be choosing its type; otherwise
    // the click on "Add step" did not make it.
    if (rows.isEmpty() || !rows.last()->isChoosingType())
        return nullptr;
    StepItemWidget *row = rows.last();
    // Whether the chosen type took is left to the caller.
    QTest::mouseClick(row->form()->ui_widgetType->button(type), Qt::LeftButton);
    return row;
}

bool clickElement(EditorView *editor, const QString &selector)
{
    const QVariantList box =
        evaluate(editor, QStringLiteral("(function() { var e = document.querySelector('%1'); "
                                        "if (!e) return []; var r = e.getBoundingClientRect(); "
                                        "return [r.left, r.top, r.width, r.height]; })()")
                             .arg(selector))
            .toList();
    // The script returns an empty list when nothing matches, so this is how "no element" shows up.
    if (box.size() != 4)
        return false;
    // The centre in view coordinates, cut to whole pixels: a box at left 10, top 20, 100 wide and
    // 50 high gives (60, 45).
    const QPoint centre(int(box.at(0).toDouble() + box.at(2).toDouble() / 2),
                        int(box.at(1).toDouble() + box.at(3).toDouble() / 2));
    // Events go to the focus proxy, the widget that receives the view's input.
    QWidget *surface = editor->webView()->focusProxy();
    // The move comes before the click, so the page sees the pointer arrive as it would from a
    // user.
    QTest::mouseMove(surface, centre);
    QTest::mouseClick(surface, Qt::LeftButton, {}, centre);
    return true;
}

} // namespace EditorDriver
