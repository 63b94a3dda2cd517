/*
 * Scans every Designer form in the forms folder and fails when a form names a resource path that
 * is not compiled in, or when a push, tool or colour button has neither text nor an accessible
 * name. readForm streams each form's XML once, tracking element depth to tie text to the button
 * that owns it, and collects resource paths from every text-bearing element. formRows makes one
 * data row per ".ui" file, and both tests share it, so each form is checked separately.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// What every Designer form promises a user: each picture it names is in the resources, and each button
// without a text has a name that screen readers can say.
class TestForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesAreInTheResources_data();
    void picturesAreInTheResources();
    void buttonsWithoutTextHaveAccessibleNames_data();
    void buttonsWithoutTextHaveAccessibleNames();

private:
    void formRows();
};

namespace {

struct Button
{
    // The widget's name from the form, used to report buttons that fail.
    QString name;
    QString text;
    QString accessibleName;
};

// Every button of a form with its text and accessible name, and every resource path that the form names
// (style sheets and icons alike).
void readForm(const QString &path, QList<Button> *buttons, QStringList *resources)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // A quoted path may hold blanks; an unquoted one ends at the first.
    static const QRegularExpression resourcePath(
        QStringLiteral("(?<=\")(:/[^\"]+)(?=\")|(?<=')(:/[^']+)(?=')|:/[^)\"'\\s;]+"));
    // ColorPushButton is included alongside Qt's own button classes because forms use it as a
    // custom widget.
    static const QStringList buttonClasses{QStringLiteral("QPushButton"), QStringLiteral("QToolButton"),
                                           QStringLiteral("ColorPushButton")};
    // Elements that hold text only: strings, pixmaps and the states of an icon set.
    static const QStringList textElements{QStringLiteral("string"),      QStringLiteral("pixmap"),
                                          QStringLiteral("normaloff"),   QStringLiteral("normalon"),
                                          QStringLiteral("disabledoff"), QStringLiteral("disabledon"),
                                          QStringLiteral("activeoff"),   QStringLiteral("activeon"),
                                          QStringLiteral("selectedoff"), QStringLiteral("selectedon")};
    QXmlStreamReader xml(&file);
    // The depth of each open button element, innermost last, so a button nested in another
    // button's subtree does not take its text.
    QList<int> buttonDepths;
    QString property;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("widget")) {
                if (buttonClasses.contains(xml.attributes().value(QLatin1String("class")).toString())) {
                    buttons->append({xml.attributes().value(QLatin1String("name")).toString(), {}, {}});
                    buttonDepths.append(depth);
                }
            } else if (xml.name() == QLatin1String("property")) {
                property = xml.attributes().value(QLatin1String("name")).toString();
            } else if (textElements.contains(xml.name().toString())) {
                // readElementText consumes the element's end tag, so no end event arrives for it
                // and the depth is lowered here instead.
                const QString text = xml.readElementText();
                --depth;
                auto found = resourcePath.globalMatch(text);
                while (found.hasNext())
                    resources->append(found.next().captured(0));
                // Only the button's own properties, one level below its element.
                if (!buttonDepths.isEmpty() && depth == buttonDepths.last() + 1) {
                    if (property == QLatin1String("text"))
                        buttons->last().text = text;
                    else if (property == QLatin1String("accessibleName"))
                        buttons->last().accessibleName = text;
                }
            }
        } else if (xml.isEndElement()) {
            // Only the end tag of the element that opened the button pops it; ends of other widget
            // elements leave the stack alone.
            if (xml.name() == QLatin1String("widget") && !buttonDepths.isEmpty() &&
                buttonDepths.last() == depth)
                buttonDepths.removeLast();
            // Cleared so text outside a property cannot be taken as a stale text or
            // accessibleName.
            if (xml.name() == QLatin1String("property"))
                property.clear();
            --depth;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(path + QStringLiteral(": ") + xml.errorString()));
}

} // namespace

void TestForms::formRows()
{
    QTest::addColumn<QString>("path");
    // QUILLET_FORMS_DIR is the folder the forms are read from. An empty list fails instead of
    // passing with no rows.
    const QDir forms(QStringLiteral(QUILLET_FORMS_DIR));
    const QStringList names = forms.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << forms.filePath(name);
}

void TestForms::picturesAreInTheResources_data()
{
    formRows();
}

void TestForms::picturesAreInTheResources()
{
    QFETCH(QString, path);
    QList<Button> buttons;
    QStringList resources;
    readForm(path, &buttons, &resources);
    QStringList missing;
    for (const QString &resource : std::as_const(resources)) {
        // A path starting with ":/" is looked up in the Qt resources linked into the test binary.
        // Each missing path is listed once, however often it appears.
        if (!QFile::exists(resource) && !missing.contains(resource))
            missing.append(resource);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void TestForms::buttonsWithoutTextHaveAccessibleNames_data()
{
    formRows();
}

void TestForms::buttonsWithoutTextHaveAccessibleNames()
{
    QFETCH(QString, path);
    QList<Button> buttons;
    QStringList resources;
    readForm(path, &buttons, &resources);
    QStringList nameless;
    for (const Button &button : std::as_const(buttons)) {
        // Text or a name made only of blanks counts as none.
        if (button.text.trimmed().isEmpty() && button.accessibleName.trimmed().isEmpty())
            nameless.append(button.name);
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestForms)
#include "TestForms.moc"
