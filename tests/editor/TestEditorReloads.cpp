#include "BrowserTestKit.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepItemWidget.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepTextItem.h"
#include "widgets/MessageBox.h"

#include "EditorFixture.h"
#include "TestHome.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>

#include <functional>
#include <memory>

#include <time.h>

namespace {

const int kLastDelayMs = 3000;
// A step list that took the place of what the user was pressing at must have been on screen this long before
// a press reaches it: presses aimed at the old panel were seen up to 1.4 s after the new list was drawn.
const int kSeenMs = 1400;
const int kDelayStepMs = 50;
// Opening a step takes this long here, as on a busy machine: the panel's rebuild then spans several presses.
const int kBusyOpenMs = 1200;

const QString kItemQuestion = QStringLiteral(
    "Are you sure you want to delete the text object \u201CB1\u201D? This operation cannot be reversed.");

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray screenHtml()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><body><div class=\"quilletClass1-1\">Screen</div>"
                             "</body></html>");
}

// A lead step with the text items "<name>1" and "<name>2".
StepAction *leadStep(int order, const QString &name)
{
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("lead"));
    step->setProperty(StepAction::OrderKey, order);
    for (int i = 1; i <= 2; ++i) {
        step->addDefaultTextItem();
        step->textItems().last()->setLabel(name + QString::number(i));
        step->textItems().last()->setOrder(i);
    }
    return step;
}

QRect rectInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text =
        QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const StepItemWidget *>(up) || qobject_cast<const TextEditorWidget *>(up))
            return text + QStringLiteral(" in ") + QString::fromLatin1(up->metaObject()->className());
    }
    return text;
}

// Notes when an area of the window is painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *area, std::function<void()> painted) : m_area(area), m_painted(std::move(painted))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_area || m_area->isAncestorOf(static_cast<QWidget *>(watched))))
            m_painted();
        return false;
    }

private:
    QWidget *m_area;
    std::function<void()> m_painted;
};

} // namespace

// Save, Next and Previous reload the screen and rebuild the side panel. The user has a step's text page
// open, with the pointer on the delete icon of the text item B1, which sits where the second step row's
// delete icon sits in the step list of every screen, and keeps pressing. Each press lands on what the user
// had seen when making it: the item it was aimed at, or nothing; never a step row that took the item's place
// before it could be seen.
class TestEditorReloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pressAimedAtAnItem_data();
    void pressAimedAtAnItem();
    void editWhileTheNextScreenLoads();
    void addStepTakesAPressRightAfterNext_data();
    void addStepTakesAPressRightAfterNext();
    void screenThatCannotBeShownEmptiesThePanel();

private:
    QPushButton *rowDeleteIcon() const;
    QPushButton *itemDeleteIcon() const;
    // Screen 2 on display, step B open on its text page.
    void openStepB();
    // One reload with a press at every delay; the presses are answered No, so they change nothing for the
    // next one.
    void reload(const QString &action);
    // The first letters of the steps each screen holds on disk, screen after screen ("X|AB|Y|").
    QString storedSteps() const;

    QWebEngineProfile *m_profile = nullptr;
    EditorView *m_editor = nullptr;
    int m_id = -1;
    // Where the pointer stays, in the window's coordinates.
    QPoint m_at;
    // By reload and delay: the questions the press brought, and what was under the pointer when it came.
    QHash<QString, QMap<int, QStringList>> m_asked;
    QHash<QString, QMap<int, QString>> m_under;
    // By reload: when the other screen's step list was first drawn, from the action; -1: never.
    QHash<QString, int> m_listDrawn;
    QHash<QString, QString> m_storedAfter;
};

void TestEditorReloads::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    m_profile = new QWebEngineProfile(this);
    m_id = EditorFixture::makeDemo(QStringLiteral("Reloads"),
                                   {screenHtml(), screenHtml(), screenHtml(), screenHtml()},
                                   [](Document *document) {
                                       document->page(1)->addStep(leadStep(1, QStringLiteral("X")));
                                       document->page(1)->addStep(leadStep(2, QStringLiteral("W")));
                                       document->page(2)->addStep(leadStep(3, QStringLiteral("A")));
                                       document->page(2)->addStep(leadStep(4, QStringLiteral("B")));
                                       document->page(3)->addStep(leadStep(5, QStringLiteral("Y")));
                                       document->page(3)->addStep(leadStep(6, QStringLiteral("Z")));
                                   });
    QVERIFY(m_id > 0);
    // The last screen's page is gone.
    QVERIFY(
        QFile::remove(Project::instance()->itemFolderPath(m_id) + QStringLiteral("/Screen004/index.html")));
    m_editor = EditorFixture::openEditor(m_profile, m_id);
    m_editor->screensWidget()->hide();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    m_editor->form()->ui_btnNextScreen->click();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    QCOMPARE(m_editor->stepRows().size(), 2);
    QUILLET_TRY_VERIFY(!m_editor->isHoldingInput());
    const QRect rowIcon = rectInWindow(rowDeleteIcon());

    openStepB();
    if (QTest::currentTestFailed())
        return;
    const QRect overlap = rowIcon & rectInWindow(itemDeleteIcon());
    QVERIFY2(!overlap.isEmpty(), "The item's delete icon does not sit where the step row's does");
    m_at = overlap.center();
    QCOMPARE(m_editor->window()->childAt(m_at), itemDeleteIcon());
}

