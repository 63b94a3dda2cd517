/*
 * Tests how a step's look moves between a widget theme, a step and a document's default look.
 * applyWidgetTheme copies theme settings into a step's box, background, custom buttons, input
 * fields and text items. copyDocumentDefaults and storeStepLookAsDefaults copy a look from a
 * Document's last-used settings into a step, and back. initTestCase must run first: it installs
 * and loads the built-in themes file under a temporary home, which fills the WidgetThemes
 * singleton that later tests query. The same file is also read directly, so the model can be
 * checked against it.
 */
#include "model/Document.h"
#include "model/FileHelpers.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepLook.h"
#include "model/StepTextItem.h"
#include "model/WidgetThemeSettings.h"
#include "model/WidgetThemes.h"

#include "TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// The built-in themes file as the program ships it, read on its own to check the model against.
QJsonArray builtInThemes()
{
    // Reads the shipped themes file from the Qt resources. If parsing fails or the key is absent,
    // toArray yields an empty array.
    const QByteArray data = readResourceFile(QStringLiteral(":/files/Resources/widget_themes.json"));
    return QJsonDocument::fromJson(data).object().value(QStringLiteral("widgets.themes")).toArray();
}

QColor colourOfFile(const QJsonObject &settings, const QString &key)
{
    // The themes file writes colours with a 0x prefix, which QColor does not parse. Replacing it
    // with # turns the text into a form QColor accepts.
    return QColor(settings.value(key).toString().replace(QLatin1String("0x"), QLatin1String("#")));
}

// A step of the type with everything a theme reaches: a text item, a custom button and an input field.
std::unique_ptr<StepAction> fullStep(const QString &widget)
{
    auto step = std::make_unique<StepAction>();
    // The widget string sets the step's type, which decides whether media keys from the theme
    // apply.
    step->setWidget(widget);
    // Image and video steps get no text item of their own: the theme must reach one all the same.
    step->textItems().append(new StepTextItem);
    // One custom button and one input field give the flow and input keys of the theme a target to
    // reach.
    step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
    step->addInputFieldItem();
    return step;
}

} // namespace

class TestStepLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInThemesReachEveryKey_data();
    void builtInThemesReachEveryKey();
    void keysTheThemeLacksAreLeftAlone();
    void mediaStrokeOpacityBecomesAlpha_data();
    void mediaStrokeOpacityBecomesAlpha();
    void newStepStartsFromTheDefaultLook();
    void stepLookBecomesTheDefaultLook();
};

void TestStepLook::initTestCase()
{
    // Installing the themes file writes to disk, so the test first requires the home folder to be
    // the temporary one from TestSupport.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(makePath(projectsFolderPath()));
    QVERIFY(WidgetThemes::installBuiltInFile());
    QVERIFY(WidgetThemes::instance()->load());
    // The model must load every theme the file holds. The fixed count of 15 catches a file that
    // lost or gained themes.
    QCOMPARE(WidgetThemes::instance()->themes().size(), builtInThemes().size());
    QCOMPARE(builtInThemes().size(), 15);
}

void TestStepLook::builtInThemesReachEveryKey_data()
{
    QTest::addColumn<int>("themeId");
    QTest::addColumn<QString>("widget");
    // One row for each theme and widget type, so the 15 themes give 45 rows.
    for (const QJsonValue &value : builtInThemes()) {
        const QJsonObject theme = value.toObject();
        for (const char *widget : {"text", "image", "video"}) {
            QTest::addRow("%s, %s", qPrintable(theme.value(QStringLiteral("name")).toString()), widget)
                << theme.value(QStringLiteral("id")).toInt() << QString::fromLatin1(widget);
        }
    }
}