void TestEditorReloads::cleanupTestCase()
{
    MessageBox::clearNextAnswer();
    delete m_editor;
    m_editor = nullptr;
}

QPushButton *TestEditorReloads::rowDeleteIcon() const
{
    return m_editor->stepRows().at(1)->form()->ui_delete;
}

QPushButton *TestEditorReloads::itemDeleteIcon() const
{
    QListWidget *list = m_editor->form()->ui_textList;
    if (list->count() == 0)
        return nullptr;
    auto *item = qobject_cast<TextEditorWidget *>(list->itemWidget(list->item(0)));
    return item ? item->form()->ui_delete : nullptr;
}

void TestEditorReloads::openStepB()
{
    Ui::EditorViewClass *ui = m_editor->form();
    for (int moves = 0; moves < 3 && m_editor->currentPage() != 2; ++moves) {
        (m_editor->currentPage() > 2 ? ui->ui_btnPreviousScreen : ui->ui_btnNextScreen)->click();
        QVERIFY(EditorFixture::waitForLoad(m_editor));
    }
    QCOMPARE(m_editor->currentPage(), 2);
    QUILLET_TRY_VERIFY(!m_editor->isHoldingInput());
    QCOMPARE(m_editor->stepRows().size(), 2);
    StepItemWidget *row = m_editor->stepRows().at(1);
    emit row->clicked(row);
    QCOMPARE(m_editor->currentStep(), row->step());
    QTest::mouseClick(ui->ui_btnShowProperties, Qt::LeftButton);
    QTest::mouseClick(ui->ui_btnShowPropertiesText, Qt::LeftButton);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);
    QVERIFY(itemDeleteIcon());
    QUILLET_TRY_VERIFY(itemDeleteIcon()->isVisible());
}

void TestEditorReloads::reload(const QString &action)
{
    openStepB();
    if (QTest::currentTestFailed())
        return;
    QWidget *window = m_editor->window();
    QCOMPARE(window->childAt(m_at), itemDeleteIcon());
    MessageBox::clearShownTexts();
    MessageBox::setAnswerFunction([](const QString &) { return QMessageBox::No; });

    QMap<int, QStringList> asked;
    QMap<int, QString> under;
    int made = 0;
    const auto press = [window, this](quint64 madeAt) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(m_at), QPointF(window->mapToGlobal(m_at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            // Stamped as the window system stamps the user's input: when it was made, however late the
            // program takes it.
            click.setTimestamp(madeAt);
            QCoreApplication::sendEvent(window->windowHandle(), &click);
        }
    };
    // The pages the side panel turns to, each with whether the screen had loaded by then.
    QList<QPair<QWidget *, bool>> panels;
    bool loaded = false;
    // What follows the reload goes before what it uses: the presses not made yet, the busy machine.
    auto watch = std::make_unique<QObject>();
    // Connected before the editor's own slot, which the load connects anew: runs first.
    connect(m_editor->webView(), &WebView::pageLoaded, watch.get(), [&loaded] { loaded = true; });
    QStackedWidget *panel = m_editor->form()->stackedWidgetMainSideProperties;
    connect(panel, &QStackedWidget::currentChanged, watch.get(), [&] {
        panels.append({panel->currentWidget(), loaded});
    });
    connect(m_editor, &EditorView::stepOpened, watch.get(), [] { QThread::msleep(kBusyOpenMs); });
    const qint64 start = monotonicMs();
    int listDrawn = -1;
    const PaintWatch paints(m_editor->form()->mainPageSteps, [&] {
        if (listDrawn < 0 && loaded && panel->currentWidget() == m_editor->form()->mainPageSteps)
            listDrawn = int(monotonicMs() - start);
    });
    // Each press is made at its time and taken by the program when it next runs its timers, also inside
    // its own waits for the page, where the window system's input would wait for the event loop.
    for (int delay = 0; delay <= kLastDelayMs; delay += kDelayStepMs) {
        QTimer::singleShot(delay, Qt::PreciseTimer, watch.get(), [&, delay] {
            const int before = int(MessageBox::shownTexts().size());
            under[delay] = describe(window->childAt(m_at));
            press(quint64(start + delay));
            asked[delay] = MessageBox::shownTexts().mid(before);
            ++made;
        });
    }
    if (action == QLatin1String("save")) {
        for (QAction *entry : m_editor->menu()->actions()) {
            if (entry->text() == QLatin1String("Save"))
                entry->trigger();
        }
    } else {
        (action == QLatin1String("next") ? m_editor->form()->ui_btnNextScreen
                                         : m_editor->form()->ui_btnPreviousScreen)
            ->click();
    }
    const int count = kLastDelayMs / kDelayStepMs + 1;
    QVERIFY(BrowserTestKit::waitUntil(
        [&] { return made == count && !m_editor->isLoading() && !m_editor->isHoldingInput(); }, 30000));
    watch.reset();
    m_asked.insert(action, asked);
    m_under.insert(action, under);
    m_listDrawn.insert(action, listDrawn);
    // The presses go on until well after the list has been seen.
    if (action != QLatin1String("save"))
        QVERIFY2(listDrawn >= 0 && listDrawn + kSeenMs < kLastDelayMs,
                 qPrintable(QString::number(listDrawn)));
    m_storedAfter.insert(action, storedSteps());
    // The panel shows what the user was looking at until the load ends: the open step's page through a
    // Save, then the other screen's step list.
    QList<QPair<QWidget *, bool>> expected;
    if (action != QLatin1String("save"))
        expected.append({m_editor->form()->mainPageSteps, true});
    QCOMPARE(panels, expected);

    // Once the panel has been seen, a press acts on what it shows: the item again after a Save, the other
    // screen's step row after Next or Previous.
    const int before = int(MessageBox::shownTexts().size());
    press(quint64(monotonicMs()));
    const QStringList pressed = MessageBox::shownTexts().mid(before);
    if (action == QLatin1String("save")) {
        QCOMPARE(pressed, QStringList{kItemQuestion});
    } else {
        QCOMPARE(pressed.size(), 1);
        const StepAction *under = m_editor->stepRows().at(1)->step();
        QVERIFY2(pressed.first().contains(StepItemWidget::stepTitle(under->order())),
                 qPrintable(pressed.first()));
    }
    MessageBox::clearNextAnswer();
}

QString TestEditorReloads::storedSteps() const
{
    QStringList screens;
    std::unique_ptr<Document> stored(Project::instance()->openDocument(m_id));
    if (!stored)
        return QString();
    for (const DocumentPage *page : stored->pages()) {
        QString letters;
        for (const StepAction *step : page->steps()) {
            letters += step->textItems().isEmpty() ? QStringLiteral("?")
                                                   : step->textItems().first()->label().left(1);
        }
        screens.append(letters);
    }
    return screens.join(QLatin1Char('|'));
}

void TestEditorReloads::pressAimedAtAnItem_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("delay"); // from the action to the press, in milliseconds
    for (const char *action : {"save", "next", "previous"}) {
        for (int delay = 0; delay <= kLastDelayMs; delay += kDelayStepMs)
            QTest::addRow("%s %d ms", action, delay) << QString::fromLatin1(action) << delay;
    }
}