void TestStepLook::builtInThemesReachEveryKey()
{
    QFETCH(int, themeId);
    QFETCH(QString, widget);
    QJsonObject file;
    // Finds the theme's raw settings in the file by id. If no id matches, file stays empty.
    for (const QJsonValue &value : builtInThemes()) {
        if (value.toObject().value(QStringLiteral("id")).toInt() == themeId)
            file = value.toObject().value(QStringLiteral("settings")).toObject();
    }
    const WidgetThemeSettings *theme = WidgetThemes::instance()->item(themeId);
    QVERIFY(theme);

    auto step = fullStep(widget);
    // A default box, kept for comparison against the keys a text step must leave untouched.
    const StepBoxProperties untouched;
    applyWidgetTheme(*theme, step.get());

    const StepBoxProperties *box = step->box();
    // These compare QVariants, so both the value and its type must match the file.
    QCOMPARE(box->property("box.corner.radius"), QVariant(file.value("box.corner.radius").toInt()));
    QCOMPARE(box->property("box.style.stroke.size"), QVariant(file.value("box.style.stroke.size").toInt()));
    QCOMPARE(box->property("box.drop.shadow"), QVariant(file.value("box.drop.shadow").toBool()));
    QCOMPARE(box->property("box.progressbar"), QVariant(file.value("box.progressbar").toBool()));
    QCOMPARE(box->property("box.progressbar.type"), QVariant(file.value("box.progressbar.type").toString()));
    for (const char *key :
         {"box.style.fill.color", "box.style.stroke.color", "box.drop.shadow.color",
          "box.progressbar.color.complete", "box.progressbar.color.incomplete", "box.pulse.color"}) {
        QCOMPARE(box->property(key).value<QColor>(), colourOfFile(file, QString::fromLatin1(key)));
    }

    // The highlight keeps the half transparency the themes list gives it.
    QColor highlight = colourOfFile(file, QStringLiteral("background.highlight"));
    // The theme is expected to deliver the file's highlight colour at half alpha, whatever alpha
    // the file itself gives.
    highlight.setAlphaF(0.5f);
    QCOMPARE(step->background()->property("highlight.fill.color").value<QColor>(), highlight);

    const StepFlowCustomButton *button = step->flow()->customButtons().first();
    QCOMPARE(button->property("font").toString(), file.value("flow.font").toString());
    QCOMPARE(button->property("font.color").value<QColor>(), colourOfFile(file, "flow.font.color"));
    QCOMPARE(button->property("fill.color").value<QColor>(), colourOfFile(file, "flow.fill.color"));
    QCOMPARE(button->property("stroke.color").value<QColor>(), colourOfFile(file, "flow.stroke.color"));

    const StepInputFieldProperties *fields = step->inputFieldSettings();
    QCOMPARE(fields->property("fill.color").value<QColor>(), colourOfFile(file, "input.fill.color"));
    QCOMPARE(fields->property("stroke.color").value<QColor>(), colourOfFile(file, "input.stroke.color"));
    QCOMPARE(fields->property("inside.color").value<QColor>(), colourOfFile(file, "input.inside.color"));

    const StepTextItem *text = step->textItems().first();
    QCOMPARE(text->property("text.item.font").toString(), file.value("text.item.font").toString());
    QCOMPARE(text->property("text.item.font.size").toInt(), file.value("text.item.font.size").toInt());
    QCOMPARE(text->property("text.item.font.color").value<QColor>(),
             colourOfFile(file, "text.item.font.color"));
    QCOMPARE(step->inputFieldItems().first()->property("text.item.font").toString(),
             file.value("input.font").toString());

    // Text steps have no media, so box width and every media key must keep their default values.
    // Only image and video steps take the media keys of their widget.
    if (widget == QLatin1String("text")) {
        for (const char *key : {"box.width", "box.media.width", "box.media.corner.radius",
                                "box.media.stroke.color", "box.media.stroke.size"})
            QCOMPARE(box->property(key), untouched.property(key));
        return;
    }
    // Media keys in the file carry the widget's name, for example box.media.image.width for an
    // image step.
    const QString prefix = QStringLiteral("box.media.") + widget;
    QCOMPARE(box->property("box.width").toString(), file.value(prefix + ".box.width").toString());
    // Pins the shipped widths for every theme: 320 px for images and 400 px for videos.
    QCOMPARE(box->property("box.width").toString(), widget == "image" ? "320 px" : "400 px");
    QCOMPARE(box->property("box.media.width").toString(), file.value(prefix + ".width").toString());
    QCOMPARE(box->property("box.media.corner.radius").toInt(), file.value(prefix + ".frame.corners").toInt());
    QCOMPARE(box->property("box.media.stroke.size").toInt(),
             file.value(prefix + ".frame.stroke.weight").toInt());
    const QColor stroke = box->property("box.media.stroke.color").value<QColor>();
    // The file gives stroke opacity as a percentage, which becomes alpha by integer arithmetic.
    // For example, 50 gives 50 * 255 / 100 = 127.
    QCOMPARE(stroke.alpha(), file.value(prefix + ".frame.stroke.opacity").toInt() * 255 / 100);
    // rgb() ignores alpha, so this checks that the stroke itself is white in every theme.
    QCOMPARE(stroke.rgb(), QColor(255, 255, 255).rgb());
}