// All presses of one action are made during one reload: the first row of an action runs it.
void TestEditorReloads::pressAimedAtAnItem()
{
    QFETCH(QString, action);
    QFETCH(int, delay);

    if (!m_asked.contains(action)) {
        reload(action);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(m_asked.contains(action), "The reload did not run");
    const QStringList asked = m_asked.value(action).value(delay);
    const QString under = m_under.value(action).value(delay);
    // A step row may take a press only once the user could see that it had come.
    const int drawn = m_listDrawn.value(action, -1);
    for (const QString &question : asked)
        QVERIFY2(
            question == kItemQuestion || (drawn >= 0 && delay - drawn >= kSeenMs),
            qPrintable(QStringLiteral("Asked \"%1\", with %2 under the pointer, %3 ms after the step list "
                                      "was drawn")
                           .arg(question, under)
                           .arg(delay - drawn)));
    // No step went, none came.
    QCOMPARE(m_storedAfter.value(action), QStringLiteral("XW|AB|YZ|"));
}

// Until the next screen has loaded, the panel still shows the step of the screen left: an edit made there
// marks that step's screen as changed, not the one loading.
void TestEditorReloads::editWhileTheNextScreenLoads()
{
    openStepB();
    if (QTest::currentTestFailed())
        return;
    Document *document = m_editor->document();
    StepAction *stepB = m_editor->currentStep();
    const bool shadow = stepB->box()->isDropShadowEnabled();
    for (DocumentPage *page : document->pages())
        page->setProperty(DocumentPage::ModifyDateKey, QDateTime());

    m_editor->form()->ui_btnNextScreen->click();
    QVERIFY(m_editor->isLoading());
    m_editor->form()->ui_dropShadow->click();
    QCOMPARE(stepB->box()->isDropShadowEnabled(), !shadow);
    QVERIFY(document->page(2)->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    QVERIFY(!document->page(3)->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    QVERIFY(EditorFixture::waitForLoad(m_editor));
}

void TestEditorReloads::addStepTakesAPressRightAfterNext_data()
{
    QTest::addColumn<int>("delay"); // from the first drawing of the new step list to the press
    for (const int delay : {0, 200, 600})
        QTest::addRow("%d ms after the list is drawn", delay) << delay;
}

// The grace after Next holds only the rows that took the place of what the pointer was on: Add step, which
// stays where it was, adds a step at the first press made once it is drawn.
void TestEditorReloads::addStepTakesAPressRightAfterNext()
{
    QFETCH(int, delay);
    openStepB();
    if (QTest::currentTestFailed())
        return;
    Ui::EditorViewClass *ui = m_editor->form();
    QWidget *window = m_editor->window();
    bool loaded = false;
    auto watch = std::make_unique<QObject>();
    connect(m_editor->webView(), &WebView::pageLoaded, watch.get(), [&loaded] { loaded = true; });
    qint64 drawnAt = -1;
    const PaintWatch paints(ui->mainPageSteps, [&] {
        if (drawnAt < 0 && loaded &&
            ui->stackedWidgetMainSideProperties->currentWidget() == ui->mainPageSteps)
            drawnAt = monotonicMs();
    });
    ui->ui_btnNextScreen->click();
    QVERIFY(BrowserTestKit::waitUntil([&] { return drawnAt >= 0 && !m_editor->isLoading(); }, 30000));
    // On a busy machine the panel's drawing that ends the rebuild may come after the first one seen here.
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isAwaitingPanelDrawing(); }, 30000));
    drawnAt = qMax(drawnAt, monotonicMs());
    QVERIFY(BrowserTestKit::waitUntil([&] { return monotonicMs() >= drawnAt + delay; }, 30000));
    watch.reset();
    QCOMPARE(m_editor->currentPage(), 3);
    const int rows = int(m_editor->stepRows().size());
    // Made now, while the new rows are still held.
    QVERIFY(m_editor->isHoldingInput());
    QVERIFY(ui->ui_btnAddStep->isEnabled());
    const QPoint at = rectInWindow(ui->ui_btnAddStep).center();
    QCOMPARE(window->childAt(at), ui->ui_btnAddStep);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        click.setTimestamp(quint64(monotonicMs()));
        QCoreApplication::sendEvent(window->windowHandle(), &click);
    }
    QCOMPARE(m_editor->stepRows().size(), rows + 1);
    QVERIFY(m_editor->currentStep() && m_editor->currentStep()->widget().isEmpty());
    QVERIFY(!ui->ui_btnAddStep->isEnabled());
    // The step without a type goes with the next screen change.
    openStepB();
    QCOMPARE(storedSteps(), QStringLiteral("XW|AB|YZ|"));
}

// The panel keeps the step of the screen left only while the next one loads: a screen that cannot be shown
// empties it at once.
void TestEditorReloads::screenThatCannotBeShownEmptiesThePanel()
{
    openStepB();
    if (QTest::currentTestFailed())
        return;
    Ui::EditorViewClass *ui = m_editor->form();
    ui->ui_btnNextScreen->click();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    QUILLET_TRY_VERIFY(!m_editor->isHoldingInput());
    StepItemWidget *row = m_editor->stepRows().at(0);
    emit row->clicked(row);
    QTest::mouseClick(ui->ui_btnShowProperties, Qt::LeftButton);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);

    MessageBox::clearShownTexts();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    ui->ui_btnNextScreen->click();
    MessageBox::clearNextAnswer();
    QCOMPARE(m_editor->currentPage(), 4);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageSteps);
    QVERIFY(!ui->ui_btnShowProperties->isEnabled());
    QVERIFY(m_editor->stepRows().isEmpty());
    QVERIFY(!m_editor->currentStep());
}

QTEST_MAIN(TestEditorReloads)
#include "TestEditorReloads.moc"