void TestStepLook::keysTheThemeLacksAreLeftAlone()
{
    // A theme without the two keys that have no default, with an unreadable colour, and with one
    // key taken away entirely.
    QJsonObject settings{{"box.style.fill.color", "not a colour"}, {"box.corner.radius", 3}};
    // The theme is loaded from only two keys, and one of them holds a colour QColor cannot read.
    std::unique_ptr<WidgetThemeSettings> theme(
        WidgetThemeSettings::load(QJsonObject{{"id", 90}, {"name", "Sparse"}, {"settings", settings}}));
    // Setting these two properties to an invalid QVariant takes the keys away from the theme, so
    // applyWidgetTheme must skip them rather than write an empty value.
    theme->setProperty("text.item.font.size", QVariant());
    theme->setProperty("box.media.image.frame.stroke.opacity", QVariant());
    theme->setProperty("box.media.image.width", QStringLiteral("250 px"));

    auto step = fullStep(QStringLiteral("image"));
    // Every value set on the step below is one the theme has no usable value for. Each of them
    // must survive the apply.
    QColor stroke(10, 20, 30, 40);
    step->box()->setProperty("box.media.stroke.color", stroke);
    step->box()->setDropShadowEnabled(true);
    step->box()->setFillColor(QColor(1, 2, 3));
    step->textItems().first()->setProperty("text.item.font.size", 17);
    step->inputFieldItems().first()->setProperty("text.item.font", QStringLiteral("Serif"));

    applyWidgetTheme(*theme, step.get());

    QCOMPARE(step->box()->property("box.drop.shadow"), QVariant(true));
    // The fill colour survives because the theme's colour is unreadable, not because the key is
    // missing.
    QCOMPARE(step->box()->property("box.style.fill.color").value<QColor>(), QColor(1, 2, 3));
    QCOMPARE(step->box()->property("box.media.stroke.color").value<QColor>(), stroke);
    QCOMPARE(step->textItems().first()->property("text.item.font.size"), QVariant(17));
    QCOMPARE(step->inputFieldItems().first()->property("text.item.font").toString(), QStringLiteral("Serif"));
    // What the theme does hold still arrives.
    QCOMPARE(step->box()->property("box.corner.radius"), QVariant(3));
    // The media width comes from the image-prefixed key set on the theme earlier, since this is an
    // image step.
    QCOMPARE(step->box()->property("box.media.width").toString(), QStringLiteral("250 px"));
}

void TestStepLook::mediaStrokeOpacityBecomesAlpha_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("alpha");
    // Zero percent gives alpha 0. Fifty percent gives 127, because integer division truncates
    // 127.5. Rows above 100 percent are expected to stop at 255.
    QTest::newRow("image, none") << "image" << 0 << 0;
    QTest::newRow("image, half") << "image" << 50 << 127;
    QTest::newRow("video, full") << "video" << 100 << 255;
    QTest::newRow("video, above full") << "video" << 150 << 255;
}

void TestStepLook::mediaStrokeOpacityBecomesAlpha()
{
    QFETCH(QString, widget);
    QFETCH(int, percent);
    QFETCH(int, alpha);
    WidgetThemeSettings theme;
    // The key is built from the widget name, so each row sets the opacity key that matches its
    // step's type.
    theme.setProperty(QByteArray("box.media." + widget.toLatin1() + ".frame.stroke.opacity").constData(),
                      percent);
    auto step = fullStep(widget);
    // The RGB part is set beforehand, and only the alpha is expected to change.
    step->box()->setProperty("box.media.stroke.color", QColor(200, 100, 50));

    applyWidgetTheme(theme, step.get());

    QCOMPARE(step->box()->property("box.media.stroke.color").value<QColor>(), QColor(200, 100, 50, alpha));
}

void TestStepLook::newStepStartsFromTheDefaultLook()
{
    Document document;
    // The document's last-used settings stand for the look the user chose before. Each one below
    // touches a different part: box, background, flow and input field.
    document.lastBox()->setWidth(QStringLiteral("260 px"));
    document.lastBox()->setArrowPosition(QStringLiteral("left"));
    document.lastBox()->setProperty("box.media.stroke.color", QColor(9, 8, 7, 6));
    document.lastBox()->setProperty("box.media.autoplay", true);
    document.lastBackground()->setBlur(4);
    document.lastBackground()->setProperty("highlight", true);
    document.lastFlow()->setCustomButtonsAlignment(QStringLiteral("left"));
    document.lastFlow()->setBackActive(true);
    document.lastFlow()->closeButton()->setActionUrl(QStringLiteral("https://example.org/"));
    document.lastInputField()->setProperty("inside.color", QColor(1, 1, 1));

    StepAction step;
    // copyDocumentDefaults reports success, which the test requires before checking the copied
    // values.
    QVERIFY(copyDocumentDefaults(document, &step));

    QCOMPARE(step.box()->property("box.width").toString(), QStringLiteral("260 px"));
    QCOMPARE(step.box()->property("box.arrow.position").toString(), QStringLiteral("left"));
    QCOMPARE(step.box()->property("box.media.stroke.color").value<QColor>(), QColor(9, 8, 7, 6));
    QCOMPARE(step.box()->property("box.media.autoplay"), QVariant(true));
    QCOMPARE(step.background()->property("background.blur"), QVariant(4));
    QCOMPARE(step.background()->property("highlight"), QVariant(true));
    QCOMPARE(step.flow()->customButtonsAlignment(), QStringLiteral("left"));
    QVERIFY(step.flow()->isBackActive());
    // Close stays inactive because only back was made active in the document.
    QVERIFY(!step.flow()->isCloseActive());
    QCOMPARE(step.flow()->closeButton()->property("action.url").toString(),
             QStringLiteral("https://example.org/"));
    QCOMPARE(step.inputFieldSettings()->property("inside.color").value<QColor>(), QColor(1, 1, 1));
    // Media files and addresses belong to one step only.
    QCOMPARE(step.box()->property("box.media.file").toString(), QString());
}

void TestStepLook::stepLookBecomesTheDefaultLook()
{
    Document document;
    // The step's look is set across every part, then stored into the document in the opposite
    // direction from the test above.
    auto step = fullStep(QStringLiteral("image"));
    step->box()->setWidth(QStringLiteral("320 px"));
    step->box()->setFillColor(QColor(5, 6, 7));
    step->box()->setProperty("box.media.width", QStringLiteral("300 px"));
    step->box()->setProperty("box.media.corner.radius", 9);
    step->background()->setProperty("highlight.stroke.size", 8);
    step->textItems().first()->setProperty("text.item.font.size", 21);
    step->flow()->customButtons().first()->setProperty("fill.color", QColor(4, 4, 4));
    step->flow()->backButton()->setActive(true);
    step->inputFieldSettings()->setProperty("stroke.color", QColor(3, 3, 3));

    storeStepLookAsDefaults(*step, &document);

    QCOMPARE(document.lastBox()->property("box.width").toString(), QStringLiteral("320 px"));
    QCOMPARE(document.lastBox()->property("box.style.fill.color").value<QColor>(), QColor(5, 6, 7));
    QCOMPARE(document.lastBackground()->property("highlight.stroke.size"), QVariant(8));
    QCOMPARE(document.lastTextItem()->property("text.item.font.size"), QVariant(21));
    QCOMPARE(document.lastButton()->property("fill.color").value<QColor>(), QColor(4, 4, 4));
    QVERIFY(document.lastFlow()->isBackActive());
    QCOMPARE(document.lastInputField()->property("stroke.color").value<QColor>(), QColor(3, 3, 3));
    // The media keys are the step's own.
    const StepBoxProperties defaults;
    QCOMPARE(document.lastBox()->property("box.media.width"), defaults.property("box.media.width"));
    QCOMPARE(document.lastBox()->property("box.media.corner.radius"),
             defaults.property("box.media.corner.radius"));
}

QTEST_MAIN(TestStepLook)
#include "TestStepLook.moc"
